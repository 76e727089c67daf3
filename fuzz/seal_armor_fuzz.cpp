// libFuzzer target: any bytes as an armoured sealed file. Reading refuses
// with ESealError and nothing else; a text that reads and is written as the
// writer writes it (LF line ends, nothing around the block) is exactly the
// armour of the bytes it gave, since the strict form has one text per file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vantrel/seal/armor.h"
#include "vantrel/seal/recipient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TMemoryStream source;
  source.WriteString(text);
  source.SetPosition(0);
  std::vector<std::uint8_t> bytes;
  try {
    seal::BufferedInput input(source);
    if (!seal::StartsArmor(input)) return 0;
    seal::ArmorReader reader(input);
    std::uint8_t buffer[61];
    for (std::int64_t got; (got = reader.Read(buffer)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + got);
  } catch (const ESealError&) {
    return 0;
  }
  const bool plain_form = text.starts_with(seal::kArmorBegin) && text.ends_with("-----\n") &&
                          text.find('\r') == std::string_view::npos;
  if (plain_form) {
    TMemoryStream armored;
    seal::ArmorWriter writer(armored);
    writer.Write(bytes);
    writer.Finish();
    const auto written = armored.Memory();
    if (std::string_view(reinterpret_cast<const char*>(written.data()), written.size()) != text) {
      std::abort();
    }
  }
  return 0;
}
