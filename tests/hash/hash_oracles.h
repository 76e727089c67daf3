// Independent implementations of the registered hash classes whose digests
// are byte-compatible with ours (OpenSSL, Crypto++, zlib), by class name.
// Each answers the digest of a message as lowercase hexadecimal text. Classes
// that no peer computes the same way (SHA of 1993, HAVAL, Snefru in this
// framing, Sapphire, the XOR sums, the CRC-16 forms) have no entry.
#pragma once

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/tiger.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_support.h"

namespace vantrel::testing {

inline std::string OpenSslHex(const char* name, std::string_view message) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) return "no " + std::string(name) + " in OpenSSL";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(message.data(), message.size(), digest, &size, md, nullptr);
  EVP_MD_free(md);
  return ToHex(std::span<const std::uint8_t>(digest, size));
}

template <class H>
std::string CryptoppHex(std::string_view message) {
  H hash;
  std::vector<std::uint8_t> digest(hash.DigestSize());
  hash.CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>(message.data()),
                       message.size());
  return ToHex(digest);
}

// zlib's CRC-32; the digest holds the value little-endian.
inline std::string ZlibCrc32Hex(std::string_view message) {
  auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(message.data()), static_cast<uInt>(message.size())));
  std::uint8_t bytes[4];
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(crc);
    crc >>= 8;
  }
  return ToHex(bytes);
}

using HashOracle = std::string (*)(std::string_view message);

// OpenSSL's name of each registered class that it computes alike, for the
// tests that drive OpenSSL beyond a one-call digest (HMAC, key derivation,
// extendable output of any length).
inline const std::map<std::string_view, const char*>& OpenSslNames() {
  static const std::map<std::string_view, const char*> names = {
      {"THash_MD5", "MD5"},
      {"THash_SHA1", "SHA1"},
      {"THash_RipeMD160", "RIPEMD160"},
      {"THash_SHA224", "SHA224"},
      {"THash_SHA256", "SHA256"},
      {"THash_SHA384", "SHA384"},
      {"THash_SHA512", "SHA512"},
      {"THash_SHA512_224", "SHA512-224"},
      {"THash_SHA512_256", "SHA512-256"},
  };
  return names;
}

inline const std::map<std::string_view, HashOracle>& HashOracles() {
  static const std::map<std::string_view, HashOracle> oracles = {
      {"THash_MD4", &CryptoppHex<CryptoPP::Weak::MD4>},
      {"THash_MD5", [](std::string_view m) { return OpenSslHex("MD5", m); }},
      {"THash_RipeMD128", &CryptoppHex<CryptoPP::RIPEMD128>},
      {"THash_RipeMD160", [](std::string_view m) { return OpenSslHex("RIPEMD160", m); }},
      {"THash_RipeMD256", &CryptoppHex<CryptoPP::RIPEMD256>},
      {"THash_RipeMD320", &CryptoppHex<CryptoPP::RIPEMD320>},
      {"THash_SHA1", [](std::string_view m) { return OpenSslHex("SHA1", m); }},
      {"THash_Tiger", &CryptoppHex<CryptoPP::Tiger>},
      {"THash_CRC32", &ZlibCrc32Hex},
      {"THash_SHA224", [](std::string_view m) { return OpenSslHex("SHA224", m); }},
      {"THash_SHA256", [](std::string_view m) { return OpenSslHex("SHA256", m); }},
      {"THash_SHA384", [](std::string_view m) { return OpenSslHex("SHA384", m); }},
      {"THash_SHA512", [](std::string_view m) { return OpenSslHex("SHA512", m); }},
      {"THash_SHA512_224", [](std::string_view m) { return OpenSslHex("SHA512-224", m); }},
      {"THash_SHA512_256", [](std::string_view m) { return OpenSslHex("SHA512-256", m); }},
  };
  return oracles;
}

}  // namespace vantrel::testing
