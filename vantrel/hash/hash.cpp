/*
 * Implements the hash class object's factories and one-shot digests, and THash's own steps around
 * its subclasses' Reset, Absorb and Finish. Each one-shot digest creates an owned object, resets
 * it, absorbs, finishes and renders DigestBuffer as text. Reset lets a THashKeying successor
 * prepare the hash. Finish either lets that successor complete the digest or hands the digest to
 * any other successor to scramble. ProcessChunk makes the hash a checksum, a keystream or a
 * scrambler, depending on the action.
 */
#include "vantrel/hash/hash.h"

#include <algorithm>
#include <array>
#include <limits>

#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

// Create marks the new object as owned; CreateRef returns it without that mark.
Owned<THash> THashClass::Create(TProtection* successor) const {
  Owned<THash> object(NewInstance(successor));
  OwnerAccess::SetOwned(*object, true);
  return object;
}

Ref<THash> THashClass::CreateRef(TProtection* successor) const {
  return Ref<THash>(NewInstance(successor));
}

// The four-iterator std::equal also fails when the lengths differ; each char of the sfCopy digest
// is compared as one byte.
bool THashClass::SelfTest() const {
  const std::string digest = DigestOfString(kHashSelfTestMessage, nullptr, sfCopy);
  const auto expected = SelfTestDigest();
  return std::equal(digest.begin(), digest.end(), expected.begin(), expected.end(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

namespace {

std::string DigestText(THash& hash, TStringFormatCode format) {
  return BinaryToText(hash.DigestBuffer(), hash.DigestSize(), format);
}

}  // namespace

std::string THashClass::DigestOfStream(TStream& stream, std::int64_t size,
                                       TProtection* protection, TStringFormatCode format) const {
  Owned<THash> hash = Create(protection);
  std::array<std::uint8_t, kChunkSize> buffer;
  ScopeExit wipe([&] { SecureWipe(buffer.data(), buffer.size()); });
  std::string result;
  {
    // Every exit after the object exists, by an error from any step or not,
    // ends with the end report.
    ScopeExit end([&] { ReportProgress(hash.get(), 0, 0); });
    hash->Reset();
    // A stream that cannot tell its size is read to its end from where it
    // stands; its progress reports carry the maximal -1.
    const bool to_end = size < 0 && !stream.SizeKnown();
    // A negative size with a known stream size hashes the whole stream from position 0. A
    // non-negative size reads that many bytes from the current position.
    if (size < 0 && !to_end) {
      stream.SetPosition(0);
      size = stream.Size();
    }
    ReportProgress(hash.get(), 0, size);
    // When reading to the end, left starts at the largest int64, so only a short read ends the
    // loop.
    std::int64_t left = to_end ? std::numeric_limits<std::int64_t>::max() : size;
    std::int64_t done = 0;
    // Chunks are filled, so that a pipe that delivers its bytes in small
    // pieces is cut as a file is: a checksum whose value depends on the cut
    // (XOR-32) gives one digest for both.
    while (left > 0) {
      const auto want = static_cast<std::size_t>(std::min(left, kChunkSize));
      const std::int64_t got = ReadFully(stream, {buffer.data(), want});
      // A read of zero or fewer bytes ends the loop; the digest covers what was absorbed so far.
      if (got <= 0) break;
      hash->Absorb(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
      left -= got;
      done += got;
      ReportProgress(hash.get(), done, size);
    }
    hash->Finish();
    // The result is taken inside this scope, so the end report runs after Finish and before the
    // return, and the buffer wipe runs last.
    result = DigestText(*hash, format);
  }
  return result;
}

std::string THashClass::DigestOfString(std::string_view data, TProtection* protection,
                                       TStringFormatCode format) const {
  Owned<THash> hash = Create(protection);
  hash->Reset();
  hash->Absorb(data);
  hash->Finish();
  return DigestText(*hash, format);
}

std::string THashClass::DigestOfFile(const std::string& file_name, TProtection* protection,
                                     TStringFormatCode format) const {
  TFileStream file(file_name, TFileStream::OpenMode::kReadShared);
  return DigestOfStream(file, -1, protection, format);
}

// Cuts data into kChunkSize pieces, the same cut DigestOfStream makes, so a cut-dependent checksum
// such as XOR-32 gives the same digest from memory and from a stream.
void AbsorbInChunks(THash& hash, std::span<const std::uint8_t> data) {
  const auto chunk = static_cast<std::size_t>(kChunkSize);
  for (std::size_t start = 0; start < data.size(); start += chunk) {
    hash.Absorb(data.subspan(start, std::min(chunk, data.size() - start)));
  }
}

Owned<THash> THash::Clone() const {
  Owned<THash> copy(ClassType().NewClone(*this));
  // A null from NewClone means the class cannot be cloned.
  if (!copy) throw EProtection(std::string(ClassType().ClassName()) + " objects cannot be cloned");
  OwnerAccess::SetOwned(*copy, true);
  return copy;
}

void THash::SetDigestSize(std::int32_t bytes) {
  const THashClass& cls = ClassType();
  if (bytes < cls.MinDigestSize() || bytes > cls.MaxDigestSize()) {
    throw EProtection(std::string(cls.ClassName()) + " has no digest of " + std::to_string(bytes) +
                      " bytes");
  }
  ChangeDigestSize(bytes);
}

void THash::ChangeDigestSize(std::int32_t /*bytes*/) {}

void THash::Reset() {
  if (auto* keying = dynamic_cast<THashKeying*>(Successor())) keying->PrepareHash(*this);
}

void THash::Absorb(std::span<const std::uint8_t> /*data*/) {}

void THash::Finish() {
  TProtection* next = Successor();
  if (next == nullptr) return;
  if (auto* keying = dynamic_cast<THashKeying*>(next)) {
    keying->CompleteHash(*this);
  } else {
    next->ProcessMemory(Digest(), actScramble);
  }
}

void THash::BeginAction(TProtectionAction action) {
  Reset();
  // For actWipe the digest buffer starts from time-seeded bytes instead of the reset value.
  if (action == actWipe) SeedFill(TimeSeed(), DigestBuffer(), DigestSize());
  TProtection::BeginAction(action);
}

void THash::EndAction(TProtectionAction action) {
  TProtection::EndAction(action);
  if (action == actCalc) {
    Finish();
  } else {
    Reset();
  }
}

// The base step runs before this hash's step for every action except actDecode, where it runs
// after, so decoding applies the two layers in the reverse of encoding's order.
void THash::ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) {
  if (action != actDecode) TProtection::ProcessChunk(data, action);
  if (HasAction(action)) {
    if (data.data() == nullptr) return;
    const auto n = static_cast<std::size_t>(DigestSize());
    switch (action) {
      case actCalc:
        Absorb(std::span<const std::uint8_t>(data));
        break;
      case actEncode:
      case actDecode:
        // Keystream: each piece is XORed with the digest of the digest buffer.
        for (std::size_t pos = 0; n > 0 && pos < data.size(); pos += n) {
          const std::size_t k = std::min(n, data.size() - pos);
          Absorb(std::span<const std::uint8_t>(DigestBuffer(), n));
          Finish();
          XorBuffers(data.data() + pos, DigestBuffer(), static_cast<std::int64_t>(k),
                     data.data() + pos);
        }
        break;
      case actScramble:
      case actWipe:
        // Scramble: each piece is replaced by the digest chained through it.
        for (std::size_t pos = 0; n > 0 && pos < data.size(); pos += n) {
          const std::size_t k = std::min(n, data.size() - pos);
          Absorb(std::span<const std::uint8_t>(data.data() + pos, k));
          Finish();
          std::copy_n(DigestBuffer(), k, data.data() + pos);
        }
        break;
    }
  }
  if (action == actDecode) TProtection::ProcessChunk(data, action);
}

}  // namespace vantrel
