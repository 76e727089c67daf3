// Unit1: the logic of the main window Form1. It compares two files by their
// MD5 digests and encrypts and decrypts text with the cipher chosen by name,
// moving texts between the controls (through TGui) and the window's two
// manager components.
//
// Every handler is an error boundary: an error ends the command at once
// (texts it has already set stay) and its message is shown in an error box
// titled with the application title.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

class TForm1 : public TComponent {
 public:
  static constexpr std::string_view kClassName = "TForm1";

  // Creates the window's components from its stored description and puts
  // the setting InitialKeyText into Edit4. gui must outlive the window.
  TForm1(TGui& gui, TSettings& settings);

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
  // Encrypts Memo1 into Memo2 and Memo3.
  void Button3Click();
  // Decrypts Memo3 into Memo4.
  void Button4Click();
  // Copies Memo3 to the clipboard.
  void Button5Click();
  // A key press delivered to the window itself (no control has the focus):
  // the Control key closes the window.
  void FormKeyDown(std::uint16_t key, TShiftState shift);
  // Destroys the cipher manager, whose cipher object wipes its key material.
  // The commands of the "Encrypt Text" group are not used afterwards.
  void FormClose();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Runs a command; an error it raises is shown in the error box.
  template <class Command>
  void RunHandler(Command command);

  // Asks for a file and answers its digest text; nothing when cancelled.
  std::optional<std::string> DigestOfChosenFile();
  // Chooses the cipher by the selected list entry and keys it with Edit4.
  void PrepareCipher();

  TGui& gui_;
  THashManager* hash_manager1_ = nullptr;      // owned as a component
  TCipherManager* cipher_manager1_ = nullptr;  // owned as a component
};

// The program start up to the event loop: sets the application title,
// creates the window with its components and runs FormCreate.
std::unique_ptr<TForm1> CreateForm1(TGui& gui, TSettings& settings);

}  // namespace vantrel
