// libFuzzer target: LoadManagers on any description text. Text it cannot
// read raises EDescriptionError or EComponentError and nothing else; what it
// loaded writes a description that loads into the same components again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantrel/managers/hcmngr.h"

namespace {

using namespace vantrel;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TComponent owner;
  try {
    LoadManagers(owner, text);
  } catch (const EDescriptionError&) {
    return 0;
  } catch (const EComponentError&) {
    return 0;
  }
  const std::string written = WriteDescription(owner);
  TComponent reloaded;
  LoadManagers(reloaded, written);
  Require(WriteDescription(reloaded) == written);
  return 0;
}
