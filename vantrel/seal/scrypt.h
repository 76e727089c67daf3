// The pass-phrase recipient type: the file key is wrapped under a key that
// scrypt derives from the pass phrase and a fresh salt, at a work factor the
// stanza names. A pass-phrase stanza is always the header's only stanza, so
// that whoever knows the phrase knows that nobody else can open the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/seal/recipient.h"

namespace vantrel {

// scrypt (RFC 7914) of password and salt at cost n (a power of two above 1),
// block size r and parallelism p, filling key. Needs 128 * r * n bytes of
// memory. Raises ESealError kUsage for parameters it cannot run.
VANTREL_EXPORT void Scrypt(std::span<const std::uint8_t> password,
                           std::span<const std::uint8_t> salt, std::uint64_t n, std::uint32_t r,
                           std::uint32_t p, std::span<std::uint8_t> key);

// Seals to a pass phrase. The phrase is copied and the copy wiped when the
// object is released.
class VANTREL_EXPORT TScryptRecipient final : public TRecipient {
 public:
  // The work factor (base-two logarithm of scrypt's cost) used unless
  // another is given.
  static constexpr int kDefaultWorkFactor = 18;
  // A recipient of the pass phrase at the given work factor (1 to 40).
  // Raises ESealError kUsage for an empty phrase or a work factor outside
  // that range.
  explicit TScryptRecipient(std::string_view pass_phrase, int work_factor = kDefaultWorkFactor);
  // Wipes the phrase.
  ~TScryptRecipient() override;
  TScryptRecipient(const TScryptRecipient&) = delete;
  TScryptRecipient& operator=(const TScryptRecipient&) = delete;

  std::vector<TStanza> Wrap(const TFileKey& file_key) const override;
  // A pass phrase is a file's only recipient.
  bool MustBeAlone() const override { return true; }

 private:
  std::string pass_phrase_;
  int work_factor_;
};

// Opens files sealed to a pass phrase, refusing a work factor above a limit,
// since an attacker may write any work factor into a file.
class VANTREL_EXPORT TScryptIdentity final : public TIdentity {
 public:
  // The highest work factor opened unless another limit is given: 2^22
  // takes 4 GiB of memory and some seconds.
  static constexpr int kDefaultMaxWorkFactor = 22;
  // An identity of the pass phrase that opens work factors up to
  // max_work_factor (1 to 40). Raises ESealError kUsage for an empty phrase
  // or a limit outside that range.
  explicit TScryptIdentity(std::string_view pass_phrase,
                           int max_work_factor = kDefaultMaxWorkFactor);
  // Wipes the phrase.
  ~TScryptIdentity() override;
  TScryptIdentity(const TScryptIdentity&) = delete;
  TScryptIdentity& operator=(const TScryptIdentity&) = delete;

  // The file key of the pass-phrase stanza. Raises ESealError kHeader for a
  // stanza of the wrong form or not alone, kWorkFactor for a work factor
  // above the limit and kPassPhrase when the phrase does not open it.
  std::optional<TFileKey> Unwrap(std::span<const TStanza> stanzas) const override;

 private:
  std::string pass_phrase_;
  int max_work_factor_;
};

// Whether the stanzas hold a pass-phrase stanza. Raises ESealError kHeader
// when one stands beside other stanzas.
VANTREL_EXPORT bool HasPassPhraseStanza(std::span<const TStanza> stanzas);

}  // namespace vantrel
