// HMAC (RFC 2104): the standard keyed digest over any hash class with a
// block size, beside the library's own TMAC, which keys a hash differently
// and gives other tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// An HMAC computation: the tag of a message under a key, absorbed piece by
// piece (Reset, Absorb, Finish) like a hash. The object holds the hash states
// after the key's inner and outer pads, so that each Reset starts from them
// without touching the key again; a key longer than the hash's block is
// hashed first. Keys, pads and every intermediate digest are wiped before
// their memory is released.
//
// Only classes of one fixed digest length with a block size are keyed
// (Accepts): the extendable-output classes (SHAKE) are refused, since the tag
// length would be a choice the construction does not define; a keyed digest
// of any length is KMAC's construction, not HMAC's.
class VANTREL_EXPORT THmac {
 public:
  // Keys an HMAC over hash_class and starts a tag. Raises EProtection, naming
  // the class, for a class that Accepts refuses.
  // @{
  THmac(const THashClass& hash_class, std::span<const std::uint8_t> key);
  THmac(const THashClass& hash_class, std::string_view key)
      : THmac(hash_class, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}) {}
  // @}
  // Moves the keyed states; the source keeps nothing.
  THmac(THmac&& other) noexcept = default;
  THmac& operator=(THmac&& other) noexcept = default;
  // The hash objects wipe their states when they are destroyed.
  ~THmac();

  // Whether HMAC keys the class: it has a block size and one fixed digest length.
  static bool Accepts(const THashClass& hash_class);
  // The tag of message under key, in one call.
  static std::vector<std::uint8_t> Compute(const THashClass& hash_class,
                                           std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> message);

  // The hash class underneath.
  const THashClass& HashClass() const { return *hash_class_; }
  // The tag length in bytes: the hash's digest length.
  std::int32_t DigestSize() const { return hash_class_->DigestSize(); }

  // Starts a new tag under the same key.
  void Reset();
  // Adds the next bytes of the message; the pieces may be cut anywhere.
  // After Finish, Absorb and Finish start a new tag, as Reset does.
  // @{
  void Absorb(std::span<const std::uint8_t> data);
  void Absorb(std::string_view data) {
    Absorb({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  }
  // @}
  // Completes the tag; Digest then answers it until the next Reset.
  void Finish();
  // The tag after Finish; empty before.
  std::span<const std::uint8_t> Digest() const;

  // An independent object under the same key in the same state: the bytes
  // absorbed so far, or the finished tag.
  THmac Clone() const;

 private:
  THmac(const THmac& original);

  const THashClass* hash_class_;
  // The states after the inner and the outer pad, kept for every Reset.
  Owned<THash> inner_start_;
  Owned<THash> outer_start_;
  // The inner digest in progress, and the outer one once Finish has run.
  Owned<THash> inner_;
  Owned<THash> outer_;
};

}  // namespace vantrel
