/*
 * Tests how TProtection processes streams, memory, strings and files, how protection objects chain
 * and free each other, and how progress is reported. Every test drives a Recorder, which logs each
 * begin, chunk and end call and, as the expectations show, adds one to every byte on encode, takes
 * one away on decode and leaves bytes alone on calc. Progress reports go to the global
 * ProgressHandler, so each test installs a handler through a scoped class and clears it on
 * destruction. File tests run in a temporary folder made for each test and removed afterwards.
 * Separate blocks test a capped file size, a FIFO and devices.
 */
#include "vantrel/protection/protection.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "support/recorder.h"
#include "support/unsized_sources.h"

namespace vantrel {
namespace {

using testing::AsBytes;
using testing::FilledPipe;
using testing::Recorder;
using testing::TricklingStream;
using Call = Recorder::Call;
using Report = std::pair<std::int64_t, std::int64_t>;

// Collects the progress reports of one test and removes the handler again.
class ProgressLog {
 public:
  ProgressLog() {
    // The handler captures this, so the log must outlive any processing that reports to it.
    ProgressHandler = TProgressEvent([this](TObject*, std::int64_t current, std::int64_t maximal) {
      reports.emplace_back(current, maximal);
    });
  }
  // The global handler would otherwise keep pointing into a destroyed log, and a later test's
  // report would write into freed memory.
  ~ProgressLog() { ProgressHandler = {}; }
  std::vector<Report> reports;
};

// Byte i is i*7+3, cut to a char. Since 7 is odd, the sequence only repeats every 256 bytes, so a
// lost, doubled or reordered chunk changes the result. For example, Pattern(3) holds the bytes 3,
// 10 and 17.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

// Does what the Recorder's encode does to each byte, wrapping within char. For example, "abc"
// shifted by 1 gives "bcd".
std::string Shifted(std::string s, int delta) {
  for (auto& c : s) c = static_cast<char>(c + delta);
  return s;
}

TEST(ProcessStream, CutsDataIntoChunksAndReportsProgress) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream stream;
  stream.WriteString(Pattern(10000));
  ProgressLog log;

  // A size of -1 means the whole stream. 10000 bytes split into chunks of 4096: 4096 + 4096 + 1808
  // = 10000.
  recorder->ProcessStream(&stream, nullptr, -1, actCalc);

  const std::vector<Call> expected = {{"begin", actCalc, 0},
                                      {"chunk", actCalc, 4096},
                                      {"chunk", actCalc, 4096},
                                      {"chunk", actCalc, 1808},
                                      {"end", actCalc, 0}};
  EXPECT_EQ(recorder->calls, expected);
  // One report before any chunk, one running total after each chunk, then {0, 0} when the action
  // ends.
  const std::vector<Report> reports = {
      {0, 10000}, {4096, 10000}, {8192, 10000}, {10000, 10000}, {0, 0}};
  EXPECT_EQ(log.reports, reports);
}

TEST(ProcessStream, SizeZeroBeginsAndEndsWithoutChunks) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream stream;
  stream.WriteString("abc");
  ProgressLog log;

  // A size of 0 processes none of the three bytes, yet begin and end still run. The start report
  // carries a maximum of 0 and the end report is {0, 0}.
  recorder->ProcessStream(&stream, nullptr, 0, actEncode);

  const std::vector<Call> expected = {{"begin", actEncode, 0}, {"end", actEncode, 0}};
  EXPECT_EQ(recorder->calls, expected);
  EXPECT_EQ(log.reports, (std::vector<Report>{{0, 0}, {0, 0}}));
}

TEST(ProcessStream, NoSourceBeginsNothing) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream dest;
  // Without a source, not even begin is called.
  recorder->ProcessStream(nullptr, &dest, -1, actEncode);
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(ProcessStream, NegativeSizeProcessesWholeSourceFromStart) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream stream;
  stream.WriteString("hello");
  // The position of 3 is ignored because a negative size reads from the start. "hello" becomes
  // "ifmmp", written back into the same stream.
  stream.SetPosition(3);

  recorder->ProcessStream(&stream, &stream, -1, actEncode);

  const auto bytes = stream.Memory();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ifmmp");
}

TEST(ProcessStream, OneStreamIsProcessedInPlace) {
  auto recorder = MakeOwned<Recorder>();
  const std::string input = Pattern(9000);
  TMemoryStream stream;
  stream.WriteString(input);

  // No destination on encode means the result is written back into the source. 9000 bytes cross
  // two chunk borders (4096 + 4096 + 808).
  recorder->ProcessStream(&stream, nullptr, -1, actEncode);

  const auto bytes = stream.Memory();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Shifted(input, 1));
}

TEST(ProcessStream, CalcLeavesSeparateDestinationUntouched) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream source, dest;
  source.WriteString("data");
  dest.WriteString("keep");
  dest.SetPosition(2);

  // Calc writes nothing, so both the contents and the position of the separate destination stay as
  // they were.
  recorder->ProcessStream(&source, &dest, -1, actCalc);

  const auto bytes = dest.Memory();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
  EXPECT_EQ(dest.Position(), 2);
}

TEST(ProcessStream, ShortSourceEndsNormallyAtFirstEmptyRead) {
  auto recorder = MakeOwned<Recorder>();
  TMemoryStream source, dest;
  source.WriteString("abc");
  // The rewind lets reading begin at the first byte.
  source.SetPosition(0);

  // The size of 100 asks for more than the stream holds. The first empty read ends the action
  // normally, with no error.
  recorder->ProcessStream(&source, &dest, 100, actEncode);

  const auto bytes = dest.Memory();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bcd");
  EXPECT_EQ(recorder->calls.back(), (Call{"end", actEncode, 0}));
}

TEST(ProcessStream, FailingChunkStillEndsTheActionAndKeepsWrittenBytes) {
  auto recorder = MakeOwned<Recorder>();
  // The second chunk throws after the first 4096 bytes were written. ProcessStream does not roll
  // them back, but it still calls end and still sends the {0, 0} report.
  recorder->fail_at_chunk = 2;
  TMemoryStream source, dest;
  source.WriteString(Pattern(10000));
  ProgressLog log;

  EXPECT_THROW(recorder->ProcessStream(&source, &dest, -1, actEncode), Exception);

  EXPECT_EQ(recorder->calls.back(), (Call{"end", actEncode, 0}));
  EXPECT_EQ(log.reports.back(), Report(0, 0));
  EXPECT_EQ(dest.Size(), 4096);
}

// A progress handler that raises on the reports chosen by the test.
class RaisingProgress {
 public:
  // The handler throws only on the (current, maximal) pairs the predicate picks. The message names
  // the pair, so a test can tell which report raised first.
  explicit RaisingProgress(std::function<bool(std::int64_t, std::int64_t)> raise_on) {
    ProgressHandler =
        TProgressEvent([raise_on](TObject*, std::int64_t current, std::int64_t maximal) {
          if (raise_on(current, maximal)) {
            throw Exception("handler failed at " + std::to_string(current) + "/" +
                            std::to_string(maximal));
          }
        });
  }
  // Clears the global handler so the throwing lambda cannot reach later tests.
  ~RaisingProgress() { ProgressHandler = {}; }
};

// Whatever the handler raises on, the action that began ends exactly once and
// the caller gets the first error.
TEST(ProcessStream, HandlerRaisingOnReportsStillEndsTheActionOnce) {
  struct Case {
    const char* name;
    std::function<bool(std::int64_t, std::int64_t)> raise_on;
    std::string first_error;
  };
  // For 5000 bytes the reports are {0, 5000}, {4096, 5000}, {5000, 5000} and {0, 0}. The second
  // case raises twice, and only the first error, at 4096/5000, may reach the caller. The third
  // case raises before any chunk.
  const Case cases[] = {
      {"end report", [](std::int64_t c, std::int64_t m) { return c == 0 && m == 0; },
       "handler failed at 0/0"},
      {"chunk and end reports", [](std::int64_t c, std::int64_t m) { return c == 4096 || m == 0; },
       "handler failed at 4096/5000"},
      {"start report", [](std::int64_t c, std::int64_t m) { return c == 0 && m == 5000; },
       "handler failed at 0/5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = MakeOwned<Recorder>();
    TMemoryStream stream;
    stream.WriteString(Pattern(5000));
    RaisingProgress raising(c.raise_on);
    // try/catch is used instead of EXPECT_THROW so that the message can be compared.
    try {
      recorder->ProcessStream(&stream, nullptr, -1, actCalc);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.first_error);
    }
    // Counts the end calls: a second end after an error would break the one-begin, one-end rule.
    const auto ends = std::count_if(recorder->calls.begin(), recorder->calls.end(),
                                    [](const Call& call) { return call.what == "end"; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(recorder->calls.back().what, "end");
  }
}

// A source that cannot tell its size is read to its end without being
// positioned, and its bytes still arrive in whole chunks: a cipher must see
// the same chunks however a pipe delivers the data.
TEST(ProcessStream, UnsizedSourceIsReadToItsEndInWholeChunks) {
  for (const TProtectionAction action : {actEncode, actCalc}) {
    auto recorder = MakeOwned<Recorder>();
    // The chunks and totals must equal the sized case exactly (4096, 4096, 1808), so the reads are
    // gathered into full chunks. The maximum is reported as -1 because the size is unknown.
    TricklingStream source(Pattern(10000), 1000);
    TMemoryStream dest;
    ProgressLog log;

    recorder->ProcessStream(&source, &dest, -1, action);

    const std::vector<Call> expected = {{"begin", action, 0},
                                        {"chunk", action, 4096},
                                        {"chunk", action, 4096},
                                        {"chunk", action, 1808},
                                        {"end", action, 0}};
    EXPECT_EQ(recorder->calls, expected);
    const std::vector<Report> reports = {{0, -1}, {4096, -1}, {8192, -1}, {10000, -1}, {0, 0}};
    EXPECT_EQ(log.reports, reports);
    const auto bytes = dest.Memory();
    // Calc writes nothing, so the destination stays empty. Encode gives every byte plus one.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              action == actCalc ? "" : Shifted(Pattern(10000), 1));
  }
}

TEST(ProcessStream, UnsizedSourceStartsWhereItStands) {
  auto recorder = MakeOwned<Recorder>();
  TricklingStream source("xxabc", 2);
  // Unlike a sized stream with size -1, an unsized source is not rewound. Processing starts after
  // the skipped "xx", so "abc" becomes "bcd".
  source.Skip(2);
  TMemoryStream dest;
  recorder->ProcessStream(&source, &dest, -1, actEncode);
  const auto bytes = dest.Memory();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bcd");
}

TEST(ProcessMemory, OneChunkAnswersSize) {
  auto recorder = MakeOwned<Recorder>();
  std::string data(10000, 'a');
  // The whole buffer goes as a single chunk of 10000 bytes, not in 4096-byte pieces, and is
  // changed in place. The three calls are begin, chunk and end.
  EXPECT_EQ(recorder->ProcessMemory(AsBytes(data), actEncode), 10000);
  EXPECT_EQ(data, std::string(10000, 'b'));
  EXPECT_EQ(recorder->calls.size(), 3u);
  EXPECT_EQ(recorder->calls[1].size, 10000u);

  std::string empty;
  // An empty buffer answers 0.
  EXPECT_EQ(recorder->ProcessMemory(AsBytes(empty), actEncode), 0);
}

TEST(ProcessMemory, FailingChunkStillEndsTheAction) {
  auto recorder = MakeOwned<Recorder>();
  // Fails on the first and only chunk; end must still follow.
  recorder->fail_at_chunk = 1;
  std::string data = "x";
  EXPECT_THROW(recorder->ProcessMemory(AsBytes(data), actEncode), Exception);
  EXPECT_EQ(recorder->calls.back(), (Call{"end", actEncode, 0}));
}

TEST(ProcessString, EmptySourceBeginsNothing) {
  auto recorder = MakeOwned<Recorder>();
  // An empty input returns an empty result without beginning any action.
  EXPECT_EQ(recorder->ProcessString("", actEncode, sfHex), "");
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(ProcessString, CalcAnswersInputInFormat) {
  auto recorder = MakeOwned<Recorder>();
  // Calc returns the input itself, shown in the chosen format. sfDefault gives Base64 here: "abc"
  // becomes "YWJj".
  EXPECT_EQ(recorder->ProcessString("abc", actCalc, sfHex), "616263");
  EXPECT_EQ(recorder->ProcessString("abc", actCalc, sfDefault), "YWJj");
}

TEST(ProcessString, EncodeGivesTextAndDecodeTakesText) {
  auto recorder = MakeOwned<Recorder>();
  // Encode formats its output, and decode parses the format before processing: "626364" gives back
  // "abc".
  const std::string text = recorder->ProcessString("abc", actEncode, sfHex);
  EXPECT_EQ(text, "626364");
  EXPECT_EQ(recorder->ProcessString(text, actDecode, sfHex), "abc");
}

TEST(ProcessString, InvalidTextIsRefusedBeforeAnyAction) {
  auto recorder = MakeOwned<Recorder>();
  // The text is parsed before begin is called, so a malformed Base64 string leaves no call at all.
  EXPECT_THROW(recorder->ProcessString("!!", actDecode, sfBase64), EStringFormat);
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(ProcessString, NoneFormatDecodesNothingButBeginsTheAction) {
  auto recorder = MakeOwned<Recorder>();
  // sfNone gives no bytes to decode, yet the action still begins and ends, with no chunk in
  // between.
  EXPECT_EQ(recorder->ProcessString("abc", actDecode, sfNone), "");
  const std::vector<Call> expected = {{"begin", actDecode, 0}, {"end", actDecode, 0}};
  EXPECT_EQ(recorder->calls, expected);
}

class ProcessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests from sharing a
    // folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("vantrel-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Writing a std::string through operator<< writes every byte, null bytes included.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // Reads the whole file in binary. A missing file yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // How many names the folder holds (a temporary file left behind adds one).
  int Entries() const {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::filesystem::path dir_;
};

// Limits the size of files this process writes while it lives; a write past
// the limit then fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // Changes only the soft limit, so the destructor can restore the saved values.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ is ignored before the limit is set. Otherwise, writing past the limit would end the
    // whole test process instead of failing with EFBIG.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores in the opposite order, so the signal is still ignored while the limit is lifted.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(ProcessFileTest, NamesOfOneFileProcessItInPlace) {
  Write("data.bin", "abc");
  // A symbolic link and the same path are both recognised as the source itself, so each run
  // encodes in place. The second run turns "bcd" into "cde".
  std::filesystem::create_symlink(Path("data.bin"), Path("alias.bin"));
  auto recorder = MakeOwned<Recorder>();
  recorder->ProcessFile(Path("data.bin"), Path("alias.bin"), actEncode);
  EXPECT_EQ(Read("data.bin"), "bcd");
  recorder->ProcessFile(Path("data.bin"), Path("data.bin"), actEncode);
  EXPECT_EQ(Read("data.bin"), "cde");
}

TEST_F(ProcessFileTest, NameInOtherCaseIsAnotherFileAndKeepsTheSource) {
  Write("data.bin", "abc");
  auto recorder = MakeOwned<Recorder>();
  // On a case-sensitive file system DATA.BIN is a new file. The source keeps "abc".
  recorder->ProcessFile(Path("data.bin"), Path("DATA.BIN"), actEncode);
  EXPECT_EQ(Read("data.bin"), "abc");
  EXPECT_EQ(Read("DATA.BIN"), "bcd");
}

TEST_F(ProcessFileTest, BlankDestinationProcessesInPlace) {
  Write("data.bin", "abc");
  auto recorder = MakeOwned<Recorder>();
  // A destination made only of blanks means the source itself.
  recorder->ProcessFile(Path("data.bin"), " \t ", actEncode);
  EXPECT_EQ(Read("data.bin"), "bcd");
}

// DEL (7Fh) is a control character: a destination name of only blanks and
// control characters means the source itself.
TEST_F(ProcessFileTest, DestinationOfControlCharactersAndDelProcessesInPlace) {
  for (const std::string& blank :
       {std::string("\x7f"), std::string(" \x7f\t"), std::string("\x01\x7f")}) {
    Write("data.bin", "abc");
    auto recorder = MakeOwned<Recorder>();
    recorder->ProcessFile(Path("data.bin"), blank, actEncode);
    EXPECT_EQ(Read("data.bin"), "bcd");
    // Also checks that no file with the odd name was created in the working folder.
    EXPECT_FALSE(std::filesystem::exists(blank));
  }
}

TEST_F(ProcessFileTest, CalcNeitherCreatesNorTouchesDestination) {
  Write("data.bin", "abc");
  auto recorder = MakeOwned<Recorder>();
  // Calc must not even create the destination file.
  recorder->ProcessFile(Path("data.bin"), Path("out.bin"), actCalc);
  EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  EXPECT_EQ(Read("data.bin"), "abc");
}

TEST_F(ProcessFileTest, SeparateDestinationIsCreatedWithProcessedBytes) {
  Write("data.bin", Pattern(5000));
  // The old 9000-byte destination must be replaced completely, with no tail of 'z' left after the
  // 5000 new bytes.
  Write("out.bin", std::string(9000, 'z'));
  auto recorder = MakeOwned<Recorder>();
  recorder->ProcessFile(Path("data.bin"), Path("out.bin"), actEncode);
  EXPECT_EQ(Read("out.bin"), Shifted(Pattern(5000), 1));
  EXPECT_EQ(Read("data.bin"), Pattern(5000));
}

// Sizes around the blocks in which files are read ahead and written behind,
// to a separate file and in place: every byte arrives processed, once, in
// order.
TEST_F(ProcessFileTest, LargeFilesArriveWholeAcrossBlockBorders) {
  // The static_assert makes sure that the tested sizes sit on both the read-ahead and the
  // write-behind borders. The sizes are one short of a block, exactly a block, and two blocks plus
  // a chunk and one byte.
  constexpr std::size_t kBlock = TFileStream::kWriteBehindSize;
  static_assert(TFileStream::kReadAheadSize == kBlock);
  for (const std::size_t size : {kBlock - 1, kBlock, 2 * kBlock + 4097}) {
    for (const char* dest : {"out.bin", "data.bin"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes to " + dest);
      Write("data.bin", Pattern(size));
      auto recorder = MakeOwned<Recorder>();
      recorder->ProcessFile(Path("data.bin"), Path(dest), actEncode);
      EXPECT_EQ(Read(dest), Shifted(Pattern(size), 1));
    }
  }
}

// Nothing is lost when processing stops halfway: the destination is written
// to a temporary file that replaces it only at the end.
TEST_F(ProcessFileTest, FailureLeavesSourceAndDestinationAsTheyWere) {
  struct Case {
    const char* name;
    const char* dest;         // nullptr: in place
    const char* old_content;  // of an existing destination, nullptr: none
  };
  // The last case writes in place. Only the second case starts with an existing destination.
  const Case cases[] = {
      {"new destination", "out.bin", nullptr},
      {"existing destination", "out.bin", "the old contents"},
      {"in place", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is made new for each case, so the entry count sees only what this case left.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Write("data.bin", Pattern(10000));
    if (c.old_content != nullptr) Write(c.dest, c.old_content);
    auto recorder = MakeOwned<Recorder>();
    // Fails on the third chunk, after 8192 bytes were processed.
    recorder->fail_at_chunk = 3;
    const std::string dest = c.dest != nullptr ? Path(c.dest) : Path("data.bin");
    EXPECT_THROW(recorder->ProcessFile(Path("data.bin"), dest, actEncode), Exception);

    EXPECT_EQ(Read("data.bin"), Pattern(10000));
    if (c.dest != nullptr) {
      EXPECT_EQ(std::filesystem::exists(dest), c.old_content != nullptr);
      if (c.old_content != nullptr) {
        EXPECT_EQ(Read(c.dest), c.old_content);
      }
    }
    // data.bin plus an existing out.bin makes 2 entries, and otherwise 1. Any temporary file left
    // behind raises the count.
    EXPECT_EQ(Entries(), c.dest != nullptr && c.old_content != nullptr ? 2 : 1)
        << "a temporary file is left";
  }
}

// A write that fails halfway (here: the file size limit, as a full disk would)
// leaves an in-place file exactly as it was.
TEST_F(ProcessFileTest, WriteFailingHalfwayInPlaceKeepsTheFile) {
  Write("data.bin", Pattern(100000));
  auto recorder = MakeOwned<Recorder>();
  {
    // Processing 100000 bytes in place against a 40000-byte cap makes the temporary file hit the
    // cap partway.
    const FileSizeLimit limit(40000);
    try {
      recorder->ProcessFile(Path("data.bin"), Path("data.bin"), actEncode);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // The expected text is the system's message for EFBIG.
      EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Read("data.bin"), Pattern(100000));
  EXPECT_EQ(Entries(), 1);
}

// The result takes the destination's permission bits (in place: the
// source's), and a destination that is a symbolic link keeps the link.
TEST_F(ProcessFileTest, ReplacementKeepsPermissionsAndLinks) {
  namespace fs = std::filesystem;
  Write("data.bin", "abc");
  fs::permissions(Path("data.bin"), fs::perms::owner_read | fs::perms::owner_write);
  Write("out.bin", "old");
  fs::permissions(Path("out.bin"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(Path("out.bin"), Path("link.bin"));
  auto recorder = MakeOwned<Recorder>();

  // Writing through link.bin must replace the link's target, not the link. The target keeps its
  // own permission bits rather than those of data.bin.
  recorder->ProcessFile(Path("data.bin"), Path("link.bin"), actEncode);
  EXPECT_TRUE(fs::is_symlink(Path("link.bin")));
  EXPECT_EQ(Read("out.bin"), "bcd");
  EXPECT_EQ(fs::status(Path("out.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  recorder->ProcessFile(Path("data.bin"), Path("data.bin"), actEncode);
  EXPECT_EQ(Read("data.bin"), "bcd");
  // In place, the source's owner-only permission bits survive the replacement.
  EXPECT_EQ(fs::status(Path("data.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A destination this process may not write is refused and kept, not
// replaced behind its permissions (root may write every file).
TEST_F(ProcessFileTest, ReadOnlyDestinationIsRefusedAndKept) {
  // Root could write the read-only file, so the refusal would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  Write("data.bin", "abc");
  Write("out.bin", "old");
  std::filesystem::permissions(Path("out.bin"), std::filesystem::perms::owner_read);
  auto recorder = MakeOwned<Recorder>();
  EXPECT_THROW(recorder->ProcessFile(Path("data.bin"), Path("out.bin"), actEncode), EFCreateError);
  EXPECT_EQ(Read("out.bin"), "old");
}

// Destinations that are not regular files are written directly and never
// replaced: /dev/null takes everything, a FIFO passes the bytes to its
// reader, /dev/full reports its error.
TEST_F(ProcessFileTest, DevicesAndFifosAreWrittenDirectly) {
  Write("data.bin", Pattern(10000));
  auto recorder = MakeOwned<Recorder>();
  // Afterwards /dev/null must still be a character device and not a regular file that replaced it.
  EXPECT_NO_THROW(recorder->ProcessFile(Path("data.bin"), "/dev/null", actEncode));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader starts first and is
  // joined before the comparison.
  std::thread reader([&] { received = Read("fifo"); });
  recorder->ProcessFile(Path("data.bin"), Path("fifo"), actEncode);
  reader.join();
  EXPECT_EQ(received, Shifted(Pattern(10000), 1));
  EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo")));

  // Writes to /dev/full fail, and the failure must come out as an Exception. The check is skipped
  // where the device is missing.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_THROW(recorder->ProcessFile(Path("data.bin"), "/dev/full", actEncode), Exception);
  }
}

// A pipe reports the size 0 and a generated system file reports 0 whatever it
// holds: both are read to their end, not taken for empty.
TEST_F(ProcessFileTest, SourcesWithoutARealSizeAreReadToTheirEnd) {
  const std::string piped = Pattern(10000);
  FilledPipe pipe(piped);
  auto recorder = MakeOwned<Recorder>();
  // The pipe is opened by name and read to its end, although its reported size is 0.
  recorder->ProcessFile(pipe.Name(), Path("from-pipe.bin"), actEncode);
  EXPECT_EQ(Read("from-pipe.bin"), Shifted(piped, 1));

  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The expected bytes are read first, because /proc/self/cmdline has content but reports size 0.
  const std::string command_line{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(command_line.empty());
  recorder->ProcessFile("/proc/self/cmdline", Path("from-proc.bin"), actEncode);
  EXPECT_EQ(Read("from-proc.bin"), Shifted(command_line, 1));
}

TEST_F(ProcessFileTest, MissingSourceIsReportedWithItsName) {
  auto recorder = MakeOwned<Recorder>();
  try {
    recorder->ProcessFile(Path("nosuch.bin"), Path("out.bin"), actEncode);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    // The error names the missing path. No destination is created and no action begins.
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + Path("nosuch.bin"));
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(Successor, ChainRunsOneActionTogether) {
  auto tail = MakeRef<Recorder>();
  auto head = MakeOwned<Recorder>(tail.get());
  std::string data = "a";
  // The head and its successor tail each add one, so "a" becomes "c", and tail logs its own begin,
  // chunk and end.
  head->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(data, "c");  // both objects added one
  EXPECT_EQ(tail->calls.size(), 3u);
}

TEST(Successor, CyclesAreRefusedAndLeaveTheChainUnchanged) {
  auto a = MakeRef<Recorder>();
  auto b = MakeRef<Recorder>(a.get());
  auto c = MakeRef<Recorder>(b.get());

  try {
    // The chain is c then b then a. Making c the successor of a would close a loop, so the call is
    // refused and a keeps no successor.
    a->SetSuccessor(c.get());
    FAIL() << "no error";
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_EQ(a->Successor(), nullptr);
  EXPECT_THROW(a->SetSuccessor(a.get()), EProtection);

  b->SetSuccessor(a.get());  // already held: nothing happens
  EXPECT_EQ(b->Successor(), a.get());
  // Two counts on a: the Ref variable a and b's link. Setting the same successor again adds none.
  EXPECT_EQ(a->RefCount(), 2);
}

TEST(Successor, LastPredecessorDestroysUnheldSuccessor) {
  auto successor = MakeRef<Recorder>();
  const ObjectHandle handle(successor.get());
  {
    auto head = MakeOwned<Recorder>(successor.get());
    // After the reset, only the chain keeps the successor alive, so destroying the head must
    // destroy it too.
    successor.reset();  // the chain holds the only reference now
    EXPECT_FALSE(handle.Expired());
  }
  EXPECT_TRUE(handle.Expired());
}

// Removing the middle of a chain: the last object is held only by the middle
// one, which the head releases while taking the last one as its successor.
// An address-sanitizer build catches any touch of the freed middle object.
TEST(Successor, RemovingTheMiddleOfAChainKeepsTheLastObject) {
  auto head = MakeOwned<Recorder>();
  {
    auto last = MakeRef<Recorder>();
    auto middle = MakeRef<Recorder>(last.get());
    head->SetSuccessor(middle.get());
  }  // the head holds the middle, the middle holds the last
  const ObjectHandle middle(head->Successor());
  TProtection* last = head->Successor()->Successor();

  // The head must take hold of last before it releases middle. Middle held the only reference to
  // last, so releasing it first would free last.
  head->SetSuccessor(last);

  EXPECT_TRUE(middle.Expired());
  ASSERT_EQ(head->Successor(), last);
  // After the switch, the head is the only holder of last.
  EXPECT_EQ(last->RefCount(), 1);
  std::string data = "a";
  head->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(data, "c");  // head and last both ran
}

TEST(Successor, OwnedSuccessorOutlivesItsPredecessor) {
  auto successor = MakeOwned<Recorder>();
  { auto head = MakeOwned<Recorder>(successor.get()); }
  // An Owned successor is not counted and is not freed by its predecessor, so freeing it
  // afterwards is still allowed.
  EXPECT_EQ(successor->RefCount(), 0);
  EXPECT_NO_THROW(Free(successor));
}

TEST(Lifetime, FreeIsRefusedWhileCountedReferencesAreHeld) {
  auto object = MakeOwned<Recorder>();
  Ref<Recorder> counted(object.get());
  try {
    // Freeing while a counted Ref exists throws EInvalidPointer, and the object stays alive.
    Free(object);
    FAIL() << "no error";
  } catch (const EInvalidPointer& e) {
    EXPECT_STREQ(e.what(), "Invalid pointer operation");
  }
  ASSERT_TRUE(object);
  EXPECT_TRUE(IsObjectOf<TProtection>(object.get()));
  counted.reset();
  // Once the Ref is gone, Free succeeds and sets the Owned pointer to null.
  EXPECT_NO_THROW(Free(object));
  EXPECT_FALSE(object);
}

TEST(Lifetime, IsObjectOfRecognisesDestroyedObjectsAndClasses) {
  ObjectHandle handle;
  // An empty handle names no object of any class.
  EXPECT_FALSE(IsObjectOf<TObject>(handle));
  {
    auto object = MakeOwned<Recorder>();
    handle = object.get();
    EXPECT_TRUE(IsObjectOf<TProtection>(handle));
    EXPECT_TRUE(IsObjectOf<Recorder>(handle));
    EXPECT_FALSE(IsObjectOf<TStream>(handle));
  }
  // Once the object is destroyed, the handle no longer matches even TObject.
  EXPECT_FALSE(IsObjectOf<TObject>(handle));
}

TEST(Progress, HandlerBoundToDestroyedObjectIsSkipped) {
  int calls = 0;
  {
    TMemoryStream target;
    // The handler is bound to target, so it is skipped once target is destroyed and calls stays at
    // 1.
    ProgressHandler =
        TProgressEvent(target, [&](TObject*, std::int64_t, std::int64_t) { ++calls; });
    ReportProgress(nullptr, 1, 2);
    EXPECT_EQ(calls, 1);
  }
  ReportProgress(nullptr, 1, 2);
  EXPECT_EQ(calls, 1);
  // Cleared here so that the remaining check runs with no handler at all.
  ProgressHandler = {};
  ReportProgress(nullptr, 1, 2);  // no handler: nothing happens
}

}  // namespace
}  // namespace vantrel
