/*
 * Implements the pass-phrase recipient type over a scrypt wrapper. TScryptRecipient draws a fresh
 * salt and derives a wrap key by scrypt of the phrase over a label plus that salt, at cost 2^work
 * factor. It then wraps the file key under that key into one stanza of three arguments.
 * TScryptIdentity parses that stanza strictly, refuses a work factor above its limit before any
 * derivation, and unwraps with the same derivation. HasPassPhraseStanza keeps such a stanza alone
 * in its header, and both classes wipe their own copy of the phrase.
 */
#include "vantrel/seal/scrypt.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/primitives.h"

namespace vantrel {

namespace {

// The type argument that marks a pass-phrase stanza, written by Wrap and matched by
// HasPassPhraseStanza.
constexpr std::string_view kType = "scrypt";
constexpr std::string_view kSaltLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kSaltSize = 16;
// Bounds both the recipient's work factor and the identity's limit.
constexpr int kHighestWorkFactor = 40;

[[noreturn]] void RefuseStanza(const std::string& what) {
  throw ESealError(TSealFault::kHeader, "Damaged header: the pass-phrase stanza " + what);
}

// Views the text's bytes without copying them.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Refuses an empty phrase before any object holds one.
std::string CopyPassPhrase(std::string_view pass_phrase) {
  if (pass_phrase.empty()) throw ESealError(TSealFault::kUsage, "The pass phrase is empty");
  std::string copy;
  copy.reserve(pass_phrase.size());  // one allocation: no unwiped copy left behind
  copy.assign(pass_phrase);
  return copy;
}

// The wrap key: scrypt of the phrase, salted with the label and the salt.
void WrapKey(std::string_view pass_phrase, std::span<const std::uint8_t, kSaltSize> salt,
             int work_factor, std::array<std::uint8_t, 32>& wrap_key) {
  // The 28-byte label followed by the 16-byte salt form a 44-byte scrypt salt.
  std::array<std::uint8_t, kSaltLabel.size() + kSaltSize> labelled;
  std::copy(kSaltLabel.begin(), kSaltLabel.end(), labelled.begin());
  std::copy(salt.begin(), salt.end(), labelled.begin() + kSaltLabel.size());
  // Cost n is 2^work_factor with r = 8 and p = 1; e.g. work factor 18 gives n = 262144 and needs
  // 128 * 8 * 262144 bytes, 256 MiB.
  Scrypt(Bytes(pass_phrase), labelled, std::uint64_t{1} << work_factor, 8, 1, wrap_key);
}

// The work factor argument: decimal digits without a leading zero. Values
// past any limit are held at 1000, which every limit refuses.
std::optional<int> WorkFactor(std::string_view text) {
  // Empty text or a leading zero is refused, so "0" and "018" both fail.
  if (text.empty() || text.front() == '0') return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Holding the value at 1000 keeps value * 10 from overflowing int on long digit strings; the
    // limit check then refuses it as too high.
    value = std::min(value * 10 + (c - '0'), 1000);
  }
  return value;
}

// The phrase is wiped here because a constructor that throws never completes its object, so the
// wiping destructor does not run.
void CheckWorkFactor(int work_factor, std::string& pass_phrase) {
  if (work_factor < 1 || work_factor > kHighestWorkFactor) {
    SecureWipe(pass_phrase);
    throw ESealError(TSealFault::kUsage, "The work factor must lie between 1 and " +
                                             std::to_string(kHighestWorkFactor));
  }
}

}  // namespace

void Scrypt(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
            std::uint64_t n, std::uint32_t r, std::uint32_t p, std::span<std::uint8_t> key) {
  seal::EnsureSodium();
  // n must be a power of two of at least 2; e.g. 6 fails because 6 & 5 is 4.
  if (n < 2 || (n & (n - 1)) != 0) {
    throw ESealError(TSealFault::kUsage, "The scrypt cost must be a power of two above 1");
  }
  if (r == 0 || p == 0) throw ESealError(TSealFault::kUsage, "scrypt needs r and p of at least 1");
  // An empty password or salt may have no address; libsodium wants one.
  static constexpr std::uint8_t kNothing = 0;
  const std::uint8_t* password_bytes = password.empty() ? &kNothing : password.data();
  const std::uint8_t* salt_bytes = salt.empty() ? &kNothing : salt.data();
  // Any failure of the library, such as 128 * r * n bytes it cannot allocate, is raised as kUsage.
  if (crypto_pwhash_scryptsalsa208sha256_ll(password_bytes, password.size(), salt_bytes,
                                            salt.size(), n, r, p, key.data(), key.size()) != 0) {
    throw ESealError(TSealFault::kUsage, "scrypt cannot run with these parameters (memory)");
  }
}

TScryptRecipient::TScryptRecipient(std::string_view pass_phrase, int work_factor)
    : pass_phrase_(CopyPassPhrase(pass_phrase)), work_factor_(work_factor) {
  // Checked after the copy is made, so a refusal can wipe it.
  CheckWorkFactor(work_factor, pass_phrase_);
}

TScryptRecipient::~TScryptRecipient() {
  SecureWipe(pass_phrase_);
}

std::vector<TStanza> TScryptRecipient::Wrap(const TFileKey& file_key) const {
  std::array<std::uint8_t, kSaltSize> salt;
  std::array<std::uint8_t, 32> wrap_key;
  // Wipes the wrap key on every exit, also when the random source or the derivation throws.
  ScopeExit wipe([&] { SecureWipe(wrap_key.data(), wrap_key.size()); });
  seal::RandomBytes(salt);
  WrapKey(pass_phrase_, salt, work_factor_, wrap_key);
  TStanza stanza;
  // The salt as unpadded Base64 and the work factor in decimal, the forms Unwrap accepts.
  stanza.args = {std::string(kType), seal::EncodeBase64(salt, seal::Padding::kNone),
                 std::to_string(work_factor_)};
  stanza.body.resize(32);
  // The 16-byte key and its 16-byte tag fill the 32-byte body.
  seal::WrapFileKey(wrap_key, file_key.Bytes(), std::span<std::uint8_t, 32>(stanza.body));
  return {std::move(stanza)};
}

TScryptIdentity::TScryptIdentity(std::string_view pass_phrase, int max_work_factor)
    : pass_phrase_(CopyPassPhrase(pass_phrase)), max_work_factor_(max_work_factor) {
  CheckWorkFactor(max_work_factor, pass_phrase_);
}

TScryptIdentity::~TScryptIdentity() {
  SecureWipe(pass_phrase_);
}

std::optional<TFileKey> TScryptIdentity::Unwrap(std::span<const TStanza> stanzas) const {
  // Without a pass-phrase stanza nothing is returned; with one, it is the header's only stanza, so
  // front() is that stanza.
  if (!HasPassPhraseStanza(stanzas)) return std::nullopt;
  const TStanza& stanza = stanzas.front();
  if (stanza.args.size() != 3) {
    // args.size() - 1 counts the arguments after the type; e.g. 4 args are reported as 3.
    RefuseStanza("has " + std::to_string(stanza.args.size() - 1) + " arguments, not 2");
  }
  std::array<std::uint8_t, kSaltSize> salt;
  const std::optional<std::size_t> length =
      seal::DecodeBase64Into(stanza.args[1], seal::Padding::kNone, salt);
  // 22 characters is the unpadded Base64 length of 16 bytes.
  if (!length || *length != kSaltSize || stanza.args[1].size() != 22) {
    RefuseStanza("salt is not 16 bytes of canonical Base64");
  }
  const std::optional<int> work_factor = WorkFactor(stanza.args[2]);
  if (!work_factor) RefuseStanza("work factor is not a decimal number without leading zero");
  // Checked before scrypt runs, so a file cannot make this identity spend more memory and time
  // than its limit allows.
  if (*work_factor > max_work_factor_) {
    throw ESealError(TSealFault::kWorkFactor, "The file asks for a pass-phrase work factor of 2^" +
                                                  std::to_string(*work_factor) +
                                                  ", above the limit of 2^" +
                                                  std::to_string(max_work_factor_));
  }
  // The body length is checked before the costly key derivation.
  if (stanza.body.size() != 32) {
    RefuseStanza("body has " + std::to_string(stanza.body.size()) + " bytes, not 32");
  }
  std::array<std::uint8_t, 32> wrap_key;
  ScopeExit wipe([&] { SecureWipe(wrap_key.data(), wrap_key.size()); });
  // The same derivation as Wrap, with the salt and work factor taken from the stanza.
  WrapKey(pass_phrase_, salt, *work_factor, wrap_key);
  TFileKey file_key;
  // Failure raises rather than returning nothing: the stanza is the only one, so no other could
  // match.
  if (!seal::UnwrapFileKey(wrap_key, stanza.body, file_key.Bytes())) {
    throw ESealError(TSealFault::kPassPhrase, "Wrong pass phrase");
  }
  return file_key;
}

bool HasPassPhraseStanza(std::span<const TStanza> stanzas) {
  // Any stanza whose type is the pass-phrase type counts, wherever it stands.
  const bool found = std::any_of(stanzas.begin(), stanzas.end(), [](const TStanza& stanza) {
    return !stanza.args.empty() && stanza.args.front() == kType;
  });
  if (found && stanzas.size() != 1) {
    throw ESealError(TSealFault::kHeader,
                     "Damaged header: a pass-phrase stanza stands beside other stanzas");
  }
  return found;
}

}  // namespace vantrel
