// Unit1: the logic of the main window Form1. It compares two files by their
// MD5 digests and encrypts and decrypts text with the cipher chosen by name,
// moving texts between the controls (through TGui) and the window's two
// manager components.
//
// Every handler is an error boundary: an error ends the command at once
// (texts it has already set stay) and its message is shown in an error box
// titled with the application title.
//
// File digests run on worker threads (one per field at a time), so that the
// window stays responsive on large files. Their results are applied on the
// event loop's thread in the order in which the files were chosen: a second
// file's comparison waits for a first file chosen before it, and a first
// file chosen after it does not take part. A digest that is cancelled (by
// another file for the same field, by Escape or by closing) leaves the field
// and "The Same?" as they were before the choice.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/digest_worker.h"
#include "app/gui.h"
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

class TForm1 : public TComponent {
 public:
  static constexpr std::string_view kClassName = "TForm1";

  // Creates the window's components from its stored description and puts
  // the setting InitialKeyText into Edit4. gui must outlive the window.
  TForm1(TGui& gui, TSettings& settings);
  // Cancels the digests still running and waits for them.
  ~TForm1() override;

  std::string_view ClassName() const override { return kClassName; }

  THashManager* HashManager1() const { return hash_manager1_; }
  // None after FormClose.
  TCipherManager* CipherManager1() const { return cipher_manager1_; }

  // Keys the cipher manager with the text of Edit4.
  void FormCreate();
  // Digest of a first file into Edit1.
  void Button1Click();
  // Digest of a second file into Edit2, and "True" or "False" into Edit3.
  void Button2Click();
  // A file dropped on File #1 (field Edit1) or File #2 (field Edit2), given
  // by its full path: its folder becomes the current one, as the open-file
  // dialog leaves it, and the file is digested as if chosen in the dialog.
  void FileDropped(TTextControl field, std::string_view path);
  // Files named at the program start: the first as if dropped on File #1,
  // the second on File #2; relative names are taken from the current folder.
  void OpenFiles(std::span<const std::string> paths);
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
  // A key press delivered to the window itself (no control has the focus):
  // the Control key closes the window.
  void FormKeyDown(std::uint16_t key, TShiftState shift);
  // Cancels the running digests, then destroys the cipher manager, whose
  // cipher object wipes its key material. The commands of the "Encrypt Text"
  // group are not used afterwards.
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

  // Asks for a file and answers its full path; nothing when cancelled.
  std::optional<std::string> ChosenFile();
  // Opens the file by its bare name in the current folder and starts its
  // digest into field, in place of a digest still pending for that field.
  void StartDigest(TTextControl field, std::string_view path);
  // Stops a pending digest and puts back the field's text.
  void DropDigest(TPendingDigest& pending);
  // Sets the field to the digest, or raises the digest's error.
  void ApplyDigest(TPendingDigest& pending);
  // The field's text as the commands chosen so far have left it: while a
  // later digest shows its progress there, the text before it.
  std::string FieldText(TTextControl field);
  void UpdateBusy();
  // Chooses the cipher by the selected list entry and keys it with Edit4.
  void PrepareCipher();

  TGui& gui_;
  THashManager* hash_manager1_ = nullptr;      // owned as a component
  TCipherManager* cipher_manager1_ = nullptr;  // owned as a component
  std::deque<TPendingDigest> pending_;         // in the order of choice
  bool busy_ = false;
  // Lives as long as the window; the workers' end notices test it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The program start up to the event loop: sets the application title,
// creates the window with its components and runs FormCreate.
std::unique_ptr<TForm1> CreateForm1(TGui& gui, TSettings& settings);

}  // namespace vantrel
