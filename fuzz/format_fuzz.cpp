// libFuzzer target: every format class accepts any text without faults.
// FromText decodes without checking the text first: for text it cannot
// decode it raises EStringFormat, and nothing else. Text that ToText produced
// decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantrel/protection/string_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const TStringFormat* format : StringFormats()) {
    try {
      (void)format->FromText(input);  // undecided bytes are fine, faults are not
    } catch (const EStringFormat&) {
    }
    (void)format->IsValidText(input, true);
    (void)format->IsValidText(input, false);
    if (format->FromText(format->ToText(input)) != input) std::abort();
  }
  return 0;
}
