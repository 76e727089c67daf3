// libFuzzer target: every text coding must accept any text without faults,
// and text it produced must decode back to the same bytes.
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
      (void)TextToBinary(input, format->Code());
    } catch (const EStringFormat&) {
    }
    (void)format->FromText(input);  // undecided bytes are fine, faults are not
    const std::string text = BinaryToText(input, format->Code());
    if (TextToBinary(text, format->Code()) != input) std::abort();
  }
  return 0;
}
