// The two interfaces that sealed files are built on: a recipient wraps the
// file key of a new sealed file into header stanzas, and an identity finds
// the stanza meant for it among a header's stanzas and unwraps the file key.
// Here too are the stanza itself, the file key and the error every refusal
// raises.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"

namespace vantrel {

// Why a sealed file, a key or a request was refused.
enum class TSealFault {
  kHeader,        // the header breaks the format (grammar, Base64, MAC, stanza rules)
  kArmor,         // the armoured text breaks the strict armour form
  kNoIdentity,    // no identity given unwraps a stanza of the header
  kPassPhrase,    // the pass phrase does not unwrap the pass-phrase stanza
  kWorkFactor,    // the pass-phrase stanza asks for more work than allowed
  kTruncated,     // the payload ends before its final chunk
  kTrailingData,  // bytes follow the final chunk
  kDamagedChunk,  // a chunk does not authenticate: altered, swapped in or reordered
  kKey,           // a recipient or identity text is not a valid key
  kUsage,         // the request itself does not fit (no recipient, a pass phrase beside others)
};

// Every refusal of the sealed-file classes. The message says what is wrong
// and never holds a secret.
class VANTREL_EXPORT ESealError : public Exception {
 public:
  // An error of the given kind with its message.
  ESealError(TSealFault fault, const std::string& message) : Exception(message), fault_(fault) {}
  // What kind of refusal this is.
  TSealFault Fault() const { return fault_; }

 private:
  TSealFault fault_;
};

// The 16 random bytes that key one sealed file, wiped when released.
class VANTREL_EXPORT TFileKey {
 public:
  // The count of bytes in a file key.
  static constexpr std::size_t kSize = 16;
  // A key of zeros, to be filled through Bytes.
  TFileKey() = default;
  // A copy of the key bytes.
  // @{
  TFileKey(const TFileKey& other) = default;
  TFileKey& operator=(const TFileKey& other) = default;
  // @}
  // Wipes the key bytes.
  ~TFileKey();
  // A key of fresh random bytes from the system.
  static TFileKey Generate();
  // The key bytes.
  // @{
  std::span<std::uint8_t, kSize> Bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> Bytes() const { return bytes_; }
  // @}

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// One recipient stanza of a header: its arguments (the first names the
// recipient type) and its binary body.
struct VANTREL_EXPORT TStanza {
  // The arguments in order; the first is the type, e.g. "X25519".
  std::vector<std::string> args;
  // The body, decoded from its Base64 lines.
  std::vector<std::uint8_t> body;
};

// Whoever a file is sealed to: wraps a file key into the stanzas that let the
// matching identity unwrap it.
class VANTREL_EXPORT TRecipient {
 public:
  virtual ~TRecipient() = default;
  // The stanzas that carry file_key to this recipient.
  virtual std::vector<TStanza> Wrap(const TFileKey& file_key) const = 0;
  // Whether this recipient must be the only one of a file (a pass phrase:
  // whoever knows it must be sure that nobody else sealed the file).
  virtual bool MustBeAlone() const { return false; }
};

// Whoever opens a file: finds its own stanza among a header's stanzas and
// unwraps the file key from it.
class VANTREL_EXPORT TIdentity {
 public:
  virtual ~TIdentity() = default;
  // The file key from the first stanza addressed to this identity that it
  // unwraps; nothing when no stanza is. A stanza addressed to it whose form
  // is broken raises ESealError kHeader.
  virtual std::optional<TFileKey> Unwrap(std::span<const TStanza> stanzas) const = 0;
};

}  // namespace vantrel
