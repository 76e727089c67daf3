// The real Qt window, on Qt's offscreen platform: its geometry, captions
// (each measured against its control in every font the window may use),
// list, tab order and font, the adapter contracts (memo lines, UTF-8, zero
// bytes, the combo box, the clipboard, the error box, the Control key), the
// settings, one encryption and decryption by clicks, and the file digests:
// on a worker while the event loop runs, cancelled by another choice, Escape
// or closing, refused for devices and FIFOs, started by Return, by dropping
// a file and from the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/qt_gui.h"
#include "app/unit1.h"
#include "app/unit1_resource.h"
#include "vantrel/hash/md4_family.h"
#include "tests/app/fake_gui.h"
#include "tests/app/manager_ciphertext.h"

namespace vantrel {
namespace {

using testing::ManagerCiphertext;

std::string ToBytes(const QString& text) {
  return text.toUtf8().toStdString();
}

// The program start as main does it, on a shown window.
class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QtForm1Window>();
    form_ = CreateForm1(*window_, settings_);
    window_->SetForm(form_.get());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void TearDown() override { window_->SetForm(nullptr); }

  template <class T>
  T* Find(std::string_view name) {
    T* control = window_->findChild<T*>(QString::fromUtf8(name.data(), name.size()));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  void Click(std::string_view button) {
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
  }

  testing::FakeSettings settings_;
  std::unique_ptr<QtForm1Window> window_;
  std::unique_ptr<TForm1> form_;
};

// The window shows the icon that the desktop entry names, with a picture of
// its own size for each size the icon theme gets.
TEST_F(QtWindowTest, WindowCarriesTheApplicationIconInEverySize) {
  const QIcon icon = window_->windowIcon();
  ASSERT_FALSE(icon.isNull());
  QList<QSize> expected_sizes;
  for (const int size : kApplicationIconSizes) {
    const QPixmap picture(QStringLiteral(":/icons/vantrel-%1.png").arg(size));
    EXPECT_EQ(picture.size(), QSize(size, size)) << size;
    expected_sizes.append(QSize(size, size));
  }
  EXPECT_EQ(icon.availableSizes(), expected_sizes);
}

TEST_F(QtWindowTest, WindowHasAFixedClientAreaAndNoMaximiseButton) {
  EXPECT_EQ(window_->size(), QSize(360, 428));
  EXPECT_EQ(window_->minimumSize(), QSize(360, 428));
  EXPECT_EQ(window_->maximumSize(), QSize(360, 428));
  EXPECT_EQ(window_->pos(), QPoint(147, 102));
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window_->windowTitle(), "Vantrel");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Vantrel");
}

TEST_F(QtWindowTest, ControlsHaveTheirParentPlaceSizeAndCaption) {
  const struct {
    std::string_view name;
    std::string_view parent;
    QRect geometry;
    std::string_view caption;
  } kControls[] = {
      {"GroupBox2", "Form1", {1, 0, 356, 123}, "Compare Two Files (MD5)"},
      {"Label1", "GroupBox2", {22, 36, 32, 13}, "File #1"},
      {"Label2", "GroupBox2", {22, 65, 32, 13}, "File #2"},
      {"Label3", "GroupBox2", {22, 95, 58, 13}, "The Same? "},
      {"Edit1", "Form1", {68, 32, 165, 21}, ""},
      {"Edit2", "Form1", {68, 61, 167, 21}, ""},
      {"Edit3", "Form1", {92, 88, 49, 21}, ""},
      {"Button1", "Form1", {245, 32, 74, 21}, "Open File..."},
      {"Button2", "Form1", {245, 61, 75, 21}, "Open File..."},
      {"GroupBox1", "Form1", {1, 124, 356, 301}, "Encrypt Text"},
      {"Label8", "GroupBox1", {16, 26, 92, 13}, "Encryption Method:"},
      {"Label9", "GroupBox1", {16, 52, 74, 13}, "Encryption Key:"},
      {"ComboBox1", "GroupBox1", {121, 18, 145, 21}, "Blowfish"},
      {"Edit4", "GroupBox1", {121, 44, 145, 21}, "TopAsh"},
      {"Label4", "GroupBox1", {18, 79, 44, 13}, "PlainText"},
      {"Label5", "GroupBox1", {172, 80, 51, 13}, "CipherText"},
      {"Memo1", "GroupBox1", {14, 94, 149, 65}, ""},
      {"Memo2", "GroupBox1", {168, 94, 175, 83}, ""},
      {"Button3", "GroupBox1", {14, 161, 67, 18}, "Encrypt"},
      {"Button5", "GroupBox1", {94, 161, 67, 18}, "Clipboard"},
      {"Label6", "GroupBox1", {16, 184, 51, 13}, "CipherText"},
      {"Label7", "GroupBox1", {170, 185, 44, 13}, "PlainText"},
      {"Memo3", "GroupBox1", {14, 200, 149, 65}, ""},
      {"Memo4", "GroupBox1", {168, 200, 175, 83}, ""},
      {"Button4", "GroupBox1", {14, 269, 67, 18}, "Decrypt"},
  };
  for (const auto& c : kControls) {
    QWidget* control = Find<QWidget>(c.name);
    if (control == nullptr) continue;
    EXPECT_EQ(ToBytes(control->parentWidget()->objectName()), c.parent) << c.name;
    if (const auto* label = qobject_cast<QLabel*>(control)) {
      // Labels size themselves to their caption; the stated size is the least.
      EXPECT_EQ(control->pos(), c.geometry.topLeft()) << c.name;
      EXPECT_GE(control->width(), c.geometry.width()) << c.name;
      EXPECT_GE(control->width(), label->sizeHint().width()) << c.name;
      EXPECT_GE(control->height(), c.geometry.height()) << c.name;
      EXPECT_EQ(ToBytes(label->text()), c.caption) << c.name;
    } else {
      EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    }
    if (const auto* box = qobject_cast<QGroupBox*>(control)) {
      EXPECT_EQ(ToBytes(box->title()), c.caption) << c.name;
    } else if (const auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(ToBytes(button->text()), c.caption) << c.name;
    } else if (const auto* edit = qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(ToBytes(edit->text()), c.caption) << c.name;
      EXPECT_FALSE(edit->isReadOnly()) << c.name;
    } else if (const auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
      EXPECT_EQ(ToBytes(memo->toPlainText()), c.caption) << c.name;
      const bool read_only = c.name == "Memo2" || c.name == "Memo4";
      EXPECT_EQ(memo->isReadOnly(), read_only) << c.name;
    } else if (const auto* combo = qobject_cast<QComboBox*>(control)) {
      EXPECT_EQ(ToBytes(combo->currentText()), c.caption) << c.name;
    }
  }
}

TEST_F(QtWindowTest, ComboBoxListsThe39NamesWithNoneSelected) {
  const auto* combo = Find<QComboBox>("ComboBox1");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isEditable());
  ASSERT_EQ(combo->count(), 39);
  for (int i = 0; i < combo->count(); ++i) {
    EXPECT_EQ(ToBytes(combo->itemText(i)), kComboBox1Items[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(combo->itemText(0), "BlowFish");
  EXPECT_EQ(combo->itemText(15), "TEA extended");
  EXPECT_EQ(combo->itemText(17), "Cast 128");
  EXPECT_EQ(combo->itemText(38), "Skipjack");
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(combo->currentText(), "Blowfish");
  EXPECT_EQ(window_->SelectedListEntry().index, -1);
  EXPECT_EQ(window_->SelectedListEntry().text, "");
}

TEST_F(QtWindowTest, TabKeyVisitsTheControlsInTheirTabOrder) {
  const std::vector<std::string> expected = {"Edit1",   "Button1", "Button2", "Edit3", "Memo1",
                                             "Button3", "Memo3",   "Button4", "Memo2", "Memo4",
                                             "Edit4",   "Button5", "Edit2"};
  std::vector<std::string> visited;
  QWidget* widget = window_.get();
  do {
    widget = widget->nextInFocusChain();
    if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->objectName().isEmpty()) {
      visited.push_back(ToBytes(widget->objectName()));
    }
  } while (widget != window_.get());
  EXPECT_EQ(visited, expected);

  // Activating the window gives the focus to the first of them.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("Edit1"));
}

TEST_F(QtWindowTest, FontIsTheFirstInstalledOfTheWindowFontTheStandInAndTheStandardSans) {
  const QString standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  const struct {
    QStringList installed;
    QString family;
  } kCases[] = {
      {{"DejaVu Sans", "MS Sans Serif", "Liberation Sans"}, "MS Sans Serif"},
      {{"Liberation Sans", "MS Sans Serif"}, "MS Sans Serif"},
      {{"DejaVu Sans", "Liberation Sans"}, "Liberation Sans"},
      {{"DejaVu Sans", "Liberation Serif", "Liberation Mono"}, standard},
      {{}, standard},
  };
  for (const auto& c : kCases) {
    const QFont font = Form1Font(c.installed);
    EXPECT_EQ(font.family(), c.family) << c.installed.join(", ").toStdString();
    EXPECT_EQ(font.pointSize(), 8) << c.installed.join(", ").toStdString();
  }

  EXPECT_EQ(window_->font(), Form1Font(QFontDatabase::families()));
  EXPECT_EQ(Find<QWidget>("Memo1")->font().pointSize(), 8);
}

TEST_F(QtWindowTest, EncryptAndDecryptByClicks) {
  auto* memo1 = Find<QPlainTextEdit>("Memo1");
  auto* memo2 = Find<QPlainTextEdit>("Memo2");
  auto* memo3 = Find<QPlainTextEdit>("Memo3");
  auto* memo4 = Find<QPlainTextEdit>("Memo4");
  memo1->setPlainText(QStringLiteral("first line\nzweite Zeile \u00FC"));
  const std::string plain = "first line\r\nzweite Zeile \xC3\xBC";

  Click("Button3");
  const std::string expected = ManagerCiphertext("", "TopAsh", plain);
  EXPECT_EQ(ToBytes(memo2->toPlainText()), expected);
  EXPECT_EQ(ToBytes(memo3->toPlainText()), expected);

  Click("Button4");
  EXPECT_EQ(memo4->toPlainText(), memo1->toPlainText());
  EXPECT_EQ(window_->GetText(TTextControl::kMemo4), plain);

  // A selected entry and a new key take part.
  Find<QComboBox>("ComboBox1")->setCurrentIndex(36);  // "Rijndael"
  QTest::keyClick(Find<QLineEdit>("Edit4"), Qt::Key_End);
  QTest::keyClicks(Find<QLineEdit>("Edit4"), "2");
  Click("Button3");
  EXPECT_EQ(ToBytes(memo3->toPlainText()), ManagerCiphertext("Rijndael", "TopAsh2", plain));
  memo4->clear();
  Click("Button4");
  EXPECT_EQ(window_->GetText(TTextControl::kMemo4), plain);
}

TEST_F(QtWindowTest, TypingIntoTheComboBoxSelectsNoEntry) {
  auto* combo = Find<QComboBox>("ComboBox1");
  // Enter, and the field losing the focus, would pick an item of that text.
  const auto type_name = [&](const char* name) {
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo, name);
    QTest::keyClick(combo, Qt::Key_Return);
    Find<QWidget>("Edit4")->setFocus();
  };
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  type_name("IDEA");
  EXPECT_EQ(combo->currentText(), "IDEA");
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(window_->SelectedListEntry().index, -1);

  combo->setCurrentIndex(2);  // "Gost"
  type_name("Rijndael");
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(window_->SelectedListEntry().text, "Gost");

  // With an entry typed but none selected, Encrypt uses Blowfish.
  combo->setCurrentIndex(-1);
  type_name("Gost");
  Find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("abc"));
  Click("Button3");
  EXPECT_EQ(window_->GetText(TTextControl::kMemo2), ManagerCiphertext("BlowFish", "TopAsh", "abc"));
}

TEST_F(QtWindowTest, TextsPassAsUtf8UpToTheFirstZeroByte) {
  window_->SetText(TTextControl::kMemo4, std::string("ab\0cd", 5));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo4")->toPlainText(), "ab");
  window_->SetText(TTextControl::kEdit3, "\xFFx");  // not UTF-8
  EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), QStringLiteral("\uFFFDx"));
  EXPECT_EQ(window_->GetText(TTextControl::kEdit3), "\xEF\xBF\xBDx");

  // A memo's lines are joined with CR LF; other characters stay as typed.
  Find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("a\u00A0b\nc\n"));
  EXPECT_EQ(window_->GetText(TTextControl::kMemo1),
            "a\xC2\xA0"
            "b\r\nc\r\n");
  window_->SetText(TTextControl::kMemo3, "x\r\ny");
  EXPECT_EQ(window_->GetText(TTextControl::kMemo3), "x\r\ny");
}

TEST_F(QtWindowTest, ClipboardSelectsAllOfMemo3AndCopiesIt) {
  Find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("copy me"));
  Click("Button3");
  QGuiApplication::clipboard()->clear();
  Click("Button5");
  auto* memo3 = Find<QPlainTextEdit>("Memo3");
  EXPECT_FALSE(memo3->toPlainText().isEmpty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), memo3->toPlainText());
  EXPECT_EQ(memo3->textCursor().selectedText(), memo3->toPlainText());
}

TEST_F(QtWindowTest, ErrorBoxShowsTheMessageWithTitleIconAndOkButton) {
  Find<QPlainTextEdit>("Memo3")->setPlainText(QStringLiteral("not base64!"));
  Find<QPlainTextEdit>("Memo4")->setPlainText(QStringLiteral("kept"));
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // The box is modal: inspect and dismiss it from the event loop it runs.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    }
  });
  Click("Button4");
  EXPECT_EQ(text, "Input is not an valid MIME Base 64 Format.");
  EXPECT_EQ(title, "Vantrel");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo4")->toPlainText(), "kept");
}

TEST_F(QtWindowTest, ControlKeyClosesTheWindowOnlyWhileNoControlHasTheFocus) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* edit1 = Find<QLineEdit>("Edit1");
  edit1->setFocus();
  QTest::keyClick(edit1, Qt::Key_Control);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_NE(form_->CipherManager1(), nullptr);

  edit1->clearFocus();
  ASSERT_EQ(window_->focusWidget(), nullptr);
  QTest::keyClick(window_.get(), Qt::Key_Shift);
  EXPECT_TRUE(window_->isVisible());
  QTest::keyClick(window_.get(), Qt::Key_Control);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(form_->CipherManager1(), nullptr);  // FormClose ran
}

// Answers the modal windows that a command opens, from their own event
// loops: open-file dialogs with the queued files (an empty name cancels),
// error boxes by recording and dismissing them.
class ModalAnswers {
 public:
  struct Box {
    QString text;
    QString title;
    QMessageBox::Icon icon;
  };

  ModalAnswers() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }

  void ChooseFile(const QString& path) { files_.push_back(path); }
  void CancelDialog() { files_.push_back(QString()); }

  int dialogs = 0;
  std::vector<Box> boxes;

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (!dialog->isVisible()) return;
      ++dialogs;
      const QString file = files_.empty() ? QString() : files_.front();
      if (!files_.empty()) files_.pop_front();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own check runs
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back({box->text(), box->windowTitle(), box->icon()});
      box->accept();
    }
  }

  QTimer timer_;
  std::deque<QString> files_;
};

// A scratch folder for files to digest.
class QtDigestTest : public QtWindowTest {
 protected:
  void SetUp() override {
    QtWindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    initial_folder_ = QDir::currentPath();
  }
  void TearDown() override {
    if (form_->DigestsPending()) form_->CancelDigests();
    QDir::setCurrent(initial_folder_);
    QtWindowTest::TearDown();
  }

  QString WriteFile(const QString& name, const QByteArray& content) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  // A file of size bytes with no data blocks: it reads as zeros, fast.
  QString SparseFile(const QString& name, qint64 size) {
    const QString path = WriteFile(name, {});
    EXPECT_TRUE(QFile::resize(path, size));
    return path;
  }
  // A digest of it would run for many minutes: a test that waits for its
  // end instead of cancelling it runs into the test timeout.
  QString EndlessFile() { return SparseFile(QStringLiteral("endless.bin"), qint64{1} << 40); }

  QString Text(std::string_view name) { return Find<QLineEdit>(name)->text(); }

  bool WaitForDigests() {
    return QTest::qWaitFor([this] { return !form_->DigestsPending(); }, 60'000);
  }
  bool WaitForProgress(std::string_view field) {
    return QTest::qWaitFor([&] { return Text(field).startsWith(kCalculating); }, 60'000);
  }

  static inline const QString kCalculating = QStringLiteral("Calculating\u2026");
  static inline const QString kAbcDigest = QStringLiteral("kAFQmDzST7DWlj99KOF/cg==");

  QTemporaryDir folder_;
  QString initial_folder_;
  ModalAnswers answers_;
};

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::BusyCursor;
}

TEST_F(QtDigestTest, LargeFileIsDigestedWhileTheEventLoopRuns) {
  // 256 MiB of zeros; their MD5 digest from an independent implementation.
  answers_.ChooseFile(SparseFile(QStringLiteral("large.bin"), qint64{1} << 28));
  auto* edit1 = Find<QLineEdit>("Edit1");
  int fired_while_digesting = 0;
  bool cursor_busy = true;
  bool edit1_kept_its_place = true;
  QStringList texts_while_digesting;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!form_->DigestsPending()) return;
    ++fired_while_digesting;
    cursor_busy = cursor_busy && BusyCursorShown();
    edit1_kept_its_place = edit1_kept_its_place && edit1->geometry() == QRect(68, 32, 165, 21);
    if (!texts_while_digesting.contains(edit1->text())) texts_while_digesting << edit1->text();
  });
  timer.start();

  Click("Button1");
  EXPECT_TRUE(form_->DigestsPending());
  ASSERT_TRUE(WaitForDigests());
  timer.stop();

  EXPECT_EQ(edit1->text(), "H1A55QvWaykMVmhNhVDGwg==");
  EXPECT_GT(fired_while_digesting, 0);
  EXPECT_TRUE(cursor_busy);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(edit1_kept_its_place);
  for (const QString& text : texts_while_digesting) {
    EXPECT_TRUE(text.isEmpty() || text.startsWith(kCalculating)) << text.toStdString();
  }
  EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(QtDigestTest, AnotherChoiceOrEscapeCancelsTheDigestAndProgressShowsMeanwhile) {
  const QString endless = EndlessFile();
  const QString abc = WriteFile(QStringLiteral("abc.txt"), "abc");

  // Another file for the same field: the new file's digest replaces it.
  answers_.ChooseFile(endless);
  Click("Button2");
  ASSERT_TRUE(WaitForProgress("Edit2"));
  EXPECT_TRUE(Text("Edit2").endsWith(QStringLiteral(" %"))) << Text("Edit2").toStdString();
  EXPECT_TRUE(BusyCursorShown());
  answers_.ChooseFile(abc);
  Click("Button2");
  ASSERT_TRUE(WaitForDigests());
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "False");

  // Escape, with the focus in another field: the field as before.
  Find<QLineEdit>("Edit1")->setText(kAbcDigest);
  answers_.ChooseFile(endless);
  Click("Button2");
  ASSERT_TRUE(WaitForProgress("Edit2"));
  QTest::keyClick(Find<QLineEdit>("Edit4"), Qt::Key_Escape);
  EXPECT_FALSE(form_->DigestsPending());
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "False");  // "The Same?" as before the choice
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(QtDigestTest, ClosingTheWindowCancelsTheDigest) {
  answers_.ChooseFile(EndlessFile());
  Click("Button1");
  ASSERT_TRUE(form_->DigestsPending());
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(form_->DigestsPending());
  EXPECT_EQ(form_->CipherManager1(), nullptr);  // FormClose ran
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtDigestTest, DeviceAndFifoAreRefusedInAnErrorBox) {
  const QString fifo = folder_.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  Find<QLineEdit>("Edit1")->setText(QStringLiteral("first"));
  Find<QLineEdit>("Edit2")->setText(QStringLiteral("second"));
  answers_.ChooseFile(QStringLiteral("/dev/zero"));
  Click("Button1");
  answers_.ChooseFile(fifo);
  Click("Button2");
  EXPECT_FALSE(form_->DigestsPending());
  ASSERT_EQ(answers_.boxes.size(), 2u);
  EXPECT_EQ(answers_.boxes[0].text, "Cannot digest zero: it is a device, not a regular file.");
  EXPECT_EQ(answers_.boxes[1].text, "Cannot digest pipe: it is a FIFO, not a regular file.");
  for (const auto& box : answers_.boxes) {
    EXPECT_EQ(box.title, "Vantrel");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
  }
  EXPECT_EQ(Text("Edit1"), "first");
  EXPECT_EQ(Text("Edit2"), "second");
  EXPECT_EQ(Text("Edit3"), "");
}

TEST_F(QtDigestTest, ReturnAndEnterPressTheFocusedButton) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* memo1 = Find<QPlainTextEdit>("Memo1");
  auto* memo3 = Find<QPlainTextEdit>("Memo3");
  auto* memo4 = Find<QPlainTextEdit>("Memo4");
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } kKeys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& key : kKeys) {
    SCOPED_TRACE(key.key);
    const auto press = [&](std::string_view name) {
      // A closed dialog may leave no window active: the window is activated
      // again, as the user's click on it would.
      window_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
      auto* button = Find<QPushButton>(name);
      button->setFocus();
      EXPECT_EQ(QApplication::focusWidget(), button);
      QTest::keyClick(button, key.key, key.modifiers);
    };
    const int dialogs = answers_.dialogs;
    press("Button1");
    press("Button2");
    EXPECT_EQ(answers_.dialogs, dialogs + 2);

    memo1->setPlainText(QStringLiteral("pressed"));
    Find<QPlainTextEdit>("Memo2")->clear();
    press("Button3");
    EXPECT_EQ(window_->GetText(TTextControl::kMemo2), ManagerCiphertext("", "TopAsh", "pressed"));
    memo4->clear();
    press("Button4");
    EXPECT_EQ(memo4->toPlainText(), "pressed");
    QGuiApplication::clipboard()->clear();
    press("Button5");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo3->toPlainText());
  }

  // A held key does not repeat the click, and Return with Control is no press.
  auto* button3 = Find<QPushButton>("Button3");
  button3->setFocus();
  memo1->setPlainText(QStringLiteral("again"));
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(button3, &repeated);
  QTest::keyClick(button3, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo2), ManagerCiphertext("", "TopAsh", "pressed"));
  EXPECT_TRUE(answers_.boxes.empty());
}

// Sends a drag of mime data over control and drops it; answers whether the
// control took the drag.
bool DragAndDrop(QWidget* control, const QMimeData& data) {
  const QPoint centre = control->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(control, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(control, &drop);
  return drop.isAccepted();
}

TEST_F(QtDigestTest, FilesDroppedOnAFieldOrItsButtonAreDigested) {
  QMimeData abc;
  abc.setUrls({QUrl::fromLocalFile(WriteFile(QStringLiteral("abc.txt"), "abc"))});
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(WriteFile(QStringLiteral("abd.txt"), "abd"))});
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Edit1"), abc));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Text("Edit1") == kAbcDigest; }, 60'000));
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Button2"), abc));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Text("Edit3").isEmpty(); }, 60'000));
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "True");
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Edit2"), other));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Text("Edit3") == "False"; }, 60'000));
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Button1"), other));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Text("Edit1") != kAbcDigest; }, 60'000));
  EXPECT_EQ(Text("Edit1"), Text("Edit2"));
  EXPECT_EQ(answers_.dialogs, 0);

  // A drop of text is left to the field, and a button takes none.
  QMimeData text;
  text.setText(QStringLiteral("typed"));
  EXPECT_FALSE(DragAndDrop(Find<QWidget>("Button1"), text));
  Find<QLineEdit>("Edit1")->clear();
  EXPECT_TRUE(DragAndDrop(Find<QWidget>("Edit1"), text));
  EXPECT_EQ(Text("Edit1"), "typed");

  // A dropped device is refused as the dialog's choice is.
  QMimeData device;
  device.setUrls({QUrl::fromLocalFile(QStringLiteral("/dev/zero"))});
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Edit2"), device));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !answers_.boxes.empty(); }, 60'000));
  EXPECT_EQ(answers_.boxes[0].text, "Cannot digest zero: it is a device, not a regular file.");
  EXPECT_FALSE(form_->DigestsPending());
}

// As main hands the names of its command line to the window.
TEST_F(QtDigestTest, FilesNamedOnTheCommandLineAreDigestedAndCompared) {
  WriteFile(QStringLiteral("abc.txt"), "abc");
  QDir(folder_.path()).mkdir(QStringLiteral("sub"));
  WriteFile(QStringLiteral("sub/copy.txt"), "abc");
  QDir::setCurrent(folder_.path());
  const std::vector<std::string> files = {"abc.txt", "sub/copy.txt"};
  form_->OpenFiles(files);
  ASSERT_TRUE(WaitForDigests());
  EXPECT_EQ(Text("Edit1"), kAbcDigest);
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "True");
  EXPECT_TRUE(answers_.boxes.empty());
}

// Every family the window may be shown in; families not installed here are
// skipped. The empty family is the platform's standard sans serif.
struct CaptionFont {
  const char* name;
  std::string_view family;
};

void PrintTo(const CaptionFont& font, std::ostream* out) {
  *out << font.name;
}

constexpr CaptionFont kCaptionFonts[] = {
    {"WindowFont", kForm1FontName},
    {"StandIn", kForm1StandInFontName},
    {"StandardSans", ""},
};

// Measures each caption with its control's font metrics where the control
// draws it: a label's from the top left of its contents, a button's centred
// in the style's contents area, a group box's title in the box's width.
class CaptionFitTest : public ::testing::TestWithParam<CaptionFont> {
 protected:
  void SetUp() override {
    const QString family = QString::fromUtf8(GetParam().family);
    if (!family.isEmpty() && !QFontDatabase::families().contains(family)) {
      GTEST_SKIP() << GetParam().family << " is not installed";
    }
    // The window's font as the program chooses it, of this family alone.
    window_ = std::make_unique<QtForm1Window>(
        Form1Font(family.isEmpty() ? QStringList() : QStringList{family}));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    if (!family.isEmpty()) {
      ASSERT_EQ(QFontInfo(window_->font()).family(), family);
    }
  }

  QWidget* Control(std::string_view name) const {
    return window_->findChild<QWidget*>(QString::fromUtf8(name.data(), name.size()));
  }

  // A control's rectangle in window coordinates.
  QRect Area(const QWidget& control) const {
    return QRect(control.mapTo(window_.get(), QPoint(0, 0)), control.size());
  }

  std::unique_ptr<QtForm1Window> window_;
};

// The caption's line (advance by line height) and its ink, both drawn with
// the top left of the line at origin, each widened to whole pixels.
std::pair<QRect, QRect> CaptionAt(const QFontMetricsF& metrics, const QString& caption,
                                  QPoint origin) {
  const QPointF baseline(origin.x(), origin.y() + metrics.ascent());
  const QRectF line(origin, QSizeF(metrics.horizontalAdvance(caption), metrics.height()));
  const QRectF ink = metrics.boundingRect(caption).translated(baseline);
  return {line.toAlignedRect(), ink.toAlignedRect()};
}

TEST_P(CaptionFitTest, NoCaptionIsCutOrUnderAnotherControl) {
  for (const TControlLayout& layout : kForm1Controls) {
    SCOPED_TRACE(std::string(layout.name));
    QWidget* control = Control(layout.name);
    ASSERT_NE(control, nullptr);
    const QFontMetricsF metrics(control->font(), control);

    if (auto* label = qobject_cast<QLabel*>(control)) {
      // Left and top aligned, from the top left of the contents.
      const auto [line, ink] = CaptionAt(metrics, label->text(), label->contentsRect().topLeft());
      EXPECT_TRUE(label->rect().contains(line)) << line.right() << "," << line.bottom() << " in "
                                                << label->width() << "x" << label->height();
      EXPECT_TRUE(label->rect().contains(ink))
          << ink.left() << "," << ink.top() << " to " << ink.right() << "," << ink.bottom();
      // A label's font steps down by one point at most.
      EXPECT_GE(label->font().pointSizeF(), window_->font().pointSizeF() - 1);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
      const QRect contents =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      const auto [line, ink] = CaptionAt(metrics, button->text(), QPoint(0, 0));
      EXPECT_LE(line.width(), contents.width());
      EXPECT_LE(ink.width(), contents.width());
      EXPECT_LE(line.height(), contents.height());
      // A button's font steps down by one point at most.
      EXPECT_GE(button->font().pointSizeF(), window_->font().pointSizeF() - 1);
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
      // The box's least size makes room for its title and the frame around it.
      EXPECT_LE(box->minimumSizeHint().width(), box->width());
      EXPECT_GE(box->minimumSizeHint().width(), metrics.horizontalAdvance(box->title()));
      continue;  // group boxes hold other controls
    } else {
      continue;
    }

    // Inside its parent's frame and under no other control.
    const QWidget& parent = *control->parentWidget();
    const QRect inside(parent.mapTo(window_.get(), parent.contentsRect().topLeft()),
                       parent.contentsRect().size());
    const QRect area = Area(*control);
    EXPECT_TRUE(inside.contains(area));
    for (const TControlLayout& other : kForm1Controls) {
      if (other.name == layout.name || other.kind == TControlKind::kGroupBox) continue;
      EXPECT_FALSE(area.intersects(Area(*Control(other.name)))) << "under " << other.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, CaptionFitTest, ::testing::ValuesIn(kCaptionFonts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtAdapterTest, VirtualKeyCodes) {
  const struct {
    int qt_key;
    std::uint16_t code;
  } kCases[] = {{Qt::Key_Control, 17}, {Qt::Key_Shift, 16}, {Qt::Key_Alt, 18}, {Qt::Key_A, 65},
                {Qt::Key_Z, 90},       {Qt::Key_0, 48},     {Qt::Key_F1, 112}, {Qt::Key_F12, 123},
                {Qt::Key_Escape, 27},  {Qt::Key_Meta, 0}};
  for (const auto& c : kCases) EXPECT_EQ(VirtualKeyCode(c.qt_key), c.code) << c.qt_key;
  EXPECT_EQ(ShiftStateOf(Qt::ControlModifier | Qt::ShiftModifier), ssCtrl | ssShift);
}

TEST(QtSettingsTest, InitialKeyTextDefaultsToTopAshAndReadsTheStoredValue) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QtSettings settings;
  EXPECT_EQ(settings.InitialKeyText(), "TopAsh");

  QSettings("Vantrel", "Vantrel").setValue("InitialKeyText", QStringLiteral("Schl\u00FCssel"));
  EXPECT_EQ(settings.InitialKeyText(), "Schl\xC3\xBCssel");

  QtForm1Window window;
  const std::unique_ptr<TForm1> form = CreateForm1(window, settings);
  EXPECT_EQ(window.GetText(TTextControl::kEdit4), "Schl\xC3\xBCssel");
}

}  // namespace
}  // namespace vantrel

// The application lives for the whole run and goes before the process ends,
// while the Qt state it needs still exists.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  // A test closes a window while others follow.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
