// The X25519 recipient type: a recipient is a Curve25519 public key, written
// as Bech32 "age1...", and its identity the secret scalar, written as
// "AGE-SECRET-KEY-1...". Each file key is wrapped with a fresh ephemeral key
// pair; the shared secret, through HKDF-SHA-256, keys ChaCha20-Poly1305.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/seal/recipient.h"

namespace vantrel {

// An X25519 public key that files are sealed to.
class VANTREL_EXPORT TX25519Recipient final : public TRecipient {
 public:
  // The count of bytes in the key.
  static constexpr std::size_t kSize = 32;
  // The recipient of the public key bytes.
  explicit TX25519Recipient(std::span<const std::uint8_t, kSize> public_key);
  // The recipient of an "age1..." text; raises ESealError kKey for any other
  // text, naming the text (a public key is no secret).
  static TX25519Recipient Parse(std::string_view text);

  // The "age1..." text of the key.
  std::string Encode() const;
  // The public key bytes.
  std::span<const std::uint8_t, kSize> PublicKey() const { return public_key_; }

  std::vector<TStanza> Wrap(const TFileKey& file_key) const override;

 private:
  std::array<std::uint8_t, kSize> public_key_;
};

// An X25519 secret key that opens files sealed to its recipient. The key is
// wiped when the object is released.
class VANTREL_EXPORT TX25519Identity final : public TIdentity {
 public:
  // The count of bytes in the key.
  static constexpr std::size_t kSize = 32;
  // The identity of the secret key bytes.
  explicit TX25519Identity(std::span<const std::uint8_t, kSize> secret_key);
  // A copy of the key.
  // @{
  TX25519Identity(const TX25519Identity& other) = default;
  TX25519Identity& operator=(const TX25519Identity& other) = default;
  // @}
  // Wipes the key.
  ~TX25519Identity() override;

  // A new identity from the system's random source.
  static TX25519Identity Generate();
  // The identity of an "AGE-SECRET-KEY-1..." text; raises ESealError kKey for
  // any other text, without quoting it.
  static TX25519Identity Parse(std::string_view text);

  // The "AGE-SECRET-KEY-1..." text of the key; the caller wipes it.
  std::string Encode() const;
  // The recipient whose files this identity opens.
  TX25519Recipient Recipient() const;

  std::optional<TFileKey> Unwrap(std::span<const TStanza> stanzas) const override;

 private:
  std::array<std::uint8_t, kSize> secret_key_;
};

// The identities of an identity file: one "AGE-SECRET-KEY-1..." per line;
// blank lines and lines that start with "#" are skipped, and a line may end
// with CR LF. Raises ESealError kKey naming the line number of a line that
// is no identity, and for a text without any identity.
VANTREL_EXPORT std::vector<TX25519Identity> ParseIdentities(std::string_view text);

// The recipients of a recipients file, in the same form with "age1..." keys.
VANTREL_EXPORT std::vector<TX25519Recipient> ParseRecipients(std::string_view text);

}  // namespace vantrel
