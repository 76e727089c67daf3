#include "app/unit1.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/unit1_resource.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/string_format.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

#ifdef _WIN32
constexpr std::string_view kPathDelimiters = "\\:";
#else
constexpr std::string_view kPathDelimiters = "/";
#endif

constexpr std::string_view kSame = "True";
constexpr std::string_view kDifferent = "False";

// The component of class T that the window's description creates.
template <class T>
T* DescribedComponent(const TComponent& form, std::string_view name) {
  T* component = FindComponentOf<T>(form, name);
  if (component == nullptr) {
    throw std::logic_error("the description of Form1 lacks " + std::string(name));
  }
  return component;
}

}  // namespace

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string_view BareFileName(std::string_view path) {
  const std::size_t delimiter = path.find_last_of(kPathDelimiters);
  return delimiter == std::string_view::npos ? path : path.substr(delimiter + 1);
}

TForm1::TForm1(TGui& gui, TSettings& settings) : TComponent(nullptr, "Form1"), gui_(gui) {
  LoadManagers(*this, kForm1Components);
  hash_manager1_ = DescribedComponent<THashManager>(*this, "HashManager1");
  cipher_manager1_ = DescribedComponent<TCipherManager>(*this, "CipherManager1");

  std::string key = settings.InitialKeyText();
  const ScopeExit wipe_key([&key] { SecureWipe(key); });
  gui_.SetText(TTextControl::kEdit4, key);
}

void TForm1::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == hash_manager1_) hash_manager1_ = nullptr;
  if (component == cipher_manager1_) cipher_manager1_ = nullptr;
}

template <class Command>
void TForm1::RunHandler(Command command) {
  try {
    command();
  } catch (const std::exception& error) {
    gui_.ShowErrorBox(ErrorBoxText(error.what()), gui_.ApplicationTitle());
  }
}

void TForm1::FormCreate() {
  RunHandler([this] {
    std::string key = gui_.GetText(TTextControl::kEdit4);
    const ScopeExit wipe_key([&key] { SecureWipe(key); });
    cipher_manager1_->InitKey(key);
  });
}

std::optional<std::string> TForm1::DigestOfChosenFile() {
  const TOpenFileResult chosen = gui_.ExecuteOpenDialog(kOpenDialogTitle, kOpenDialogFilter);
  if (!chosen.confirmed || chosen.files.empty()) return std::nullopt;
  // The dialog has made the file's folder the current one, so the bare name
  // opens the chosen file.
  const std::string file_name(BareFileName(chosen.files.front()));
  return hash_manager1_->HashClass().DigestOfFile(file_name, nullptr, sfDefault);
}

void TForm1::Button1Click() {
  RunHandler([this] {
    if (const std::optional<std::string> digest = DigestOfChosenFile()) {
      gui_.SetText(TTextControl::kEdit1, *digest);
    }
  });
}

void TForm1::Button2Click() {
  RunHandler([this] {
    const std::optional<std::string> digest = DigestOfChosenFile();
    if (!digest) return;
    gui_.SetText(TTextControl::kEdit2, *digest);
    // The texts as the fields now show them: Edit1 may have been typed by hand.
    const bool same = gui_.GetText(TTextControl::kEdit1) == gui_.GetText(TTextControl::kEdit2);
    gui_.SetText(TTextControl::kEdit3, same ? kSame : kDifferent);
  });
}

void TForm1::PrepareCipher() {
  // Only a selected list entry names the cipher; text typed into the combo
  // box is not used. No entry (and any unregistered name) gives the default.
  const TListEntry entry = gui_.SelectedListEntry();
  cipher_manager1_->SetAlgorithm(entry.index < 0 ? std::string_view() : entry.text);

  std::string key = gui_.GetText(TTextControl::kEdit4);
  const ScopeExit wipe_key([&key] { SecureWipe(key); });
  cipher_manager1_->InitKey(key);
}

void TForm1::Button3Click() {
  RunHandler([this] {
    PrepareCipher();
    std::string plain_text = gui_.GetText(TTextControl::kMemo1);
    const ScopeExit wipe_plain_text([&plain_text] { SecureWipe(plain_text); });
    gui_.SetText(TTextControl::kMemo2, cipher_manager1_->EncryptText(plain_text));
    gui_.SetText(TTextControl::kMemo3, gui_.GetText(TTextControl::kMemo2));
  });
}

void TForm1::Button4Click() {
  RunHandler([this] {
    PrepareCipher();
    std::string plain_text = cipher_manager1_->DecryptText(gui_.GetText(TTextControl::kMemo3));
    const ScopeExit wipe_plain_text([&plain_text] { SecureWipe(plain_text); });
    gui_.SetText(TTextControl::kMemo4, plain_text);
  });
}

void TForm1::Button5Click() {
  RunHandler([this] { gui_.SelectAllAndCopyMemo3(); });
}

void TForm1::FormKeyDown(std::uint16_t key, TShiftState /*shift*/) {
  RunHandler([this, key] {
    if (key == kVkControl) gui_.CloseWindow();
  });
}

void TForm1::FormClose() {
  RunHandler([this] {
    // Destruction takes the manager out of the window, which drops the field
    // through Notification.
    delete cipher_manager1_;
  });
}

std::unique_ptr<TForm1> CreateForm1(TGui& gui, TSettings& settings) {
  gui.SetApplicationTitle(kApplicationTitle);
  auto form1 = std::make_unique<TForm1>(gui, settings);
  form1->FormCreate();
  return form1;
}

}  // namespace vantrel
