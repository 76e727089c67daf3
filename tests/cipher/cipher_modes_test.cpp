// The chaining modes, driven through Blowfish (8-byte blocks). Known answers
// of the standard modes come from scripts/cipher_vectors.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cipher_support.h"
#include "support/unsized_sources.h"
#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/square.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

constexpr std::int64_t kBlock = 8;
constexpr std::uint8_t kGuard = 0xA5;

const TCipherMode kEncipheringModes[] = {cmCTS, cmCBC, cmCFB, cmOFB, cmECB};
const TCipherMode kMacModes[] = {cmCTSMAC, cmCBCMAC, cmCFBMAC};

// Blowfish keyed with a fixed key and vector; every helper starts its
// message from the vector.
class CipherModes : public ::testing::Test {
 protected:
  CipherModes() : cipher_(CipherClassOf<TCipher_Blowfish>().Create()) {
    const Bytes vector = Hex("FEDCBA9876543210");
    cipher_->Init(Hex("0123456789ABCDEF F0E1D2C3B4A59687"), vector.data());
  }

  Bytes Encrypt(TCipherMode mode, Bytes data) {
    cipher_->SetMode(mode);
    cipher_->ResetFeedback();
    cipher_->EncryptBuffer(data.data(), data.data(), Size(data));
    return data;
  }
  Bytes Decrypt(TCipherMode mode, Bytes data) {
    cipher_->SetMode(mode);
    cipher_->ResetFeedback();
    cipher_->DecryptBuffer(data.data(), data.data(), Size(data));
    return data;
  }
  // The register after enciphering data from the vector.
  Bytes FeedbackAfter(TCipherMode mode, const Bytes& data) {
    Encrypt(mode, data);
    return ToBytes(cipher_->Feedback());
  }
  // E(block) under the cipher's key.
  Bytes Block(Bytes block) {
    cipher_->EncryptBlock(block.data());
    return block;
  }
  Bytes Vector() const { return ToBytes(cipher_->Vector()); }

  static std::int64_t Size(const Bytes& data) { return static_cast<std::int64_t>(data.size()); }
  static Bytes Xor(const Bytes& a, const Bytes& b) {
    Bytes out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
    return out;
  }
  static Bytes Slice(const Bytes& data, std::size_t first, std::size_t count) {
    return {data.begin() + first, data.begin() + first + count};
  }

  Owned<TCipher> cipher_;
};

TEST_F(CipherModes, EveryLengthComesBackInPlaceAndBetweenBuffers) {
  for (const TCipherMode mode : kEncipheringModes) {
    for (std::int64_t size = 0; size <= 3 * kBlock + 1; ++size) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << " size " << size);
      const Bytes plain = Pattern(static_cast<std::size_t>(size));

      const Bytes in_place = Encrypt(mode, plain);
      const Bytes feedback_encrypted = ToBytes(cipher_->Feedback());
      EXPECT_EQ(Decrypt(mode, in_place), plain);
      EXPECT_EQ(ToBytes(cipher_->Feedback()), feedback_encrypted);
      if (mode == cmECB) {
        // The register holds the last full ciphertext block xor the vector:
        // the vector itself before the first one.
        const std::size_t full = plain.size() / kBlock * kBlock;
        EXPECT_EQ(feedback_encrypted,
                  full == 0 ? Vector() : Xor(Slice(in_place, full - kBlock, kBlock), Vector()));
      }

      // Between buffers: the same bytes, the source untouched and nothing
      // written past the end.
      Bytes dest(plain.size() + 1, kGuard);
      cipher_->ResetFeedback();
      cipher_->EncryptBuffer(plain.data(), dest.data(), size);
      EXPECT_EQ(Slice(dest, 0, plain.size()), in_place);
      EXPECT_EQ(dest.back(), kGuard);
      Bytes back(plain.size() + 1, kGuard);
      cipher_->ResetFeedback();
      cipher_->DecryptBuffer(dest.data(), back.data(), size);
      EXPECT_EQ(Slice(back, 0, plain.size()), plain);
      EXPECT_EQ(back.back(), kGuard);
      EXPECT_EQ(Slice(dest, 0, plain.size()), in_place);
    }
  }
}

TEST_F(CipherModes, StandardModesMatchAnIndependentImplementation) {
  const Bytes message = Hex("202122232425262728292A2B2C2D2E2F3031323334353637");
  EXPECT_EQ(Encrypt(cmCBC, message), Hex("C8D75B1E4D6CAF47D316CDCA54A53E8EC1CA24983AC51192"));
  EXPECT_EQ(Encrypt(cmCFB, Slice(message, 0, 17)), Hex("F0ABFFCA2392C7681CA1DD4F4DA1D9BA04"));
  EXPECT_EQ(Encrypt(cmECB, Slice(message, 0, 16)), Hex("623FEB86D37E0C21508953F9AD1CFEA9"));
}

TEST_F(CipherModes, CtsAndCbcShareTheFirstBlockOnly) {
  const Bytes plain = Pattern(16);
  const Bytes cts = Encrypt(cmCTS, plain);
  const Bytes cbc = Encrypt(cmCBC, plain);
  EXPECT_EQ(Slice(cts, 0, 8), Slice(cbc, 0, 8));
  EXPECT_NE(Slice(cts, 8, 8), Slice(cbc, 8, 8));
}

TEST_F(CipherModes, ShortTextIsXoredWithTheEncipheredRegister) {
  const Bytes key_stream = Block(Vector());
  for (const TCipherMode mode : {cmCTS, cmCBC}) {
    for (std::size_t size = 1; size < kBlock; ++size) {
      const Bytes plain = Pattern(size);
      EXPECT_EQ(Encrypt(mode, plain), Xor(plain, key_stream));
      EXPECT_EQ(ToBytes(cipher_->Feedback()), Xor(key_stream, Vector()));
    }
  }
}

TEST_F(CipherModes, CtsCombinesTheRegisterWithTheCiphertext) {
  // Nine bytes: C0 = E(P0..7 xor V), then p8 xor E(C0 xor V)[0]; the
  // register ends as E(C0 xor V) xor C0 xor V.
  const Bytes plain = Pattern(9);
  const Bytes c0 = Block(Xor(Slice(plain, 0, 8), Vector()));
  const Bytes register_after_c0 = Xor(c0, Vector());
  const Bytes s = Block(register_after_c0);

  const Bytes cipher_text = Encrypt(cmCTS, plain);
  EXPECT_EQ(Slice(cipher_text, 0, 8), c0);
  EXPECT_EQ(cipher_text[8], plain[8] ^ s[0]);
  EXPECT_EQ(ToBytes(cipher_->Feedback()), Xor(s, register_after_c0));
}

TEST_F(CipherModes, ByteModesDoNotDependOnHowTheDataIsSplit) {
  const Bytes plain = Pattern(17);
  for (const TCipherMode mode : {cmCFB, cmOFB, cmCFBMAC}) {
    const Bytes whole = Encrypt(mode, plain);
    const Bytes whole_feedback = ToBytes(cipher_->Feedback());
    for (const std::size_t split : {1u, 2u, 9u, 16u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << " split " << split);
      Bytes pieces = plain;
      cipher_->ResetFeedback();
      cipher_->EncryptBuffer(pieces.data(), pieces.data(), static_cast<std::int64_t>(split));
      cipher_->EncryptBuffer(pieces.data() + split, pieces.data() + split,
                             static_cast<std::int64_t>(plain.size() - split));
      EXPECT_EQ(pieces, whole);
      EXPECT_EQ(ToBytes(cipher_->Feedback()), whole_feedback);
    }
  }
}

TEST_F(CipherModes, OfbKeyStreamDoesNotDependOnTheData) {
  const Bytes zeros(19, 0);
  const Bytes key_stream = Encrypt(cmOFB, zeros);
  EXPECT_EQ(key_stream[0], Block(Vector())[0]);
  const Bytes plain = Pattern(19);
  EXPECT_EQ(Encrypt(cmOFB, plain), Xor(plain, key_stream));
}

TEST_F(CipherModes, EcbPartialBlockWritesExactlyItsBytes) {
  // Without a full block the tail is XORed with E(0); after full blocks with
  // E(last full ciphertext block).
  const Bytes zero_pad = Block(Bytes(kBlock, 0));
  const Bytes short_plain = Pattern(5);
  EXPECT_EQ(Encrypt(cmECB, short_plain), Xor(short_plain, zero_pad));

  const Bytes plain = Pattern(2 * kBlock + 3);
  const Bytes cipher_text = Encrypt(cmECB, plain);
  const Bytes last_full = Slice(cipher_text, 8, 8);
  EXPECT_EQ(last_full, Block(Slice(plain, 8, 8)));
  EXPECT_EQ(Slice(cipher_text, 16, 3), Xor(Slice(plain, 16, 3), Block(last_full)));
}

// The tail takes the last full ciphertext block from the register, so one
// message cut into calls at block borders (as the stream driver cuts it,
// the last call with or without a full block before the tail) enciphers as
// one call does, in both directions.
TEST_F(CipherModes, EcbTailDoesNotDependOnHowTheDataIsCut) {
  const Bytes plain = Pattern(4 * kBlock + 5);
  const Bytes whole = Encrypt(cmECB, plain);
  const Bytes whole_feedback = ToBytes(cipher_->Feedback());
  for (const std::size_t split : {8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(split);
    const auto first = static_cast<std::int64_t>(split);
    const auto rest = Size(plain) - first;
    Bytes pieces = plain;
    cipher_->ResetFeedback();
    cipher_->EncryptBuffer(pieces.data(), pieces.data(), first);
    cipher_->EncryptBuffer(pieces.data() + split, pieces.data() + split, rest);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(ToBytes(cipher_->Feedback()), whole_feedback);
    cipher_->ResetFeedback();
    cipher_->DecryptBuffer(pieces.data(), pieces.data(), first);
    cipher_->DecryptBuffer(pieces.data() + split, pieces.data() + split, rest);
    EXPECT_EQ(pieces, plain);
  }
}

TEST_F(CipherModes, MacModesWriteNothingAndDecryptEqualsEncrypt) {
  for (const TCipherMode mode : kMacModes) {
    for (const std::size_t size : {0u, 1u, 8u, 13u, 24u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << " size " << size);
      const Bytes plain = Pattern(size);
      Bytes dest(size + 1, kGuard);
      cipher_->SetMode(mode);
      cipher_->ResetFeedback();
      cipher_->EncryptBuffer(plain.data(), dest.data(), static_cast<std::int64_t>(size));
      EXPECT_EQ(dest, Bytes(size + 1, kGuard));
      const Bytes mac = ToBytes(cipher_->Feedback());

      EXPECT_EQ(Decrypt(mode, plain), plain);
      EXPECT_EQ(ToBytes(cipher_->Feedback()), mac);
      if (size > 0) {
        EXPECT_NE(mac, Vector());
      }
    }
  }
}

TEST_F(CipherModes, BlockMacsFollowTheirEncipheringChains) {
  const Bytes message = Hex("202122232425262728292A2B2C2D2E2F3031323334353637");
  // The CBC-MAC is the last block of standard CBC.
  EXPECT_EQ(FeedbackAfter(cmCBCMAC, message), Hex("C1CA24983AC51192"));
  EXPECT_EQ(FeedbackAfter(cmCTSMAC, message), FeedbackAfter(cmCTS, message));
}

TEST_F(CipherModes, BlockMacsIgnoreTheBytesOfAPartialBlock) {
  Bytes first = Pattern(19);
  Bytes second = first;
  second[17] ^= 0x40;
  second[18] ^= 0x01;
  for (const TCipherMode mode : {cmCTSMAC, cmCBCMAC}) {
    EXPECT_EQ(FeedbackAfter(mode, first), FeedbackAfter(mode, second));
    // The partial step still advances the register.
    EXPECT_NE(FeedbackAfter(mode, first), FeedbackAfter(mode, Slice(first, 0, 16)));
  }
}

TEST_F(CipherModes, EveryByteCountsInTheCfbMac) {
  const Bytes plain = Pattern(11);
  const Bytes mac = FeedbackAfter(cmCFBMAC, plain);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    Bytes changed = plain;
    changed[i] ^= 0x01;
    EXPECT_NE(FeedbackAfter(cmCFBMAC, changed), mac) << "byte " << i;
  }
}

// The roads of one message through a cipher: one call, the stream driver
// over a file (which tells its size), over a source that cannot tell its
// size and hands out odd pieces (a pipe), and calls cut at random block
// borders within one action. Every length around the 4096-byte pieces of the
// stream driver, in every mode, for a cipher of 8-byte and one of 16-byte
// blocks, gives the bytes (the MAC modes: the MAC) of one call, and what one
// road enciphers every road deciphers.
class CipherRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("vantrel-cipher-roads-" + std::to_string(::getpid()));
  }
  void TearDown() override { std::filesystem::remove(file_); }

  // Lengths 0 to two blocks and one, and a block and one either side of
  // each piece border up to 20,000, and 20,000.
  static std::vector<std::size_t> Lengths(std::size_t block) {
    std::vector<std::size_t> lengths;
    for (std::size_t size = 0; size <= 2 * block + 1; ++size) lengths.push_back(size);
    for (std::size_t border = 4096; border < 20000; border += 4096) {
      for (std::size_t size = border - block - 1; size <= border + block + 1; ++size) {
        lengths.push_back(size);
      }
    }
    lengths.push_back(20000);
    return lengths;
  }

  // What a road gives: the bytes it writes (none in the MAC modes), and the
  // register after the action (the MAC; every other action leaves it reset).
  // Each road starts from the vector: actCalc does not reset the register.
  struct Outcome {
    std::string bytes;
    Bytes mac;
    bool operator==(const Outcome&) const = default;
  };

  static Outcome OneCall(TCipher& cipher, std::string bytes, TProtectionAction action) {
    cipher.ResetFeedback();
    cipher.ProcessMemory({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, action);
    if (action == actCalc) bytes.clear();
    return {std::move(bytes), ToBytes(cipher.Feedback())};
  }
  static Outcome Streamed(TCipher& cipher, TStream& source, TProtectionAction action) {
    cipher.ResetFeedback();
    TMemoryStream dest;
    cipher.ProcessStream(&source, action == actCalc ? nullptr : &dest, -1, action);
    std::string out(static_cast<std::size_t>(dest.Size()), '\0');
    dest.SetPosition(0);
    dest.Read({reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
    return {std::move(out), ToBytes(cipher.Feedback())};
  }
  Outcome FromFile(TCipher& cipher, const std::string& bytes, TProtectionAction action) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
    TFileStream source(file_.string(), TFileStream::OpenMode::kReadShared);
    return Streamed(cipher, source, action);
  }
  static Outcome FromPipe(TCipher& cipher, const std::string& bytes, TProtectionAction action) {
    testing::TricklingStream source(bytes, 1000);
    return Streamed(cipher, source, action);
  }
  // Calls of random lengths, each but the last a whole number of blocks (a
  // call ends its partial block as the message's tail).
  static Outcome InCuts(TCipher& cipher, std::string bytes, TProtectionAction action,
                        std::mt19937& random) {
    cipher.ResetFeedback();
    cipher.BeginAction(action);
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const auto block = static_cast<std::size_t>(cipher.BlockSize());
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t piece =
          std::min<std::size_t>(bytes.size() - done, (random() % 600 + 1) * block);
      if (action == actDecode) {
        cipher.DecryptBuffer(data + done, data + done, static_cast<std::int64_t>(piece));
      } else {
        cipher.EncryptBuffer(data + done, data + done, static_cast<std::int64_t>(piece));
      }
      done += piece;
    }
    cipher.EndAction(action);
    if (action == actCalc) bytes.clear();
    return {std::move(bytes), ToBytes(cipher.Feedback())};
  }

  std::filesystem::path file_;
};

TEST_F(CipherRoads, EveryRoadGivesTheBytesOfOneCall) {
  std::mt19937 random(4096);
  const Bytes key = Hex("0123456789ABCDEF F0E1D2C3B4A59687");
  // The byte modes do not see the blocks: one block size serves for them.
  const std::vector<TCipherMode> every_mode = {cmCTS, cmCBC,    cmCFB,    cmOFB,
                                               cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC};
  const std::vector<TCipherMode> block_modes = {cmCTS, cmCBC, cmECB, cmCTSMAC, cmCBCMAC};
  for (const auto& [cls, modes] : {std::pair{&CipherClassOf<TCipher_Blowfish>(), every_mode},
                                   std::pair{&CipherClassOf<TCipher_Square>(), block_modes}}) {
    Owned<TCipher> cipher = cls->Create();
    cipher->Init(key);
    for (const TCipherMode mode : modes) {
      cipher->SetMode(mode);
      const TProtectionAction action = mode >= cmCTSMAC ? actCalc : actEncode;
      // A byte mode costs a block operation per byte, and no length is a
      // border to it: a few lengths show that it takes the pieces alike.
      const bool byte_mode = mode == cmCFB || mode == cmOFB || mode == cmCFBMAC;
      const std::vector<std::size_t> lengths =
          byte_mode ? std::vector<std::size_t>{0, 1, 9, 4095, 4096, 4097, 8193, 20000}
                    : Lengths(static_cast<std::size_t>(cipher->BlockSize()));
      for (const std::size_t size : lengths) {
        SCOPED_TRACE(::testing::Message()
                     << cls->ClassName() << " mode " << int{mode} << " size " << size);
        const Bytes random_bytes = testing::RandomBytes(random, size);
        const std::string plain(random_bytes.begin(), random_bytes.end());
        const Outcome expected = OneCall(*cipher, plain, action);
        ASSERT_EQ(FromFile(*cipher, plain, action), expected) << "file";
        ASSERT_EQ(FromPipe(*cipher, plain, action), expected) << "pipe";
        ASSERT_EQ(InCuts(*cipher, plain, action, random), expected) << "cuts";
        if (action == actCalc) continue;
        ASSERT_EQ(FromFile(*cipher, expected.bytes, actDecode).bytes, plain);
        ASSERT_EQ(FromPipe(*cipher, expected.bytes, actDecode).bytes, plain);
        ASSERT_EQ(InCuts(*cipher, expected.bytes, actDecode, random).bytes, plain);
      }
    }
  }
}

TEST_F(CipherModes, UnknownModeProcessesNothing) {
  const Bytes plain = Pattern(20);
  EXPECT_EQ(Encrypt(static_cast<TCipherMode>(8), plain), plain);
  EXPECT_EQ(ToBytes(cipher_->Feedback()), Vector());
  EXPECT_EQ(Decrypt(static_cast<TCipherMode>(200), plain), plain);
}

TEST_F(CipherModes, SizeZeroWritesNothingAndKeepsTheRegister) {
  for (const TCipherMode mode : kEncipheringModes) {
    Bytes data = {1, 2, 3};
    cipher_->SetMode(mode);
    cipher_->ResetFeedback();
    cipher_->EncryptBuffer(data.data(), data.data(), 0);
    cipher_->DecryptBuffer(data.data(), data.data(), -5);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
    EXPECT_EQ(ToBytes(cipher_->Feedback()), Vector());
  }
}

}  // namespace
}  // namespace vantrel
