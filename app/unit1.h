// Unit1: the logic of the main window Form1. It compares two files by their
// MD5 digests and encrypts and decrypts text with the cipher chosen by name,
// moving texts between the controls (through TGui) and the window's two
// manager components.
//
// Every handler is an error boundary: an error ends the command at once
// (texts it has already set stay) and its message, followed by the system's
// reason where the error carries one, is shown in an error box titled with
// the application title.
//
// File digests run on worker threads (one per field at a time), so that the
// window stays responsive on large files. Their results are applied on the
// event loop's thread in the order in which the files were chosen; a field
// whose digest has ended before one chosen earlier shows that it waits for
// it. A digest that is cancelled (by another file for the same field, by
// Escape or by closing) leaves the field as it was before the choice, and no
// one waits for it: a worker blocked in a read is abandoned. "The Same?"
// follows the two digest fields: it is empty while either is empty or a
// digest is on its way, and otherwise tells whether they name one digest.
//
// The text commands (Encrypt, Decrypt, Clipboard) run one after the other,
// each on the window as the ones before it have left it; encrypting and
// decrypting run on a worker thread, so that a large text leaves the event
// loop running.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/digest_worker.h"
#include "app/gui.h"
#include "app/text_worker.h"
#include "vantrel/managers/component.h"
#include "vantrel/managers/hcmngr.h"

namespace vantrel {

inline constexpr std::string_view kApplicationTitle = "Vantrel";
inline constexpr std::string_view kOpenDialogTitle = "Add file to list...";
inline constexpr std::string_view kOpenDialogFilter = "All files (*.*)|*.*";

// The text of the error box for an error message: a full stop is appended
// when the message's last character orders after "." (so a message ending in
// "." gets none, and neither does an empty one).
std::string ErrorBoxText(std::string_view message);

// The file name without its folder: the part after the last path delimiter
// of the platform ("/" here; "\" and ":" on Windows); a path without one is
// answered whole.
std::string_view BareFileName(std::string_view path);

// A chosen file that is not a regular file (a device, a FIFO, a socket, a
// folder): its digest might never end, so it is refused before it is opened.
class EFileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EFileRefused when file_name exists but is not a regular file. A
// name that cannot be examined passes: opening it reports what is wrong.
void RefuseUnendingFile(std::string_view file_name);

// The text that a field being digested shows: "Calculating… 42 %", without
// the figure while the size is not known.
std::string DigestProgressText(const TDigestWorker::TProgress& progress);

// What "The Same?" shows for the texts of the two digest fields: nothing
// while either is empty, otherwise "True" when they name the same digest and
// "False" when not. The texts name the same digest when they are equal, or
// when one of them is the other's digest of digest_size bytes written as
// hexadecimal digits (either letter case; blanks around them are ignored).
std::string_view Verdict(std::string_view first, std::string_view second, int digest_size);

// The note beside the cipher list for a list name: which cipher stands in
// for a name that the cipher registry does not hold; nothing for a name that
// has a cipher of its own.
std::string StandInNote(std::string_view list_name);
// The hint of a list entry whose name has no cipher of its own; nothing for
// one that has.
std::string StandInHint(std::string_view list_name);

// Opens a chosen file, given by its name in the current folder, for its
// digest.
using TFileOpener = std::function<std::unique_ptr<TStream>(const std::string& file_name)>;

class TForm1 : public TComponent {
 public:
  static constexpr std::string_view kClassName = "TForm1";

  // Creates the window's components from its stored description, puts the
  // setting InitialKeyText into Edit4 and gives the list entries without a
  // cipher of their own their hint. gui must outlive the window.
  TForm1(TGui& gui, TSettings& settings);
  // Cancels the digests still running without waiting for them, and waits
  // for a text command's worker, which ends soon.
  ~TForm1() override;

  std::string_view ClassName() const override { return kClassName; }

  THashManager* HashManager1() const { return hash_manager1_; }
  // None after FormClose.
  TCipherManager* CipherManager1() const { return cipher_manager1_; }

  // Keys the cipher manager with the text of Edit4.
  void FormCreate();
  // How chosen files are opened for their digests: by default as files read
  // with sharing open to all; tests hand in streams of their own.
  void SetFileOpener(TFileOpener opener) { open_file_ = std::move(opener); }
  // Digest of a first file into Edit1.
  void Button1Click();
  // Digest of a second file into Edit2.
  void Button2Click();
  // A file dropped on File #1 (field Edit1) or File #2 (field Edit2), given
  // by its full path: its folder becomes the current one, as the open-file
  // dialog leaves it, and the file is digested as if chosen in the dialog.
  void FileDropped(TTextControl field, std::string_view path);
  // Files named at the program start, or dropped together: the first as if
  // dropped on File #1, the second on File #2; relative names are taken from
  // the current folder.
  void OpenFiles(std::span<const std::string> paths);
  // Text typed into File #1 or File #2: "The Same?" follows it.
  // @{
  void Edit1Change();
  void Edit2Change();
  // @}
  // Another list entry selected: the note beside the list follows it.
  void ComboBox1Change();
  // Escape: cancels the digests that are still running.
  void CancelDigests();
  // The progress tick while busy: fields whose digest has run for at least
  // one whole interval show its progress.
  void DigestProgressTick();
  // A worker has ended: applies the ended digests in the order of choice.
  void DigestEnded();
  // Whether a digest is running or waits to be applied.
  bool DigestsPending() const { return !pending_.empty(); }
  // Encrypts Memo1 into Memo2 and Memo3.
  void Button3Click();
  // Decrypts Memo3 into Memo4.
  void Button4Click();
  // Copies Memo3 to the clipboard.
  void Button5Click();
  // Whether a text command runs or waits for one before it.
  bool TextCommandsPending() const { return !text_commands_.empty(); }
  // A text command's worker has ended: applies its result and starts the
  // commands that waited for it.
  void TextCommandEnded();
  // A key press delivered to the window itself (no control has the focus):
  // the Control key closes the window.
  void FormKeyDown(std::uint16_t key, TShiftState shift);
  // Cancels the running digests and the text commands (a text worker still
  // running finishes unseen), then destroys the cipher manager, whose cipher
  // object wipes its key material. The commands of the "Encrypt Text" group
  // are not used afterwards.
  void FormClose();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Runs a command; an error it raises is shown in the error box.
  template <class Command>
  void RunHandler(Command command);

  // A digest on its way into a field.
  struct TPendingDigest {
    TTextControl field;
    std::unique_ptr<TDigestWorker> worker;
    int ticks = 0;
    // Set when the field first shows the progress, with the text it showed.
    bool progress_shown = false;
    std::string text_before;
  };

  enum class TTextCommand : std::uint8_t { kEncrypt, kDecrypt, kCopy };

  // A text command waiting for its turn, or running on its worker.
  struct TPendingText {
    TTextCommand command;
    std::unique_ptr<TTextWorker> worker;  // none before the command starts
  };

  // Asks for a file and answers its full path; nothing when cancelled.
  std::optional<std::string> ChosenFile();
  // Opens the file by its bare name in the current folder and starts its
  // digest into field, in place of a digest still pending for that field.
  void StartDigest(TTextControl field, std::string_view path);
  // Stops a pending digest and puts back the field's text.
  void DropDigest(TPendingDigest& pending);
  // Sets the field to the digest, or raises the digest's error.
  void ApplyDigest(TPendingDigest& pending);
  // "The Same?" for the fields as they are now.
  void UpdateVerdict();
  void UpdateBusy();
  // A worker's end notice: runs handler on the event loop, unless the window
  // has gone by then.
  std::function<void()> EndNotice(void (TForm1::*handler)());
  // Chooses the cipher by the selected list entry and keys it with Edit4;
  // answers a cipher object keyed alike for a worker of its own.
  Owned<TCipher> PrepareCipher();
  // Queues a text command and starts it when none runs before it.
  void QueueTextCommand(TTextCommand command);
  // Starts the queued text commands up to the first that runs on a worker.
  void StartTextCommands();
  // Starts a text command: reads its inputs and starts its worker, or
  // carries it out at once (Clipboard).
  void StartTextCommand(TPendingText& pending);
  // Shows a text command's result, or raises its error.
  void ApplyTextCommand(TPendingText& pending);

  class TEventLoopPost;

  TGui& gui_;
  THashManager* hash_manager1_ = nullptr;      // owned as a component
  TCipherManager* cipher_manager1_ = nullptr;  // owned as a component
  TFileOpener open_file_;
  std::deque<TPendingDigest> pending_;      // in the order of choice
  std::deque<TPendingText> text_commands_;  // in the order of the clicks
  // A text worker that was running when the window closed; it is waited for
  // when the window goes.
  std::unique_ptr<TTextWorker> closing_text_worker_;
  bool busy_ = false;
  // Hands the workers' end notices to the event loop; it outlives the window
  // in the hands of workers that are abandoned, and is closed when the
  // window goes.
  std::shared_ptr<TEventLoopPost> post_;
};

// The program start up to the event loop: sets the application title,
// creates the window with its components and runs FormCreate.
std::unique_ptr<TForm1> CreateForm1(TGui& gui, TSettings& settings);

}  // namespace vantrel
