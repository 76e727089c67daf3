// The window logic driven through a fake GUI: start-up, the file comparison
// with its digests on worker threads (progress, cancelling, the order in
// which results apply, waiting, files that never end, reads that do not
// return, dropped and named files, folders), "The Same?" following the
// fields, the encryption commands on a worker and in order, the stand-in
// cipher's hints and note, the error box and closing. Results are checked
// against the library's hash and cipher classes and managers used directly.
#include "app/unit1.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/digest_worker.h"
#include "app/unit1_resource.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/protection/string_format.h"
#include "tests/app/fake_gui.h"
#include "tests/app/held_stream.h"
#include "tests/app/manager_ciphertext.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeGui;
using testing::FakeSettings;
using testing::ManagerCiphertext;

// The class that a list name selects: the registered class, else the default.
const TCipherClass& ClassOfName(std::string_view name) {
  const TCipherClass* cls = CipherRegistry().FindAlgorithm(name);
  return cls != nullptr ? *cls : DefaultCipherClass();
}

// The ciphertext text straight from a cipher class: keyed from the MD5 digest
// of the key text in cmCTS, the bytes enciphered in place, coded as Base64.
std::string ClassCiphertext(const TCipherClass& cls, std::string_view key, std::string_view plain) {
  Owned<TCipher> cipher = cls.Create();
  cipher->SetMode(cmCTS);
  cipher->SetHashClass(&HashClassOf<THash_MD5>());
  cipher->InitKey(key);
  std::string bytes(plain);
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  cipher->EncryptBuffer(data, data, static_cast<std::int64_t>(bytes.size()));
  return BinaryToText(bytes, sfBase64);
}

TEST(ErrorBoxTextTest, AppendsFullStopOnlyAfterCharactersOrderingAfterIt) {
  const struct {
    std::string_view message;
    std::string_view shown;
  } kCases[] = {
      {"Cannot open file a.bin", "Cannot open file a.bin."},
      {"Input is not an valid MIME Base 64 Format.", "Input is not an valid MIME Base 64 Format."},
      {"", ""},
      {"ends in a digit 7", "ends in a digit 7."},
      {"ends in a slash /", "ends in a slash /."},  // "/" orders right after "."
      {"ends in a dash -", "ends in a dash -"},     // "-" orders right before "."
      {"ends in a question?", "ends in a question?."},
      {"ends in a bracket)", "ends in a bracket)"},
      {"ends in a blank ", "ends in a blank "},
      {"Keysize for X must be to 1-16 bytes", "Keysize for X must be to 1-16 bytes."},
      {"ends in \xC3\xA9", "ends in \xC3\xA9."},  // bytes above 127 order after "."
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(DigestProgressTextTest, ShowsWholePercentsRoundedDown) {
  const struct {
    std::int64_t done;
    std::int64_t total;
    std::string_view text;
  } kCases[] = {
      {0, 100, "Calculating\u2026 0 %"},
      {42, 100, "Calculating\u2026 42 %"},
      {1, 3, "Calculating\u2026 33 %"},
      {99'999, 100'000, "Calculating\u2026 99 %"},
      {100, 100, "Calculating\u2026 100 %"},
      {std::int64_t{1} << 40, std::int64_t{1} << 41, "Calculating\u2026 50 %"},
      {INT64_MAX - 1, INT64_MAX, "Calculating\u2026 99 %"},  // no overflow, no early 100
      {4096, -1, "Calculating\u2026"},                       // size not known
      {0, 0, "Calculating\u2026"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DigestProgressText({c.done, c.total}), c.text) << c.done << " of " << c.total;
  }
}

// "The Same?" for two field texts; MD5 of "abc" as the window shows it and as
// hexadecimal digits.
TEST(VerdictTest, EqualTextsOrAHexadecimalDigestOfTheSameBytesAreTheSame) {
  constexpr std::string_view kBase64 = "kAFQmDzST7DWlj99KOF/cg==";
  constexpr std::string_view kHex = "900150983cd24fb0d6963f7d28e17f72";
  const struct {
    std::string_view first;
    std::string_view second;
    std::string_view verdict;
  } kCases[] = {
      {"", kBase64, ""},
      {kBase64, "", ""},
      {" \t", kBase64, ""},
      {"", "", ""},
      {kBase64, kBase64, "True"},
      {"KAFQmDzST7DWlj99KOF/cg==", kBase64, "False"},  // Base64 is compared as it stands
      {" kAFQmDzST7DWlj99KOF/cg==", kBase64, "False"},
      {kHex, kBase64, "True"},
      {"900150983CD24FB0D6963F7D28E17F72", kBase64, "True"},
      {"900150983cD24fB0d6963F7D28E17F72", kBase64, "True"},
      {"  900150983cd24fb0d6963f7d28e17f72\t ", kBase64, "True"},
      {kBase64, kHex, "True"},
      {kHex, "900150983CD24FB0D6963F7D28E17F72", "True"},
      {"900150983cd24fb0d6963f7d28e17f73", kBase64, "False"},
      {"900150983cd24fb0d6963f7d28e17f7", kBase64, "False"},    // 31 digits
      {"900150983cd24fb0d6963f7d28e17f720", kBase64, "False"},  // 33 digits
      {"900150983cd24fb0 d6963f7d28e17f72", kBase64, "False"},  // a blank inside
      {"0x900150983cd24fb0d6963f7d28e17f", kBase64, "False"},
      {"900150983cd24fb0d6963f7d28e17g72", kBase64, "False"},
      {"typed", "typed", "True"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Verdict(c.first, c.second, 16), c.verdict)
        << "'" << c.first << "' '" << c.second << "'";
  }
}

TEST(BareFileNameTest, KeepsThePartAfterTheLastDelimiter) {
  const struct {
    std::string_view path;
    std::string_view name;
  } kCases[] = {
#ifdef _WIN32
      {"C:\\data\\a.bin", "a.bin"},
      {"C:a.bin", "a.bin"},
      {"a.bin", "a.bin"},
#else
      {"/home/user/data/a.bin", "a.bin"},
      {"/a.bin", "a.bin"},
      {"a.bin", "a.bin"},
      {"/data/with\\back:slash.bin", "with\\back:slash.bin"},  // both are name characters here
      {"/data/", ""},
#endif
  };
  for (const auto& c : kCases) EXPECT_EQ(BareFileName(c.path), c.name) << c.path;
}

// A window on a fake GUI and a scratch folder of files to compare. The
// current folder, which the dialog changes, is restored afterwards.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initial_folder_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "vantrel-window-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    form_ = CreateForm1(gui_, settings_);
    gui_.on_close = [this] { form_->FormClose(); };
  }

  void TearDown() override {
    fs::current_path(initial_folder_);
    fs::remove_all(folder_);
  }

  fs::path WriteFile(const fs::path& relative, std::string_view content) {
    const fs::path path = folder_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string& Text(TTextControl control) { return gui_.Text(control); }

  // Runs the event loop's tasks until no digest is pending.
  void WaitForDigests() {
    while (form_->DigestsPending()) {
      ASSERT_TRUE(gui_.WaitForTask()) << "a digest did not end";
      gui_.RunTasks();
    }
    gui_.RunTasks();
  }
  void Button1ClickAndWait() {
    form_->Button1Click();
    WaitForDigests();
  }
  void Button2ClickAndWait() {
    form_->Button2Click();
    WaitForDigests();
  }
  // Runs the event loop's tasks until no text command is pending.
  void WaitForTextCommands() {
    while (form_->TextCommandsPending()) {
      ASSERT_TRUE(gui_.WaitForTask()) << "a text command did not end";
      gui_.RunTasks();
    }
  }
  // Clicks a button of the "Encrypt Text" group and waits for the command.
  void Click(void (TForm1::*button)()) {
    (form_.get()->*button)();
    WaitForTextCommands();
  }

  // A file of size bytes that holds no data blocks: it reads as zeros, far
  // faster than any digest of it is computed.
  fs::path SparseFile(const fs::path& relative, std::uintmax_t size) {
    const fs::path path = WriteFile(relative, "");
    fs::resize_file(path, size);
    return path;
  }
  // So large that a digest of it would run for many minutes: a test that
  // waits for its end instead of cancelling it runs into the test timeout.
  fs::path EndlessFile() { return SparseFile("endless.bin", std::uintmax_t{1} << 40); }

  void ExpectNoErrorBox() {
    for (const auto& box : gui_.error_boxes) ADD_FAILURE() << "error box: " << box.message;
  }

  fs::path initial_folder_;
  fs::path folder_;
  FakeGui gui_;
  FakeSettings settings_;
  std::unique_ptr<TForm1> form_;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(WindowTest, StartSetsTitleKeyFieldAndComponentsFromTheDescription) {
  EXPECT_EQ(gui_.application_title, "Vantrel");
  EXPECT_EQ(Text(TTextControl::kEdit4), "TopAsh");
  EXPECT_EQ(form_->Name(), "Form1");

  ASSERT_NE(form_->HashManager1(), nullptr);
  ASSERT_NE(form_->CipherManager1(), nullptr);
  EXPECT_EQ(form_->HashManager1()->Name(), "HashManager1");
  EXPECT_EQ(&form_->HashManager1()->HashClass(), &HashClassOf<THash_MD5>());
  TCipherManager& cipher_manager = *form_->CipherManager1();
  EXPECT_EQ(cipher_manager.Name(), "CipherManager1");
  EXPECT_EQ(cipher_manager.Mode(), cmCTS);
  EXPECT_EQ(cipher_manager.HashManager(), form_->HashManager1());
  EXPECT_EQ(&cipher_manager.CipherClass(), &DefaultCipherClass());

  // FormCreate has keyed the cipher with the initial key text.
  ASSERT_TRUE(cipher_manager.HasCipherObject());
  EXPECT_EQ(cipher_manager.EncryptText("abc"), ManagerCiphertext("", "TopAsh", "abc"));
  ExpectNoErrorBox();
}

TEST(WindowStartTest, KeyFieldAndFirstKeyComeFromTheInitialKeyTextSetting) {
  FakeGui gui;
  FakeSettings settings;
  settings.initial_key_text = "Geheim \xCE\xA9";
  const std::unique_ptr<TForm1> form = CreateForm1(gui, settings);
  EXPECT_EQ(gui.Text(TTextControl::kEdit4), settings.initial_key_text);
  EXPECT_EQ(form->CipherManager1()->EncryptText("abc"),
            ManagerCiphertext("", settings.initial_key_text, "abc"));
}

// ---------------------------------------------------------------------------
// File comparison

TEST_F(WindowTest, FirstFileShowsItsMd5DigestAsBase64) {
  const struct {
    std::string_view content;
    std::string_view digest;  // RFC 1321 test suite values, in Base64
  } kCases[] = {
      {"", "1B2M2Y8AsgTpgAmY7PhCfg=="},
      {"abc", "kAFQmDzST7DWlj99KOF/cg=="},
      {"message digest", "+WtpfXy3k41SWi8xqvFh0A=="},
  };
  for (const auto& c : kCases) {
    const fs::path file = WriteFile("first.bin", c.content);
    gui_.ChooseFile(file);
    Button1ClickAndWait();
    EXPECT_EQ(Text(TTextControl::kEdit1), c.digest);
  }
  EXPECT_EQ(Text(TTextControl::kEdit3), "");
  ASSERT_EQ(gui_.dialog_calls.size(), std::size(kCases));
  for (const auto& call : gui_.dialog_calls) {
    EXPECT_EQ(call.title, "Add file to list...");
    EXPECT_EQ(call.filter, "All files (*.*)|*.*");
  }
  ExpectNoErrorBox();
}

TEST_F(WindowTest, DigestOfALargeFileEqualsTheLibrarys) {
  std::string content(3 * 4096 + 77, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + 7);
  const fs::path file = WriteFile("large.bin", content);
  gui_.ChooseFile(file);
  Button2ClickAndWait();
  const std::string& digest = Text(TTextControl::kEdit2);
  EXPECT_EQ(digest, HashClassOf<THash_MD5>().DigestOfString(content, nullptr, sfBase64));
  EXPECT_EQ(digest.size(), 24u);
  EXPECT_TRUE(digest.ends_with("=="));
}

TEST_F(WindowTest, SameFileTwiceIsTrue) {
  const fs::path file = WriteFile("a.txt", "same bytes");
  gui_.ChooseFile(file);
  Button1ClickAndWait();
  gui_.ChooseFile(file);
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit2), Text(TTextControl::kEdit1));
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
}

TEST_F(WindowTest, SameContentInAnotherFolderIsTrueAndOtherContentFalse) {
  gui_.ChooseFile(WriteFile("one/a.txt", "same bytes"));
  Button1ClickAndWait();
  gui_.ChooseFile(WriteFile("two/b.txt", "same bytes"));
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");

  gui_.ChooseFile(WriteFile("two/c.txt", "same bytes!"));
  Button2ClickAndWait();
  EXPECT_NE(Text(TTextControl::kEdit2), Text(TTextControl::kEdit1));
  EXPECT_EQ(Text(TTextControl::kEdit3), "False");
}

TEST_F(WindowTest, OnlyTheSecondFileLeavesTheSameEmpty) {
  gui_.ChooseFile(WriteFile("a.txt", "x"));
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit1), "");
  EXPECT_EQ(Text(TTextControl::kEdit2).size(), 24u);
  EXPECT_EQ(Text(TTextControl::kEdit3), "");
}

TEST_F(WindowTest, HandTypedFirstDigestTakesPartInTheComparison) {
  const fs::path file = WriteFile("abc.txt", "abc");
  Text(TTextControl::kEdit1) = "kAFQmDzST7DWlj99KOF/cg==";
  gui_.ChooseFile(file);
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");

  Text(TTextControl::kEdit1) = "KAFQmDzST7DWlj99KOF/cg==";  // the comparison is case-sensitive
  gui_.ChooseFile(file);
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit3), "False");
}

// "The Same?" follows both fields: a new first file, dropped or chosen, and
// text typed into either field renew it, and it is empty while a digest is on
// its way or a field is empty.
TEST_F(WindowTest, TheSameFollowsBothFields) {
  const fs::path a = WriteFile("a.txt", "a");
  const fs::path b = WriteFile("b.txt", "b");
  gui_.ChooseFile(a);
  Button1ClickAndWait();
  gui_.ChooseFile(a);
  Button2ClickAndWait();
  ASSERT_EQ(Text(TTextControl::kEdit3), "True");

  gui_.ChooseFile(b);
  Button1ClickAndWait();
  EXPECT_NE(Text(TTextControl::kEdit1), Text(TTextControl::kEdit2));
  EXPECT_EQ(Text(TTextControl::kEdit3), "False");
  form_->FileDropped(TTextControl::kEdit1, a.string());
  WaitForDigests();
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");

  const std::string a_digest = Text(TTextControl::kEdit2);
  const struct {
    TTextControl field;
    std::string_view typed;
    std::string_view same;
  } kEdits[] = {
      {TTextControl::kEdit1, "", ""},
      {TTextControl::kEdit1, "  ", ""},
      {TTextControl::kEdit1, "0cc175b9c0f1b6a831c399e269772661", "True"},  // MD5("a")
      {TTextControl::kEdit1, "0CC175B9C0F1B6A831C399E269772661", "True"},
      {TTextControl::kEdit1, "0cc175b9c0f1b6a831c399e269772662", "False"},
      {TTextControl::kEdit1, a_digest, "True"},
      {TTextControl::kEdit2, "typed", "False"},
      {TTextControl::kEdit2, "", ""},
      {TTextControl::kEdit2, a_digest, "True"},
  };
  for (const auto& edit : kEdits) {
    Text(edit.field) = edit.typed;
    if (edit.field == TTextControl::kEdit1) {
      form_->Edit1Change();
    } else {
      form_->Edit2Change();
    }
    EXPECT_EQ(Text(TTextControl::kEdit3), edit.same) << ControlName(edit.field) << edit.typed;
  }

  // Empty from the choice of a file until its digest is shown.
  gui_.ChooseFile(EndlessFile());
  form_->Button1Click();
  EXPECT_EQ(Text(TTextControl::kEdit3), "");
  form_->CancelDigests();
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
  ExpectNoErrorBox();
}

TEST_F(WindowTest, CancelledDialogChangesNothing) {
  Text(TTextControl::kEdit1) = "first";
  Text(TTextControl::kEdit2) = "second";
  Text(TTextControl::kEdit3) = "True";
  const auto texts_before = gui_.texts;
  const fs::path folder_before = fs::current_path();

  gui_.CancelDialog();
  Button1ClickAndWait();
  gui_.CancelDialog();
  Button2ClickAndWait();

  EXPECT_EQ(gui_.texts, texts_before);
  EXPECT_EQ(fs::current_path(), folder_before);
  EXPECT_EQ(gui_.dialog_calls.size(), 2u);
  ExpectNoErrorBox();
}

TEST_F(WindowTest, FileThatCannotBeOpenedShowsItsBareNameAndReasonAndKeepsTheFields) {
  WriteFile("dir/present.txt", "present");
  const fs::path missing = folder_ / "dir" / "missing.bin";
  Text(TTextControl::kEdit1) = "first";
  Text(TTextControl::kEdit2) = "second";
  Text(TTextControl::kEdit3) = "True";
  const auto texts_before = gui_.texts;

  gui_.ChooseFile(missing);
  Button1ClickAndWait();
  gui_.ChooseFile(missing);
  Button2ClickAndWait();

  EXPECT_EQ(gui_.texts, texts_before);
  ASSERT_EQ(gui_.error_boxes.size(), 2u);
  for (const auto& box : gui_.error_boxes) {
    EXPECT_EQ(box.message, "Cannot open file missing.bin: No such file or directory.");
    EXPECT_EQ(box.title, "Vantrel");
  }

  // The window stays usable.
  gui_.ChooseFile(folder_ / "dir" / "present.txt");
  Button2ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit3), "False");
}

// ---------------------------------------------------------------------------
// Digests on worker threads

constexpr std::string_view kCalculating = "Calculating\u2026";

TEST_F(WindowTest, BusyWhileADigestIsPendingAndProgressOnlyFromTheSecondTick) {
  const fs::path file = EndlessFile();
  Text(TTextControl::kEdit1) = "before";
  gui_.ChooseFile(file);
  form_->Button1Click();
  EXPECT_TRUE(gui_.busy);
  EXPECT_TRUE(form_->DigestsPending());

  // The first tick may come right after the start: a small file shows no
  // progress at all.
  form_->DigestProgressTick();
  EXPECT_EQ(Text(TTextControl::kEdit1), "before");
  form_->DigestProgressTick();
  // With the figure once the worker has told the size.
  EXPECT_TRUE(Text(TTextControl::kEdit1).starts_with(kCalculating)) << Text(TTextControl::kEdit1);

  form_->CancelDigests();
  EXPECT_EQ(Text(TTextControl::kEdit1), "before");
  EXPECT_FALSE(form_->DigestsPending());
  EXPECT_FALSE(gui_.busy);
  EXPECT_EQ(gui_.busy_changes, (std::vector<bool>{true, false}));
  ExpectNoErrorBox();
}

// Escape, another file for the same field and closing each stop the digest
// of an endless file (waiting for its end would take many minutes); the
// field and "The Same?" stay as before the choice.
TEST_F(WindowTest, CancelledDigestLeavesTheFieldsAsBeforeTheChoice) {
  const fs::path endless = EndlessFile();
  const fs::path small = WriteFile("small.txt", "abc");
  enum class Stop { kEscape, kAnotherFile, kClose };
  for (const Stop stop : {Stop::kEscape, Stop::kAnotherFile, Stop::kClose}) {
    SCOPED_TRACE(static_cast<int>(stop));
    Text(TTextControl::kEdit1) = "kAFQmDzST7DWlj99KOF/cg==";
    Text(TTextControl::kEdit2) = "second";
    Text(TTextControl::kEdit3) = "False";
    gui_.ChooseFile(endless);
    form_->Button2Click();
    form_->DigestProgressTick();
    form_->DigestProgressTick();
    ASSERT_TRUE(Text(TTextControl::kEdit2).starts_with(kCalculating));
    switch (stop) {
      case Stop::kEscape:
        form_->CancelDigests();
        break;
      case Stop::kAnotherFile:
        gui_.ChooseFile(small);
        form_->Button2Click();
        break;
      case Stop::kClose:
        form_->FormClose();
        break;
    }
    WaitForDigests();
    if (stop == Stop::kAnotherFile) {
      EXPECT_EQ(Text(TTextControl::kEdit2), "kAFQmDzST7DWlj99KOF/cg==");
      EXPECT_EQ(Text(TTextControl::kEdit3), "True");
    } else {
      EXPECT_EQ(Text(TTextControl::kEdit2), "second");
      EXPECT_EQ(Text(TTextControl::kEdit3), "False");
    }
    EXPECT_EQ(Text(TTextControl::kEdit1), "kAFQmDzST7DWlj99KOF/cg==");
    EXPECT_FALSE(gui_.busy);
  }
  ExpectNoErrorBox();
}

TEST_F(WindowTest, ADialogCancelledDuringADigestLetsItRun) {
  gui_.ChooseFile(EndlessFile());
  form_->Button1Click();
  gui_.CancelDialog();
  form_->Button1Click();
  EXPECT_TRUE(form_->DigestsPending());
  form_->CancelDigests();
}

// A read that never returns (a file on a stalled mount, a device that waits
// for data) holds neither Escape nor closing: the field is put back at once,
// the window goes, and when the reads return at last no notice reaches it.
TEST_F(WindowTest, NeitherEscapeNorClosingWaitsForADigestBlockedInARead) {
  std::vector<std::shared_ptr<testing::Hold>> holds;
  form_->SetFileOpener([&holds](const std::string&) {
    auto stream = std::make_unique<testing::HeldStream>(10 * kChunkSize, /*hold_at=*/1);
    holds.push_back(stream->hold());
    return stream;
  });
  const fs::path file = WriteFile("stalled.bin", "the opener stands in for this file");
  // Should Escape or closing wait for a read, a guard releases it after a
  // while, and the test fails instead of hanging.
  std::vector<std::unique_ptr<testing::ReleaseLater>> guards;
  enum class Stop { kEscape, kClose };
  for (const Stop stop : {Stop::kEscape, Stop::kClose}) {
    SCOPED_TRACE(static_cast<int>(stop));
    Text(TTextControl::kEdit1) = "before";
    form_->FileDropped(TTextControl::kEdit1, file.string());
    holds.back()->WaitUntilHeld();
    guards.push_back(
        std::make_unique<testing::ReleaseLater>(holds.back(), std::chrono::seconds(20)));
    form_->DigestProgressTick();
    form_->DigestProgressTick();
    ASSERT_TRUE(Text(TTextControl::kEdit1).starts_with(kCalculating));
    if (stop == Stop::kEscape) {
      form_->CancelDigests();
    } else {
      form_->FormClose();
    }
    EXPECT_FALSE(holds.back()->stream_destroyed);  // the read is still held
    EXPECT_FALSE(form_->DigestsPending());
    EXPECT_EQ(Text(TTextControl::kEdit1), "before");
    EXPECT_FALSE(gui_.busy);
  }
  gui_.RunTasks();
  form_.reset();

  for (const auto& hold : holds) {
    EXPECT_FALSE(hold->stream_destroyed);
    hold->Release();
  }
  for (const auto& hold : holds) {
    ASSERT_TRUE(hold->WaitUntilStreamDestroyed());
    EXPECT_EQ(hold->Reads(), 2);  // the held read was the last
  }
  EXPECT_EQ(gui_.RunTasks(), 0);
}

// The process ends while a digest is blocked in a read for good. The alarm
// ends a process that waits for the read instead.
TEST_F(WindowTest, TheProcessExitsWhileADigestIsBlockedInARead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path file = WriteFile("stalled.bin", "the opener stands in for this file");
  EXPECT_EXIT(
      {
        alarm(60);
        std::shared_ptr<testing::Hold> hold;
        form_->SetFileOpener([&hold](const std::string&) {
          auto stream = std::make_unique<testing::HeldStream>(kChunkSize, /*hold_at=*/0);
          hold = stream->hold();
          return stream;
        });
        form_->FileDropped(TTextControl::kEdit1, file.string());
        hold->WaitUntilHeld();
        form_->FormClose();
        form_.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Encrypt, Decrypt and Clipboard run one after the other, each on the
// window as the commands before it left it; encrypting and decrypting run on
// a worker, whose result shows once the event loop runs its end notice.
TEST_F(WindowTest, TextCommandsRunOnAWorkerOneAfterTheOther) {
  Text(TTextControl::kMemo1) = "first";
  form_->Button3Click();
  form_->Button4Click();
  form_->Button5Click();
  EXPECT_TRUE(form_->TextCommandsPending());
  EXPECT_TRUE(gui_.busy);
  EXPECT_EQ(Text(TTextControl::kMemo2), "");
  EXPECT_EQ(Text(TTextControl::kMemo4), "");
  EXPECT_FALSE(gui_.memo3_all_selected);

  WaitForTextCommands();
  const std::string cipher_text = ManagerCiphertext("", "TopAsh", "first");
  EXPECT_EQ(Text(TTextControl::kMemo2), cipher_text);
  EXPECT_EQ(Text(TTextControl::kMemo3), cipher_text);
  EXPECT_EQ(Text(TTextControl::kMemo4), "first");
  EXPECT_EQ(gui_.clipboard, cipher_text);
  EXPECT_FALSE(gui_.busy);

  // A command running when the window closes shows nothing afterwards.
  Text(TTextControl::kMemo1) = "second";
  form_->Button3Click();
  form_->FormClose();
  EXPECT_FALSE(form_->TextCommandsPending());
  EXPECT_FALSE(gui_.busy);
  form_.reset();  // waits for the worker
  gui_.RunTasks();
  EXPECT_EQ(Text(TTextControl::kMemo2), cipher_text);
  ExpectNoErrorBox();
}

// The results apply in the order in which the files were chosen; a digest
// that ends before one chosen earlier waits for it, and says so.
TEST_F(WindowTest, DigestsApplyInTheOrderOfChoiceAndALaterOneShowsThatItWaits) {
  const fs::path abc = WriteFile("abc.txt", "abc");
  const std::string abc_digest = "kAFQmDzST7DWlj99KOF/cg==";

  // A first file chosen after the second is compared once both are shown.
  Text(TTextControl::kEdit1) = "typed";
  gui_.ChooseFile(abc);
  form_->Button2Click();
  gui_.ChooseFile(abc);
  form_->Button1Click();
  WaitForDigests();
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
  EXPECT_EQ(Text(TTextControl::kEdit1), abc_digest);
  EXPECT_EQ(Text(TTextControl::kEdit2), abc_digest);

  // A second file waits for a first file chosen before it, even when it
  // ends first; the first one cancelled, it compares with the text before.
  Text(TTextControl::kEdit1) = abc_digest;
  Text(TTextControl::kEdit3) = "";
  gui_.ChooseFile(EndlessFile());
  form_->Button1Click();
  form_->DigestProgressTick();
  form_->DigestProgressTick();
  gui_.ChooseFile(abc);
  form_->Button2Click();
  ASSERT_TRUE(gui_.WaitForTask());  // the second digest has ended; it waits
  gui_.RunTasks();
  EXPECT_EQ(Text(TTextControl::kEdit3), "");
  EXPECT_TRUE(Text(TTextControl::kEdit1).starts_with(kCalculating));
  // It shows that it waits, and for which field, from its second tick on.
  form_->DigestProgressTick();
  EXPECT_EQ(Text(TTextControl::kEdit2), abc_digest);
  form_->DigestProgressTick();
  EXPECT_EQ(Text(TTextControl::kEdit2), "Waiting for File #1\u2026");
  EXPECT_TRUE(Text(TTextControl::kEdit1).starts_with(kCalculating));
  form_->CancelDigests();
  EXPECT_EQ(Text(TTextControl::kEdit1), abc_digest);
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
  EXPECT_FALSE(form_->DigestsPending());
  ExpectNoErrorBox();
}

TEST(RefuseUnendingFileTest, OnlyRegularFilesAndUnknownNamesPass) {
  std::string pattern = (fs::temp_directory_path() / "vantrel-refuse-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_name = (folder / "socket").string();
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_name.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  std::ofstream(folder / "regular") << "x";
  fs::create_symlink("/dev/zero", folder / "link-to-device");

  const struct {
    std::string name;
    std::string_view refusal;  // empty: passes
  } kCases[] = {
      {"/dev/zero", "Cannot digest /dev/zero: it is a device, not a regular file"},
      {"/dev/null", "Cannot digest /dev/null: it is a device, not a regular file"},
      {fifo, "it is a FIFO, not a regular file"},
      {socket_name, "it is a socket, not a regular file"},
      {folder.string(), "it is a folder, not a regular file"},
      {(folder / "link-to-device").string(), "it is a device, not a regular file"},
      {(folder / "regular").string(), ""},
      {"/proc/self/status", ""},  // a regular file of size 0 that is read to its end
      {(folder / "missing").string(), ""},
  };
  for (const auto& c : kCases) {
    if (c.refusal.empty()) {
      EXPECT_NO_THROW(RefuseUnendingFile(c.name)) << c.name;
      continue;
    }
    try {
      RefuseUnendingFile(c.name);
      ADD_FAILURE() << c.name << " passed";
    } catch (const EFileRefused& error) {
      EXPECT_TRUE(std::string_view(error.what()).ends_with(c.refusal)) << error.what();
      EXPECT_TRUE(std::string_view(error.what()).starts_with("Cannot digest " + c.name + ": "))
          << error.what();
    }
  }
  close(socket_fd);
  fs::remove_all(folder);
}

TEST_F(WindowTest, DeviceAndFifoAreRefusedWithTheirBareNameAndTheFieldsKept) {
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Text(TTextControl::kEdit1) = "first";
  Text(TTextControl::kEdit2) = "second";
  Text(TTextControl::kEdit3) = "True";
  const auto texts_before = gui_.texts;

  gui_.ChooseFile("/dev/zero");
  Button1ClickAndWait();
  gui_.ChooseFile(fifo);
  Button2ClickAndWait();
  form_->FileDropped(TTextControl::kEdit2, fifo.string());

  EXPECT_EQ(gui_.texts, texts_before);
  EXPECT_FALSE(form_->DigestsPending());
  ASSERT_EQ(gui_.error_boxes.size(), 3u);
  EXPECT_EQ(gui_.error_boxes[0].message, "Cannot digest zero: it is a device, not a regular file.");
  EXPECT_EQ(gui_.error_boxes[1].message, "Cannot digest pipe: it is a FIFO, not a regular file.");
  EXPECT_EQ(gui_.error_boxes[2].message, "Cannot digest pipe: it is a FIFO, not a regular file.");
  for (const auto& box : gui_.error_boxes) EXPECT_EQ(box.title, "Vantrel");
}

// A folder dropped or named at the start is refused by its name, also when
// its path ends in a delimiter (whose bare name is empty).
TEST_F(WindowTest, AFolderIsRefusedByItsNameAlsoWithADelimiterAtItsEnd) {
  fs::create_directories(folder_ / "sub");
  const struct {
    std::string path;
    std::string_view message;
  } kCases[] = {
      {(folder_ / "sub").string(), "Cannot digest sub: it is a folder, not a regular file."},
      {(folder_ / "sub").string() + "/", "Cannot digest sub: it is a folder, not a regular file."},
      {(folder_ / "sub").string() + "//", "Cannot digest sub: it is a folder, not a regular file."},
      {"/", "Cannot digest /: it is a folder, not a regular file."},
  };
  Text(TTextControl::kEdit1) = "first";
  for (const auto& c : kCases) {
    gui_.error_boxes.clear();
    form_->FileDropped(TTextControl::kEdit1, c.path);
    ASSERT_EQ(gui_.error_boxes.size(), 1u) << c.path;
    EXPECT_EQ(gui_.error_boxes[0].message, c.message) << c.path;

    gui_.error_boxes.clear();
    const std::vector<std::string> named = {c.path};
    form_->OpenFiles(named);
    ASSERT_EQ(gui_.error_boxes.size(), 1u) << c.path;
    EXPECT_EQ(gui_.error_boxes[0].message, c.message) << c.path;
  }
  EXPECT_EQ(Text(TTextControl::kEdit1), "first");
  EXPECT_FALSE(form_->DigestsPending());
}

TEST_F(WindowTest, AFileOfTheSystemWithoutARegularSizeIsReadToItsEnd) {
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(fs::file_size("/proc/version"), 0u);
  gui_.ChooseFile("/proc/version");
  Button1ClickAndWait();
  EXPECT_EQ(Text(TTextControl::kEdit1),
            HashClassOf<THash_MD5>().DigestOfString(content, nullptr, sfDefault));
  ExpectNoErrorBox();
}

TEST_F(WindowTest, DroppedFileIsDigestedAsIfChosenAndMakesItsFolderCurrent) {
  const fs::path first = WriteFile("one/a.txt", "abc");
  const fs::path second = WriteFile("two/b.txt", "abc");
  form_->FileDropped(TTextControl::kEdit1, first.string());
  WaitForDigests();
  EXPECT_EQ(fs::current_path(), first.parent_path());
  form_->FileDropped(TTextControl::kEdit2, second.string());
  WaitForDigests();
  EXPECT_EQ(fs::current_path(), second.parent_path());
  EXPECT_EQ(Text(TTextControl::kEdit1), "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(Text(TTextControl::kEdit2), "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
  EXPECT_TRUE(gui_.dialog_calls.empty());

  // The same errors as the dialog's, with the bare name.
  form_->FileDropped(TTextControl::kEdit1, (folder_ / "gone" / "x.bin").string());
  form_->FileDropped(TTextControl::kEdit1, (folder_ / "one" / "y.bin").string());
  ASSERT_EQ(gui_.error_boxes.size(), 2u);
  EXPECT_EQ(gui_.error_boxes[0].message, "Cannot open file x.bin: No such file or directory.");
  EXPECT_EQ(gui_.error_boxes[1].message, "Cannot open file y.bin: No such file or directory.");
  EXPECT_EQ(Text(TTextControl::kEdit1), "kAFQmDzST7DWlj99KOF/cg==");
}

TEST_F(WindowTest, FilesNamedAtTheStartAreDigestedAndCompared) {
  WriteFile("one/a.txt", "abc");
  WriteFile("two/b.txt", "abd");
  fs::current_path(folder_);
  const std::vector<std::string> both = {"one/a.txt", "two/b.txt"};
  form_->OpenFiles(both);
  WaitForDigests();
  EXPECT_EQ(Text(TTextControl::kEdit1), "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(Text(TTextControl::kEdit2),
            HashClassOf<THash_MD5>().DigestOfString("abd", nullptr, sfDefault));
  EXPECT_EQ(Text(TTextControl::kEdit3), "False");
  ExpectNoErrorBox();

  // A first file that cannot be opened is shown as an error; the second
  // still goes its way.
  fs::current_path(folder_);
  const std::vector<std::string> first_missing = {"missing.bin", "one/a.txt"};
  form_->OpenFiles(first_missing);
  WaitForDigests();
  ASSERT_EQ(gui_.error_boxes.size(), 1u);
  EXPECT_EQ(gui_.error_boxes[0].message,
            "Cannot open file missing.bin: No such file or directory.");
  EXPECT_EQ(Text(TTextControl::kEdit2), "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(Text(TTextControl::kEdit3), "True");
}

// ---------------------------------------------------------------------------
// Encryption commands

TEST_F(WindowTest, EncryptShowsCiphertextInMemo2AndMemo3AndDecryptRestoresIt) {
  const std::string plain = "first line\r\nzweite Zeile \xC3\xBC\r\n";
  Text(TTextControl::kMemo1) = plain;
  Click(&TForm1::Button3Click);
  const std::string expected = ClassCiphertext(DefaultCipherClass(), "TopAsh", plain);
  EXPECT_EQ(Text(TTextControl::kMemo2), expected);
  EXPECT_EQ(Text(TTextControl::kMemo3), expected);

  Click(&TForm1::Button4Click);
  EXPECT_EQ(Text(TTextControl::kMemo4), plain);
  EXPECT_EQ(Text(TTextControl::kMemo1), plain);
  ExpectNoErrorBox();
}

TEST_F(WindowTest, EveryListNameEncryptsAsTheLibraryAndRoundTrips) {
  const std::string plain = "The quick brown fox jumps over the lazy dog 0123456789";
  for (std::size_t i = 0; i < kComboBox1Items.size(); ++i) {
    const std::string_view name = kComboBox1Items[i];
    gui_.SelectEntry(static_cast<int>(i));
    Text(TTextControl::kMemo1) = plain;
    Click(&TForm1::Button3Click);
    EXPECT_EQ(Text(TTextControl::kMemo2), ManagerCiphertext(name, "TopAsh", plain)) << name;
    EXPECT_EQ(Text(TTextControl::kMemo2), ClassCiphertext(ClassOfName(name), "TopAsh", plain))
        << name;
    Text(TTextControl::kMemo4).clear();
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), plain) << name;
  }
  ExpectNoErrorBox();
}

TEST_F(WindowTest, UnregisteredNamesEncryptAsBlowfishAndDecryptUnderEachOther) {
  constexpr std::string_view kUnregistered[] = {
      "Cast 128",
      "Cast 256",
      "DES Single 8byte",
      "DES Double 8byte",
      "DES Double 16byte",
      "DES Triple 8byte",
      "DES Triple 16byte",
      "DES Triple 24byte",
      "DESX",
      "Diamond II",
      "Diamond II Lite",
      "FROG",
      "Mars",
      "Misty 1",
      "NewDES",
      "RC2",
      "RC4",
      "RC5",
      "RC6",
      "Rijndael",
      "Sapphire II",
      "Skipjack",
  };
  const auto index_of = [](std::string_view name) {
    for (std::size_t i = 0; i < kComboBox1Items.size(); ++i) {
      if (kComboBox1Items[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  const std::string plain = "attack at dawn";
  const std::string blowfish = ClassCiphertext(DefaultCipherClass(), "TopAsh", plain);
  for (std::size_t i = 0; i < std::size(kUnregistered); ++i) {
    const std::string_view name = kUnregistered[i];
    const std::string_view other = kUnregistered[(i + 1) % std::size(kUnregistered)];
    ASSERT_EQ(CipherRegistry().FindAlgorithm(name), nullptr) << name;
    ASSERT_GE(index_of(name), 0) << name;

    gui_.SelectEntry(index_of(name));
    Text(TTextControl::kMemo1) = plain;
    Click(&TForm1::Button3Click);
    EXPECT_EQ(Text(TTextControl::kMemo3), blowfish) << name;

    gui_.SelectEntry(index_of(other));
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), plain) << name << " then " << other;
    gui_.SelectEntry(index_of("BlowFish"));
    Text(TTextControl::kMemo4).clear();
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), plain) << name << " then BlowFish";
  }
}

// A list name without a cipher of its own says that Blowfish stands in: its
// entry's hint, and the note beside the list while it is selected.
TEST_F(WindowTest, ListNamesWithoutACipherOfTheirOwnSayThatBlowfishStandsIn) {
  for (std::size_t i = 0; i < kComboBox1Items.size(); ++i) {
    const std::string name(kComboBox1Items[i]);
    const auto hint = gui_.list_entry_hints.find(static_cast<int>(i));
    if (CipherRegistry().FindAlgorithm(name) != nullptr) {
      EXPECT_EQ(hint, gui_.list_entry_hints.end()) << name;
    } else {
      ASSERT_NE(hint, gui_.list_entry_hints.end()) << name;
      EXPECT_EQ(hint->second,
                "Vantrel has no " + name + " cipher: this entry encrypts with Blowfish.");
    }
  }
  EXPECT_EQ(gui_.list_entry_hints.at(36),
            "Vantrel has no Rijndael cipher: this entry encrypts with Blowfish.");

  const struct {
    int index;
    std::string_view note;
  } kSelections[] = {
      {36, "Encrypts with Blowfish"},  // Rijndael
      {3, ""},                         // IDEA
      {19, "Encrypts with Blowfish"},  // DES Single 8byte
      {-1, ""},
      {0, ""},                         // BlowFish
      {38, "Encrypts with Blowfish"},  // Skipjack
  };
  for (const auto& selection : kSelections) {
    gui_.SelectEntry(selection.index);
    form_->ComboBox1Change();
    EXPECT_EQ(Text(TTextControl::kLabel10), selection.note) << selection.index;
  }
  ExpectNoErrorBox();
}

TEST_F(WindowTest, NoSelectionOrATypedNameEncryptsAsBlowFish) {
  Text(TTextControl::kMemo1) = "plain";
  gui_.SelectEntry(0);  // "BlowFish"
  Click(&TForm1::Button3Click);
  const std::string with_blowfish = Text(TTextControl::kMemo2);

  // Only a selected entry counts; text typed into the combo box does not.
  for (std::string_view typed : {"Blowfish", "IDEA", "Gost", ""}) {
    gui_.SelectEntry(-1);
    gui_.combo_edit_text = typed;
    Text(TTextControl::kMemo2).clear();
    Click(&TForm1::Button3Click);
    EXPECT_EQ(Text(TTextControl::kMemo2), with_blowfish) << typed;
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), "plain") << typed;
  }
}

TEST_F(WindowTest, EachCommandTakesTheCurrentKeyAndSelection) {
  Text(TTextControl::kMemo1) = "plain";
  Text(TTextControl::kEdit4) = "another key";
  Click(&TForm1::Button3Click);
  const std::string with_other_key = Text(TTextControl::kMemo2);
  EXPECT_EQ(with_other_key, ClassCiphertext(DefaultCipherClass(), "another key", "plain"));
  EXPECT_NE(with_other_key, ClassCiphertext(DefaultCipherClass(), "TopAsh", "plain"));

  // The same inputs always give the same text: there is no random element.
  Click(&TForm1::Button3Click);
  EXPECT_EQ(Text(TTextControl::kMemo2), with_other_key);

  // Decrypting under another key gives other bytes and no error.
  Text(TTextControl::kEdit4) = "TopAsh";
  Click(&TForm1::Button4Click);
  EXPECT_NE(Text(TTextControl::kMemo4), "plain");
  Text(TTextControl::kEdit4) = "another key";
  Click(&TForm1::Button4Click);
  EXPECT_EQ(Text(TTextControl::kMemo4), "plain");
  ExpectNoErrorBox();
}

TEST_F(WindowTest, EmptyMemosGiveEmptyResults) {
  Text(TTextControl::kMemo2) = "old cipher";
  Text(TTextControl::kMemo3) = "old cipher";
  Text(TTextControl::kMemo4) = "old plain";
  Click(&TForm1::Button3Click);
  EXPECT_EQ(Text(TTextControl::kMemo2), "");
  EXPECT_EQ(Text(TTextControl::kMemo3), "");
  Click(&TForm1::Button4Click);
  EXPECT_EQ(Text(TTextControl::kMemo4), "");
  ExpectNoErrorBox();
}

TEST_F(WindowTest, CiphertextHasFourCharactersPerStartedGroupOfThreeBytes) {
  const struct {
    std::size_t bytes;
    std::size_t characters;
  } kCases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 8}, {8, 12}, {9, 12}, {10, 16}, {4097, 5464}};
  for (const auto& c : kCases) {
    const std::string plain(c.bytes, 'p');
    Text(TTextControl::kMemo1) = plain;
    Click(&TForm1::Button3Click);
    EXPECT_EQ(Text(TTextControl::kMemo3).size(), c.characters) << c.bytes;
    EXPECT_EQ(Text(TTextControl::kMemo3), ManagerCiphertext("", "TopAsh", plain)) << c.bytes;
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), plain) << c.bytes;
  }
}

TEST_F(WindowTest, InvalidCiphertextShowsTheFormatErrorAndKeepsMemo4) {
  for (std::string_view invalid : {"not base64!", "QUJD@", "\xC3\xA4\xC3\xA4"}) {
    Text(TTextControl::kMemo3) = invalid;
    Text(TTextControl::kMemo4) = "kept";
    gui_.error_boxes.clear();
    Click(&TForm1::Button4Click);
    EXPECT_EQ(Text(TTextControl::kMemo4), "kept") << invalid;
    ASSERT_EQ(gui_.error_boxes.size(), 1u) << invalid;
    EXPECT_EQ(gui_.error_boxes[0].message, "Input is not an valid MIME Base 64 Format.");
    EXPECT_EQ(gui_.error_boxes[0].title, "Vantrel");
  }

  // The window stays usable.
  gui_.error_boxes.clear();
  Text(TTextControl::kMemo1) = "again";
  Click(&TForm1::Button3Click);
  Click(&TForm1::Button4Click);
  EXPECT_EQ(Text(TTextControl::kMemo4), "again");
  ExpectNoErrorBox();
}

TEST_F(WindowTest, ClipboardCopiesAllOfMemo3) {
  Text(TTextControl::kMemo1) = "to the clipboard";
  Click(&TForm1::Button3Click);
  Click(&TForm1::Button5Click);
  EXPECT_TRUE(gui_.memo3_all_selected);
  EXPECT_EQ(gui_.clipboard, Text(TTextControl::kMemo3));
  EXPECT_FALSE(gui_.clipboard.empty());
}

// ---------------------------------------------------------------------------
// Keys and closing

TEST_F(WindowTest, OnlyTheControlKeyClosesTheWindow) {
  const struct {
    std::uint16_t key;
    TShiftState shift;
    bool closes;
  } kCases[] = {
      {16, ssShift, false},  // Shift
      {18, ssAlt, false},    // Alt
      {'C', ssCtrl, false},  // Ctrl+C
      {'Q', 0, false},
      {0, 0, false},
      {17 + 256, 0, false},
      {kVkControl, ssCtrl, true},
      {kVkControl, 0, true},
      {kVkControl, ssShift | ssAlt, true},  // the shift state is not examined
  };
  for (const auto& c : kCases) {
    gui_.close_count = 0;
    gui_.on_close = nullptr;
    form_->FormKeyDown(c.key, c.shift);
    EXPECT_EQ(gui_.close_count, c.closes ? 1 : 0) << c.key;
  }
}

TEST_F(WindowTest, ClosingDestroysTheCipherManagerOnly) {
  form_->FormKeyDown(kVkControl, 0);
  EXPECT_EQ(gui_.close_count, 1);
  EXPECT_EQ(form_->CipherManager1(), nullptr);
  EXPECT_EQ(form_->FindComponent("CipherManager1"), nullptr);
  ASSERT_NE(form_->HashManager1(), nullptr);
  EXPECT_EQ(form_->ComponentCount(), 1u);

  form_->FormClose();  // a second close finds nothing left to destroy
  EXPECT_EQ(form_->ComponentCount(), 1u);
  ExpectNoErrorBox();
}

}  // namespace
}  // namespace vantrel
