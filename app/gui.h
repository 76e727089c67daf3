// The GUI operations that the window logic needs, as a small interface, so
// that the logic runs on any toolkit and in tests without one. The Qt adapter
// (app/qt_gui.h) is the implementation the program uses.
//
// Texts pass as byte strings (UTF-8 for the toolkit). What the logic relies on:
// - ExecuteOpenDialog answers the full path of the chosen file and, on
//   confirmation, leaves the process's current folder at that file's folder.
// - GetText answers the whole text; a memo's lines are joined with CR LF.
// - SetText shows the text up to its first zero byte; a label that shows no
//   text is hidden.
// - SelectedListEntry answers index -1 and an empty text when no entry of
//   ComboBox1 is selected; the text typed into its edit part is not reported.
// - RunOnEventLoop may be called from any thread; every other operation is
//   called on the thread that runs the event loop.
// - Text typed into Edit1 or Edit2 by the user, and another entry of
//   ComboBox1 selected, call TForm1::Edit1Change, Edit2Change and
//   ComboBox1Change; SetText calls none of them.
// - While the window is busy, the GUI calls TForm1::DigestProgressTick every
//   kProgressTickMs milliseconds, the first time one interval after SetBusy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The controls whose texts the window logic reads and writes.
enum class TTextControl : std::uint8_t {
  kEdit1,
  kEdit2,
  kEdit3,
  kEdit4,
  kMemo1,
  kMemo2,
  kMemo3,
  kMemo4,
  kLabel10,
};

// Indexed by TTextControl.
inline constexpr std::array<std::string_view, 9> kTextControlNames = {
    "Edit1", "Edit2", "Edit3", "Edit4", "Memo1", "Memo2", "Memo3", "Memo4", "Label10"};

// The control's name in the window description ("Edit1", "Memo3", ...).
constexpr std::string_view ControlName(TTextControl control) {
  return kTextControlNames[static_cast<std::size_t>(control)];
}

struct TOpenFileResult {
  bool confirmed = false;
  std::vector<std::string> files;  // full paths, one per chosen file
};

struct TListEntry {
  int index = -1;
  std::string text;
};

// Modifier keys held with a key press.
enum TShiftFlag : std::uint8_t {
  ssShift = 1 << 0,
  ssAlt = 1 << 1,
  ssCtrl = 1 << 2,
};
using TShiftState = std::uint8_t;

// Virtual key code of the Control key.
inline constexpr std::uint16_t kVkControl = 17;

class TGui {
 public:
  virtual ~TGui() = default;

  // Shows the open-file dialog with its title and filter ("description|pattern"
  // pairs, all separated by "|") and returns when the user confirms or cancels.
  virtual TOpenFileResult ExecuteOpenDialog(std::string_view title, std::string_view filter) = 0;

  virtual std::string GetText(TTextControl control) = 0;
  virtual void SetText(TTextControl control, std::string_view text) = 0;

  // The selected entry of ComboBox1.
  virtual TListEntry SelectedListEntry() = 0;
  // The hint that entry index of ComboBox1 shows when the pointer rests on
  // it in the list; the box itself shows the hint of its selected entry.
  virtual void SetListEntryHint(int index, std::string_view hint) = 0;
  // Selects all of Memo3 and puts it on the clipboard as plain text.
  virtual void SelectAllAndCopyMemo3() = 0;

  // Closes the window through its normal close path, so FormClose runs.
  virtual void CloseWindow() = 0;

  virtual void SetApplicationTitle(std::string_view title) = 0;
  virtual std::string ApplicationTitle() = 0;

  // Shows the message with an error icon and one OK button; returns when
  // dismissed.
  virtual void ShowErrorBox(std::string_view message, std::string_view title) = 0;

  // Runs task on the event loop's thread, after the events already queued.
  // Callable from any thread. A task still queued when the window goes is
  // dropped.
  virtual void RunOnEventLoop(std::function<void()> task) = 0;
  // Busy: the mouse cursor over the window says that work goes on in the
  // background, and the progress ticks run. Not busy: both stop.
  virtual void SetBusy(bool busy) = 0;
};

// The interval of the progress ticks while the window is busy.
inline constexpr int kProgressTickMs = 200;

// The user's settings that the window reads when it is created.
class TSettings {
 public:
  virtual ~TSettings() = default;

  // The initial text of the key field Edit4.
  virtual std::string InitialKeyText() = 0;
};

// The default of InitialKeyText.
inline constexpr std::string_view kDefaultInitialKeyText = "TopAsh";

}  // namespace vantrel
