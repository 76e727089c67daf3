// Sealed files: authenticated, salted encryption of a stream to recipients
// (X25519 public keys, or one pass phrase), readable by other programs of
// the same file format. TSealer writes a sealed file piece by piece and
// TUnsealer reads one; Seal and Unseal run either over whole streams with
// the library's progress reports, and SealBytes and UnsealBytes over memory.
// Both directions work chunk by chunk in constant memory, and the unsealer
// hands out no byte before the chunk holding it has authenticated.
//
//   TX25519Identity identity = TX25519Identity::Generate();
//   TX25519Recipient recipient = identity.Recipient();
//   std::vector<std::uint8_t> sealed = SealBytes(text, {{&recipient}});
//   std::vector<std::uint8_t> opened = UnsealBytes(sealed, {{&identity}});
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"
#include "vantrel/protection/streams.h"
#include "vantrel/seal/recipient.h"
#include "vantrel/seal/scrypt.h"
#include "vantrel/seal/x25519.h"

namespace vantrel {

namespace seal {
class ArmorWriter;
class ArmorReader;
class BufferedInput;
class PayloadWriter;
class PayloadReader;
}  // namespace seal

// How a file is written: binary, or armoured as 7-bit text.
enum class TSealForm { kBinary, kArmored };

// Writes one sealed file to a stream: the header at construction, then the
// payload as it is written, completed by Finish. Without Finish the file
// stays incomplete, and any reader refuses it as truncated.
class VANTREL_EXPORT TSealer : public TObject {
 public:
  // Starts a file to the recipients (at least one; a recipient that must be
  // alone, a pass phrase, only by itself). Raises ESealError kUsage when the
  // recipients do not fit, and what a recipient raises.
  TSealer(TStream& dest, std::span<const TRecipient* const> recipients,
          TSealForm form = TSealForm::kBinary);
  // Wipes the file key and the plain text it holds.
  ~TSealer() override;

  // Adds the next plain text bytes.
  void Write(std::span<const std::uint8_t> data);
  // Adds plain text read from source, as much as a batch of chunks takes,
  // without a copy in between; answers the count read, 0 at its end.
  std::int64_t WriteFrom(TStream& source);
  // Seals the last chunk and, for armour, writes the end line.
  void Finish();

 private:
  std::unique_ptr<seal::ArmorWriter> armor_;
  std::unique_ptr<seal::PayloadWriter> payload_;
};

// Reads one sealed file from a stream, binary or armoured (told apart by
// its first bytes): the header at construction, the file key from the
// identities in Open, then the plain text a chunk at a time.
class VANTREL_EXPORT TUnsealer : public TObject {
 public:
  // Reads the header. Raises ESealError kHeader or kArmor when it breaks the
  // format.
  explicit TUnsealer(TStream& source);
  // Wipes the file key and the plain text it holds.
  ~TUnsealer() override;

  // Whether the file is armoured.
  bool IsArmored() const { return armor_ != nullptr; }
  // Whether the file is sealed to a pass phrase, which then opens it alone.
  bool IsPassPhraseSealed() const { return pass_phrase_sealed_; }
  // The header's stanzas.
  std::span<const TStanza> Stanzas() const;

  // Finds the file key with the first identity that unwraps a stanza and
  // checks the header's MAC with it. Raises ESealError kNoIdentity when none
  // does, kHeader when the MAC does not match, and what an identity raises.
  void Open(std::span<const TIdentity* const> identities);
  // The plain text of the next chunk, authenticated, valid until the next
  // call; empty at the end of the file. Raises ESealError kTruncated,
  // kTrailingData or kDamagedChunk.
  std::span<const std::uint8_t> Next();
  // The count of sealed bytes read from the source so far.
  std::int64_t BytesRead() const;

 private:
  struct Parts;
  std::unique_ptr<seal::BufferedInput> input_;
  std::unique_ptr<seal::ArmorReader> armor_;
  std::unique_ptr<seal::BufferedInput> armored_input_;
  std::unique_ptr<Parts> parts_;
  bool pass_phrase_sealed_ = false;
  std::unique_ptr<seal::PayloadReader> payload_;
};

// Seals source from its position to its end into dest, reporting progress
// through ReportProgress (the maximal -1 when the source cannot tell its
// size). A TFileStream source is read without its read-ahead block, straight
// into the chunks.
VANTREL_EXPORT void Seal(TStream& source, TStream& dest,
                         std::span<const TRecipient* const> recipients,
                         TSealForm form = TSealForm::kBinary);

// Unseals source into dest, writing each chunk only once it has
// authenticated, with progress reports over the sealed bytes read. A
// refused file raises ESealError after the chunks that authenticated. A
// TFileStream source is read without its read-ahead block.
VANTREL_EXPORT void Unseal(TStream& source, TStream& dest,
                           std::span<const TIdentity* const> identities);

// The sealed file of the bytes.
VANTREL_EXPORT std::vector<std::uint8_t> SealBytes(std::span<const std::uint8_t> data,
                                                   std::span<const TRecipient* const> recipients,
                                                   TSealForm form = TSealForm::kBinary);

// The plain text of a sealed file in memory; nothing is answered unless the
// whole file authenticates.
VANTREL_EXPORT std::vector<std::uint8_t> UnsealBytes(std::span<const std::uint8_t> sealed,
                                                     std::span<const TIdentity* const> identities);

}  // namespace vantrel
