/*
 * Derives keys through THmac. HKDF extracts a digest-length key by HMAC under the salt, then
 * expands it by chaining HMAC blocks. PBKDF2 XORs an iterated HMAC chain into each output block.
 * Each function keys one THmac and reuses its keyed states through Clone or Reset rather than
 * rekeying per block, writes straight into the caller's span and wipes its intermediates.
 */
#include "vantrel/hash/kdf.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vantrel/hash/hmac.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

std::size_t DigestLength(const THashClass& cls) {
  return static_cast<std::size_t>(cls.DigestSize());
}

}  // namespace

void HkdfExtract(const THashClass& hash_class, std::span<const std::uint8_t> input_key,
                 std::span<const std::uint8_t> salt, std::span<std::uint8_t> prk) {
  // The HMAC is keyed before the length check, so a class that HMAC refuses raises the THmac error
  // first.
  THmac hmac(hash_class, salt);
  if (prk.size() != DigestLength(hash_class)) {
    throw EProtection("HKDF-Extract gives " + std::to_string(hash_class.DigestSize()) +
                      " bytes with " + std::string(hash_class.ClassName()) + ", not " +
                      std::to_string(prk.size()));
  }
  hmac.Absorb(input_key);
  hmac.Finish();
  std::ranges::copy(hmac.Digest(), prk.begin());
}

void HkdfExpand(const THashClass& hash_class, std::span<const std::uint8_t> prk,
                std::span<const std::uint8_t> info, std::span<std::uint8_t> okm) {
  const THmac keyed(hash_class, prk);
  const std::size_t n = DigestLength(hash_class);
  // The block counter is a single byte, so at most 255 blocks can be produced.
  if (okm.size() > 255 * n) {
    throw EProtection("HKDF-Expand gives at most " + std::to_string(255 * n) + " bytes with " +
                      std::string(hash_class.ClassName()) + ", not " + std::to_string(okm.size()));
  }
  // T(i) = HMAC(prk, T(i - 1) | info | i), T(0) empty; okm is T(1) | T(2) | ...
  std::span<const std::uint8_t> previous;
  // Example: a 32-byte digest and an 80-byte okm run i = 1, 2, 3, copying 32, 32 and 16 bytes; a
  // zero-length okm runs no block.
  for (std::size_t done = 0, i = 1; done < okm.size(); done += n, ++i) {
    // Cloning the keyed object reuses the padded states instead of hashing the key again for each
    // block.
    THmac hmac = keyed.Clone();
    hmac.Absorb(previous);
    hmac.Absorb(info);
    const auto counter = static_cast<std::uint8_t>(i);
    hmac.Absorb(std::span<const std::uint8_t>(&counter, 1));
    hmac.Finish();
    const std::size_t take = std::min(n, okm.size() - done);
    std::copy_n(hmac.Digest().begin(), take, okm.begin() + static_cast<std::ptrdiff_t>(done));
    // T(i) is read back from okm for the next block. Only a full block can be followed by another,
    // so a shortened last block is never reused.
    previous = okm.subspan(done, take);
  }
  WipeStackAndVectorRegisters();
}

void Hkdf(const THashClass& hash_class, std::span<const std::uint8_t> input_key,
          std::span<const std::uint8_t> salt, std::span<const std::uint8_t> info,
          std::span<std::uint8_t> okm) {
  std::vector<std::uint8_t> prk(DigestLength(hash_class));
  // Wipes the pseudorandom key even when Extract or Expand throws.
  ScopeExit wipe([&] { SecureWipe(prk.data(), prk.size()); });
  HkdfExtract(hash_class, input_key, salt, prk);
  HkdfExpand(hash_class, prk, info, okm);
}

void Pbkdf2(const THashClass& hash_class, std::span<const std::uint8_t> password,
            std::span<const std::uint8_t> salt, std::uint64_t iterations,
            std::span<std::uint8_t> key) {
  THmac hmac(hash_class, password);
  const std::size_t n = DigestLength(hash_class);
  if (iterations == 0) throw EProtection("PBKDF2 needs at least one iteration");
  // Keeps the block index within 32 bits for the cast below.
  if (key.size() / n >= 0xFFFFFFFFu) {
    throw EProtection("PBKDF2 gives at most 2^32 - 1 blocks of " + std::to_string(n) +
                      " bytes with " + std::string(hash_class.ClassName()));
  }
  // Block i is U(1) ^ U(2) ^ ... ^ U(iterations), U(1) = HMAC(password,
  // salt | i big-endian), U(j) = HMAC(password, U(j - 1)).
  std::vector<std::uint8_t> u(n);
  std::vector<std::uint8_t> block(n);
  ScopeExit wipe([&] {
    SecureWipe(u.data(), u.size());
    SecureWipe(block.data(), block.size());
  });
  for (std::size_t done = 0, i = 1; done < key.size(); done += n, ++i) {
    std::uint8_t index[4];
    StoreBE32(index, static_cast<std::uint32_t>(i));
    // Reset restarts from the password's padded states without hashing the password again.
    hmac.Reset();
    hmac.Absorb(salt);
    hmac.Absorb(std::span<const std::uint8_t>(index));
    hmac.Finish();
    std::ranges::copy(hmac.Digest(), u.begin());
    // block starts as U(1), and the loop below XORs in U(2) onward, so a single iteration gives
    // block = U(1).
    block = u;
    for (std::uint64_t j = 1; j < iterations; ++j) {
      hmac.Reset();
      hmac.Absorb(u);
      hmac.Finish();
      std::ranges::copy(hmac.Digest(), u.begin());
      for (std::size_t k = 0; k < n; ++k) block[k] ^= u[k];
    }
    const std::size_t take = std::min(n, key.size() - done);
    std::copy_n(block.begin(), take, key.begin() + static_cast<std::ptrdiff_t>(done));
  }
  WipeStackAndVectorRegisters();
}

}  // namespace vantrel
