#include "cli/checksum_classes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "cli/names.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

// Tags that other tools write where they differ from every name of the class
// that computes their algorithm, and tags of published algorithms of which
// the classes here compute only variants of their own.
struct PeerTag {
  std::string_view tag;         // as the tool writes it, in any letter case
  std::string_view class_name;  // the class that computes the algorithm to the byte; empty: none
  // The tool writes the digest's bytes in the reverse order (the value most
  // significant byte first, where the class holds it least significant
  // first). This program writes the same tag in its own order, so both
  // orders count.
  bool either_byte_order;
};

constexpr std::array<PeerTag, 5> kPeerTags = {{
    {"CRC32", "THash_CRC32", true},            // rhash --bsd
    {"RMD160", "THash_RipeMD160", false},      // rhash --bsd
    {"RIPEMD-160", "THash_RipeMD160", false},  // openssl dgst
    {"SNEFRU-128", "", false},                 // rhash --bsd: the published Snefru
    {"SNEFRU-256", "", false},                 // rhash --bsd: the published Snefru
}};

// The classes whose digest is a checksum value held least significant byte
// first, which SFV lists (hexadecimal) and cksum (decimal) write as a value:
// both layouts are CRC-32's.
constexpr std::array<std::string_view, 1> kValueClasses = {"THash_CRC32"};

const PeerTag* FindPeerTag(std::string_view tag) {
  const auto found = std::ranges::find_if(
      kPeerTags, [tag](const PeerTag& peer) { return SameText(peer.tag, tag); });
  return found == kPeerTags.end() ? nullptr : &*found;
}

bool IsValueClass(const THashClass& cls) {
  return std::ranges::find(kValueClasses, cls.ClassName()) != kValueClasses.end();
}

bool IsHexText(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool SameDigest(std::string_view computed, std::string_view listed, TStringFormatCode format) {
  if (format == sfHex || format == sfHexLower) {
    return std::ranges::equal(computed, listed, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  }
  return computed == listed;
}

// The bytes of a value written by another tool, least significant byte
// first, size bytes long: hexadecimal digits most significant first (SFV),
// or a decimal number (cksum). Nothing when the text is no such value.
std::optional<std::string> ValueBytes(const ChecksumEntry& entry, std::size_t size) {
  if (entry.layout == ChecksumLayout::kNameFirst) {
    if (entry.digest.size() != 2 * size || !IsHexText(entry.digest)) return std::nullopt;
    std::string bytes = TextToBinary(entry.digest, sfHex);
    std::ranges::reverse(bytes);
    return bytes;
  }
  if (size > sizeof(std::uint64_t) || entry.digest.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : entry.digest) {
    const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (next / 10 != value) return std::nullopt;  // beyond 64 bits
    value = next;
  }
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i, value >>= 8) {
    bytes += static_cast<char>(value & 0xFF);
  }
  if (value != 0) return std::nullopt;  // more than size bytes
  return bytes;
}

}  // namespace

ChecksumClasses::ChecksumClasses(std::span<const HashChoice> chosen, TStringFormatCode format)
    : chosen_(chosen.begin(), chosen.end()), format_(format) {}

std::optional<CheckPlan> ChecksumClasses::PlanOf(std::string_view line) {
  for (const ChecksumEntry& entry : ChecksumReadings(line)) {
    if (std::optional<CheckPlan> plan = PlanOf(entry)) return plan;
  }
  return std::nullopt;
}

std::optional<CheckPlan> ChecksumClasses::PlanOf(const ChecksumEntry& entry) {
  CheckPlan plan{entry.name, {}, {}};
  switch (entry.layout) {
    case ChecksumLayout::kTagged: {
      const PeerTag* peer = FindPeerTag(entry.algorithm);
      const std::string_view name = peer != nullptr ? peer->class_name : entry.algorithm;
      const std::optional<HashChoice> named = name.empty() ? std::nullopt : FindHashChoice(name);
      const std::optional<HashChoice> choice = named ? Fitting(*named, entry.digest) : std::nullopt;
      if (!choice) return std::nullopt;
      plan.classes = {*choice};
      plan.accepted = {entry.digest};
      if (peer != nullptr && peer->either_byte_order) {
        std::string bytes = TextToBinary(entry.digest, format_);
        std::ranges::reverse(bytes);
        plan.accepted.push_back(BinaryToText(bytes, format_));
      }
      break;
    }
    case ChecksumLayout::kUntagged:
      for (const HashChoice& chosen : chosen_) {
        if (const std::optional<HashChoice> choice = Fitting(chosen, entry.digest)) {
          plan.classes.push_back(*choice);
        }
      }
      plan.accepted = {entry.digest};
      break;
    case ChecksumLayout::kNameFirst:
    case ChecksumLayout::kValueSize:
      for (const HashChoice& choice : chosen_) {
        if (!IsValueClass(*choice.cls)) continue;
        const std::optional<std::string> bytes = ValueBytes(entry, SizesOf(choice).bytes);
        if (!bytes) continue;
        plan.classes.push_back(choice);
        plan.accepted.push_back(BinaryToText(*bytes, format_));
      }
      break;
  }
  if (plan.classes.empty()) return std::nullopt;
  return plan;
}

bool ChecksumClasses::Matches(const CheckPlan& plan, std::span<const std::string> digests) const {
  return std::ranges::any_of(digests, [&](const std::string& digest) {
    return std::ranges::any_of(plan.accepted, [&](const std::string& accepted) {
      return SameDigest(digest, accepted, format_);
    });
  });
}

bool ChecksumClasses::Fits(const HashChoice& choice, std::string_view text) {
  if (text.size() != SizesOf(choice).text) return false;
  if (format_ == sfHex || format_ == sfHexLower) return IsHexText(text);
  try {
    return BinaryToText(TextToBinary(text, format_), format_) == text;
  } catch (const Exception&) {
    return false;
  }
}

std::optional<HashChoice> ChecksumClasses::Fitting(const HashChoice& choice,
                                                   std::string_view text) {
  if (Fits(choice, text)) return choice;
  const THashClass& cls = *choice.cls;
  const bool hex = format_ == sfHex || format_ == sfHexLower;
  if (choice.digest_size != 0 || !HasLengthRange(cls) || !hex || text.size() % 2 != 0 ||
      !IsHexText(text)) {
    return std::nullopt;
  }
  return ChoiceOfSize(cls, text.size() / 2);
}

const ChecksumClasses::Sizes& ChecksumClasses::SizesOf(const HashChoice& choice) {
  const auto known = std::ranges::find(sizes_, choice, &Sizes::choice);
  if (known != sizes_.end()) return *known;
  const std::string digest(static_cast<std::size_t>(choice.Size()), '\0');
  return sizes_.emplace_back(Sizes{choice, digest.size(), BinaryToText(digest, format_).size()});
}

}  // namespace vantrel::cli
