#include "cli/names.h"

#include <array>
#include <charconv>

#include "cli/errors.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

struct FormatName {
  std::string_view name;
  TStringFormatCode code;
};

constexpr std::array<FormatName, 6> kFormatNames = {{
    {"copy", sfCopy},
    {"hex", sfHex},
    {"hexl", sfHexLower},
    {"base64", sfBase64},
    {"uu", sfUU},
    {"xx", sfXX},
}};

struct ModeName {
  std::string_view name;
  TCipherMode mode;
};

constexpr std::array<ModeName, 8> kModeNames = {{
    {"cts", cmCTS},
    {"cbc", cmCBC},
    {"cfb", cmCFB},
    {"ofb", cmOFB},
    {"ecb", cmECB},
    {"ctsmac", cmCTSMAC},
    {"cbcmac", cmCBCMAC},
    {"cfbmac", cmCFBMAC},
}};

template <class Table>
std::string JoinNames(const Table& table) {
  std::string names;
  for (const auto& entry : table) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

// The short and the full class name of every entry first: the registry's own
// lookup drops everything up to the first underscore, so it finds neither
// "CRC16_CCITT" nor "SAFER_K40", which the CLI writes (tags, completion).
template <class Registry>
auto FindByName(const Registry& registry, std::string_view name) {
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const auto* cls = registry.ClassAt(i);
    if (SameText(ShortClassName(cls), name) || SameText(cls->ClassName(), name)) return cls;
  }
  return registry.FindAlgorithm(name);
}

}  // namespace

const THashClass* FindHashClass(std::string_view name) {
  return FindByName(HashRegistry(), name);
}

const THashClass& HashClassByName(std::string_view name) {
  const THashClass* cls = FindHashClass(name);
  if (cls == nullptr) throw UsageError("unknown hash: " + std::string(name));
  return *cls;
}

const TCipherClass& CipherClassByName(std::string_view name) {
  const TCipherClass* cls = FindByName(CipherRegistry(), name);
  if (cls == nullptr) throw UsageError("unknown cipher: " + std::string(name));
  return *cls;
}

namespace {

// The registered format of a code, or null.
const TStringFormat* RegisteredFormat(TStringFormatCode code) {
  for (const TStringFormat* format : StringFormats()) {
    if (format->Code() == code) return format;
  }
  return nullptr;
}

}  // namespace

TStringFormatCode FormatCodeByName(std::string_view name) {
  for (const FormatName& entry : kFormatNames) {
    if (SameText(entry.name, name)) return entry.code;
  }
  for (const TStringFormat* format : StringFormats()) {
    if (SameText(format->ClassName(), name) || SameText(ShortClassName(format), name) ||
        SameText(format->DisplayName(), name)) {
      return format->Code();
    }
  }
  TStringFormatCode code = 0;
  const char* const end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, code);
  if (name.empty() || error != std::errc() || stop != end) {
    throw UsageError("unknown format: " + std::string(name));
  }
  if (code == sfNone) throw UsageError("format " + std::string(name) + " gives no output");
  if (RegisteredFormat(code) == nullptr) throw UsageError("unknown format: " + std::string(name));
  return code;
}

TCipherMode ModeByName(std::string_view name) {
  for (const ModeName& entry : kModeNames) {
    if (SameText(entry.name, name)) return entry.mode;
  }
  throw UsageError("unknown mode: " + std::string(name));
}

bool IsMacMode(TCipherMode mode) {
  return mode == cmCTSMAC || mode == cmCBCMAC || mode == cmCFBMAC;
}

std::string FormatNames() {
  return JoinNames(kFormatNames);
}
std::string ModeNames() {
  return JoinNames(kModeNames);
}

}  // namespace vantrel::cli
