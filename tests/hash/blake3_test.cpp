// BLAKE3 in its three modes with output of any length: the published vectors
// on every processor path and road (one piece, random pieces, threads, files,
// pipes), the roads against each other at the chunk and tree borders, the
// b3sum program as an oracle up to inputs of more than 4 GiB, how the mode
// lives on an object, and the errors of a wrong key or length.
#include "vantrel/hash/blake3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "external_tools.h"
#include "hash_support.h"
#include "support/known_answers.h"
#include "support/unsized_sources.h"
#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

using testing::ToHex;
using Bytes = std::vector<std::uint8_t>;

// The mode of a digest: none (hash), a key, or a derivation context.
struct Mode {
  std::string key;
  std::string context;
  bool derive = false;

  void SetOn(THash_BLAKE3& hash) const {
    if (derive) {
      hash.SetDeriveKeyContext(context);
    } else if (!key.empty()) {
      hash.SetKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
    } else {
      hash.ClearKey();
    }
  }
};

// How a message reaches the object.
enum class Road { kOnePiece, kRandomPieces, kThreads1, kThreads2, kThreads7, kAutomaticThreads };

std::string RoadName(Road road) {
  static const std::map<Road, std::string> names = {
      {Road::kOnePiece, "one piece"}, {Road::kRandomPieces, "random pieces"},
      {Road::kThreads1, "1 thread"},  {Road::kThreads2, "2 threads"},
      {Road::kThreads7, "7 threads"}, {Road::kAutomaticThreads, "automatic threads"},
  };
  return names.at(road);
}

constexpr Road kEveryRoad[] = {Road::kOnePiece, Road::kRandomPieces, Road::kThreads1,
                               Road::kThreads2, Road::kThreads7,     Road::kAutomaticThreads};

void AbsorbBy(THash_BLAKE3& hash, std::span<const std::uint8_t> message, Road road) {
  switch (road) {
    case Road::kOnePiece:
      hash.Absorb(message);
      break;
    case Road::kRandomPieces: {
      std::mt19937 random(static_cast<unsigned>(message.size()));
      while (!message.empty()) {
        // Mostly short pieces, some across several chunks, some empty.
        const std::size_t piece = random() % 4 == 0 ? random() % 5000 : random() % 130;
        const std::size_t n = std::min(piece, message.size());
        hash.Absorb(message.first(n));
        message = message.subspan(n);
      }
      break;
    }
    case Road::kThreads1:
      hash.AbsorbInThreads(message, 1);
      break;
    case Road::kThreads2:
      hash.AbsorbInThreads(message, 2);
      break;
    case Road::kThreads7:
      hash.AbsorbInThreads(message, 7);
      break;
    case Road::kAutomaticThreads:
      hash.AbsorbInThreads(message);
      break;
  }
}

std::string DigestHex(const Mode& mode, std::span<const std::uint8_t> message, Road road,
                      std::int32_t length = 32) {
  THash_BLAKE3 hash;
  mode.SetOn(hash);
  hash.SetDigestSize(length);
  hash.Reset();
  AbsorbBy(hash, message, road);
  hash.Finish();
  return ToHex(hash.Digest());
}

Bytes RandomMessage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::string bytes = testing::RandomBytes(random, size);
  return {bytes.begin(), bytes.end()};
}

// The published vectors: the value of a string or number field after its
// name, from the JSON text (its layout is fixed: no escapes in strings).
struct PublishedCase {
  std::size_t input_size;
  std::string hash, keyed_hash, derive_key;
};
struct PublishedVectors {
  std::string key, context;
  std::vector<PublishedCase> cases;
};

std::string JsonString(std::string_view json, std::string_view name, std::size_t& pos) {
  pos = json.find("\"" + std::string(name) + "\"", pos);
  if (pos == std::string_view::npos) throw std::runtime_error("no " + std::string(name));
  const std::size_t open = json.find('"', json.find(':', pos) + 1);
  const std::size_t close = json.find('"', open + 1);
  pos = close + 1;
  return std::string(json.substr(open + 1, close - open - 1));
}

const PublishedVectors& Published() {
  static const PublishedVectors vectors = [] {
    std::ifstream file(testing::KnownAnswerFolder("hash") / "blake3-test-vectors.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    PublishedVectors v;
    std::size_t pos = json.find("\"cases\"");
    std::size_t header = 0;
    v.key = JsonString(json, "key", header);
    v.context = JsonString(json, "context_string", header);
    while ((pos = json.find("\"input_len\"", pos)) != std::string::npos) {
      PublishedCase c;
      c.input_size = std::stoul(json.substr(json.find(':', pos) + 1));
      c.hash = JsonString(json, "hash", pos);
      c.keyed_hash = JsonString(json, "keyed_hash", pos);
      c.derive_key = JsonString(json, "derive_key", pos);
      v.cases.push_back(c);
    }
    return v;
  }();
  return vectors;
}

// The input of the published vectors: 0, 1, ..., 250, 0, 1, ...
Bytes PublishedInput(std::size_t size) {
  Bytes input(size);
  for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
  return input;
}

TEST(Blake3Published, EveryModeAndOutputLengthOnEveryProcessorPathAndRoad) {
  const PublishedVectors& published = Published();
  ASSERT_GE(published.cases.size(), 30u);
  ASSERT_EQ(published.key.size(), THash_BLAKE3::kKeySize);
  const Mode modes[] = {{}, {published.key, "", false}, {"", published.context, true}};
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    for (const PublishedCase& c : published.cases) {
      const Bytes input = PublishedInput(c.input_size);
      const std::string* expected[] = {&c.hash, &c.keyed_hash, &c.derive_key};
      for (std::size_t m = 0; m < 3; ++m) {
        const auto length = static_cast<std::int32_t>(expected[m]->size() / 2);
        for (const Road road : kEveryRoad) {
          SCOPED_TRACE(::testing::Message() << CpuFeatureNames(path) << ", input " << c.input_size
                                            << ", mode " << m << ", " << RoadName(road));
          EXPECT_EQ(DigestHex(modes[m], input, road, length), *expected[m]);
          EXPECT_EQ(DigestHex(modes[m], input, road), expected[m]->substr(0, 64));
        }
      }
    }
  }
}

// Output from any position matches the long digest, and a length changed
// after Finish fills the digest to the new length.
TEST(Blake3Published, OutputAtAnyPositionAndLengthChangedAfterFinish) {
  const PublishedCase& c = Published().cases.back();
  const Bytes input = PublishedInput(c.input_size);
  THash_BLAKE3 hash;
  hash.Reset();
  hash.Absorb(input);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), c.hash.substr(0, 64));
  for (const std::size_t position : {0, 1, 31, 63, 64, 65, 100}) {
    Bytes out(c.hash.size() / 2 - position);
    hash.OutputAt(position, out);
    EXPECT_EQ(ToHex(out), c.hash.substr(2 * position)) << position;
  }
  hash.SetDigestSize(static_cast<std::int32_t>(c.hash.size() / 2));
  EXPECT_EQ(ToHex(hash.Digest()), c.hash);
  hash.SetDigestSize(5);
  EXPECT_EQ(ToHex(hash.Digest()), c.hash.substr(0, 10));
}

// Message sizes at the borders of chunks and of trees of 2^k chunks, and
// every size up to a few chunks around the block borders.
std::vector<std::size_t> TreeBorderSizes() {
  std::vector<std::size_t> sizes;
  for (std::size_t chunks = 1; chunks <= 40; ++chunks) {
    for (const int delta : {-1, 0, 1}) sizes.push_back(chunks * 1024 + delta);
  }
  for (std::size_t power = 64; power <= 4096; power *= 2) {
    for (const std::size_t chunks : {power - 1, power, power + 1}) {
      for (const int delta : {-1, 0, 1}) sizes.push_back(chunks * 1024 + delta);
    }
  }
  for (std::size_t size = 0; size <= 3 * 1024 + 64; size += 64) {
    for (const int delta : {-1, 0, 1}) {
      if (size + delta <= 3 * 1024 + 64) sizes.push_back(size + delta);
    }
  }
  return sizes;
}

// Every processor path and every road gives what the portable code gives in
// one piece, in every mode, also after a first piece that leaves the tree at
// an odd place (a partial chunk, a partial tree).
TEST(Blake3Roads, EveryPathAndRoadAgreesAtTheTreeBorders) {
  const std::string key(32, 'k');
  const Mode modes[] = {{}, {key, "", false}, {"", "vantrel roads test", true}};
  const Bytes message = RandomMessage(4097 * 1024 + 1, 3);
  for (const std::size_t size : TreeBorderSizes()) {
    // The modes differ in their flags and key only: the large trees in one mode.
    for (std::size_t m = 0; m < (size > 64 * 1024 ? 1 : 3); ++m) {
      const std::span<const std::uint8_t> input(message.data(), size);
      std::string expected;
      {
        ScopedCpuFeatures portable(0);
        expected = DigestHex(modes[m], input, Road::kOnePiece);
      }
      for (const CpuFeatures path : SupportedCpuPaths()) {
        ScopedCpuFeatures forced(path);
        for (const Road road : kEveryRoad) {
          if (size > 64 * 1024 && road == Road::kRandomPieces) continue;
          SCOPED_TRACE(::testing::Message() << CpuFeatureNames(path) << ", size " << size
                                            << ", mode " << m << ", " << RoadName(road));
          ASSERT_EQ(DigestHex(modes[m], input, road), expected);
        }
      }
      if (m != 0 || size < 3000) continue;
      // A first piece that leaves a partial chunk or a partial tree behind.
      for (const std::size_t first :
           {std::size_t{1}, std::size_t{1000}, std::size_t{5 * 1024}, std::size_t{37 * 1024 + 5}}) {
        if (first >= size) continue;
        for (const unsigned threads : {1u, 2u, 7u}) {
          THash_BLAKE3 hash;
          hash.Reset();
          hash.Absorb(input.first(first));
          hash.AbsorbInThreads(input.subspan(first), threads);
          hash.Finish();
          ASSERT_EQ(ToHex(hash.Digest()), expected)
              << "size " << size << ", first piece " << first << ", " << threads << " threads";
        }
      }
    }
  }
}

// A clone taken mid-stream, with subtrees already made, continues on its
// own; the mode survives Reset and goes with the clone.
TEST(Blake3Object, ModeSurvivesResetAndCloneContinuesOnItsOwn) {
  const std::string key(32, 'q');
  const Mode keyed = {key, "", false};
  const Bytes message = RandomMessage(300 * 1024 + 7, 5);
  const std::string expected = DigestHex(keyed, message, Road::kOnePiece);
  THash_BLAKE3 hash;
  keyed.SetOn(hash);
  for (int round = 0; round < 2; ++round) {
    hash.Reset();
    for (const std::size_t prefix :
         {std::size_t{0}, std::size_t{1}, std::size_t{1024}, std::size_t{65 * 1024 + 3}}) {
      THash_BLAKE3 original;
      keyed.SetOn(original);
      original.Reset();
      original.AbsorbInThreads(std::span(message).first(prefix), 2);
      Owned<THash> clone = original.Clone();
      original.Absorb(std::span(message).subspan(prefix, 100));
      clone->Absorb(std::span(message).subspan(prefix));
      clone->Finish();
      EXPECT_EQ(ToHex(clone->Digest()), expected) << "prefix " << prefix;
    }
    hash.AbsorbInThreads(message, 7);
    hash.Finish();
    EXPECT_EQ(ToHex(hash.Digest()), expected) << "round " << round;
  }
  hash.ClearKey();
  hash.Reset();
  hash.Absorb(message);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), DigestHex({}, message, Road::kOnePiece));
}

TEST(Blake3Object, MacSuccessorKeysTheKeyWords) {
  testing::ExpectPasswordKeysTheChainingValue(HashClassOf<THash_BLAKE3>());
}

// A key of the wrong length, a digest length out of range and output before
// Finish raise EProtection naming what is wrong; the object keeps its mode.
TEST(Blake3Object, WrongKeyOrLengthRaisesAClearError) {
  const Bytes message = RandomMessage(2000, 9);
  const std::string key(32, 'z');
  const std::string expected = DigestHex({key, "", false}, message, Road::kOnePiece);
  THash_BLAKE3 hash;
  Mode{key, "", false}.SetOn(hash);
  const std::pair<std::function<void()>, std::string_view> table[] = {
      {[&] { hash.SetKey(Bytes(31)); }, "THash_BLAKE3 takes a key of 32 bytes, not 31"},
      {[&] { hash.SetKey(Bytes(33)); }, "THash_BLAKE3 takes a key of 32 bytes, not 33"},
      {[&] { hash.SetKey({}); }, "THash_BLAKE3 takes a key of 32 bytes, not 0"},
      {[&] { hash.SetDigestSize(0); }, "THash_BLAKE3 has no digest of 0 bytes"},
      {[&] { hash.SetDigestSize(-1); }, "THash_BLAKE3 has no digest of -1 bytes"},
      {[&] {
         Bytes out(1);
         THash_BLAKE3 fresh;
         fresh.Reset();
         fresh.OutputAt(0, out);
       },
       "THash_BLAKE3 has no output before Finish"},
  };
  for (const auto& [wrong, message_text] : table) {
    try {
      wrong();
      ADD_FAILURE() << "no error: " << message_text;
    } catch (const EProtection& e) {
      EXPECT_EQ(std::string_view(e.what()), message_text);
    }
  }
  hash.Reset();
  hash.Absorb(message);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), expected);
}

// b3sum's digests of files, in the given mode, by file name.
std::map<std::string, std::string> B3sumDigests(const testing::TemporaryFolder& folder,
                                                const std::vector<std::string>& names,
                                                const Mode& mode, std::size_t length = 32) {
  std::string command =
      "cd " + folder.path().string() + " && b3sum --length " + std::to_string(length);
  const bool keyed = !mode.derive && !mode.key.empty();
  if (mode.derive) command += " --derive-key '" + mode.context + "'";
  if (keyed) {
    folder.Write("key.bin", mode.key);
    command += " --keyed";
  }
  for (const std::string& name : names) command += " " + name;
  if (keyed) command += " < key.bin";
  std::istringstream output(testing::CommandOutput(command));
  std::map<std::string, std::string> digests;
  for (std::string hex, name; output >> hex >> name;) digests[name] = hex;
  return digests;
}

bool HaveB3sum() {
  return testing::ProgramExists("/usr/bin/b3sum");
}

// Every length up to 20,000 bytes that lies one byte short of, at or one
// byte past a block border, in every mode.
TEST(Blake3B3sum, AgreesAtEveryBlockBorderUpTo20000BytesInEveryMode) {
  if (!HaveB3sum()) GTEST_SKIP() << "no b3sum";
  testing::TemporaryFolder folder;
  const Bytes message = RandomMessage(20001, 11);
  std::vector<std::string> names;
  std::vector<std::size_t> sizes;
  for (std::size_t border = 0; border <= 20000; border += 64) {
    for (const std::size_t size : {border - 1, border, border + 1}) {
      if (size > 20000) continue;
      sizes.push_back(size);
      names.push_back("m" + std::to_string(size));
      folder.Write(names.back(), {reinterpret_cast<const char*>(message.data()), size});
    }
  }
  const Mode modes[] = {{}, {std::string(32, '\x07'), "", false}, {"", "b3sum agreement", true}};
  for (const Mode& mode : modes) {
    const auto expected = B3sumDigests(folder, names, mode);
    ASSERT_EQ(expected.size(), names.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(DigestHex(mode, std::span(message).first(sizes[i]), Road::kOnePiece),
                expected.at(names[i]))
          << sizes[i] << " bytes, key " << mode.key.size() << ", context " << mode.context;
    }
  }
}

// Trees of 2^k - 1, 2^k and 2^k + 1 chunks up to 4097 chunks, whole and with
// one byte more, by the automatic threads.
TEST(Blake3B3sum, AgreesAtTheTreeBorders) {
  if (!HaveB3sum()) GTEST_SKIP() << "no b3sum";
  testing::TemporaryFolder folder;
  const Bytes message = RandomMessage(4097 * 1024 + 1, 19);
  std::vector<std::string> names;
  std::vector<std::size_t> sizes;
  for (std::size_t power = 2; power <= 4096; power *= 2) {
    for (const std::size_t chunks : {power - 1, power, power + 1}) {
      for (const std::size_t size : {chunks * 1024, chunks * 1024 + 1}) {
        sizes.push_back(size);
        names.push_back("t" + std::to_string(size));
        folder.Write(names.back(), {reinterpret_cast<const char*>(message.data()), size});
      }
    }
  }
  const auto expected = B3sumDigests(folder, names, {});
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(DigestHex({}, std::span(message).first(sizes[i]), Road::kAutomaticThreads),
              expected.at(names[i]))
        << sizes[i] << " bytes";
  }
}

// The digest of a file by every file road: a path and a TFileStream (from
// its start and from a position inside), with 1, 2 and 7 threads and the
// automatic count, the class's DigestOfFile and a long output.
TEST(Blake3B3sum, AgreesOnFilesOfOneAnd64MiBByEveryFileRoad) {
  if (!HaveB3sum()) GTEST_SKIP() << "no b3sum";
  testing::TemporaryFolder folder;
  const Mode modes[] = {{}, {std::string(32, 'K'), "", false}, {"", "file roads", true}};
  for (const std::size_t size : {std::size_t{1} << 20, std::size_t{64} << 20}) {
    const Bytes message = RandomMessage(size + 3, static_cast<unsigned>(size));
    const std::string name = "f" + std::to_string(size);
    const auto path =
        folder.Write(name, {reinterpret_cast<const char*>(message.data()), message.size()});
    for (const Mode& mode : modes) {
      const std::string expected = B3sumDigests(folder, {name}, mode, 100).at(name);
      for (const unsigned threads : {1u, 2u, 7u, THash_BLAKE3::kAutomaticThreads}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, " << threads << " threads, key "
                                          << mode.key.size() << ", context " << mode.context);
        THash_BLAKE3 hash;
        mode.SetOn(hash);
        hash.SetDigestSize(100);
        hash.Reset();
        hash.AbsorbFile(path.string(), threads);
        hash.Finish();
        EXPECT_EQ(ToHex(hash.Digest()), expected) << "by path";

        TFileStream file(path.string(), TFileStream::OpenMode::kReadShared);
        std::vector<std::uint8_t> head(777);
        ASSERT_EQ(file.Read(head), 777);
        hash.Reset();
        hash.Absorb(head);
        hash.AbsorbStream(file, threads);
        hash.Finish();
        EXPECT_EQ(ToHex(hash.Digest()), expected) << "by a stream read 777 bytes into";
        EXPECT_EQ(file.Position(), file.Size());
      }
    }
    EXPECT_EQ(HashClassOf<THash_BLAKE3>().DigestOfFile(path.string(), nullptr, sfHexLower),
              B3sumDigests(folder, {name}, {}).at(name));
  }
}

// A stream that cannot tell its size and a pipe reached by its name are read
// once, in order.
TEST(Blake3B3sum, StreamsAndPipesAreReadOnceInOrder) {
  const Bytes message = RandomMessage(60 * 1024 + 5, 13);
  const std::string bytes(message.begin(), message.end());
  const std::string expected = DigestHex({}, message, Road::kOnePiece);
  for (const unsigned threads : {1u, 2u, 7u}) {
    testing::TricklingStream trickle(bytes, 1000);
    THash_BLAKE3 hash;
    hash.Reset();
    hash.AbsorbStream(trickle, threads);
    hash.Finish();
    EXPECT_EQ(ToHex(hash.Digest()), expected) << threads << " threads, trickling stream";

    testing::FilledPipe pipe(bytes);
    hash.Reset();
    hash.AbsorbFile(pipe.Name(), threads);
    hash.Finish();
    EXPECT_EQ(ToHex(hash.Digest()), expected) << threads << " threads, pipe";
  }
}

// A read that fails on the worker threads (here: a file open for writing
// only) and a file that cannot be opened raise the library's errors on the
// calling thread; the object is usable after a Reset.
TEST(Blake3Files, ReadErrorsOnAnyThreadReachTheCaller) {
  testing::TemporaryFolder folder;
  const Bytes message = RandomMessage(1 << 20, 17);
  const auto path =
      folder.Write("data", {reinterpret_cast<const char*>(message.data()), message.size()});
  THash_BLAKE3 hash;
  for (const unsigned threads : {1u, 2u, 7u}) {
    TFileStream write_only(path.string(), TFileStream::OpenMode::kWriteThrough);
    hash.Reset();
    EXPECT_THROW(hash.AbsorbStream(write_only, threads), EStreamError) << threads << " threads";
  }
  EXPECT_THROW(hash.AbsorbFile((folder.path() / "missing").string()), EFOpenError);
  hash.Reset();
  hash.AbsorbFile(path.string());
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), DigestHex({}, message, Road::kOnePiece));
}

// More than 4 GiB streamed through the automatic threads, against b3sum fed
// the same bytes through a pipe: no byte or chunk count may wrap at 2^31 or
// 2^32.
TEST(Blake3B3sum, MoreThanFourGiBStreamedAgrees) {
  if (!HaveB3sum()) GTEST_SKIP() << "no b3sum";
  constexpr std::int64_t kSize = (std::int64_t{1} << 32) + 1000;
  testing::TemporaryFolder folder;
  const std::string out = (folder.path() / "digest").string();
  FILE* b3sum = ::popen(("b3sum --no-names > " + out).c_str(), "w");
  ASSERT_NE(b3sum, nullptr);
  testing::GeneratedStream oracle_stream(kSize);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::int64_t got; (got = oracle_stream.Read(buffer)) > 0;) {
    ASSERT_EQ(std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), b3sum),
              static_cast<std::size_t>(got));
  }
  ASSERT_EQ(::pclose(b3sum), 0);
  std::string expected;
  std::ifstream(out) >> expected;

  testing::GeneratedStream stream(kSize);
  THash_BLAKE3 hash;
  hash.Reset();
  hash.AbsorbStream(stream);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), expected);
}

}  // namespace
}  // namespace vantrel
