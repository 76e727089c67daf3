// The hash base: class-level digest operations, the protection actions of a
// hash and its successor steps, shown with MD5 and SHA-1, and the keystream of
// every registered hash against a model that hashes a copy of the digest buffer.
#include "vantrel/hash/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/known_answers.h"
#include "support/recorder.h"
#include "support/unsized_sources.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel {
namespace {

using testing::AsBytes;
using testing::FilledPipe;
using testing::TricklingStream;

const THashClass& MD5 = HashClassOf<THash_MD5>();
const THashClass& SHA1 = HashClassOf<THash_SHA1>();

std::string Hex(std::string_view bytes) {
  return BinaryToText(bytes, sfHexLower);
}

TEST(DigestOf, StringInEveryFormat) {
  EXPECT_EQ(Hex(MD5.DigestOfString("abc", nullptr, sfCopy)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5.DigestOfString("abc", nullptr, sfDefault), "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(MD5.DigestOfString("", nullptr, sfHexLower), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5.DigestOfString("abc", nullptr, sfNone), "");
}

TEST(DigestOf, UnknownFormatIsRaisedAfterHashing) {
  try {
    MD5.DigestOfString("abc", nullptr, 12345);
    FAIL() << "no error";
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"12345\" not exists.");
  }
}

class StreamDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream_.WriteString("xxabc");
    ProgressHandler = TProgressEvent([this](TObject*, std::int64_t current, std::int64_t maximal) {
      reports_.emplace_back(current, maximal);
    });
  }
  void TearDown() override { ProgressHandler = {}; }

  TMemoryStream stream_;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports_;
};

TEST_F(StreamDigest, NegativeSizeHashesWholeStreamFromStart) {
  stream_.SetPosition(4);
  EXPECT_EQ(MD5.DigestOfStream(stream_, -1, nullptr, sfHexLower),
            MD5.DigestOfString("xxabc", nullptr, sfHexLower));
}

TEST_F(StreamDigest, SizeCountsFromCurrentPosition) {
  stream_.SetPosition(2);
  EXPECT_EQ(MD5.DigestOfStream(stream_, 3, nullptr, sfHexLower),
            "900150983cd24fb0d6963f7d28e17f72");
  stream_.SetPosition(2);
  EXPECT_EQ(MD5.DigestOfStream(stream_, 0, nullptr, sfHexLower),
            "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(StreamDigest, SizeBeyondEndHashesToTheEndAndKeepsMaximal) {
  stream_.SetPosition(2);
  EXPECT_EQ(MD5.DigestOfStream(stream_, 100, nullptr, sfHexLower),
            "900150983cd24fb0d6963f7d28e17f72");
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{0, 100}, {3, 100}, {0, 0}};
  EXPECT_EQ(reports_, expected);
}

// An empty stream whose size cannot be asked.
class SizelessStream : public TStream {
 public:
  std::int64_t Read(std::span<std::uint8_t>) override { return 0; }
  std::int64_t Write(std::span<const std::uint8_t>) override { return 0; }
  std::int64_t Position() const override { return 0; }
  void SetPosition(std::int64_t) override {}
  std::int64_t Size() const override { throw Exception("no size"); }
  void SetSize(std::int64_t) override {}
};

// A keying successor that refuses to key, as a broken MAC would on Reset.
class RefusingKeying : public TProtection, public THashKeying {
 public:
  void PrepareHash(THash&) override { throw Exception("no key"); }
  void CompleteHash(THash&) override {}
};

// Every exit of a stream digest ends with the (0, 0) report, also when an
// early step raises: the successor's Reset, the stream's size, the handler on
// the start report.
TEST_F(StreamDigest, EveryEarlyErrorStillEndsWithTheEndReport) {
  using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;
  {
    SCOPED_TRACE("successor raises on Reset");
    auto refusing = MakeRef<RefusingKeying>();
    EXPECT_THROW(MD5.DigestOfStream(stream_, -1, refusing.get(), sfHexLower), Exception);
    EXPECT_EQ(reports_, (Reports{{0, 0}}));
  }
  {
    SCOPED_TRACE("stream size raises");
    reports_.clear();
    SizelessStream sizeless;
    EXPECT_THROW(MD5.DigestOfStream(sizeless, -1, nullptr, sfHexLower), Exception);
    EXPECT_EQ(reports_, (Reports{{0, 0}}));
  }
  {
    SCOPED_TRACE("handler raises on the start report");
    reports_.clear();
    ProgressHandler = TProgressEvent([this](TObject*, std::int64_t current, std::int64_t maximal) {
      reports_.emplace_back(current, maximal);
      if (maximal == 5) throw Exception("stop");
    });
    EXPECT_THROW(MD5.DigestOfStream(stream_, -1, nullptr, sfHexLower), Exception);
    EXPECT_EQ(reports_, (Reports{{0, 5}, {0, 0}}));
  }
}

TEST_F(StreamDigest, UnsizedStreamIsHashedToItsEndFromWhereItStands) {
  TricklingStream stream("xxabc", 1);
  stream.Skip(2);
  EXPECT_EQ(MD5.DigestOfStream(stream, -1, nullptr, sfHexLower),
            "900150983cd24fb0d6963f7d28e17f72");
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{0, -1}, {3, -1}, {0, 0}};
  EXPECT_EQ(reports_, expected);
}

// XOR-32 pairs its bytes anew in every Absorb, so its digest depends on the
// cut: a stream that trickles in odd pieces is still cut into whole chunks,
// as a file of the same bytes is.
TEST_F(StreamDigest, TricklingStreamIsCutAsAFileIs) {
  const THashClass& xor32 = HashClassOf<THash_XOR32>();
  std::string bytes(3 * kChunkSize + 1001, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  TMemoryStream file;
  file.WriteString(bytes);
  const std::string expected = xor32.DigestOfStream(file, -1, nullptr, sfHex);
  for (const std::size_t piece : {1, 7, 4095, 5000}) {
    TricklingStream stream(bytes, piece);
    EXPECT_EQ(xor32.DigestOfStream(stream, -1, nullptr, sfHex), expected) << piece;
  }
  // The cut matters: the whole in one piece gives another digest.
  EXPECT_NE(xor32.DigestOfString(bytes, nullptr, sfHex), expected);
}

// Files whose reported size is not their content: a pipe (size 0) and a
// generated system file (size 0 whatever it holds).
TEST(DigestOf, FileWithoutARealSizeIsHashedToItsEnd) {
  std::string piped(10000, '\0');
  for (std::size_t i = 0; i < piped.size(); ++i) piped[i] = static_cast<char>(i * 13);
  FilledPipe pipe(piped);
  EXPECT_EQ(SHA1.DigestOfFile(pipe.Name(), nullptr, sfHexLower),
            SHA1.DigestOfString(piped, nullptr, sfHexLower));

  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string command_line{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(command_line.empty());
  EXPECT_EQ(MD5.DigestOfFile("/proc/self/cmdline", nullptr, sfHexLower),
            MD5.DigestOfString(command_line, nullptr, sfHexLower));
}

TEST(DigestOf, MissingFileRaisesOpenError) {
  try {
    MD5.DigestOfFile("no-such-file.bin", nullptr, sfDefault);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file no-such-file.bin");
  }
}

// The digest lengths and block sizes of the original classes: one length
// each, which SetDigestSize keeps and no other; a block size wherever the
// class compresses blocks of the message.
TEST(DigestLengths, OriginalClassesHaveOneLengthAndTheirBlockSize) {
  const std::map<std::string_view, std::int32_t> block_sizes = {
      {"THash_MD4", 64},       {"THash_MD5", 64},       {"THash_SHA", 64},
      {"THash_SHA1", 64},      {"THash_RipeMD128", 64}, {"THash_RipeMD160", 64},
      {"THash_RipeMD256", 64}, {"THash_RipeMD320", 64}, {"THash_Tiger", 64},
      {"THash_Haval128", 128}, {"THash_Haval160", 128}, {"THash_Haval192", 128},
      {"THash_Haval224", 128}, {"THash_Haval256", 128}, {"THash_Snefru", 32},
      {"THash_Square", 16},
  };
  constexpr std::size_t kOriginalClasses = 28;
  const THashRegistry& registry = HashRegistry();
  ASSERT_GE(registry.Count(), kOriginalClasses);
  for (std::size_t i = 0; i < kOriginalClasses; ++i) {
    const THashClass& cls = *registry.ClassAt(i);
    SCOPED_TRACE(cls.ClassName());
    const std::int32_t size = cls.DigestSize();
    EXPECT_EQ(cls.MinDigestSize(), size);
    EXPECT_EQ(cls.MaxDigestSize(), size);
    EXPECT_FALSE(cls.ExtendableOutput());
    const auto block = block_sizes.find(cls.ClassName());
    EXPECT_EQ(cls.BlockSize(), block == block_sizes.end() ? 0 : block->second);

    Owned<THash> hash = cls.Create();
    hash->SetDigestSize(size);
    EXPECT_EQ(hash->DigestSize(), size);
    EXPECT_THROW(hash->SetDigestSize(size + 1), EProtection);
    EXPECT_THROW(hash->SetDigestSize(size - 1), EProtection);
    EXPECT_EQ(hash->DigestSize(), size);
  }
}

TEST(HashSuccessor, DigestIsTheSuccessorsScrambleOfTheFirstDigest) {
  auto successor = MakeRef<THash_SHA1>();
  const std::string chained = MD5.DigestOfString("abc", successor.get(), sfCopy);

  std::string expected = MD5.DigestOfString("abc", nullptr, sfCopy);
  auto scrambler = MakeOwned<THash_SHA1>();
  scrambler->ProcessMemory(AsBytes(expected), actScramble);
  EXPECT_EQ(chained, expected);
  EXPECT_NE(chained, MD5.DigestOfString("abc", nullptr, sfCopy));
}

// Records the calls of the keying hooks that a MAC successor receives.
class KeyingProbe : public TProtection, public THashKeying {
 public:
  void PrepareHash(THash& hash) override {
    events.push_back("prepare");
    hash.DigestBuffer()[0] ^= 1;
  }
  void CompleteHash(THash&) override { events.push_back("complete"); }
  std::vector<std::string> events;
};

TEST(HashSuccessor, KeyingSuccessorIsCalledOnResetAndFinish) {
  auto probe = MakeRef<KeyingProbe>();
  const std::string keyed = MD5.DigestOfString("abc", probe.get(), sfHexLower);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"prepare", "complete"}));
  EXPECT_NE(keyed, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(HashActions, KeystreamEncodeThenDecodeRestoresData) {
  const std::string plain(100, 'p');
  std::string data = plain;
  auto hash = MakeOwned<THash_MD5>();
  hash->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_NE(data, plain);
  std::string again = plain;
  MakeOwned<THash_MD5>()->ProcessMemory(AsBytes(again), actEncode);
  EXPECT_EQ(again, data);  // the keystream of a class is the same on every run
  hash->ProcessMemory(AsBytes(data), actDecode);
  EXPECT_EQ(data, plain);
}

TEST(HashActions, ScrambleReplacesPiecesByChainedDigests) {
  std::string data(20, 'a');
  auto hash = MakeOwned<THash_MD5>();
  hash->ProcessMemory(AsBytes(data), actScramble);
  // The first piece is the digest of its own 16 bytes.
  EXPECT_EQ(Hex(data.substr(0, 16)), MD5.DigestOfString(std::string(16, 'a'), nullptr, sfHexLower));
}

TEST(HashActions, CalcThroughMemoryEqualsResetAbsorbFinish) {
  std::string data = "the quick brown fox";
  auto hash = MakeOwned<THash_MD5>();
  hash->ProcessMemory(AsBytes(data), actCalc);
  EXPECT_EQ(Hex({reinterpret_cast<const char*>(hash->DigestBuffer()), 16}),
            MD5.DigestOfString(data, nullptr, sfHexLower));
  EXPECT_EQ(data, "the quick brown fox");
}

TEST(HashActions, ActionOutsideTheSetLeavesDataToTheSuccessor) {
  auto successor = MakeRef<testing::Recorder>();
  auto hash = MakeOwned<THash_MD5>(successor.get());
  hash->SetActions(kAllActions & ~ActionBit(actEncode));
  std::string data = "abc";
  hash->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(data, "bcd");  // only the recorder's +1
}

TEST(HashActions, DecodeRunsTheSuccessorAfterTheHash) {
  // Encoding runs the successor first, decoding last: the chain undoes itself.
  auto successor = MakeRef<testing::Recorder>();
  auto hash = MakeOwned<THash_MD5>(successor.get());
  const std::string plain = "chained data";
  std::string data = plain;
  hash->ProcessMemory(AsBytes(data), actEncode);
  hash->ProcessMemory(AsBytes(data), actDecode);
  EXPECT_EQ(data, plain);
}

// The keystream of actEncode over zero bytes as a model makes it: each piece
// is the digest of a copy of the digest buffer as it stood before the piece,
// continued from the previous Finish.
std::string KeystreamFromCopies(const THashClass& cls, std::size_t size) {
  const std::size_t n = static_cast<std::size_t>(cls.DigestSize());
  Owned<THash> hash = cls.Create();
  hash->Reset();
  std::string keystream;
  while (keystream.size() < size) {
    const std::vector<std::uint8_t> copy(hash->DigestBuffer(), hash->DigestBuffer() + n);
    hash->Absorb(copy);
    hash->Finish();
    keystream.insert(keystream.end(), hash->DigestBuffer(),
                     hash->DigestBuffer() + std::min(n, size - keystream.size()));
  }
  return keystream;
}

std::string KeystreamInPlace(const THashClass& cls, std::size_t size) {
  std::string data(size, '\0');
  cls.Create()->ProcessMemory(AsBytes(data), actEncode);
  return data;
}

// The checksums absorb their digest buffer as their own Absorb reads it: the
// XOR sums and the CCITT CRC byte by byte (or pair by pair) from the value
// they are changing, CRC-32 and CRC-16 Standard from the value as it was when
// Absorb began. They are left out of the copy model.
std::vector<const THashClass*> BlockAndStreamHashes() {
  std::vector<const THashClass*> classes;
  for (const THashClass* cls : testing::ClassesOf(HashRegistry())) {
    Owned<THash> object = cls->Create();
    if (dynamic_cast<TChecksum*>(object.get()) == nullptr) classes.push_back(cls);
  }
  return classes;
}

// The first piece hashes what Reset left in the digest buffer. Where the
// digest is a whole block (the Square hash, Snefru) it is compressed straight
// from the buffer, which the compression overwrites: the result must be that
// of the same bytes compressed from a copy.
TEST(HashKeystream, FirstPieceHashesACopyOfTheStartingValues) {
  for (const THashClass* cls : BlockAndStreamHashes()) {
    SCOPED_TRACE(cls->ClassName());
    const std::size_t n = static_cast<std::size_t>(cls->DigestSize());
    EXPECT_EQ(Hex(KeystreamInPlace(*cls, n)), Hex(KeystreamFromCopies(*cls, n)));
  }
}

// Later pieces go on from the state the previous Finish left. They follow the
// copy model too, except where the digest size does not divide the block:
// a piece that completes the pending block has it compressed before Absorb
// reads the rest of the piece, and that compression has already changed the
// digest buffer. This is how the framing reads its input, so these keystreams
// part from the model at the first such piece (counted from 0) and stay as
// they always were.
TEST(HashKeystream, LaterPiecesFollowTheCopyModelWhereTheBlockAllowsIt) {
  const std::map<std::string_view, std::size_t, std::less<>> first_piece_read_after_compression = {
      {"THash_SHA", 3},   {"THash_SHA1", 3},     {"THash_RipeMD160", 3}, {"THash_RipeMD320", 1},
      {"THash_Tiger", 2}, {"THash_Haval160", 6}, {"THash_Haval192", 5},  {"THash_Haval224", 4},
  };
  constexpr std::size_t kPieces = 20;
  for (const THashClass* cls : BlockAndStreamHashes()) {
    SCOPED_TRACE(cls->ClassName());
    const std::size_t n = static_cast<std::size_t>(cls->DigestSize());
    const std::size_t size = kPieces * n + n / 2;  // ends in a short piece
    const std::string in_place = KeystreamInPlace(*cls, size);
    const std::string model = KeystreamFromCopies(*cls, size);
    const auto parting = std::mismatch(in_place.begin(), in_place.end(), model.begin()).first;
    const auto found = first_piece_read_after_compression.find(cls->ClassName());
    if (found == first_piece_read_after_compression.end()) {
      EXPECT_TRUE(parting == in_place.end()) << "parts at byte " << (parting - in_place.begin());
    } else {
      ASSERT_TRUE(parting != in_place.end());
      EXPECT_EQ(static_cast<std::size_t>(parting - in_place.begin()) / n, found->second);
    }
  }
}

}  // namespace
}  // namespace vantrel
