#include "vantrel/seal/primitives.h"

#include <sodium.h>

#include <array>

#include "vantrel/protection/object.h"
#include "vantrel/protection/scope_exit.h"

namespace vantrel::seal {

void EnsureSodium() {
  // sodium_init is safe to call from several threads and answers 1 once it
  // has run; a magic static keeps the call out of the hot paths.
  static const int started = sodium_init();
  if (started < 0) throw Exception("The system's random source cannot be opened");
}

void RandomBytes(std::span<std::uint8_t> bytes) {
  EnsureSodium();
  randombytes_buf(bytes.data(), bytes.size());
}

void DeriveKey(std::span<const std::uint8_t> input_key, std::span<const std::uint8_t> salt,
               std::string_view info, std::span<std::uint8_t, 32> key) {
  EnsureSodium();
  // Extract: the pseudorandom key is the HMAC of the input key under the
  // salt; expand: one block suffices for 32 bytes, HMAC of info || 0x01.
  std::array<std::uint8_t, 32> prk;
  crypto_auth_hmacsha256_state state;
  ScopeExit wipe([&] {
    sodium_memzero(prk.data(), prk.size());
    sodium_memzero(&state, sizeof state);
  });
  crypto_auth_hmacsha256_init(&state, salt.data(), salt.size());
  crypto_auth_hmacsha256_update(&state, input_key.data(), input_key.size());
  crypto_auth_hmacsha256_final(&state, prk.data());
  const std::uint8_t counter = 1;
  crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const std::uint8_t*>(info.data()),
                                info.size());
  crypto_auth_hmacsha256_update(&state, &counter, 1);
  crypto_auth_hmacsha256_final(&state, key.data());
}

void HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                std::span<std::uint8_t, 32> tag) {
  EnsureSodium();
  crypto_auth_hmacsha256_state state;
  ScopeExit wipe([&] { sodium_memzero(&state, sizeof state); });
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  crypto_auth_hmacsha256_final(&state, tag.data());
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
constexpr std::array<std::uint8_t, crypto_aead_chacha20poly1305_IETF_NPUBBYTES> kZeroNonce{};
}  // namespace

void WrapFileKey(std::span<const std::uint8_t, 32> wrap_key, std::span<const std::uint8_t, 16> key,
                 std::span<std::uint8_t, 32> body) {
  EnsureSodium();
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, key.data(), key.size(), nullptr,
                                            0, nullptr, kZeroNonce.data(), wrap_key.data());
}

bool UnwrapFileKey(std::span<const std::uint8_t, 32> wrap_key, std::span<const std::uint8_t> body,
                   std::span<std::uint8_t, 16> key) {
  EnsureSodium();
  // The body length is checked before anything is decrypted: a body of
  // another length is refused without a trial that could tell keys apart.
  if (body.size() != key.size() + crypto_aead_chacha20poly1305_IETF_ABYTES) return false;
  return crypto_aead_chacha20poly1305_ietf_decrypt(key.data(), nullptr, nullptr, body.data(),
                                                   body.size(), nullptr, 0, kZeroNonce.data(),
                                                   wrap_key.data()) == 0;
}

}  // namespace vantrel::seal
