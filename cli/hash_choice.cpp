#include "cli/hash_choice.h"

#include <charconv>
#include <span>
#include <vector>

#include "vantrel/hash/blake3.h"
#include "vantrel/hash/hmac.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

// An HMAC computation in the shape of a hash object, so that every road that
// reads an input into hashes computes tags as well. Its class is the class
// underneath; it has no successor.
class HmacHash final : public THash {
 public:
  HmacHash(const THashClass& cls, std::string_view key)
      : hmac_(cls, key), digest_(static_cast<std::size_t>(hmac_.DigestSize())) {}
  ~HmacHash() override { SecureWipe(digest_.data(), digest_.size()); }

  const THashClass& ClassType() const override { return hmac_.HashClass(); }
  std::int32_t DigestSize() const override { return hmac_.DigestSize(); }
  void Reset() override { hmac_.Reset(); }
  void Absorb(std::span<const std::uint8_t> data) override { hmac_.Absorb(data); }
  void Finish() override {
    hmac_.Finish();
    const std::span<const std::uint8_t> tag = hmac_.Digest();
    std::copy(tag.begin(), tag.end(), digest_.begin());
  }
  std::uint8_t* DigestBuffer() override { return digest_.data(); }

 private:
  THmac hmac_;
  std::vector<std::uint8_t> digest_;
};

}  // namespace

bool HasLengthRange(const THashClass& cls) {
  return cls.MinDigestSize() != cls.MaxDigestSize();
}

std::optional<HashChoice> ChoiceOfSize(const THashClass& cls, std::uint64_t bytes) {
  if (bytes < static_cast<std::uint64_t>(cls.MinDigestSize()) ||
      bytes > static_cast<std::uint64_t>(cls.MaxDigestSize())) {
    return std::nullopt;
  }
  const auto size = static_cast<std::int32_t>(bytes);
  return HashChoice{&cls, size == cls.DigestSize() ? 0 : size};
}

std::optional<std::uint64_t> BytesOfBits(std::string_view bits) {
  std::uint64_t value = 0;
  const char* const end = bits.data() + bits.size();
  const auto [stop, error] = std::from_chars(bits.data(), end, value);
  if (bits.empty() || error != std::errc() || stop != end || value == 0 || value % 8 != 0) {
    return std::nullopt;
  }
  return value / 8;
}

HashKeying::~HashKeying() {
  SecureWipe(hmac_key);
  SecureWipe(blake3_key);
}

Owned<THash> MakeHash(const HashChoice& choice, const HashKeying& keying) {
  // A class that a list names (a tagged line of -c) gets no digest without
  // the key asked for: a line of it fails rather than passes unkeyed.
  if (!KeyingFits(*choice.cls, keying)) {
    throw EProtection(std::string(choice.cls->ClassName()) + " cannot be keyed as asked");
  }
  Owned<THash> hash;
  if (!keying.hmac_key.empty()) {
    hash = Owned<THash>(MakeOwned<HmacHash>(*choice.cls, keying.hmac_key).release());
  } else {
    hash = choice.cls->Create(keying.mac);
    if (auto* blake3 = dynamic_cast<THash_BLAKE3*>(hash.get())) {
      if (!keying.blake3_key.empty()) {
        blake3->SetKey({reinterpret_cast<const std::uint8_t*>(keying.blake3_key.data()),
                        keying.blake3_key.size()});
      } else if (keying.derive) {
        blake3->SetDeriveKeyContext(keying.derive_context);
      }
    }
    if (choice.digest_size != 0) hash->SetDigestSize(choice.digest_size);
  }
  hash->Reset();
  return hash;
}

bool KeyingFits(const THashClass& cls, const HashKeying& keying) {
  if (!keying.hmac_key.empty()) return THmac::Accepts(cls);
  if (!keying.blake3_key.empty() || keying.derive) return &cls == &HashClassOf<THash_BLAKE3>();
  return true;
}

}  // namespace vantrel::cli
