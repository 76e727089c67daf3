// The primitives under sealed files, in one place: libsodium set up once,
// random bytes from the system, and HKDF-SHA-256 and HMAC-SHA-256 (the
// library's own SHA-256 and HMAC) as the format uses them: 32-byte keys and
// tags.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::seal {

// Makes sure libsodium is set up; every entry that calls libsodium calls it
// first. Raises when the library cannot start (no random source).
void EnsureSodium();

// Fills the bytes from the system's random source.
void RandomBytes(std::span<std::uint8_t> bytes);

// HKDF-SHA-256 of input_key under salt and info, into key (32 bytes).
void DeriveKey(std::span<const std::uint8_t> input_key, std::span<const std::uint8_t> salt,
               std::string_view info, std::span<std::uint8_t, 32> key);

// HMAC-SHA-256 of message under key, into tag.
void HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                std::span<std::uint8_t, 32> tag);

// Compares two byte strings of one length in time that does not depend on
// where they differ.
bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Encrypts a 16-byte file key under a 32-byte wrap key with ChaCha20-Poly1305
// and the nonce of zeros (a wrap key serves one stanza only), and the
// reverse, which answers false when the body does not authenticate.
// @{
void WrapFileKey(std::span<const std::uint8_t, 32> wrap_key, std::span<const std::uint8_t, 16> key,
                 std::span<std::uint8_t, 32> body);
bool UnwrapFileKey(std::span<const std::uint8_t, 32> wrap_key, std::span<const std::uint8_t> body,
                   std::span<std::uint8_t, 16> key);
// @}

}  // namespace vantrel::seal
