/*
 * Exercises the cipher base class through Blowfish: block sizes and the wiped start state, the
 * errors raised before keying and for an oversize key, wiping on WipeKey and on destruction, key
 * and vector derivation from a pass phrase, the feedback register reset, actions run with a
 * successor, string processing and the known-answer self-test. ExpectWiped names the fixed wiped
 * state that creation, WipeKey and a failed Init must all reach. CatchCipherError turns a raised
 * ECipherException into a value so its code and text can be compared. KeyCheckScope changes the
 * global KeyCheckEnabled for one test only. The CipherChain fixture pairs a keyed cipher with a
 * Recorder successor, which shows the order in which the cipher and its successor touch the data.
 */
#include "vantrel/cipher/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

#include "vantrel/cipher/blowfish.h"
#include "cipher_support.h"
#include "vantrel/hash/md4_family.h"
#include "support/recorder.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::Recorder;
using testing::ToBytes;

// Every test here creates its ciphers from this registered class.
const TCipherClass& Blowfish() {
  return CipherClassOf<TCipher_Blowfish>();
}

// An empty span also answers true, since all_of over no elements is true.
bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// Both registers end filled with 0xFF, while Scratch and the key Schedule end zeroed, and both
// state flags are cleared.
void ExpectWiped(const TCipher& cipher) {
  EXPECT_TRUE(AllBytesAre(cipher.Vector(), 0xFF));
  EXPECT_TRUE(AllBytesAre(cipher.Feedback(), 0xFF));
  EXPECT_TRUE(AllBytesAre(cipher.Scratch(), 0x00));
  EXPECT_TRUE(AllBytesAre(cipher.Schedule(), 0x00));
  EXPECT_FALSE(cipher.HasState(kStateKeyFromPassPhrase));
  EXPECT_FALSE(cipher.HasState(kStateInitialized));
}

// Runs the call and answers the ECipherException it raises.
ECipherException CatchCipherError(const std::function<void()>& call) {
  // Any other exception type passes through to the test unchanged.
  try {
    call();
  } catch (const ECipherException& error) {
    return error;
  }
  // When nothing is raised, the failure is recorded and a code-0 placeholder is returned, so the
  // caller's checks on code and text still run and fail.
  ADD_FAILURE() << "no ECipherException raised";
  return ECipherException(0, "");
}

// Sets KeyCheckEnabled for one test and restores it afterwards.
class KeyCheckScope {
 public:
  // KeyCheckEnabled is process-wide; restoring it in the destructor keeps later tests on the
  // default, which CipherCreation asserts is off.
  explicit KeyCheckScope(bool on) : saved_(KeyCheckEnabled) { KeyCheckEnabled = on; }
  ~KeyCheckScope() { KeyCheckEnabled = saved_; }

 private:
  bool saved_;
};

TEST(CipherCreation, BlocksAreSizedFromTheContextAndStartWiped) {
  Owned<TCipher> cipher = Blowfish().Create();
  EXPECT_EQ(cipher->BlockSize(), 8);
  EXPECT_EQ(cipher->MaxKeySize(), 56);
  EXPECT_EQ(cipher->ScheduleSize(), 4168);
  // Vector, Feedback and Scratch are one block each, and Schedule is ScheduleSize bytes.
  EXPECT_EQ(cipher->Vector().size(), 8u);
  EXPECT_EQ(cipher->Feedback().size(), 8u);
  EXPECT_EQ(cipher->Scratch().size(), 8u);
  EXPECT_EQ(cipher->Schedule().size(), 4168u);
  ExpectWiped(*cipher);
  EXPECT_EQ(cipher->Mode(), cmCTS);
  EXPECT_EQ(&cipher->HashClass(), &DefaultHashClass());
  EXPECT_EQ(DefaultHashClass().ClassName(), "THash_RipeMD256");
  EXPECT_EQ(cipher->Actions(), kAllActions);
  // With the check off by default, only a test under KeyCheckScope sees a long key rejected.
  EXPECT_FALSE(KeyCheckEnabled);
}

// The pass phrase given to Create or CreateRef must key exactly as a later InitKey call does,
// giving the same vector and schedule.
TEST(CipherCreation, CreateWithAKeyRunsInitKey) {
  Owned<TCipher> keyed = Blowfish().Create("pass phrase");
  Ref<TCipher> counted = Blowfish().CreateRef("pass phrase");
  Owned<TCipher> later = Blowfish().Create();
  later->InitKey("pass phrase");

  for (const TCipher* cipher : {keyed.get(), counted.get()}) {
    EXPECT_TRUE(cipher->HasState(kStateKeyFromPassPhrase));
    EXPECT_TRUE(cipher->HasState(kStateInitialized));
    EXPECT_EQ(ToBytes(cipher->Vector()), ToBytes(later->Vector()));
    EXPECT_EQ(ToBytes(cipher->Schedule()), ToBytes(later->Schedule()));
  }
}

// Even zero-length calls raise: the key check comes before any size test. Code 3 carries the class
// name in its text.
TEST(CipherErrors, EveryUseBeforeKeyingRaisesNotInitialized) {
  const std::string expected =
      "TCipher_Blowfish is not initialized call Init() or InitKey() before.";
  Owned<TCipher> fresh = Blowfish().Create();
  Owned<TCipher> wiped = Blowfish().Create("key");
  wiped->WipeKey();

  // A wiped cipher has its state flags cleared, so it must fail exactly like a fresh one.
  for (TCipher* cipher : {fresh.get(), wiped.get()}) {
    Bytes data = Pattern(16);
    const Bytes original = data;
    const Bytes feedback = ToBytes(cipher->Feedback());
    const Bytes scratch = ToBytes(cipher->Scratch());
    std::string text = "some text";
    const std::vector<std::function<void()>> calls = {
        [&] { cipher->EncryptBuffer(data.data(), data.data(), 0); },
        [&] { cipher->DecryptBuffer(data.data(), data.data(), 0); },
        [&] { cipher->EncryptBuffer(data.data(), data.data(), 16); },
        [&] { cipher->DecryptBuffer(data.data(), data.data(), 16); },
        [&] { cipher->ProcessMemory(data, actEncode); },
        [&] { cipher->ProcessMemory(data, actCalc); },
        [&] { cipher->ProcessString(text, actEncode, sfBase64); },
    };
    // Each failing call must leave the data, Feedback and Scratch exactly as they were.
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      const ECipherException error = CatchCipherError(calls[i]);
      EXPECT_EQ(error.ErrorCode(), 3);
      EXPECT_EQ(std::string(error.what()), expected);
      EXPECT_EQ(data, original);
      EXPECT_EQ(ToBytes(cipher->Feedback()), feedback);
      EXPECT_EQ(ToBytes(cipher->Scratch()), scratch);
    }
  }
}

// 57 bytes is one past MaxKeySize; the failure wipes the cipher rather than keeping the earlier
// key.
TEST(CipherErrors, KeyCheckRejectsALongKeyAndLeavesTheCipherWiped) {
  KeyCheckScope key_check(true);
  Owned<TCipher> cipher = Blowfish().Create("an earlier key");
  const Bytes key = Pattern(57);

  const ECipherException error = CatchCipherError([&] { cipher->Init(key); });
  EXPECT_EQ(error.ErrorCode(), 2);
  EXPECT_EQ(std::string(error.what()),
            "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Blowfish must be to 0-56 "
            "bytes");
  ExpectWiped(*cipher);

  // The bound is inclusive: 56 bytes is accepted.
  cipher->Init(std::span(key).first(56));  // the longest key still passes
  EXPECT_TRUE(cipher->HasState(kStateInitialized));
}

TEST(CipherWipe, WipeKeyLeavesTheFixedValues) {
  Owned<TCipher> cipher = Blowfish().Create("key");
  Bytes data = Pattern(20);
  // Enciphering first fills the schedule and moves the register, so the wipe has something to
  // clear; the ASSERT makes sure of that.
  cipher->EncryptBuffer(data.data(), data.data(), 20);
  ASSERT_FALSE(AllBytesAre(cipher->Schedule(), 0));

  cipher->WipeKey();
  ExpectWiped(*cipher);
}

// Records the contents of every block handed back to it.
class RecordingResource : public std::pmr::memory_resource {
 public:
  std::vector<Bytes> released;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    const auto* first = static_cast<const std::uint8_t*>(block);
    released.emplace_back(first, first + bytes);
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  // Equal only to itself, so no other resource may release its blocks.
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

TEST(CipherWipe, DestructionWipesTheBlocksBeforeReleasingThem) {
  RecordingResource resource;
  // The cipher must allocate through the default pmr resource for its blocks to be recorded; the
  // old default is put back before any ASSERT can leave the test early.
  std::pmr::memory_resource* const saved = std::pmr::set_default_resource(&resource);
  {
    Owned<TCipher> cipher = Blowfish().Create("key");
    Bytes data = Pattern(20);
    cipher->EncryptBuffer(data.data(), data.data(), 20);
  }
  std::pmr::set_default_resource(saved);

  // Exactly one release: all four buffers come from one allocation of at least 3*8+4168 = 4192
  // bytes.
  ASSERT_EQ(resource.released.size(), 1u);
  const Bytes& blocks = resource.released.front();
  ASSERT_GE(blocks.size(), 3u * 8 + 4168);
  // Vector and Feedback end at 255, Scratch and Schedule at 0.
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0xFF), 16);
  // Everything else, padding included, must be zero: 16 bytes of 0xFF are the two 8-byte
  // registers.
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0x00),
            static_cast<std::ptrdiff_t>(blocks.size()) - 16);
}

// InitKey hashes the text with the cipher's hash class and keys with the leading min(digest size,
// 56) bytes. For example, MD5 gives 16 bytes and all 16 are used.
TEST(CipherInitKey, KeyIsTheLeadingDigestBytesOfThePassPhrase) {
  struct Case {
    const THashClass* hash;
    std::string text;
  };
  const std::vector<Case> cases = {
      {&DefaultHashClass(), ""},
      {&DefaultHashClass(), "pass phrase"},
      {&HashClassOf<THash_MD5>(), "TopAsh"},
      {&HashClassOf<THash_MD5>(), std::string("with\0zero", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Owned<TCipher> from_text = Blowfish().Create();
    from_text->SetHashClass(c.hash);
    from_text->InitKey(c.text);

    const Bytes digest = ToBytes(c.hash->DigestOfString(c.text, nullptr, sfCopy));
    const std::size_t key_size = std::min<std::size_t>(digest.size(), 56);
    Owned<TCipher> from_digest = Blowfish().Create();
    from_digest->Init(std::span(digest).first(key_size));

    EXPECT_EQ(ToBytes(from_text->Vector()), ToBytes(from_digest->Vector()));
    EXPECT_EQ(ToBytes(from_text->Schedule()), ToBytes(from_digest->Schedule()));
    // After keying, the register starts at the vector.
    EXPECT_EQ(ToBytes(from_text->Feedback()), ToBytes(from_text->Vector()));
    EXPECT_TRUE(from_text->HasState(kStateKeyFromPassPhrase));
    // Raw-key Init sets only kStateInitialized.
    EXPECT_FALSE(from_digest->HasState(kStateKeyFromPassPhrase));
    EXPECT_TRUE(from_digest->HasState(kStateInitialized));
  }
}

// A supplied vector is copied as it stands. Without one, InitKey derives a vector that is the same
// on every call for the same text, while the schedule depends only on the key.
TEST(CipherInitKey, GivenVectorIsTakenAsItStands) {
  Owned<TCipher> cipher = Blowfish().Create();
  const Bytes vector = testing::Hex("0011223344556677");
  cipher->InitKey("key", vector.data());
  EXPECT_EQ(ToBytes(cipher->Vector()), vector);
  EXPECT_EQ(ToBytes(cipher->Feedback()), vector);

  const Bytes first = ToBytes(cipher->Schedule());
  cipher->InitKey("key");
  EXPECT_NE(ToBytes(cipher->Vector()), vector);
  EXPECT_EQ(ToBytes(cipher->Schedule()), first);
  const Bytes derived = ToBytes(cipher->Vector());
  cipher->InitKey("key");
  EXPECT_EQ(ToBytes(cipher->Vector()), derived);
}

// In a chaining mode the key hash's digest is enciphered in place after keying, so it no longer
// equals the plain digest; under cmCBCMAC it stays the plain digest.
TEST(CipherInitKey, DigestIsEncipheredInPlaceExceptInTheMacModes) {
  const std::string text = "pass phrase";
  const Bytes digest = ToBytes(DefaultHashClass().DigestOfString(text, nullptr, sfCopy));

  Owned<TCipher> cipher = Blowfish().Create();
  cipher->InitKey(text);
  EXPECT_NE(ToBytes(cipher->KeyHash().Digest()), digest);

  Owned<TCipher> mac = Blowfish().Create();
  mac->SetMode(cmCBCMAC);
  mac->InitKey(text);
  EXPECT_EQ(ToBytes(mac->KeyHash().Digest()), digest);
  EXPECT_EQ(ToBytes(mac->Feedback()), ToBytes(mac->Vector()));  // register reset
}

// Re-setting the same class keeps the held hash object. A different class replaces it without
// rekeying. nullptr falls back to the default RipeMD256.
TEST(CipherHashClass, OnlyAChangedClassReplacesTheKeyHash) {
  Owned<TCipher> cipher = Blowfish().Create("key");
  const Bytes schedule = ToBytes(cipher->Schedule());
  THash* held = &cipher->KeyHash();

  cipher->SetHashClass(&DefaultHashClass());
  EXPECT_EQ(&cipher->KeyHash(), held);

  cipher->SetHashClass(&HashClassOf<THash_MD5>());
  EXPECT_EQ(cipher->HashClass().ClassName(), "THash_MD5");
  EXPECT_EQ(cipher->KeyHash().ClassType().ClassName(), "THash_MD5");
  EXPECT_EQ(ToBytes(cipher->Schedule()), schedule);  // the key in force stays

  cipher->SetHashClass(nullptr);
  EXPECT_EQ(cipher->HashClass().ClassName(), "THash_RipeMD256");
  EXPECT_EQ(cipher->KeyHash().ClassType().ClassName(), "THash_RipeMD256");
}

// ResetFeedback copies Feedback into Scratch only when it differs from Vector, then sets Feedback
// back to Vector.
TEST(CipherResetFeedback, MovesAChangedRegisterToScratch) {
  Owned<TCipher> cipher = Blowfish().Create("key");
  const Bytes scratch = ToBytes(cipher->Scratch());
  cipher->ResetFeedback();  // Feedback equals Vector: nothing moves
  EXPECT_EQ(ToBytes(cipher->Scratch()), scratch);

  Bytes data = Pattern(8);
  cipher->EncryptBuffer(data.data(), data.data(), 8);
  const Bytes advanced = ToBytes(cipher->Feedback());
  ASSERT_NE(advanced, ToBytes(cipher->Vector()));
  cipher->ResetFeedback();
  EXPECT_EQ(ToBytes(cipher->Scratch()), advanced);
  EXPECT_EQ(ToBytes(cipher->Feedback()), ToBytes(cipher->Vector()));
}

// A keyed cipher with a Recorder successor, which adds one to every byte it
// encodes and subtracts one on decoding.
class CipherChain : public ::testing::Test {
 protected:
  // recorder_ is declared first, so it exists when its pointer is passed as the cipher's
  // successor, and it is destroyed after the cipher.
  CipherChain() : recorder_(MakeRef<Recorder>()), cipher_(Blowfish().Create({}, recorder_.get())) {
    cipher_->Init(testing::Hex("0123456789ABCDEF"));
  }

  // What EncryptBuffer gives from the start of a message.
  Bytes Enciphered(Bytes data) {
    // Resetting before enciphers from the vector as an action would; resetting after leaves the
    // register at the vector, as an action leaves it.
    cipher_->ResetFeedback();
    cipher_->EncryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
    cipher_->ResetFeedback();
    return data;
  }

  Ref<Recorder> recorder_;
  Owned<TCipher> cipher_;
};

// Encoding runs the successor first (plus one), then enciphers. Decoding deciphers first, then the
// successor subtracts one, so plain comes back. The Recorder logs begin, one 21-byte chunk and end
// for each action.
TEST_F(CipherChain, EncodeLetsTheSuccessorWorkFirstAndDecodeLast) {
  const Bytes plain = Pattern(21);
  Bytes plus_one = plain;
  for (auto& b : plus_one) ++b;

  Bytes data = plain;
  cipher_->ProcessMemory(data, actEncode);
  EXPECT_EQ(data, Enciphered(plus_one));

  cipher_->ProcessMemory(data, actDecode);
  EXPECT_EQ(data, plain);

  const std::vector<Recorder::Call> calls = {{"begin", actEncode, 0},  {"chunk", actEncode, 21},
                                             {"end", actEncode, 0},    {"begin", actDecode, 0},
                                             {"chunk", actDecode, 21}, {"end", actDecode, 0}};
  EXPECT_EQ(recorder_->calls, calls);
}

// With actEncode cleared from Actions the cipher leaves the bytes alone, but the successor still
// gets its full begin, chunk and end sequence.
TEST_F(CipherChain, ActionOutsideActionsLeavesTheDataToTheSuccessor) {
  cipher_->SetActions(kAllActions & ~ActionBit(actEncode));
  Bytes data = Pattern(10);
  Bytes expected = data;
  for (auto& b : expected) ++b;

  cipher_->ProcessMemory(data, actEncode);
  EXPECT_EQ(data, expected);
  ASSERT_EQ(recorder_->calls.size(), 3u);
  EXPECT_EQ(recorder_->calls[1], (Recorder::Call{"chunk", actEncode, 10}));
}

// The stray 5-byte call advances the register; each action still starts from the vector and ends
// with the register reset. actScramble enciphers just as actEncode does.
TEST_F(CipherChain, EveryActionStartsFromTheVector) {
  Bytes stray = Pattern(5);
  cipher_->EncryptBuffer(stray.data(), stray.data(), 5);  // leaves the register advanced

  for (const TProtectionAction action : {actEncode, actScramble}) {
    Bytes data = Pattern(12);
    Bytes expected = data;
    for (auto& b : expected) ++b;
    cipher_->ProcessMemory(data, action);
    EXPECT_EQ(ToBytes(cipher_->Feedback()), ToBytes(cipher_->Vector()));
    EXPECT_EQ(data, Enciphered(expected));
  }
}

// In a MAC mode the cipher changes no data. actEncode ends by resetting the
// register, which moves the MAC to Scratch; actCalc has no step of its own, so
// the MAC stays in Feedback.
TEST_F(CipherChain, MacModeActionsLeaveTheDataAndKeepTheMac) {
  cipher_->SetMode(cmCBCMAC);
  const auto mac_of = [this](Bytes data) {
    cipher_->ResetFeedback();
    cipher_->EncryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
    const Bytes mac = ToBytes(cipher_->Feedback());
    cipher_->ResetFeedback();
    return mac;
  };
  const Bytes plain = Pattern(24);
  Bytes plus_one = plain;
  for (auto& b : plus_one) ++b;

  const Bytes mac_plain = mac_of(plain);
  const Bytes mac_plus_one = mac_of(plus_one);

  Bytes data = plain;
  cipher_->ProcessMemory(data, actEncode);
  EXPECT_EQ(data, plus_one);  // the successor's work only
  EXPECT_EQ(ToBytes(cipher_->Scratch()), mac_plus_one);
  EXPECT_EQ(ToBytes(cipher_->Feedback()), ToBytes(cipher_->Vector()));

  data = plain;
  cipher_->ProcessMemory(data, actCalc);
  EXPECT_EQ(data, plain);
  EXPECT_EQ(ToBytes(cipher_->Feedback()), mac_plain);
}

// actWipe alters the data and leaves Feedback away from the vector, while Vector itself is
// untouched.
TEST_F(CipherChain, WipeLeavesTheRegisterScrambled) {
  const Bytes vector = ToBytes(cipher_->Vector());
  Bytes data = Pattern(16);
  cipher_->ProcessMemory(data, actWipe);
  EXPECT_NE(data, Pattern(16));
  EXPECT_NE(ToBytes(cipher_->Feedback()), vector);
  EXPECT_EQ(ToBytes(cipher_->Vector()), vector);
}

// Sizes run past the driver's 4096-byte pieces. The output must differ from plain Base64 of the
// input, and decoding must give the input back.
TEST(CipherProcessString, Base64RoundTripThroughTheDriver) {
  Owned<TCipher> cipher = Blowfish().Create("key text");
  for (const std::size_t size : {1u, 8u, 17u, 4096u, 10000u}) {
    SCOPED_TRACE(size);
    const std::string plain = testing::ToString(Pattern(size, 3));
    const std::string text = cipher->ProcessString(plain, actEncode, sfBase64);
    EXPECT_NE(text, BinaryToText(plain, sfBase64));
    EXPECT_EQ(cipher->ProcessString(text, actDecode, sfBase64), plain);
  }
}

// Blowfish with a known-answer block that does not hold.
class TCipher_BrokenBlowfish : public TCipher_Blowfish {
 public:
  using TCipher_Blowfish::TCipher_Blowfish;
  // The registry and error texts report the derived class under this name.
  static constexpr std::string_view kClassName = "TCipher_BrokenBlowfish";
  // Same layout as Blowfish's known-answer data with a changed expected cipher block, so SelfTest
  // must answer false.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      1, 0xF0,                                         // key
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,  // plain
      0xF9, 0xAD, 0x59, 0x7C, 0x49, 0xDB, 0x00, 0x5F,  // cipher, last byte off by one
  });
};

// A known-answer block cut short.
class TCipher_TruncatedBlowfish : public TCipher_Blowfish {
 public:
  using TCipher_Blowfish::TCipher_Blowfish;
  static constexpr std::string_view kClassName = "TCipher_TruncatedBlowfish";
  // Too few bytes for a plain and a cipher block; SelfTest answers false for it.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({1, 0xF0, 0xFE, 0xDC});
};

// The real Blowfish data must pass, and both altered classes must fail.
TEST(CipherSelfTest, ChecksTheKnownAnswerData) {
  EXPECT_TRUE(Blowfish().SelfTest());
  EXPECT_FALSE(CipherClassOf<TCipher_BrokenBlowfish>().SelfTest());
  EXPECT_FALSE(CipherClassOf<TCipher_TruncatedBlowfish>().SelfTest());
}

}  // namespace
}  // namespace vantrel
