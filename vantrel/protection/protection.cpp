#include "vantrel/protection/protection.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "vantrel/protection/messages.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

TProgressEvent ProgressHandler;

void ReportProgress(TObject* sender, std::int64_t current, std::int64_t maximal) {
  if (!ProgressHandler) return;
  if (ProgressHandler.IsBound() && ProgressHandler.Target().Expired()) return;
  ProgressHandler(sender, current, maximal);
}

TProtection::TProtection(TProtection* successor) {
  SetSuccessor(successor);
  actions_ = kAllActions;
}

TProtection::TProtection(const TProtection& original, CloneTag) : actions_(original.actions_) {
  const bool live =
      original.successor_ != nullptr && IsObjectOf<TProtection>(original.successor_handle_);
  SetSuccessor(live ? original.successor_ : nullptr);
}

TProtection::~TProtection() {
  ReleaseSuccessor();
}

void TProtection::AddRef() noexcept {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

void TProtection::Release() noexcept {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1 && !has_owner_) delete this;
}

void FreeObject(TProtection* object) {
  if (object != nullptr && object->RefCount() != 0) throw EInvalidPointer();
}

TProtection* TProtection::Successor() {
  if (successor_ != nullptr && !IsObjectOf<TProtection>(successor_handle_)) {
    successor_ = nullptr;  // gone: cleared without a release
    successor_handle_ = {};
  }
  return successor_;
}

bool TProtection::ChainReaches(TProtection* start) const {
  // Walks the stored references (without the clearing of Successor()) until
  // the chain ends at an object that is not live.
  for (TProtection* node = start; node != nullptr && IsObjectOf<TProtection>(node);
       node = node->successor_) {
    if (node == this) return true;
  }
  return false;
}

void TProtection::SetSuccessor(TProtection* successor) {
  if (successor == successor_) return;
  if (ChainReaches(successor)) throw EProtection(std::string(messages::kCircularProtection));
  // The new successor may be kept alive only by the old one (as when the
  // middle of a chain is removed), so its reference is taken before the old
  // one is released.
  ObjectHandle handle;
  if (successor != nullptr) {
    handle = successor;
    successor->AddRef();
  }
  ReleaseSuccessor();
  successor_ = successor;
  successor_handle_ = std::move(handle);
}

void TProtection::ReleaseSuccessor() {
  TProtection* old = std::exchange(successor_, nullptr);
  const bool live = old != nullptr && IsObjectOf<TProtection>(successor_handle_);
  successor_handle_ = {};
  if (live) old->Release();
}

void TProtection::BeginAction(TProtectionAction action) {
  if (TProtection* next = Successor()) next->BeginAction(action);
}

void TProtection::EndAction(TProtectionAction action) {
  if (TProtection* next = Successor()) next->EndAction(action);
}

void TProtection::ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) {
  if (TProtection* next = Successor()) next->ProcessChunk(data, action);
}

void TProtection::ProcessStream(TStream* source, TStream* dest, std::int64_t size,
                                TProtectionAction action) {
  if (source == nullptr) return;
  if (dest == nullptr) dest = source;
  // A source that cannot tell its size is read to its end and never
  // positioned; its progress reports carry the maximal -1.
  const bool sized = source->SizeKnown();
  const bool to_end = size < 0 && !sized;
  if (size < 0 && sized) {
    size = source->Size();
    source->SetPosition(0);
  }
  BeginAction(action);
  // One cleanup step each, so that every exit ends the action exactly once,
  // also when the progress handler raises on the end report; the first error
  // is the one that reaches the caller.
  ScopeExit end_action([&] { EndAction(action); });
  ScopeExit end_report([&] { ReportProgress(this, 0, 0); });
  std::array<std::uint8_t, kChunkSize> buffer;
  ScopeExit wipe([&] { SecureWipe(buffer.data(), buffer.size()); });
  ReportProgress(this, 0, size);

  std::int64_t remaining = to_end ? std::numeric_limits<std::int64_t>::max() : size;
  std::int64_t done = 0;
  if (action == actCalc) {
    while (remaining > 0) {
      const auto want = static_cast<std::size_t>(std::min(remaining, kChunkSize));
      const std::int64_t got = ReadFully(*source, {buffer.data(), want});
      if (got <= 0) break;
      ProcessChunk({buffer.data(), static_cast<std::size_t>(got)}, action);
      remaining -= got;
      done += got;
      ReportProgress(this, done, size);
    }
    return;
  }
  // One stream as source and dest is processed in place: it is positioned
  // before every read and write. A separate dest is written straight on, so
  // it may be a pipe or a device.
  const bool in_place = dest == source;
  std::int64_t write_position = in_place ? dest->Position() : 0;
  std::int64_t read_position = sized ? source->Position() : 0;
  while (remaining > 0) {
    if (sized) source->SetPosition(read_position);
    const auto want = static_cast<std::size_t>(std::min(remaining, kChunkSize));
    const std::int64_t got = ReadFully(*source, {buffer.data(), want});
    if (sized) read_position = source->Position();
    if (got <= 0) break;
    ProcessChunk({buffer.data(), static_cast<std::size_t>(got)}, action);
    if (in_place) dest->SetPosition(write_position);
    dest->Write({buffer.data(), static_cast<std::size_t>(got)});
    if (in_place) write_position = dest->Position();
    remaining -= got;
    done += got;
    ReportProgress(this, done, size);
  }
}

void TProtection::ProcessFile(const std::string& source_name, const std::string& dest_name,
                              TProtectionAction action) {
  using Mode = TFileStream::OpenMode;
  // Names that designate one file process it in place. Names are compared as
  // files, not as texts: on a file system that tells letter case apart,
  // "a.bin" and "A.BIN" are two files, and the source must not be overwritten.
  const bool in_place =
      SameFile(source_name, dest_name) || (action != actCalc && TrimText(dest_name).empty());
  // The result goes to a temporary file that replaces the destination only
  // when the whole action succeeded: a failure (a full disk, a read error, an
  // interrupt) leaves the source and any existing destination as they were.
  if (in_place) {
    // The source stays open with its exclusive lock until it is replaced.
    TFileStream file(source_name, Mode::kReadWriteExclusive);
    TFileReplacement dest(source_name);
    ProcessStream(&file, &dest.Stream(), -1, action);
    dest.Commit();
    return;
  }
  TFileStream source(source_name, Mode::kReadShared);
  if (action == actCalc) {
    ProcessStream(&source, &source, -1, action);
    return;
  }
  TFileReplacement dest(dest_name);
  ProcessStream(&source, &dest.Stream(), -1, action);
  dest.Commit();
}

std::string TProtection::ProcessString(std::string_view source, TProtectionAction action,
                                       TStringFormatCode format) {
  if (source.empty()) return {};
  TMemoryStream stream;
  if (action == actDecode) {
    std::string input = TextToBinary(source, format);
    stream.WriteString(input);
    SecureWipe(input);
  } else {
    stream.WriteString(source);
  }
  stream.SetPosition(0);
  ProcessStream(&stream, &stream, stream.Size(), action);
  const auto bytes = stream.Memory();
  const std::string_view processed(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (action == actDecode) return std::string(processed);
  return BinaryToText(processed, format);
}

std::int64_t TProtection::ProcessMemory(std::span<std::uint8_t> data, TProtectionAction action) {
  BeginAction(action);
  ScopeExit end([&] { EndAction(action); });
  ProcessChunk(data, action);
  return static_cast<std::int64_t>(data.size());
}

}  // namespace vantrel
