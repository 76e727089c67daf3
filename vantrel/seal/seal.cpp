/*
 * Ties the sealed-file pieces together. TSealer generates a file key, collects every recipient's
 * stanzas, writes the header, then streams the payload through PayloadWriter, inside armour when
 * asked. TUnsealer reads through a buffered input that detects armour at the start and parses the
 * header on construction. Open must find an identity that unwraps the file key, and the header MAC
 * must match, before a PayloadReader exists; Next before Open raises. Seal, Unseal and the
 * byte-span forms drive these classes to the end and report progress as bytes consumed.
 */
#include "vantrel/seal/seal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "vantrel/protection/protection.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/armor.h"
#include "vantrel/seal/buffered_input.h"
#include "vantrel/seal/header.h"
#include "vantrel/seal/payload.h"
#include "vantrel/seal/primitives.h"

namespace vantrel {

namespace {

// A read-only stream over bytes in memory that it does not own.
class SpanStream final : public TStream {
 public:
  explicit SpanStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    // position_ never passes the size, since SetPosition clamps and reads advance by at most what
    // is left.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    if (count == 0) return 0;  // an empty span may have no address
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return static_cast<std::int64_t>(count);
  }
  std::int64_t Write(std::span<const std::uint8_t> /*data*/) override {
    throw EStreamError("The bytes are read only");
  }
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  void SetPosition(std::int64_t position) override {
    // Positions out of range are clamped to [0, size]; e.g. -5 becomes 0.
    position_ = static_cast<std::size_t>(
        std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(bytes_.size())));
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t /*size*/) override { throw EStreamError("The bytes are read only"); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A recipient that must be alone is refused in any list of two or more, even when listed twice.
void CheckRecipients(std::span<const TRecipient* const> recipients) {
  if (recipients.empty()) throw ESealError(TSealFault::kUsage, "A file needs a recipient");
  for (const TRecipient* recipient : recipients) {
    if (recipient == nullptr) throw ESealError(TSealFault::kUsage, "A recipient is missing");
    if (recipient->MustBeAlone() && recipients.size() > 1) {
      throw ESealError(TSealFault::kUsage,
                       "A pass phrase is a file's only recipient: it cannot stand beside others");
    }
  }
}

// The bytes a stream has left from its position, or -1 when it cannot tell.
std::int64_t BytesLeft(const TStream& source) {
  // Held at 0 so a position past the end gives no negative count; -1 stands for a stream of
  // unknown size.
  return source.SizeKnown() ? std::max<std::int64_t>(source.Size() - source.Position(), 0) : -1;
}

// Sealing reads in blocks of its own: a file's read-ahead block would only
// add a copy of every byte.
void ReadInOwnBlocks(TStream& source) {
  // Affects only file streams; other streams are left as they are.
  if (auto* file = dynamic_cast<TFileStream*>(&source)) file->StopReadingAhead();
}

std::vector<std::uint8_t> Copy(const TMemoryStream& stream) {
  const std::span<const std::uint8_t> bytes = stream.Memory();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

TFileKey::~TFileKey() {
  SecureWipe(bytes_.data(), bytes_.size());
}

TFileKey TFileKey::Generate() {
  TFileKey key;
  seal::RandomBytes(key.bytes_);
  return key;
}

TSealer::TSealer(TStream& dest, std::span<const TRecipient* const> recipients, TSealForm form) {
  CheckRecipients(recipients);
  // One fresh key per sealed file, shared by every recipient's stanzas, the header MAC and the
  // payload key.
  const TFileKey file_key = TFileKey::Generate();
  std::vector<TStanza> stanzas;
  for (const TRecipient* recipient : recipients) {
    // Stanzas follow the order of the recipients.
    for (TStanza& stanza : recipient->Wrap(file_key)) stanzas.push_back(std::move(stanza));
  }
  const std::string header = seal::WriteHeader(stanzas, file_key);
  TStream* out = &dest;
  // When armoured, the header and the payload both go through the armour writer, not straight to
  // dest.
  if (form == TSealForm::kArmored) {
    armor_ = std::make_unique<seal::ArmorWriter>(dest);
    out = armor_.get();
  }
  out->WriteString(header);
  // The writer puts its payload nonce out at once, right after the header.
  payload_ = std::make_unique<seal::PayloadWriter>(*out, file_key);
}

TSealer::~TSealer() = default;

void TSealer::Write(std::span<const std::uint8_t> data) {
  payload_->Write(data);
}

std::int64_t TSealer::WriteFrom(TStream& source) {
  return payload_->ReadFrom(source);
}

void TSealer::Finish() {
  payload_->Finish();
  // The payload finishes first so that its final chunk reaches the armour writer before the armour
  // is closed.
  if (armor_) armor_->Finish();
}

struct TUnsealer::Parts {
  seal::Header header;
  TFileKey file_key;
};

TUnsealer::TUnsealer(TStream& source)
    : input_(std::make_unique<seal::BufferedInput>(source)), parts_(std::make_unique<Parts>()) {
  seal::BufferedInput* header_input = input_.get();
  // Armour is detected on the raw input; a second BufferedInput over the armour reader then hands
  // decoded bytes to the header and payload.
  if (seal::StartsArmor(*input_)) {
    armor_ = std::make_unique<seal::ArmorReader>(*input_);
    armored_input_ = std::make_unique<seal::BufferedInput>(*armor_);
    header_input = armored_input_.get();
  }
  parts_->header = seal::ReadHeader(*header_input);
  // Found now so Open's error can name the pass phrase; it also raises kHeader when such a stanza
  // is not alone.
  pass_phrase_sealed_ = HasPassPhraseStanza(parts_->header.stanzas);
}

TUnsealer::~TUnsealer() = default;

std::span<const TStanza> TUnsealer::Stanzas() const {
  return parts_->header.stanzas;
}

std::int64_t TUnsealer::BytesRead() const {
  // Counts bytes taken from the underlying input, armour text included, not decoded bytes.
  return input_->Position();
}

void TUnsealer::Open(std::span<const TIdentity* const> identities) {
  const std::span<const TStanza> stanzas = parts_->header.stanzas;
  std::optional<TFileKey> file_key;
  for (const TIdentity* identity : identities) {
    // Null identities are skipped and the first key found wins; an identity that throws ends the
    // search.
    if (identity != nullptr && (file_key = identity->Unwrap(stanzas))) break;
  }
  if (!file_key) {
    throw ESealError(TSealFault::kNoIdentity,
                     pass_phrase_sealed_
                         ? "No identity matched: the file is sealed to a pass phrase"
                         : "No identity matched: the file is sealed to someone else");
  }
  parts_->file_key = *file_key;
  // The MAC can only be checked once the file key is known.
  if (!seal::HeaderMacMatches(parts_->header, parts_->file_key)) {
    throw ESealError(TSealFault::kHeader, "Damaged header: its MAC does not match");
  }
  // The payload continues in the same input right after the header bytes.
  seal::BufferedInput& payload_input = armored_input_ ? *armored_input_ : *input_;
  payload_ = std::make_unique<seal::PayloadReader>(payload_input, parts_->file_key);
}

std::span<const std::uint8_t> TUnsealer::Next() {
  if (!payload_) throw ESealError(TSealFault::kUsage, "The sealed file has not been opened");
  return payload_->Next();
}

void Seal(TStream& source, TStream& dest, std::span<const TRecipient* const> recipients,
          TSealForm form) {
  TSealer sealer(dest, recipients, form);
  const std::int64_t size = BytesLeft(source);
  // Sends 0, 0 on every exit, normal or thrown.
  ScopeExit end_report([&] { ReportProgress(&sealer, 0, 0); });
  ReportProgress(&sealer, 0, size);
  ReadInOwnBlocks(source);
  std::int64_t done = 0;
  // WriteFrom answers 0 only at the source's end, which ends the loop.
  for (std::int64_t got; (got = sealer.WriteFrom(source)) > 0;) {
    done += got;
    ReportProgress(&sealer, done, size);
  }
  sealer.Finish();
}

void Unseal(TStream& source, TStream& dest, std::span<const TIdentity* const> identities) {
  // Taken before the unsealer starts reading the source.
  const std::int64_t size = BytesLeft(source);
  ReadInOwnBlocks(source);
  TUnsealer unsealer(source);
  ScopeExit end_report([&] { ReportProgress(&unsealer, 0, 0); });
  ReportProgress(&unsealer, 0, size);
  unsealer.Open(identities);
  // An empty chunk marks the end; truncation or damage raises from Next instead, after the good
  // chunks have been written to dest.
  for (std::span<const std::uint8_t> chunk; !(chunk = unsealer.Next()).empty();) {
    dest.Write(chunk);
    ReportProgress(&unsealer, unsealer.BytesRead(), size);
  }
}

std::vector<std::uint8_t> SealBytes(std::span<const std::uint8_t> data,
                                    std::span<const TRecipient* const> recipients, TSealForm form) {
  // SpanStream does not own data, which outlives it here.
  SpanStream source(data);
  TMemoryStream dest;
  Seal(source, dest, recipients, form);
  return Copy(dest);
}

std::vector<std::uint8_t> UnsealBytes(std::span<const std::uint8_t> sealed,
                                      std::span<const TIdentity* const> identities) {
  SpanStream source(sealed);
  TMemoryStream dest;
  Unseal(source, dest, identities);
  return Copy(dest);
}

}  // namespace vantrel
