// Helpers shared by the hash tests: hexadecimal digests, random messages,
// digests of a message absorbed whole or in given pieces, a generated stream
// of any size, and the check that a MAC successor keys the chaining value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/hash/hash.h"
#include "vantrel/hash/mac.h"
#include "vantrel/protection/streams.h"

namespace vantrel::testing {

inline std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

inline std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// Digest of message by a fresh object of the class, absorbed in pieces of the
// given sizes (the rest in one last piece): Reset, Absorb..., Finish.
inline std::string DigestHex(const THashClass& cls, std::string_view message,
                             const std::vector<std::size_t>& pieces = {}) {
  Owned<THash> hash = cls.Create();
  hash->Reset();
  for (const std::size_t size : pieces) {
    const std::size_t n = std::min(size, message.size());
    hash->Absorb(message.substr(0, n));
    message.remove_prefix(n);
  }
  hash->Absorb(message);
  hash->Finish();
  return ToHex(hash->Digest());
}

// The digest buffer right after Reset, with an optional successor.
inline std::string StartingValuesHex(const THashClass& cls, TProtection* successor = nullptr) {
  Owned<THash> hash = cls.Create(successor);
  hash->Reset();
  return ToHex(hash->Digest());
}

inline std::string XorHex(std::string_view a_hex, std::string_view b_hex) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(a_hex);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out[i] = kDigits[value(a_hex[i]) ^ value(b_hex[i])];
  }
  return out;
}

// A read-only stream of a given size whose bytes follow from their position;
// nothing is stored. The bytes repeat with a prime period, so they do not
// line up with the 64-byte blocks or the 4096-byte reads.
class GeneratedStream final : public TStream {
 public:
  explicit GeneratedStream(std::int64_t size) : size_(size) {
    std::mt19937 random(4093);
    pattern_ = RandomBytes(random, kPeriod + kChunkSize);
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    std::int64_t done = 0;
    const auto wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size_ - position_);
    while (done < wanted) {
      const auto offset = static_cast<std::size_t>(position_ % kPeriod);
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(wanted - done, kChunkSize));
      std::memcpy(buffer.data() + done, pattern_.data() + offset, n);
      done += static_cast<std::int64_t>(n);
      position_ += static_cast<std::int64_t>(n);
    }
    return done;
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return 0; }
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override { position_ = position; }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  static constexpr std::int64_t kPeriod = 4093;
  std::string pattern_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// A MAC successor keys the chaining value: after Reset the digest buffer is
// the starting values XOR the password's digest by the same class, the keyed
// digest is reproducible and differs from the plain one, and an empty
// password gives the plain digest.
inline void ExpectPasswordKeysTheChainingValue(const THashClass& cls) {
  SCOPED_TRACE(cls.ClassName());
  auto mac = MakeRef<TMAC>("secret");
  EXPECT_EQ(StartingValuesHex(cls, mac.get()),
            XorHex(StartingValuesHex(cls), cls.DigestOfString("secret", nullptr, sfHexLower)));

  const std::string keyed = cls.DigestOfString("abc", mac.get(), sfHexLower);
  EXPECT_NE(keyed, cls.DigestOfString("abc", nullptr, sfHexLower));
  EXPECT_EQ(keyed, cls.DigestOfString("abc", mac.get(), sfHexLower));
  auto other = MakeRef<TMAC>("Secret");
  EXPECT_NE(keyed, cls.DigestOfString("abc", other.get(), sfHexLower));

  auto empty = MakeRef<TMAC>("");
  EXPECT_EQ(cls.DigestOfString("abc", empty.get(), sfHexLower),
            cls.DigestOfString("abc", nullptr, sfHexLower));
}

}  // namespace vantrel::testing
