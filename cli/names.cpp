#include "cli/names.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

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

namespace {

// The names of the published algorithms that checksum tools write and take,
// where they differ from the short class name by more than letter case and
// separators: the first is the tag of the lines digest writes.
struct HashAlias {
  std::string_view class_name;
  std::string_view tag;
  std::string_view other;  // another spelling; empty: none
};

constexpr std::array<HashAlias, 15> kHashAliases = {{
    {"THash_SHA224", "SHA224", "SHA2-224"},
    {"THash_SHA256", "SHA256", "SHA2-256"},
    {"THash_SHA384", "SHA384", "SHA2-384"},
    {"THash_SHA512", "SHA512", "SHA2-512"},
    {"THash_SHA512_224", "SHA512/224", "SHA2-512/224"},
    {"THash_SHA512_256", "SHA512/256", "SHA2-512/256"},
    {"THash_SHA3_224", "SHA3-224", ""},
    {"THash_SHA3_256", "SHA3-256", ""},
    {"THash_SHA3_384", "SHA3-384", ""},
    {"THash_SHA3_512", "SHA3-512", ""},
    {"THash_SHAKE128", "SHAKE128", ""},
    {"THash_SHAKE256", "SHAKE256", ""},
    {"THash_BLAKE2b", "BLAKE2b", ""},
    {"THash_BLAKE2s", "BLAKE2s", ""},
    {"THash_BLAKE3", "BLAKE3", ""},
}};

// A name in lower case without the separators that spellings of one
// algorithm differ in.
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == '/') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

const HashAlias* AliasOf(const THashClass& cls) {
  for (const HashAlias& alias : kHashAliases) {
    if (alias.class_name == cls.ClassName()) return &alias;
  }
  return nullptr;
}

// Whether folded, a folded name, names the class by an alias.
bool NamedByAlias(const THashClass& cls, std::string_view folded) {
  const HashAlias* alias = AliasOf(cls);
  if (alias == nullptr) return false;
  return folded == Folded(alias->tag) || folded == Folded(ShortClassName(&cls)) ||
         (!alias->other.empty() && folded == Folded(alias->other));
}

// Whether every separator of name stands between two letters or digits:
// "sha-256" is a spelling of SHA256, "sha256-" and "sha--256" are none.
bool WellSeparated(std::string_view name) {
  const auto separator = [](char c) { return c == '-' || c == '_' || c == '/'; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (separator(name[i]) && (i == 0 || i + 1 == name.size() || separator(name[i + 1]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<HashChoice> FindHashChoice(std::string_view name) {
  if (const THashClass* cls = FindHashClass(name)) return HashChoice{cls};
  if (!WellSeparated(name)) return std::nullopt;
  const std::string folded = Folded(name);
  const THashRegistry& registry = HashRegistry();
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    if (NamedByAlias(*registry.ClassAt(i), folded)) return HashChoice{registry.ClassAt(i)};
  }
  // A class of a range of lengths, then the length in bits: the longest
  // name that leads the text, so that the digits of a name stay its own.
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const THashClass& cls = *registry.ClassAt(i);
    const HashAlias* alias = AliasOf(cls);
    if (alias == nullptr || !HasLengthRange(cls)) continue;
    const std::string prefix = Folded(alias->tag);
    if (!folded.starts_with(prefix) || folded.size() == prefix.size()) continue;
    const std::optional<std::uint64_t> bytes =
        BytesOfBits(std::string_view(folded).substr(prefix.size()));
    return bytes ? ChoiceOfSize(cls, *bytes) : std::nullopt;
  }
  return std::nullopt;
}

std::string ChecksumTag(const HashChoice& choice) {
  const HashAlias* alias = AliasOf(*choice.cls);
  std::string tag = alias != nullptr ? std::string(alias->tag) : ShortClassName(choice.cls);
  if (choice.digest_size != 0 && choice.digest_size != choice.cls->DigestSize()) {
    tag += '-' + std::to_string(8 * static_cast<std::int64_t>(choice.digest_size));
  }
  return tag;
}

HashChoice HashChoiceByName(std::string_view name) {
  const std::optional<HashChoice> choice = FindHashChoice(name);
  if (!choice) throw UsageError("unknown hash: " + std::string(name));
  return *choice;
}

std::vector<std::pair<std::string, const THashClass*>> HashAliasNames() {
  std::vector<std::pair<std::string, const THashClass*>> names;
  const auto spelled = [](std::string_view alias) {
    std::string name;
    for (const char c : alias) {
      name += c == '/' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
  };
  const THashRegistry& registry = HashRegistry();
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const THashClass* cls = registry.ClassAt(i);
    const HashAlias* alias = AliasOf(*cls);
    if (alias == nullptr) continue;
    names.emplace_back(spelled(alias->tag), cls);
    if (!alias->other.empty()) names.emplace_back(spelled(alias->other), cls);
  }
  return names;
}

const THashClass& HashClassByName(std::string_view name) {
  const HashChoice choice = HashChoiceByName(name);
  if (choice.digest_size != 0) {
    throw UsageError("hash " + std::string(name) + ": a length is taken by digest only");
  }
  return *choice.cls;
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
