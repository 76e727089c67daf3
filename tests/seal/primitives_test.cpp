// The primitives under sealed files: published vectors for HKDF-SHA-256,
// HMAC-SHA-256, X25519, ChaCha20-Poly1305 and scrypt, libsodium as the
// oracle for HMAC and HKDF at every length around the block size, and the
// canonical Base64 that the header and the armour insist on.
#include "vantrel/seal/primitives.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>

#include "seal/seal_support.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/scrypt.h"
#include "vantrel/seal/x25519.h"

namespace vantrel::seal {
namespace {

using seal_test::Bytes;
using seal_test::Hex;
using seal_test::Pattern;

// Each case gives input keying material, salt and info; DeriveKey fills the 32-byte array it is
// handed, so only the first 32 bytes of each expected output are compared.
TEST(SealPrimitives, HkdfGivesPublishedKeys) {
  struct Case {
    std::vector<std::uint8_t> ikm, salt;
    std::string info;
    std::string okm;  // the first 32 bytes of the published output
  };
  // Both cases share the same 22 bytes of keying material; the second leaves salt and info empty.
  const std::vector<std::uint8_t> ikm(22, 0x0b);
  const Case cases[] = {
      {ikm, Hex("000102030405060708090a0b0c"),
       std::string("\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9"),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"},
      {ikm, {}, "", "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 32> key;
    DeriveKey(c.ikm, c.salt, c.info, key);
    EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.end()), Hex(c.okm));
  }
}

TEST(SealPrimitives, HmacGivesPublishedTag) {
  std::array<std::uint8_t, 32> tag;
  // The key is far shorter than the 64-byte block, so HMAC pads it rather than hashing it, and the
  // whole 32-byte tag is compared.
  HmacSha256(Bytes("Jefe"), Bytes("what do ya want for nothing?"), tag);
  EXPECT_EQ(std::vector<std::uint8_t>(tag.begin(), tag.end()),
            Hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

// Keys and messages of every length around the 64-byte block: keys longer
// than a block are hashed first, messages cross block borders.
TEST(SealPrimitives, HmacAndHkdfAgreeWithLibsodium) {
  // sodium_init returns 0, or 1 if it already ran, and -1 on failure; no libsodium function may be
  // used before it succeeds.
  ASSERT_GE(sodium_init(), 0);
  for (std::size_t key_size : {0, 1, 31, 32, 63, 64, 65, 127, 128, 129, 200}) {
    const std::vector<std::uint8_t> key = Pattern(key_size, 3);
    // Sizes 55/56 and 119/120 sit where the SHA-256 padding (one 0x80 byte and an 8-byte length)
    // still fits a block or spills into the next; 63/64/65 cross the block border itself.
    for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000}) {
      const std::vector<std::uint8_t> message = Pattern(size, 5);
      std::array<std::uint8_t, 32> ours, theirs;
      HmacSha256(key, message, ours);
      // libsodium's init, update and final take keys of any length, so they serve as the reference
      // for every key size in the loop.
      crypto_auth_hmacsha256_state state;
      // libsodium wants an address also for no bytes.
      const std::uint8_t nothing = 0;
      crypto_auth_hmacsha256_init(&state, key.empty() ? &nothing : key.data(), key.size());
      crypto_auth_hmacsha256_update(&state, message.empty() ? &nothing : message.data(),
                                    message.size());
      crypto_auth_hmacsha256_final(&state, theirs.data());
      EXPECT_EQ(ours, theirs) << key_size << " " << size;

      // HKDF: extract with the key as salt, expand with the message as info.
      const std::string info(message.begin(), message.end());
      // ours is reused as the output; with 32 bytes asked for, expansion needs only the first
      // block T(1).
      DeriveKey(message, key, info, ours);
      // The extract step by hand: PRK = HMAC(salt = key, message).
      std::array<std::uint8_t, 32> prk;
      crypto_auth_hmacsha256_init(&state, key.empty() ? &nothing : key.data(), key.size());
      crypto_auth_hmacsha256_update(&state, message.empty() ? &nothing : message.data(),
                                    message.size());
      crypto_auth_hmacsha256_final(&state, prk.data());
      // The expand step: T(1) = HMAC(PRK, info || 0x01), info being the message bytes; T(1) has no
      // earlier block to prepend, so nothing else goes in.
      const std::uint8_t counter = 1;
      crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
      crypto_auth_hmacsha256_update(&state, message.data(), message.size());
      crypto_auth_hmacsha256_update(&state, &counter, 1);
      crypto_auth_hmacsha256_final(&state, theirs.data());
      EXPECT_EQ(ours, theirs) << key_size << " " << size;
    }
  }
}

TEST(SealPrimitives, X25519GivesPublishedPublicKeys) {
  struct Case {
    std::string secret, public_key;
  };
  const Case cases[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> secret = Hex(c.secret);
    // The identity takes its 32 secret bytes as given; Recipient derives the public key, and
    // PublicKey gives its raw 32 bytes for the comparison.
    const TX25519Identity identity(std::span<const std::uint8_t, 32>(secret.data(), 32));
    const TX25519Recipient recipient = identity.Recipient();
    const auto public_key = recipient.PublicKey();
    EXPECT_EQ(std::vector<std::uint8_t>(public_key.begin(), public_key.end()), Hex(c.public_key));
  }
}

// Checks libsodium's crypto_scalarmult against the expected output for each scalar and
// u-coordinate.
TEST(SealPrimitives, X25519GivesPublishedSharedSecrets) {
  ASSERT_GE(sodium_init(), 0);
  struct Case {
    std::string scalar, u, out;
  };
  const Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 32> out;
    // Hex returns temporaries that live to the end of the full expression, so their data pointers
    // stay valid for the call; 0 means the multiplication succeeded.
    ASSERT_EQ(crypto_scalarmult(out.data(), Hex(c.scalar).data(), Hex(c.u).data()), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), Hex(c.out));
  }
}

// The IETF construction: a 32-byte key, a 12-byte nonce, associated data, and a 16-byte tag
// appended to the ciphertext.
TEST(SealPrimitives, ChaCha20Poly1305GivesPublishedCiphertext) {
  ASSERT_GE(sodium_init(), 0);
  const std::vector<std::uint8_t> key =
      Hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const std::vector<std::uint8_t> nonce = Hex("070000004041424344454647");
  const std::vector<std::uint8_t> aad = Hex("50515253c0c1c2c3c4c5c6c7");
  const std::vector<std::uint8_t> plain = Bytes(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
      "the future, sunscreen would be it.");
  const std::vector<std::uint8_t> expected =
      Hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69"
          "da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594"
          "5585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116"
          "1ae10b594f09e26a7e902ecbd0600691");
  std::vector<std::uint8_t> sealed(plain.size() + 16);
  // The null arguments drop the length output and the unused nsec parameter; the output buffer was
  // sized plain plus 16 for the tag.
  crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.data(), plain.size(),
                                            aad.data(), aad.size(), nullptr, nonce.data(),
                                            key.data());
  EXPECT_EQ(sealed, expected);
  std::vector<std::uint8_t> opened(plain.size());
  // Decryption returns 0 only when the tag verifies over ciphertext and associated data; opened
  // needs no room for the tag.
  EXPECT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(opened.data(), nullptr, nullptr,
                                                      sealed.data(), sealed.size(), aad.data(),
                                                      aad.size(), nonce.data(), key.data()),
            0);
  EXPECT_EQ(opened, plain);
}

// Each case gives password, salt, the cost n, block size r, parallelism p and 64 bytes of expected
// output; the first uses an empty password and salt.
TEST(SealPrimitives, ScryptGivesPublishedKeys) {
  struct Case {
    std::string password, salt;
    std::uint64_t n;
    std::uint32_t r, p;
    std::string key;
  };
  const Case cases[] = {
      {"", "", 16, 1, 1,
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0f"
       "c81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
      {"password", "NaCl", 1024, 8, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d"
       "9830dac727afb94a83ee6d8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 16384, 8, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d4970524"
       "2a9af9e61e85dc0d651e40dfcf017b45575887"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> key(64);
    Scrypt(Bytes(c.password), Bytes(c.salt), c.n, c.r, c.p, key);
    EXPECT_EQ(key, Hex(c.key)) << c.password;
  }
  std::vector<std::uint8_t> key(32);
  EXPECT_THROW(Scrypt({}, {}, 1000, 8, 1, key), ESealError);  // not a power of two
  // n = 1 is 2^0, yet it is refused too, since scrypt needs n above 1.
  EXPECT_THROW(Scrypt({}, {}, 1, 8, 1, key), ESealError);
}

// Each text is decoded under its padding rule, and a text that decodes must encode back to itself,
// so only one spelling of each byte string is accepted.
TEST(SealPrimitives, Base64IsCanonicalOnly) {
  struct Case {
    std::string text;
    Padding padding;
    bool valid;
  };
  // Unpadded, two characters carry 12 bits, which is one byte, and three carry 18 bits, which is
  // two; the spare low bits must be zero, so a last 'B' (value 1) leaves a stray bit, and one
  // character alone carries no whole byte.
  const Case cases[] = {
      {"", Padding::kNone, true},           {"AA", Padding::kNone, true},  // one byte
      {"AB", Padding::kNone, false},  // stray bits in the last character
      {"AAA", Padding::kNone, true},        {"AAB", Padding::kNone, false},
      {"A", Padding::kNone, false},     // no whole byte
      {"AA==", Padding::kNone, false},  // padding where none belongs
      {"AA\n", Padding::kNone, false},      {"A A", Padding::kNone, false},
      {"-_", Padding::kNone, false},      // the URL alphabet
      {"AA\xff", Padding::kNone, false},  // a byte above ASCII, which libsodium alone reads as "/"
      {"AAA\x80", Padding::kPadded, false}, {"AAAA", Padding::kPadded, true},
      {"AA==", Padding::kPadded, true},     {"AAA=", Padding::kPadded, true},
      {"AA", Padding::kPadded, false},  // padding missing
      {"AB==", Padding::kPadded, false},    {"AA=", Padding::kPadded, false},
      {"AA===", Padding::kPadded, false},   {"AA==AAAA", Padding::kPadded, false},
  };
  for (const Case& c : cases) {
    const auto bytes = DecodeBase64(c.text, c.padding);
    EXPECT_EQ(bytes.has_value(), c.valid) << c.text;
    if (bytes) {
      EXPECT_EQ(EncodeBase64(*bytes, c.padding), c.text);
    }
  }
}

}  // namespace
}  // namespace vantrel::seal
