/*
 * Implements the X25519 recipient type for sealed file headers. Wrap makes a fresh ephemeral key
 * pair, agrees a secret with the recipient's public key, turns it into a wrap key and puts the
 * share and the wrapped file key into one stanza. Unwrap rebuilds the same wrap key from the
 * identity's secret scalar and each X25519 stanza's share, and answers the first file key that
 * unwraps. Keys pass to and from text through Bech32, and KeyLines runs the line-based key files.
 * Scope guards wipe secrets on every exit, including throws.
 */
#include "vantrel/seal/x25519.h"

#include <sodium.h>

#include <algorithm>

#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/bech32.h"
#include "vantrel/seal/primitives.h"

namespace vantrel {

namespace {

constexpr std::string_view kType = "X25519";
constexpr std::string_view kRecipientHrp = "age";
constexpr std::string_view kIdentityHrp = "AGE-SECRET-KEY-";
constexpr std::string_view kWrapInfo = "age-encryption.org/v1/X25519";

using Key = std::array<std::uint8_t, 32>;

[[noreturn]] void RefuseStanza(const std::string& what) {
  throw ESealError(TSealFault::kHeader, "Damaged header: an X25519 stanza " + what);
}

// The wrap key of a stanza: HKDF-SHA-256 of the shared secret, salted with
// the ephemeral share and the recipient.
void WrapKey(const Key& shared, std::span<const std::uint8_t, 32> share,
             std::span<const std::uint8_t, 32> recipient, Key& wrap_key) {
  // The salt is 64 bytes, the 32-byte share followed by the 32-byte recipient key; Wrap and Unwrap
  // must build it in this same order or their wrap keys differ and no stanza unwraps.
  std::array<std::uint8_t, 64> salt;
  std::copy(share.begin(), share.end(), salt.begin());
  std::copy(recipient.begin(), recipient.end(), salt.begin() + 32);
  seal::DeriveKey(shared, salt, kWrapInfo, wrap_key);
}

// Lines of a key file that hold keys: not blank, not a comment.
template <class Key, class Parse>
std::vector<Key> KeyLines(std::string_view text, std::string_view what, Parse parse) {
  std::vector<Key> keys;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    // With no newline left, find gives npos, substr takes the rest and the whole text is consumed,
    // so a last line without a newline is still parsed.
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    // Blank and comment lines are counted too, so an error names the line's real 1-based number in
    // the file.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    try {
      keys.push_back(parse(line));
    } catch (const ESealError&) {
      // The parser's message is replaced by the line number alone, so the text of a bad identity
      // line is never quoted.
      throw ESealError(TSealFault::kKey,
                       "Line " + std::to_string(number) + " is no " + std::string(what));
    }
  }
  // A text of only blank or comment lines, or an empty one, parses no key and is refused.
  if (keys.empty()) {
    throw ESealError(TSealFault::kKey, "No " + std::string(what) + " found");
  }
  return keys;
}

}  // namespace

TX25519Recipient::TX25519Recipient(std::span<const std::uint8_t, kSize> public_key) {
  std::copy(public_key.begin(), public_key.end(), public_key_.begin());
}

TX25519Recipient TX25519Recipient::Parse(std::string_view text) {
  // A recipient is always written in lower case.
  const bool lower =
      std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // Any upper-case letter refuses the text before it is decoded at all.
  const std::optional<std::vector<std::uint8_t>> bytes =
      lower ? seal::DecodeKey(kRecipientHrp, text) : std::nullopt;
  // A valid encoding whose payload is not exactly 32 bytes is refused too.
  if (!bytes || bytes->size() != kSize) {
    throw ESealError(TSealFault::kKey, "Not an X25519 recipient: " + std::string(text));
  }
  return TX25519Recipient(std::span<const std::uint8_t, kSize>(bytes->data(), kSize));
}

std::string TX25519Recipient::Encode() const {
  return seal::EncodeKey(kRecipientHrp, public_key_, false);
}

std::vector<TStanza> TX25519Recipient::Wrap(const TFileKey& file_key) const {
  seal::EnsureSodium();
  Key ephemeral, share, shared, wrap_key;
  // Share is not wiped, since it is public and goes into the stanza.
  ScopeExit wipe([&] {
    sodium_memzero(ephemeral.data(), ephemeral.size());
    sodium_memzero(shared.data(), shared.size());
    sodium_memzero(wrap_key.data(), wrap_key.size());
  });
  seal::RandomBytes(ephemeral);
  crypto_scalarmult_base(share.data(), ephemeral.data());
  // Nonzero means an all-zero shared secret, which a low-order public key gives for any ephemeral
  // scalar.
  if (crypto_scalarmult(shared.data(), ephemeral.data(), public_key_.data()) != 0) {
    throw ESealError(TSealFault::kKey, "The X25519 recipient " + Encode() +
                                           " is a point of low order: no key can be agreed");
  }
  WrapKey(shared, share, public_key_, wrap_key);
  TStanza stanza;
  // Unpadded Base64 of 32 bytes is 43 characters, the length Unwrap demands.
  stanza.args = {std::string(kType), seal::EncodeBase64(share, seal::Padding::kNone)};
  stanza.body.resize(32);
  // The body is sized to 32 before wrapping because the fixed-size span needs exactly that many
  // bytes.
  seal::WrapFileKey(wrap_key, file_key.Bytes(), std::span<std::uint8_t, 32>(stanza.body));
  return {std::move(stanza)};
}

TX25519Identity::TX25519Identity(std::span<const std::uint8_t, kSize> secret_key) {
  std::copy(secret_key.begin(), secret_key.end(), secret_key_.begin());
}

TX25519Identity::~TX25519Identity() {
  SecureWipe(secret_key_.data(), secret_key_.size());
}

TX25519Identity TX25519Identity::Generate() {
  Key secret;
  ScopeExit wipe([&] { SecureWipe(secret.data(), secret.size()); });
  seal::RandomBytes(secret);
  return TX25519Identity(secret);
}

TX25519Identity TX25519Identity::Parse(std::string_view text) {
  // An identity is always written in upper case.
  const bool upper =
      std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // Not const, so the scope guard can wipe the decoded secret bytes on both success and failure.
  std::optional<std::vector<std::uint8_t>> bytes =
      upper ? seal::DecodeKey(kIdentityHrp, text) : std::nullopt;
  ScopeExit wipe([&] {
    if (bytes) SecureWipe(bytes->data(), bytes->size());
  });
  if (!bytes || bytes->size() != kSize) {
    // The message leaves out the text, which may hold a secret key.
    throw ESealError(TSealFault::kKey, "Not an X25519 identity (AGE-SECRET-KEY-1...)");
  }
  return TX25519Identity(std::span<const std::uint8_t, kSize>(bytes->data(), kSize));
}

std::string TX25519Identity::Encode() const {
  return seal::EncodeKey(kIdentityHrp, secret_key_, true);
}

TX25519Recipient TX25519Identity::Recipient() const {
  seal::EnsureSodium();
  Key public_key;
  crypto_scalarmult_base(public_key.data(), secret_key_.data());
  return TX25519Recipient(public_key);
}

std::optional<TFileKey> TX25519Identity::Unwrap(std::span<const TStanza> stanzas) const {
  seal::EnsureSodium();
  // Computed once before the loop, since every stanza's salt uses this identity's own public key.
  const TX25519Recipient recipient = Recipient();
  for (const TStanza& stanza : stanzas) {
    // Stanzas of other types are skipped, so headers that mix recipient types still open.
    if (stanza.args.empty() || stanza.args.front() != kType) continue;
    // A stanza of this type with the wrong argument count raises at once rather than being
    // skipped.
    if (stanza.args.size() != 2)
      RefuseStanza("has " + std::to_string(stanza.args.size() - 1) + " arguments, not 1");
    Key share, shared, wrap_key;
    ScopeExit wipe([&] {
      sodium_memzero(shared.data(), shared.size());
      sodium_memzero(wrap_key.data(), wrap_key.size());
    });
    const std::optional<std::size_t> length =
        seal::DecodeBase64Into(stanza.args[1], seal::Padding::kNone, share);
    // Demanding both 32 decoded bytes and 43 characters refuses any other encoding of the same
    // share.
    if (!length || *length != share.size() || stanza.args[1].size() != 43) {
      RefuseStanza("share is not 32 bytes of canonical Base64");
    }
    // The body length is checked before any key is tried on it.
    if (stanza.body.size() != 32) {
      RefuseStanza("body has " + std::to_string(stanza.body.size()) + " bytes, not 32");
    }
    if (crypto_scalarmult(shared.data(), secret_key_.data(), share.data()) != 0) {
      RefuseStanza("share is a point of low order (the shared secret is zero)");
    }
    WrapKey(shared, share, recipient.PublicKey(), wrap_key);
    TFileKey file_key;
    // A stanza that fails to unwrap, such as one for another recipient, only moves the loop on.
    if (seal::UnwrapFileKey(wrap_key, stanza.body, file_key.Bytes())) return file_key;
  }
  // No X25519 stanza unwrapped, so the caller may go on to other identities.
  return std::nullopt;
}

std::vector<TX25519Identity> ParseIdentities(std::string_view text) {
  return KeyLines<TX25519Identity>(
      text, "X25519 identity", [](std::string_view line) { return TX25519Identity::Parse(line); });
}

std::vector<TX25519Recipient> ParseRecipients(std::string_view text) {
  return KeyLines<TX25519Recipient>(text, "X25519 recipient", [](std::string_view line) {
    return TX25519Recipient::Parse(line);
  });
}

}  // namespace vantrel
