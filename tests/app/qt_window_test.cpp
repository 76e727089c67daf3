// The real Qt window, on Qt's offscreen platform (and, through ctest, on X
// screens of chosen sizes and font DPIs): its geometry, captions (each
// measured against its control in every font the window may use), frames,
// fit on the screen, list with its hints and note, tab order, accelerator,
// accessible names and font, the adapter contracts (memo lines, UTF-8, zero
// bytes, long lines held in segments, the combo box, the clipboard, the error
// box, the Control key), the settings, encryption and decryption by clicks,
// also of megabytes while the event loop runs, and the file digests: on a
// worker while the event loop runs, cancelled by another choice, Escape or
// closing (also while a read does not return), refused for devices and
// FIFOs, started by Return, by dropping one or two files (also with names
// that are not UTF-8) and from the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/qt_gui.h"
#include "app/qt_memo.h"
#include "app/unit1.h"
#include "app/unit1_resource.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/md4_family.h"
#include "tests/app/fake_gui.h"
#include "tests/app/held_stream.h"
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

  // Clicks a button and waits until a command of "Encrypt Text" has shown
  // its result (it runs on a worker).
  void Click(std::string_view button) {
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    ASSERT_TRUE(WaitForTextCommands());
  }
  bool WaitForTextCommands() {
    return QTest::qWaitFor([this] { return !form_->TextCommandsPending(); }, 60'000);
  }

  QtMemo* Memo(std::string_view name) {
    auto* memo = dynamic_cast<QtMemo*>(Find<QWidget>(name));
    EXPECT_NE(memo, nullptr) << name;
    return memo;
  }
  bool WaitForMemos() {
    return QTest::qWaitFor(
        [this] {
          for (const std::string_view name : {"Memo1", "Memo2", "Memo3", "Memo4"}) {
            if (Memo(name)->Filling()) return false;
          }
          return true;
        },
        60'000);
  }

  testing::FakeSettings settings_;
  std::unique_ptr<QtForm1Window> window_;
  std::unique_ptr<TForm1> form_;
};

// The text a memo answered before it held long lines in segments: the
// toolkit's plain text editor given the text, its paragraphs and line
// separators joined by CR LF.
std::string PlainEditorText(const QString& text) {
  QPlainTextEdit editor;
  editor.setPlainText(text);
  QString joined = editor.document()->toRawText();
  joined.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  joined.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return ToBytes(joined);
}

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
      EXPECT_EQ(ToBytes(label->text().remove(QLatin1Char('&'))), c.caption) << c.name;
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
  // The box is modal: inspect and dismiss it from the event loop it runs,
  // once the decryption's worker has ended.
  QTimer inspector;
  inspector.setInterval(5);
  QObject::connect(&inspector, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    }
  });
  inspector.start();
  Click("Button4");
  EXPECT_EQ(text, "Input is not an valid MIME Base 64 Format.");
  EXPECT_EQ(title, "Vantrel");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo4")->toPlainText(), "kept");
}

// A list name without a cipher of its own says so before and while it
// encrypts: its entry's hint, the list's own hint while it is selected, and
// the note beside the list. The ciphertext stays Blowfish's.
TEST_F(QtWindowTest, ListNamesWithoutACipherOfTheirOwnShowThatBlowfishStandsIn) {
  auto* combo = Find<QComboBox>("ComboBox1");
  auto* note = Find<QLabel>("Label10");
  for (int i = 0; i < combo->count(); ++i) {
    const std::string name = ToBytes(combo->itemText(i));
    const QString hint = combo->itemData(i, Qt::ToolTipRole).toString();
    if (CipherRegistry().FindAlgorithm(name) != nullptr) {
      EXPECT_TRUE(hint.isEmpty()) << name;
    } else {
      EXPECT_EQ(ToBytes(hint),
                "Vantrel has no " + name + " cipher: this entry encrypts with Blowfish.");
    }
  }
  EXPECT_TRUE(note->isHidden());

  combo->setCurrentIndex(36);  // Rijndael
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "Encrypts with Blowfish");
  EXPECT_EQ(combo->toolTip(), combo->itemData(36, Qt::ToolTipRole).toString());
  EXPECT_EQ(combo->accessibleDescription(), combo->toolTip());
  Find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("abc"));
  Click("Button3");
  EXPECT_EQ(window_->GetText(TTextControl::kMemo2), ManagerCiphertext("BlowFish", "TopAsh", "abc"));
  EXPECT_TRUE(note->isVisible());

  combo->setCurrentIndex(16);  // Twofish
  EXPECT_TRUE(note->isHidden());
  EXPECT_TRUE(combo->toolTip().isEmpty());
}

// Every control can be told apart by assistive technology, and the cipher
// list, which the Tab key passes by, is reached with Alt+M.
TEST_F(QtWindowTest, EveryControlHasAnAccessibleNameAndAltMReachesTheList) {
  window_->SetText(TTextControl::kLabel10, "Encrypts with Blowfish");  // the note when it shows
  for (const TControlLayout& layout : kForm1Controls) {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(Find<QWidget>(layout.name));
    ASSERT_NE(accessible, nullptr) << layout.name;
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << layout.name;
  }
  const struct {
    std::string_view control;
    std::string_view name;
  } kNames[] = {
      {"Edit1", "File #1"},
      {"Button1", "Open File... (File #1)"},
      {"Edit3", "The Same?"},
      {"Edit4", "Encryption Key"},
      {"Memo3", "CipherText (to decrypt)"},
      {"Memo4", "PlainText (decrypted)"},
      {"Label8", "Encryption Method:"},
      {"Button4", "Decrypt"},
      {"GroupBox1", "Encrypt Text"},
  };
  for (const auto& c : kNames) {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(Find<QWidget>(c.control));
    EXPECT_EQ(ToBytes(accessible->text(QAccessible::Name)), c.name) << c.control;
  }
  // The list is named by its label through the label relation (on Linux the
  // toolkit gives an editable list its text as its name).
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Find<QWidget>("ComboBox1"));
  QAccessibleInterface* list_label = QAccessible::queryAccessibleInterface(Find<QWidget>("Label8"));
  bool labelled = false;
  for (const auto& [other, relation] : list->relations(QAccessible::Label)) {
    labelled = labelled || other == list_label;
  }
  EXPECT_TRUE(labelled);

  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Find<QWidget>("Edit1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
  auto* combo = Find<QComboBox>("ComboBox1");
  EXPECT_TRUE(combo->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(window_->SelectedListEntry().text, "BlowFish");
}

// Typing into either digest field renews "The Same?"; a hexadecimal MD5
// compares with the Base64 one of the other field.
TEST_F(QtWindowTest, TheSameFollowsTypingIntoTheDigestFields) {
  auto* edit1 = Find<QLineEdit>("Edit1");
  auto* edit2 = Find<QLineEdit>("Edit2");
  edit2->setText(QStringLiteral("kAFQmDzST7DWlj99KOF/cg=="));  // MD5 of "abc"
  QTest::keyClicks(edit1, QStringLiteral(" 900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), "True");
  QTest::keyClick(edit1, Qt::Key_Backspace);
  EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), "False");
  edit1->selectAll();
  QTest::keyClick(edit1, Qt::Key_Delete);
  EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), "");
  QTest::keyClicks(edit1, QStringLiteral("x"));
  QTest::keyClicks(edit2, QStringLiteral("x"));
  EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), "False");
}

// A plain text of some megabytes: encrypting and decrypting run on a worker,
// and the memos take their results over several turns of the event loop,
// which keeps running throughout. The texts are those of the managers used
// directly; the one long line of the ciphertext comes back whole.
TEST_F(QtWindowTest, LargeTextsAreEncryptedAndDecryptedWhileTheEventLoopRuns) {
  QString plain;
  const QString line =
      QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 \u00FC\n");
  while (plain.size() < 3'000'000) plain += line;
  window_->SetText(TTextControl::kMemo1, ToBytes(plain));
  ASSERT_TRUE(WaitForMemos());
  const std::string plain_bytes = window_->GetText(TTextControl::kMemo1);
  ASSERT_EQ(plain_bytes.size(), static_cast<std::size_t>(ToBytes(plain).size()) +
                                    static_cast<std::size_t>(plain.count(u'\n')));  // CR LF

  int turns = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
  const auto busy = [this] {
    if (form_->TextCommandsPending()) return true;
    for (const std::string_view name : {"Memo2", "Memo3", "Memo4"}) {
      if (Memo(name)->Filling()) return true;
    }
    return false;
  };
  const auto click_and_count_turns = [&](std::string_view button) {
    turns = 0;
    timer.start();
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    EXPECT_TRUE(busy()) << button;  // the click has returned; the work goes on
    EXPECT_TRUE(QTest::qWaitFor([&] { return !busy(); }, 60'000)) << button;
    timer.stop();
    EXPECT_GT(turns, 0) << button;
  };

  click_and_count_turns("Button3");
  const std::string cipher_text = ManagerCiphertext("", "TopAsh", plain_bytes);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo2), cipher_text);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo3), cipher_text);
  for (QTextBlock block = Memo("Memo3")->document()->begin(); block.isValid();
       block = block.next()) {
    EXPECT_LE(block.length() - 1, QtMemo::kSegmentLength);
  }

  click_and_count_turns("Button4");
  EXPECT_EQ(window_->GetText(TTextControl::kMemo4), plain_bytes);

  QGuiApplication::clipboard()->clear();
  Click("Button5");
  EXPECT_EQ(ToBytes(QGuiApplication::clipboard()->text()), cipher_text);
  EXPECT_EQ(Memo("Memo3")->textCursor().selectionEnd(),
            Memo("Memo3")->document()->characterCount() - 1);
}

// What a memo is given it answers as the plain text editor did, for every
// kind of line end and for lines of every length, also where a segment ends
// inside a pair of surrogates or right before a line end.
TEST_F(QtWindowTest, MemosAnswerTheirTextsWithLineEndsAsBefore) {
  const QString segment(QtMemo::kSegmentLength, QLatin1Char('a'));
  const QString pair = QStringLiteral("\U0001F600");
  const QString kTexts[] = {
      QString(),
      QStringLiteral("one line"),
      QStringLiteral("a\r\nb\nc\rd\u2029e\u2028f"),
      QStringLiteral("ends with a line end\n"),
      QStringLiteral("\n\n\r\n"),
      segment,
      segment + QLatin1Char('b'),
      segment + QStringLiteral("\r\n") + segment + segment + QLatin1Char('\n'),
      segment.left(QtMemo::kSegmentLength - 1) + pair + segment,
      QStringLiteral("short\n") + segment + segment + segment + QStringLiteral("\nshort again"),
      (segment + QLatin1Char('\n')).repeated(40) + segment.repeated(40),
  };
  for (const QString& text : kTexts) {
    SCOPED_TRACE(text.size());
    window_->SetText(TTextControl::kMemo3, ToBytes(text));
    EXPECT_EQ(window_->GetText(TTextControl::kMemo3), PlainEditorText(text));  // while put in
    ASSERT_TRUE(WaitForMemos());
    EXPECT_EQ(window_->GetText(TTextControl::kMemo3), PlainEditorText(text));
    QString plain = QString::fromStdString(PlainEditorText(text));
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(Memo("Memo3")->PlainText(), plain);
  }
}

// A line far longer than a segment, pasted into a memo, is held in segments
// and edits as one line: copying gives it back whole, Return starts a new
// line at the cursor, and Backspace at the start of a segment takes the
// character before it.
TEST_F(QtWindowTest, AVeryLongLineEditsAsOneLine) {
  QString line;
  for (int i = 0; line.size() < 3 * QtMemo::kSegmentLength + 100; ++i) {
    line += QString::number(i) + QLatin1Char('/');
  }
  QtMemo* memo = Memo("Memo3");
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  memo->setFocus();
  QGuiApplication::clipboard()->setText(line);
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(window_->GetText(TTextControl::kMemo3), ToBytes(line));
  ASSERT_GT(memo->document()->blockCount(), 3);

  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), line);

  // The cursor at the start of the second segment.
  const int cut = memo->document()->begin().next().position();
  ASSERT_EQ(cut, QtMemo::kSegmentLength + 1);  // a paragraph end between the segments
  const int at = QtMemo::kSegmentLength;       // characters of the line before the cursor
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(cut);
  memo->setTextCursor(cursor);
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo3), ToBytes(line.left(at - 1) + line.mid(at)));
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo3),
            ToBytes(line.left(at - 1) + QStringLiteral("\r\n") + line.mid(at)));
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(window_->GetText(TTextControl::kMemo3), ToBytes(line.left(at - 1) + line.mid(at)));
}

// Wherever the window starts, it lies wholly on its screen's free area; a
// screen too small for it (a scale factor of 2 on 1024x768) gets a smaller
// window whose client area scrolls.
TEST_F(QtWindowTest, WindowLiesWhollyOnItsScreen) {
  const QRect available = window_->screen()->availableGeometry();
  const QRect frame = window_->frameGeometry();
  EXPECT_TRUE(available.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
      << available.width() << "x" << available.height();
  auto* area = window_->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->widget(), Find<QWidget>("Form1"));
  EXPECT_EQ(area->widget()->size(), QSize(360, 428));
  EXPECT_EQ(area->verticalScrollBar()->isVisible(), window_->height() < 428);
  if (window_->height() < 428) {
    // A control out of sight comes into sight when it takes the focus.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* decrypt = Find<QPushButton>("Button4");
    decrypt->setFocus(Qt::TabFocusReason);
    area->ensureWidgetVisible(decrypt);
    const QRect seen(decrypt->mapTo(area->viewport(), QPoint(0, 0)), decrypt->size());
    EXPECT_TRUE(area->viewport()->rect().contains(seen));
  }
}

// The group boxes drawn alone, without the controls on them: the pixels
// under each label are those of the box's inside, so no frame line runs
// through a caption, at any font DPI.
TEST_F(QtWindowTest, NoFrameLineCrossesACaption) {
  window_->SetText(TTextControl::kLabel10, "Encrypts with Blowfish");
  for (QGroupBox* box : window_->findChildren<QGroupBox*>()) {
    SCOPED_TRACE(box->objectName().toStdString());
    QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    box->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QRgb inside = image.pixel(image.width() / 2, image.height() / 2);
    for (const QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->isHidden()) continue;
      const QRect area = label->geometry() & image.rect();
      int crossed = 0;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) crossed += image.pixel(x, y) != inside;
      }
      EXPECT_EQ(crossed, 0) << label->objectName().toStdString();
    }
  }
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
  EXPECT_EQ(Text("Edit3"), "");  // File #1 is empty

  // Escape, with the focus in another field: the field as before, and
  // "The Same?" for the fields as they are then.
  QTest::keyClicks(Find<QLineEdit>("Edit1"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "True");
  answers_.ChooseFile(endless);
  Click("Button2");
  ASSERT_TRUE(WaitForProgress("Edit2"));
  EXPECT_EQ(Text("Edit3"), "");
  QTest::keyClick(Find<QLineEdit>("Edit4"), Qt::Key_Escape);
  EXPECT_FALSE(form_->DigestsPending());
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "True");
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
      ASSERT_TRUE(WaitForTextCommands());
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
  EXPECT_FALSE(form_->TextCommandsPending());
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

  // Text, a link that is not a local file, and more files than a comparison
  // takes are refused by the fields and the buttons alike.
  QMimeData text;
  text.setText(QStringLiteral("typed"));
  QMimeData link;
  link.setUrls({QUrl(QStringLiteral("https://example.org/abc.txt"))});
  QMimeData other_machine;
  other_machine.setUrls({QUrl(QStringLiteral("file://server/share/abc.txt"))});
  QMimeData three;
  three.setUrls({QUrl::fromLocalFile(folder_.filePath(QStringLiteral("abc.txt"))),
                 QUrl::fromLocalFile(folder_.filePath(QStringLiteral("abd.txt"))),
                 QUrl::fromLocalFile(folder_.filePath(QStringLiteral("abc.txt")))});
  Find<QLineEdit>("Edit1")->clear();
  Find<QLineEdit>("Edit2")->clear();
  for (const QMimeData* refused : {&text, &link, &other_machine, &three}) {
    for (const std::string_view control : {"Edit1", "Button1", "Edit2", "Button2"}) {
      EXPECT_FALSE(DragAndDrop(Find<QWidget>(control), *refused)) << control;
    }
  }
  QTest::qWait(50);
  EXPECT_EQ(Text("Edit1"), "");
  EXPECT_EQ(Text("Edit2"), "");
  EXPECT_FALSE(form_->DigestsPending());

  // A dropped device is refused as the dialog's choice is.
  QMimeData device;
  device.setUrls({QUrl::fromLocalFile(QStringLiteral("/dev/zero"))});
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Edit2"), device));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !answers_.boxes.empty(); }, 60'000));
  EXPECT_EQ(answers_.boxes[0].text, "Cannot digest zero: it is a device, not a regular file.");
  EXPECT_FALSE(form_->DigestsPending());
}

// Two files dropped together fill File #1 and File #2 in the order they
// come, wherever they are dropped.
TEST_F(QtDigestTest, TwoFilesDroppedTogetherFillBothFields) {
  const QString abc = WriteFile(QStringLiteral("abc.txt"), "abc");
  const QString abd = WriteFile(QStringLiteral("abd.txt"), "abd");
  for (const std::string_view target : {"Edit1", "Button2"}) {
    Find<QLineEdit>("Edit1")->clear();
    Find<QLineEdit>("Edit2")->clear();
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(abd), QUrl::fromLocalFile(abc)});
    ASSERT_TRUE(DragAndDrop(Find<QWidget>(target), two)) << target;
    ASSERT_TRUE(QTest::qWaitFor([this] { return Text("Edit2") == kAbcDigest; }, 60'000));
    ASSERT_TRUE(WaitForDigests());
    EXPECT_EQ(Text("Edit1"), QStringLiteral("SRHlFuWqIdMnUS4Mixl2Fg==")) << target;  // MD5 of "abd"
    EXPECT_EQ(Text("Edit2"), kAbcDigest) << target;
    EXPECT_EQ(Text("Edit3"), "False") << target;
  }
  EXPECT_TRUE(answers_.boxes.empty());
}

// Names that are not valid UTF-8 keep their bytes on the way in: dropped (a
// file manager sends them percent-encoded) and chosen in the dialog, where
// they read with replacement characters.
TEST_F(QtDigestTest, NamesThatAreNotUtf8OpenFromADropAndTheDialog) {
  const QByteArray folder = QFile::encodeName(folder_.path());
  const QByteArray inner = folder + "/sub\xFF";
  ASSERT_EQ(mkdir(inner.constData(), 0700), 0);
  const QByteArray first = inner + "/caf\xE9.txt";
  const QByteArray second = folder + "/na\xEFve\xFE.txt";
  for (const QByteArray& name : {first, second}) {
    std::ofstream(name.toStdString(), std::ios::binary) << "abc";
  }

  QMimeData drop;
  drop.setData(QStringLiteral("text/uri-list"), "file://" + first.toPercentEncoding("/") + "\r\n");
  ASSERT_TRUE(DragAndDrop(Find<QWidget>("Edit1"), drop));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Text("Edit1") == kAbcDigest; }, 60'000));

  answers_.ChooseFile(QFile::decodeName(second));
  Click("Button2");
  ASSERT_TRUE(WaitForDigests());
  EXPECT_EQ(Text("Edit2"), kAbcDigest);
  EXPECT_EQ(Text("Edit3"), "True");
  EXPECT_EQ(QFile::encodeName(QDir::currentPath()), folder);
  for (const auto& box : answers_.boxes) ADD_FAILURE() << box.text.toStdString();
}

// Closing the window while a digest waits in a read that does not return
// closes it at once; the read is left to end by itself. (Should closing wait
// for the read, the guard releases it after a while, and the stream is gone
// by the time the window has closed.)
TEST_F(QtDigestTest, ClosingTheWindowDoesNotWaitForADigestBlockedInARead) {
  std::shared_ptr<testing::Hold> hold;
  form_->SetFileOpener([&hold](const std::string&) {
    auto stream = std::make_unique<testing::HeldStream>(kChunkSize, /*hold_at=*/0);
    hold = stream->hold();
    return stream;
  });
  answers_.ChooseFile(WriteFile(QStringLiteral("stalled.bin"), "the opener stands in for it"));
  Click("Button1");
  ASSERT_NE(hold, nullptr);
  hold->WaitUntilHeld();
  const testing::ReleaseLater guard(hold, std::chrono::seconds(20));

  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(form_->DigestsPending());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(hold->stream_destroyed);
  hold->Release();
  EXPECT_TRUE(hold->WaitUntilStreamDestroyed());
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
    // The note beside the list, as it shows for a name without a cipher.
    window_->SetText(TTextControl::kLabel10, StandInNote("Rijndael"));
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
      if (label->isHidden()) continue;  // a note without text
      // Left and top aligned, from the top left of the contents; an
      // accelerator's "&" is not shown.
      const QString caption = label->text().remove(QLatin1Char('&'));
      if (label->wordWrap()) {
        const QRect lines =
            metrics.boundingRect(QRectF(label->contentsRect()), Qt::TextWordWrap, caption)
                .toAlignedRect();
        EXPECT_TRUE(label->rect().contains(lines)) << lines.right() << "," << lines.bottom();
        continue;
      }
      const auto [line, ink] = CaptionAt(metrics, caption, label->contentsRect().topLeft());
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
