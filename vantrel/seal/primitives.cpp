#include "vantrel/seal/primitives.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "vantrel/hash/hmac.h"
#include "vantrel/hash/kdf.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/protection/object.h"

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
  Hkdf(HashClassOf<THash_SHA256>(), input_key, salt,
       {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()}, key);
}

void HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                std::span<std::uint8_t, 32> tag) {
  THmac hmac(HashClassOf<THash_SHA256>(), key);
  hmac.Absorb(message);
  hmac.Finish();
  const std::span<const std::uint8_t> digest = hmac.Digest();
  std::copy(digest.begin(), digest.end(), tag.begin());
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
