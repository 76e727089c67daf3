/*
 * Computes HMAC tags over a hash class that THmac::Accepts. The constructor hashes the key block,
 * XORed with each pad, into inner_start_ and outer_start_ and wipes its copies. Reset clones the
 * inner start into inner_, and Absorb feeds inner_. Finish feeds inner_'s digest into a clone of
 * the outer start held in outer_, whose digest is the tag.
 */
#include "vantrel/hash/hmac.h"

#include <algorithm>
#include <string>

#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5C;

// A fresh object of the class that has absorbed the key block XORed with pad.
Owned<THash> PaddedStart(const THashClass& cls, std::span<const std::uint8_t> key_block,
                         std::uint8_t pad) {
  std::vector<std::uint8_t> padded(key_block.begin(), key_block.end());
  // Wipes the XORed key copy on return, and also when Create or Absorb throws.
  ScopeExit wipe([&] { SecureWipe(padded.data(), padded.size()); });
  for (std::uint8_t& b : padded) b ^= pad;
  Owned<THash> hash = cls.Create();
  hash->Reset();
  hash->Absorb(std::span<const std::uint8_t>(padded));
  return hash;
}

}  // namespace

bool THmac::Accepts(const THashClass& hash_class) {
  return hash_class.BlockSize() > 0 && !hash_class.ExtendableOutput() &&
         hash_class.MinDigestSize() == hash_class.MaxDigestSize();
}

THmac::THmac(const THashClass& hash_class, std::span<const std::uint8_t> key)
    : hash_class_(&hash_class) {
  if (!Accepts(hash_class)) {
    throw EProtection("HMAC needs a hash with a block size and one digest length; " +
                      std::string(hash_class.ClassName()) + " is not one");
  }
  // The key block: the key, or its digest when it is longer than a block,
  // filled up with zeros to the block size.
  std::vector<std::uint8_t> key_block(static_cast<std::size_t>(hash_class.BlockSize()), 0);
  ScopeExit wipe([&] { SecureWipe(key_block.data(), key_block.size()); });
  // A key exactly one block long is used as it stands. Example: a 100-byte key with a 64-byte
  // block and a 32-byte digest gives the digest followed by 32 zero bytes.
  if (key.size() > key_block.size()) {
    Owned<THash> key_hash = hash_class.Create();
    key_hash->Reset();
    key_hash->Absorb(key);
    key_hash->Finish();
    const std::span<const std::uint8_t> digest = key_hash->Digest();
    std::copy_n(digest.begin(), std::min(digest.size(), key_block.size()), key_block.begin());
  } else {
    std::copy(key.begin(), key.end(), key_block.begin());
  }
  inner_start_ = PaddedStart(hash_class, key_block, kInnerPad);
  outer_start_ = PaddedStart(hash_class, key_block, kOuterPad);
  // Leaves inner_ ready, so the first Absorb needs no Reset.
  Reset();
  WipeStackAndVectorRegisters();  // hashing the pads left copies of them there
}

// inner_ is null after Finish and outer_ is null before it, so each is cloned only when present.
THmac::THmac(const THmac& original)
    : hash_class_(original.hash_class_),
      inner_start_(original.inner_start_->Clone()),
      outer_start_(original.outer_start_->Clone()),
      inner_(original.inner_ ? original.inner_->Clone() : nullptr),
      outer_(original.outer_ ? original.outer_->Clone() : nullptr) {}

THmac::~THmac() = default;

THmac THmac::Clone() const {
  return THmac(*this);
}

std::vector<std::uint8_t> THmac::Compute(const THashClass& hash_class,
                                         std::span<const std::uint8_t> key,
                                         std::span<const std::uint8_t> message) {
  THmac hmac(hash_class, key);
  hmac.Absorb(message);
  hmac.Finish();
  const std::span<const std::uint8_t> tag = hmac.Digest();
  return {tag.begin(), tag.end()};
}

void THmac::Reset() {
  outer_.reset();
  inner_ = inner_start_->Clone();
}

void THmac::Absorb(std::span<const std::uint8_t> data) {
  // inner_ is null after Finish, so this starts a new tag from the key's inner state.
  if (!inner_) Reset();
  inner_->Absorb(data);
}

void THmac::Finish() {
  if (!inner_) Reset();
  inner_->Finish();
  outer_ = outer_start_->Clone();
  outer_->Absorb(std::span<const std::uint8_t>(inner_->Digest()));
  outer_->Finish();
  // Drops the inner state so that the next Absorb or Finish restarts, while outer_ keeps the tag
  // for Digest.
  inner_.reset();
}

std::span<const std::uint8_t> THmac::Digest() const {
  if (!outer_) return {};
  return outer_->Digest();
}

}  // namespace vantrel
