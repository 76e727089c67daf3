#include "app/unit1.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/unit1_resource.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/streams.h"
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
// A field whose digest has ended waits for the field named after "for".
constexpr std::string_view kWaitingFor = "Waiting for %s\u2026";
constexpr std::string_view kStandInNote = "Encrypts with %s";
constexpr std::string_view kStandInHint = "Vantrel has no %s cipher: this entry encrypts with %s.";

// Blanks that may surround a digest typed by hand.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";

// The component of class T that the window's description creates.
template <class T>
T* DescribedComponent(const TComponent& form, std::string_view name) {
  T* component = FindComponentOf<T>(form, name);
  if (component == nullptr) {
    throw std::logic_error("the description of Form1 lacks " + std::string(name));
  }
  return component;
}

// The caption of a control of the window's description.
std::string_view CaptionOf(std::string_view name) {
  for (const TControlLayout& layout : kForm1Controls) {
    if (layout.name == name) return layout.caption;
  }
  throw std::logic_error("the description of Form1 lacks " + std::string(name));
}

// The caption of the label that names a digest field: "File #1", "File #2".
std::string_view FieldCaption(TTextControl field) {
  return CaptionOf(field == TTextControl::kEdit1 ? "Label1" : "Label2");
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A digest field's text in the form in which the window shows digests: a
// digest of digest_size bytes typed as hexadecimal digits is written as the
// window writes it; any other text stays as it is.
std::string ComparableDigest(std::string_view text, int digest_size) {
  const std::string_view digits = TrimBlanks(text);
  const bool hexadecimal = digits.size() == 2 * static_cast<std::size_t>(digest_size) &&
                           digits.find_first_not_of(kHexDigits) == std::string_view::npos;
  if (!hexadecimal) return std::string(text);
  return BinaryToText(TextToBinary(digits, sfHex), sfDefault);
}

// The path without the delimiters at its end, so that a folder given as
// "/tmp/" is named "tmp"; the root stays as it is.
std::string_view WithoutTrailingDelimiters(std::string_view path) {
  while (path.size() > 1 && kPathDelimiters.find(path.back()) != std::string_view::npos) {
    path.remove_suffix(1);
  }
  return path;
}

// The error's message, followed by the system's reason where the error
// carries one: "Cannot open file a.bin: No such file or directory".
std::string MessageWithReason(const std::exception& error) {
  std::string message = error.what();
  if (const auto* open_error = dynamic_cast<const EFOpenError*>(&error);
      open_error != nullptr && open_error->SystemError() != 0) {
    message += ": ";
    message += std::strerror(open_error->SystemError());
  }
  return message;
}

std::unique_ptr<TStream> OpenSharedReader(const std::string& file_name) {
  return std::make_unique<TFileStream>(file_name, TFileStream::OpenMode::kReadShared);
}

// The registered name of the cipher that stands in for names without one.
std::string StandInCipherName() {
  return CipherRegistry().AlgorithmName(&DefaultCipherClass());
}

bool HasCipherOfItsOwn(std::string_view list_name) {
  return CipherRegistry().FindAlgorithm(list_name) != nullptr;
}

}  // namespace

// Hands the workers' end notices to the event loop, for as long as the
// window lives. The workers hold it by shared ownership, so that a worker
// that ends after the window has gone finds it closed instead of freed.
class TForm1::TEventLoopPost {
 public:
  TEventLoopPost(TGui& gui, TForm1& form) : gui_(&gui), form_(&form) {}

  // Runs handler of the window on the event loop, unless the window has gone
  // by then. Callable from any thread.
  static void Notify(const std::shared_ptr<TEventLoopPost>& post, void (TForm1::*handler)()) {
    const std::lock_guard lock(post->mutex_);
    if (post->gui_ == nullptr) return;
    post->gui_->RunOnEventLoop([post, handler] {
      // Through a local copy: GCC 12's vptr check miscompiles the member
      // pointer call on a pointer read through the capture.
      TForm1* const form = post->Form();
      if (form != nullptr) (form->*handler)();
    });
  }

  // The window goes: notices not yet handed over are dropped, and those
  // already queued find no window.
  void Close() {
    const std::lock_guard lock(mutex_);
    gui_ = nullptr;
    form_ = nullptr;
  }

 private:
  TForm1* Form() {
    const std::lock_guard lock(mutex_);
    return form_;
  }

  std::mutex mutex_;
  TGui* gui_;
  TForm1* form_;
};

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

std::string_view Verdict(std::string_view first, std::string_view second, int digest_size) {
  if (TrimBlanks(first).empty() || TrimBlanks(second).empty()) return {};
  const bool same = ComparableDigest(first, digest_size) == ComparableDigest(second, digest_size);
  return same ? kSame : kDifferent;
}

std::string StandInNote(std::string_view list_name) {
  if (HasCipherOfItsOwn(list_name)) return {};
  return FormatMessage(kStandInNote, {StandInCipherName()});
}

std::string StandInHint(std::string_view list_name) {
  if (HasCipherOfItsOwn(list_name)) return {};
  return FormatMessage(kStandInHint, {list_name, StandInCipherName()});
}

TForm1::TForm1(TGui& gui, TSettings& settings)
    : TComponent(nullptr, "Form1"),
      gui_(gui),
      open_file_(OpenSharedReader),
      post_(std::make_shared<TEventLoopPost>(gui, *this)) {
  LoadManagers(*this, kForm1Components);
  hash_manager1_ = DescribedComponent<THashManager>(*this, "HashManager1");
  cipher_manager1_ = DescribedComponent<TCipherManager>(*this, "CipherManager1");

  std::string key = settings.InitialKeyText();
  const ScopeExit wipe_key([&key] { SecureWipe(key); });
  gui_.SetText(TTextControl::kEdit4, key);

  for (std::size_t i = 0; i < kComboBox1Items.size(); ++i) {
    const std::string hint = StandInHint(kComboBox1Items[i]);
    if (!hint.empty()) gui_.SetListEntryHint(static_cast<int>(i), hint);
  }
}

TForm1::~TForm1() {
  post_->Close();
  // Each digest worker cancels its digest as it goes, without waiting; each
  // text worker waits for its thread.
  pending_.clear();
  text_commands_.clear();
  closing_text_worker_.reset();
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
    gui_.ShowErrorBox(ErrorBoxText(MessageWithReason(error)), gui_.ApplicationTitle());
  }
}

std::function<void()> TForm1::EndNotice(void (TForm1::*handler)()) {
  return [post = post_, handler] { TEventLoopPost::Notify(post, handler); };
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
  // changes the current folder, cannot change which file is read. The root
  // has no bare name and goes by its path.
  std::string file_name(BareFileName(path));
  if (file_name.empty()) file_name = path;
  RefuseUnendingFile(file_name);
  std::unique_ptr<TStream> stream = open_file_(file_name);

  // One digest per field: one chosen before, still pending, gives way.
  const auto same_field = [field](const TPendingDigest& p) { return p.field == field; };
  if (const auto old = std::find_if(pending_.begin(), pending_.end(), same_field);
      old != pending_.end()) {
    DropDigest(*old);
    pending_.erase(old);
  }

  auto worker = std::make_unique<TDigestWorker>(hash_manager1_->HashClass(), std::move(stream),
                                                sfDefault, EndNotice(&TForm1::DigestEnded));
  TPendingDigest& pending = pending_.emplace_back();
  pending.field = field;
  pending.worker = std::move(worker);
  UpdateVerdict();
  UpdateBusy();
}

void TForm1::DropDigest(TPendingDigest& pending) {
  pending.worker->Cancel();
  if (pending.progress_shown) gui_.SetText(pending.field, pending.text_before);
}

void TForm1::ApplyDigest(TPendingDigest& pending) {
  if (pending.progress_shown) gui_.SetText(pending.field, pending.text_before);
  const std::optional<std::string> digest = pending.worker->Result();
  if (digest) gui_.SetText(pending.field, *digest);
}

void TForm1::UpdateVerdict() {
  std::string_view verdict;
  if (pending_.empty()) {
    verdict = Verdict(gui_.GetText(TTextControl::kEdit1), gui_.GetText(TTextControl::kEdit2),
                      hash_manager1_->DigestSize());
  }
  gui_.SetText(TTextControl::kEdit3, verdict);
}

void TForm1::UpdateBusy() {
  const bool busy = !pending_.empty() || !text_commands_.empty();
  if (busy == busy_) return;
  busy_ = busy;
  gui_.SetBusy(busy);
}

void TForm1::DigestEnded() {
  // An error box runs an event loop of its own, in which this may run again:
  // each digest leaves the queue before it is applied.
  bool applied = false;
  while (!pending_.empty() && pending_.front().worker->Ended()) {
    TPendingDigest pending = std::move(pending_.front());
    pending_.pop_front();
    RunHandler([this, &pending] { ApplyDigest(pending); });
    applied = true;
  }
  if (applied) RunHandler([this] { UpdateVerdict(); });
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
      // A digest that has ended behind the first one waits for it.
      const bool waits = &pending != &pending_.front() && pending.worker->Ended();
      gui_.SetText(pending.field,
                   waits ? FormatMessage(kWaitingFor, {FieldCaption(pending_.front().field)})
                         : DigestProgressText(pending.worker->Progress()));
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
    if (!running.empty()) UpdateVerdict();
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
  RunHandler([this, field, path = WithoutTrailingDelimiters(path)] {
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

void TForm1::Edit1Change() {
  RunHandler([this] { UpdateVerdict(); });
}

void TForm1::Edit2Change() {
  RunHandler([this] { UpdateVerdict(); });
}

void TForm1::ComboBox1Change() {
  RunHandler([this] {
    const TListEntry entry = gui_.SelectedListEntry();
    gui_.SetText(TTextControl::kLabel10, entry.index < 0 ? std::string() : StandInNote(entry.text));
  });
}

Owned<TCipher> TForm1::PrepareCipher() {
  // Only a selected list entry names the cipher; text typed into the combo
  // box is not used. No entry (and any unregistered name) gives the default.
  const TListEntry entry = gui_.SelectedListEntry();
  cipher_manager1_->SetAlgorithm(entry.index < 0 ? std::string_view() : entry.text);

  std::string key = gui_.GetText(TTextControl::kEdit4);
  const ScopeExit wipe_key([&key] { SecureWipe(key); });
  cipher_manager1_->InitKey(key);

  // The command's worker gets an object of its own, set up and keyed as the
  // manager sets up and keys its cipher object.
  Owned<TCipher> cipher = cipher_manager1_->CipherClass().Create();
  cipher->SetMode(cipher_manager1_->Mode());
  if (THashManager* hash_manager = cipher_manager1_->HashManager()) {
    cipher->SetHashClass(&hash_manager->HashClass());
  }
  cipher->InitKey(key);
  return cipher;
}

void TForm1::QueueTextCommand(TTextCommand command) {
  text_commands_.push_back({command, nullptr});
  if (text_commands_.size() == 1) StartTextCommands();
  UpdateBusy();
}

void TForm1::StartTextCommands() {
  while (!text_commands_.empty() && text_commands_.front().worker == nullptr) {
    bool running = false;
    RunHandler([this, &running] {
      TPendingText& front = text_commands_.front();
      StartTextCommand(front);
      running = front.worker != nullptr;
    });
    if (running) return;
    text_commands_.pop_front();  // done at once, or failed
  }
}

void TForm1::StartTextCommand(TPendingText& pending) {
  switch (pending.command) {
    case TTextCommand::kEncrypt: {
      Owned<TCipher> cipher = PrepareCipher();
      pending.worker =
          std::make_unique<TTextWorker>(std::move(cipher), gui_.GetText(TTextControl::kMemo1),
                                        actEncode, sfDefault, EndNotice(&TForm1::TextCommandEnded));
      break;
    }
    case TTextCommand::kDecrypt: {
      Owned<TCipher> cipher = PrepareCipher();
      pending.worker =
          std::make_unique<TTextWorker>(std::move(cipher), gui_.GetText(TTextControl::kMemo3),
                                        actDecode, sfDefault, EndNotice(&TForm1::TextCommandEnded));
      break;
    }
    case TTextCommand::kCopy:
      gui_.SelectAllAndCopyMemo3();
      break;
  }
}

void TForm1::ApplyTextCommand(TPendingText& pending) {
  std::string result = pending.worker->TakeResult();
  const ScopeExit wipe_result([&result] { SecureWipe(result); });
  if (pending.command == TTextCommand::kEncrypt) {
    // The ciphertext is Base64 text, which Memo2 answers as it was given: Memo3
    // gets it straight away instead of a copy read back from Memo2.
    gui_.SetText(TTextControl::kMemo2, result);
    gui_.SetText(TTextControl::kMemo3, result);
  } else {
    gui_.SetText(TTextControl::kMemo4, result);
  }
}

void TForm1::TextCommandEnded() {
  // As for digests, each command leaves the queue before it is applied.
  while (!text_commands_.empty() && text_commands_.front().worker != nullptr &&
         text_commands_.front().worker->Ended()) {
    TPendingText ended = std::move(text_commands_.front());
    text_commands_.pop_front();
    RunHandler([this, &ended] { ApplyTextCommand(ended); });
  }
  StartTextCommands();
  UpdateBusy();
}

void TForm1::Button3Click() {
  QueueTextCommand(TTextCommand::kEncrypt);
}

void TForm1::Button4Click() {
  QueueTextCommand(TTextCommand::kDecrypt);
}

void TForm1::Button5Click() {
  QueueTextCommand(TTextCommand::kCopy);
}

void TForm1::FormKeyDown(std::uint16_t key, TShiftState /*shift*/) {
  RunHandler([this, key] {
    if (key == kVkControl) gui_.CloseWindow();
  });
}

void TForm1::FormClose() {
  RunHandler([this] {
    for (TPendingDigest& pending : pending_) DropDigest(pending);
    pending_.clear();
    UpdateVerdict();
    // A text worker that is running finishes unseen; the window does not
    // wait for it here.
    if (!text_commands_.empty() && text_commands_.front().worker != nullptr) {
      closing_text_worker_ = std::move(text_commands_.front().worker);
    }
    text_commands_.clear();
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
