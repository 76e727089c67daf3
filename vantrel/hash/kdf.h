// Key derivation over HMAC: HKDF (RFC 5869), which turns key material that is
// already strong into keys of any length, and PBKDF2 (RFC 8018), which makes
// keys from pass phrases at a chosen cost. Both take any hash class that
// THmac::Accepts and write the key into the caller's buffer, so that the
// caller holds and wipes it; every intermediate block is wiped here.
#pragma once

#include <cstdint>
#include <span>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// HKDF-Extract: the pseudorandom key, HMAC of input_key under salt (an empty
// salt counts as a digest length of zeros), into prk, which must be exactly
// the digest length of hash_class long. Raises EProtection for another length
// or a class that HMAC refuses.
VANTREL_EXPORT void HkdfExtract(const THashClass& hash_class,
                                std::span<const std::uint8_t> input_key,
                                std::span<const std::uint8_t> salt, std::span<std::uint8_t> prk);

// HKDF-Expand: fills okm with the output keyed by prk and bound to info.
// Raises EProtection when okm is longer than 255 digest lengths, or for a
// class that HMAC refuses.
VANTREL_EXPORT void HkdfExpand(const THashClass& hash_class, std::span<const std::uint8_t> prk,
                               std::span<const std::uint8_t> info, std::span<std::uint8_t> okm);

// HKDF: Extract, then Expand into okm, with the limits of both.
VANTREL_EXPORT void Hkdf(const THashClass& hash_class, std::span<const std::uint8_t> input_key,
                         std::span<const std::uint8_t> salt, std::span<const std::uint8_t> info,
                         std::span<std::uint8_t> okm);

// PBKDF2 with HMAC over hash_class: fills key from password and salt with the
// given number of iterations. Raises EProtection for 0 iterations, for a key
// longer than 2^32 - 1 digest lengths, or for a class that HMAC refuses.
VANTREL_EXPORT void Pbkdf2(const THashClass& hash_class, std::span<const std::uint8_t> password,
                           std::span<const std::uint8_t> salt, std::uint64_t iterations,
                           std::span<std::uint8_t> key);

}  // namespace vantrel
