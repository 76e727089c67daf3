// The main window on Qt 6 Widgets: builds Form1's controls from its stored
// description (app/unit1_resource.h), provides the GUI operations of TGui and
// routes clicks, typing into the digest fields, the list's selection, key
// presses, dropped files and closing to the handlers of TForm1.
//
// Every control's objectName is its name in the description ("Edit1",
// "Memo3", "Button4", ...); they lie on the window's client area "Form1",
// which scrolls only where the screen is too small for the whole window.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <Qt>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/gui.h"

class QCloseEvent;
class QComboBox;
class QEvent;
class QKeyEvent;
class QObject;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QTimer;
class QUrl;

namespace vantrel {

class TForm1;

class QtForm1Window final : public QWidget, public TGui {
 public:
  // The window in Form1Font().
  explicit QtForm1Window(QWidget* parent = nullptr);
  // The window in font; a label whose caption does not fit at the stated
  // size grows into the free space beside and below it, and where that is
  // too little, its font steps down by one point. A button's font steps down
  // by one point where its caption does not fit.
  explicit QtForm1Window(const QFont& font, QWidget* parent = nullptr);
  ~QtForm1Window() override;

  // Routes the window's events to form; nullptr routes them nowhere. Closing
  // the window runs FormClose once and then detaches the form.
  void SetForm(TForm1* form) { form_ = form; }

  TOpenFileResult ExecuteOpenDialog(std::string_view title, std::string_view filter) override;
  std::string GetText(TTextControl control) override;
  void SetText(TTextControl control, std::string_view text) override;
  TListEntry SelectedListEntry() override;
  void SetListEntryHint(int index, std::string_view hint) override;
  void SelectAllAndCopyMemo3() override;
  void CloseWindow() override;
  void SetApplicationTitle(std::string_view title) override;
  std::string ApplicationTitle() override;
  void ShowErrorBox(std::string_view message, std::string_view title) override;
  void RunOnEventLoop(std::function<void()> task) override;
  // Busy: a busy cursor over the application's windows and the progress ticks.
  void SetBusy(bool busy) override;

 protected:
  // Escape, wherever the focus is, cancels the running digests. Only a key
  // press delivered to the window itself, while no control has the focus,
  // reaches FormKeyDown.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The first time the window is shown, it is fitted on its screen.
  void showEvent(QShowEvent* event) override;
  // Return and Enter press the focused button; files dropped on the fields
  // of File #1 and File #2 or on their buttons are digested, and any other
  // drop there is refused.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FitLabels();
  void FitButtons();
  void ConnectHandlers();
  void SetTabOrder();
  void SetAccessibleNames();
  void SetAccelerators();
  // The described size and place, where the screen's free area holds them;
  // otherwise the window shrinks to that area, its client area scrolls, and
  // it moves in so that it lies wholly on the screen.
  void FitOnScreen();
  QWidget* Control(std::string_view name) const;
  bool PressOnReturn(QPushButton& button, QKeyEvent& event);
  bool TakeDroppedFiles(TTextControl field, QEvent& event);

  TForm1* form_ = nullptr;
  QString application_title_;
  QScrollArea* scroll_area_ = nullptr;  // a child of the window
  QWidget* client_ = nullptr;           // Form1, in the scroll area
  QTimer* progress_timer_ = nullptr;    // a child of the window
  bool busy_ = false;
  bool fitted_on_show_ = false;
};

// The user's settings through QSettings (organisation and application
// "Vantrel"): the key "InitialKeyText", "TopAsh" when it is not set.
class QtSettings final : public TSettings {
 public:
  std::string InitialKeyText() override;
};

// The dots per inch at which the window's layout was drawn.
inline constexpr qreal kLayoutDpi = 96;

// The first of "MS Sans Serif" and "Liberation Sans" that installed_families
// holds, otherwise the platform's standard sans serif; at the pixel height of
// 8 points at kLayoutDpi (8 points where the screen's logical DPI is 96).
QFont Form1Font(const QStringList& installed_families);
// Form1Font() of the families installed here.
QFont Form1Font();

// The pixel sizes of the application icon's pictures, :/icons/vantrel-SIZE.png.
inline constexpr std::array<int, 8> kApplicationIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The application icon in every size that the package installs into the
// hicolor icon theme; the same pictures as the desktop entry's icon.
QIcon ApplicationIcon();

// The virtual key code of a Qt key (Qt::Key_Control gives 17); 0 for keys
// that have none.
std::uint16_t VirtualKeyCode(int qt_key);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// A byte string shown in a control: UTF-8 up to its first zero byte, with
// invalid bytes as replacement characters.
QString ControlText(std::string_view bytes);

// The name of the window's desktop entry (vantrel.desktop), which the window
// gives the desktop so that it is matched with the entry.
inline constexpr char kDesktopFileName[] = "vantrel";

// The bytes of the local file that a URL names, as the URL carries them: a
// name that is not valid UTF-8 keeps its bytes. Empty for a URL that is not
// a file of this machine.
std::string LocalFileName(const QUrl& url);

// The bytes of the path of an existing file that the toolkit hands over as
// text. A name that is not valid UTF-8 reads with replacement characters,
// and its text no longer names the file; each such part of the path is
// looked up among the names of its folder that read as it. Where no single
// name does, the path's own encoding is answered.
std::string ExistingPathBytes(const QString& path);

}  // namespace vantrel
