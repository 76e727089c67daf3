#include "app/unit1.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

constexpr std::string_view kFileRefused = "Cannot digest %s: it is %s, not a regular file";
constexpr std::string_view kCalculating = "Calculating\u2026";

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

void RefuseUnendingFile(std::string_view file_name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(file_name), error);
  if (error) return;
  std::string_view kind;
  switch (status.type()) {
    case fs::file_type::regular:
      return;
    case fs::file_type::directory:
      kind = "a folder";
      break;
    case fs::file_type::character:
    case fs::file_type::block:
      kind = "a device";
      break;
    case fs::file_type::fifo:
      kind = "a FIFO";
      break;
    case fs::file_type::socket:
      kind = "a socket";
      break;
    default:
      kind = "a special file";
      break;
  }
  throw EFileRefused(FormatMessage(kFileRefused, {file_name, kind}));
}

std::string DigestProgressText(const TDigestWorker::TProgress& progress) {
  std::string text(kCalculating);
  if (progress.total > 0) {
    // Whole percents, rounded down: 100 only once every byte is read.
    const std::int64_t done = std::clamp<std::int64_t>(progress.done, 0, progress.total);
    const std::int64_t percent =
        done == progress.total
            ? 100
            : std::min<std::int64_t>(99, static_cast<std::int64_t>(static_cast<double>(done) *
                                                                   100.0 / progress.total));
    text += ' ' + std::to_string(percent) + " %";
  }
  return text;
}

TForm1::TForm1(TGui& gui, TSettings& settings) : TComponent(nullptr, "Form1"), gui_(gui) {
  LoadManagers(*this, kForm1Components);
  hash_manager1_ = DescribedComponent<THashManager>(*this, "HashManager1");
  cipher_manager1_ = DescribedComponent<TCipherManager>(*this, "CipherManager1");

  std::string key = settings.InitialKeyText();
  const ScopeExit wipe_key([&key] { SecureWipe(key); });
  gui_.SetText(TTextControl::kEdit4, key);
}

TForm1::~TForm1() {
  alive_.reset();
  for (TPendingDigest& pending : pending_) pending.worker->Cancel();
  pending_.clear();  // each worker waits for its thread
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

std::optional<std::string> TForm1::ChosenFile() {
  TOpenFileResult chosen = gui_.ExecuteOpenDialog(kOpenDialogTitle, kOpenDialogFilter);
  if (!chosen.confirmed || chosen.files.empty()) return std::nullopt;
  return std::move(chosen.files.front());
}

void TForm1::StartDigest(TTextControl field, std::string_view path) {
  // The chosen file's folder is the current one, so the bare name opens the
  // chosen file. It is opened here rather than by the worker, so that its
  // errors show as the choice is made, and so that a later choice, which
  // changes the current folder, cannot change which file is read.
  const std::string file_name(BareFileName(path));
  RefuseUnendingFile(file_name);
  auto stream = std::make_unique<TFileStream>(file_name, TFileStream::OpenMode::kReadShared);

  // One digest per field: one chosen before, still pending, gives way.
  const auto same_field = [field](const TPendingDigest& p) { return p.field == field; };
  if (const auto old = std::find_if(pending_.begin(), pending_.end(), same_field);
      old != pending_.end()) {
    DropDigest(*old);
    pending_.erase(old);
  }

  // The worker's end is noticed on the event loop, as long as the window lives.
  auto on_end = [gui = &gui_, this, alive = std::weak_ptr<int>(alive_)] {
    gui->RunOnEventLoop([this, alive] {
      if (!alive.expired()) DigestEnded();
    });
  };
  auto worker = std::make_unique<TDigestWorker>(hash_manager1_->HashClass(), std::move(stream),
                                                sfDefault, std::move(on_end));
  TPendingDigest& pending = pending_.emplace_back();
  pending.field = field;
  pending.worker = std::move(worker);
  UpdateBusy();
}

void TForm1::DropDigest(TPendingDigest& pending) {
  pending.worker->Cancel();
  pending.worker->Wait();
  if (pending.progress_shown) gui_.SetText(pending.field, pending.text_before);
}

void TForm1::ApplyDigest(TPendingDigest& pending) {
  if (pending.progress_shown) gui_.SetText(pending.field, pending.text_before);
  const std::optional<std::string> digest = pending.worker->Result();
  if (!digest) return;  // cancelled
  gui_.SetText(pending.field, *digest);
  if (pending.field != TTextControl::kEdit2) return;
  // The texts as the fields now show them: Edit1 may have been typed by hand.
  const bool same = FieldText(TTextControl::kEdit1) == gui_.GetText(TTextControl::kEdit2);
  gui_.SetText(TTextControl::kEdit3, same ? kSame : kDifferent);
}

std::string TForm1::FieldText(TTextControl field) {
  for (const TPendingDigest& pending : pending_) {
    if (pending.field == field && pending.progress_shown) return pending.text_before;
  }
  return gui_.GetText(field);
}

void TForm1::UpdateBusy() {
  const bool busy = !pending_.empty();
  if (busy == busy_) return;
  busy_ = busy;
  gui_.SetBusy(busy);
}

void TForm1::DigestEnded() {
  // An error box runs an event loop of its own, in which this may run again:
  // each digest leaves the queue before it is applied.
  while (!pending_.empty() && pending_.front().worker->Ended()) {
    TPendingDigest pending = std::move(pending_.front());
    pending_.pop_front();
    pending.worker->Wait();
    RunHandler([this, &pending] { ApplyDigest(pending); });
  }
  UpdateBusy();
}

void TForm1::DigestProgressTick() {
  RunHandler([this] {
    for (TPendingDigest& pending : pending_) {
      // The first tick may come at once after the start; from the second on,
      // the digest has run for a whole interval.
      if (++pending.ticks < 2) continue;
      if (!pending.progress_shown) {
        pending.text_before = gui_.GetText(pending.field);
        pending.progress_shown = true;
      }
      gui_.SetText(pending.field, DigestProgressText(pending.worker->Progress()));
    }
  });
}

void TForm1::CancelDigests() {
  RunHandler([this] {
    std::vector<TPendingDigest> running;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->worker->Ended()) {
        ++it;
      } else {
        running.push_back(std::move(*it));
        it = pending_.erase(it);
      }
    }
    for (TPendingDigest& pending : running) DropDigest(pending);
  });
  // A digest that had ended behind a cancelled one is applied now.
  DigestEnded();
}

void TForm1::Button1Click() {
  RunHandler([this] {
    if (const std::optional<std::string> path = ChosenFile()) {
      StartDigest(TTextControl::kEdit1, *path);
    }
  });
  DigestEnded();
}

void TForm1::Button2Click() {
  RunHandler([this] {
    if (const std::optional<std::string> path = ChosenFile()) {
      StartDigest(TTextControl::kEdit2, *path);
    }
  });
  DigestEnded();
}

void TForm1::FileDropped(TTextControl field, std::string_view path) {
  RunHandler([this, field, path] {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
      std::error_code error;
      std::filesystem::current_path(folder, error);
      if (error) throw EFOpenError(BareFileName(path), error.value());
    }
    StartDigest(field, path);
  });
  DigestEnded();
}

void TForm1::OpenFiles(std::span<const std::string> paths) {
  // Each file makes its own folder the current one: the names are all made
  // full first.
  std::vector<std::string> full_paths;
  for (const std::string& path : paths) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    full_paths.push_back(error ? path : full.string());
  }
  constexpr TTextControl kFields[] = {TTextControl::kEdit1, TTextControl::kEdit2};
  for (std::size_t i = 0; i < full_paths.size() && i < std::size(kFields); ++i) {
    FileDropped(kFields[i], full_paths[i]);
  }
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
    for (TPendingDigest& pending : pending_) pending.worker->Cancel();
    for (TPendingDigest& pending : pending_) DropDigest(pending);
    pending_.clear();
    UpdateBusy();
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
