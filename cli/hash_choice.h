// What digest works out for each class it is given: the class, the length of
// its digest, and what keys every hash of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/protection.h"

namespace vantrel::cli {

// A hash class and the digest length it is worked out at.
struct HashChoice {
  const THashClass* cls = nullptr;
  // Bytes; 0 keeps the class's own length.
  std::int32_t digest_size = 0;

  // The digest length in bytes.
  std::int32_t Size() const { return digest_size != 0 ? digest_size : cls->DigestSize(); }
  bool operator==(const HashChoice&) const = default;
};

// Whether the class has a range of digest lengths (SHAKE, BLAKE2, BLAKE3).
bool HasLengthRange(const THashClass& cls);
// The class at a digest length of bytes when it is one of the class's, with
// digest_size 0 for the class's own length; nothing for another length.
std::optional<HashChoice> ChoiceOfSize(const THashClass& cls, std::uint64_t bytes);
// The bytes of a length in bits written in decimal ("256"), a multiple of 8
// and not 0; nothing for any other text.
std::optional<std::uint64_t> BytesOfBits(std::string_view bits);

// What keys every hash of a run; at most one of them is set. The keys are
// wiped when it goes.
struct HashKeying {
  HashKeying() = default;
  HashKeying(const HashKeying&) = delete;
  HashKeying& operator=(const HashKeying&) = delete;
  ~HashKeying();

  // The library's MAC (-p), as a successor of each hash.
  TProtection* mac = nullptr;
  // Standard HMAC over each class.
  std::string hmac_key;
  // BLAKE3's keyed mode (32 bytes) or key derivation context.
  std::string blake3_key;
  std::string derive_context;
  bool derive = false;
};

// A hash object of the choice, keyed as keying says and reset: its digest
// is the HMAC tag where keying has an HMAC key. Raises EProtection for a
// class that keying cannot key (KeyingFits).
Owned<THash> MakeHash(const HashChoice& choice, const HashKeying& keying);

// Whether MakeHash can key the class as keying says: HMAC takes classes of
// one length with a block size, BLAKE3's key and context only BLAKE3.
bool KeyingFits(const THashClass& cls, const HashKeying& keying);

}  // namespace vantrel::cli
