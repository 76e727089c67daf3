// The protection framework: the base class of every algorithm object, its
// successor chain, the four drivers that run an action over memory, streams,
// files and strings, and the process-wide progress hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/string_format.h"

namespace vantrel {

// What a run of a protection chain does to its data; every object of the
// chain takes part in the same action.
enum TProtectionAction : std::uint8_t {
  actEncode = 0,    // transform the data reversibly
  actDecode = 1,    // undo actEncode
  actScramble = 2,  // transform irreversibly and reproducibly
  actCalc = 3,      // only read the data
  actWipe = 4,      // transform irreversibly into unpredictable bytes
};

// A set of actions, bit n for action n.
using TProtectionActions = std::uint8_t;
// The set that holds only action.
constexpr TProtectionActions ActionBit(TProtectionAction action) {
  return static_cast<TProtectionActions>(1u << action);
}
// Every action: the set a new object takes part in.
inline constexpr TProtectionActions kAllActions = 0x1F;

// Size of the pieces in which the stream driver hands data to ProcessChunk.
inline constexpr std::int64_t kChunkSize = 4096;

// Raised by the framework itself, e.g. for a successor that would close a ring.
class VANTREL_EXPORT EProtection : public Exception {
 public:
  using Exception::Exception;
};

// The base of every algorithm object. Objects form a chain through their
// successors, and an action run on an object is run on its successors too.
class VANTREL_EXPORT TProtection : public TObject {
 public:
  // The object takes a counted reference to the successor (which may be null).
  explicit TProtection(TProtection* successor = nullptr);
  ~TProtection() override;

  // Counted references. The last Release destroys an object that has no
  // outright owner (see Owned below).
  // @{
  void AddRef() noexcept;
  void Release() noexcept;
  std::int32_t RefCount() const noexcept { return ref_count_.load(std::memory_order_acquire); }
  // @}

  // The next object of the chain, or nullptr. A successor that is no longer a
  // live protection object is cleared and reads as none.
  TProtection* Successor();
  // Raises EProtection when the new successor would close a ring.
  void SetSuccessor(TProtection* successor);

  // The actions this object takes part in (all of them at first). For any
  // other action it only passes the data on to its successor.
  // @{
  TProtectionActions Actions() const { return actions_; }
  void SetActions(TProtectionActions actions) { actions_ = actions; }
  bool HasAction(TProtectionAction action) const { return (actions_ & ActionBit(action)) != 0; }
  // @}

  // The three primitives; the base class passes each call to the successor.
  // An override does its own part and calls the base, so that the successors
  // take part too.
  // @{
  virtual void BeginAction(TProtectionAction action);
  virtual void EndAction(TProtectionAction action);
  // @}
  // data may be an empty span with a null address, meaning "no data".
  virtual void ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action);

  // @name The drivers
  // Each runs exactly one BeginAction, any number of chunks of at most
  // kChunkSize bytes (ProcessMemory: one chunk) and one EndAction, which also
  // runs when a chunk fails.
  // @{

  // A null source does nothing; a null dest is the source; a negative size
  // processes the whole source from position 0, or, when the source cannot
  // tell its size (SizeKnown), everything up to its end from where it stands.
  // Every chunk but the last is full, however the source delivers its bytes.
  // With actCalc nothing is written.
  void ProcessStream(TStream* source, TStream* dest, std::int64_t size, TProtectionAction action);
  // Processes a file in place (same names, or an empty destination name) or
  // into a new file; with actCalc and another destination name nothing is
  // written. A source that is no regular file (a pipe, a device) is read to
  // its end.
  void ProcessFile(const std::string& source_name, const std::string& dest_name,
                   TProtectionAction action);
  // actDecode takes text in the format and answers bytes; every other action
  // takes bytes and answers text in the format.
  std::string ProcessString(std::string_view source, TProtectionAction action,
                            TStringFormatCode format);
  // Processes data in place as one chunk and answers its size.
  std::int64_t ProcessMemory(std::span<std::uint8_t> data, TProtectionAction action);
  // @}

 protected:
  // Names the constructor that clones, which only classes whose objects can
  // be cloned (hashes) call.
  struct CloneTag {
    explicit CloneTag() = default;
  };
  // For classes whose objects can be cloned: a new object, with a liveness
  // token of its own, no references and no owner, that copies the original's
  // actions and takes a counted reference to its live successor. Protection
  // objects are not copyable otherwise.
  TProtection(const TProtection& original, CloneTag);

 private:
  friend struct OwnerAccess;

  // Whether the chain starting at start leads back to this object.
  bool ChainReaches(TProtection* start) const;
  void ReleaseSuccessor();

  std::atomic<std::int32_t> ref_count_{0};
  bool has_owner_ = false;
  TProtection* successor_ = nullptr;
  ObjectHandle successor_handle_;
  TProtectionActions actions_ = kAllActions;
};

// A counted reference to a protection object.
template <class T>
class Ref {
 public:
  // Holds nothing.
  Ref() = default;
  // Takes a counted reference to object, which may be null.
  Ref(T* object) : object_(object) {  // NOLINT: implicit like a pointer
    if (object_ != nullptr) object_->AddRef();
  }
  // A copy takes a reference of its own; a move hands the reference over.
  // @{
  Ref(const Ref& other) : Ref(other.object_) {}
  template <class U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  // @}
  // Releases the reference held.
  ~Ref() {
    if (object_ != nullptr) object_->Release();
  }

  // Access as through a pointer to the object.
  // @{
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // @}
  // Releases the reference held now and holds nothing.
  void reset() { Ref().swap(*this); }
  // Exchanges the objects of two references; no count changes.
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  T* object_ = nullptr;
};

// Creates a T from args and answers a counted reference to it; the object
// has no outright owner, so the last reference destroys it.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(std::make_unique<T>(std::forward<Args>(args)...).release());
}

// Marks an object as owned outright or not; used by Owned and MakeOwned, not
// meant for application code.
struct VANTREL_EXPORT OwnerAccess {
  // Sets or clears the mark of object.
  static void SetOwned(TProtection& object, bool owned) { object.has_owner_ = owned; }
};

// The deleter of Owned: lets go of the object, which is destroyed now unless
// counted references remain.
template <class T>
struct OwnedDeleter {
  // Lets go of object (which may be null).
  void operator()(T* object) const noexcept {
    if (object == nullptr) return;
    OwnerAccess::SetOwned(*object, false);
    if (object->RefCount() == 0) delete object;
  }
};
// An object owned outright by its creator. Counted references may be taken to
// it meanwhile; they never destroy it while the owner holds it. When the owner
// lets go while counted references remain, the object stays alive and the
// last counted reference destroys it.
template <class T>
using Owned = std::unique_ptr<T, OwnedDeleter<T>>;

// Creates a T from args, owned outright by the caller.
template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) {
  auto object = std::make_unique<T>(std::forward<Args>(args)...);
  OwnerAccess::SetOwned(*object, true);
  return Owned<T>(object.release());
}

// Destroys an object owned outright. Refused with EInvalidPointer ("Invalid
// pointer operation") while counted references are held: the object then
// stays alive and the owner keeps it.
VANTREL_EXPORT void FreeObject(TProtection* object);
// FreeObject for an Owned; on success object holds nothing afterwards.
template <class T>
void Free(Owned<T>& object) {
  FreeObject(object.get());
  object.reset();
}

// A progress receiver: a callable, optionally bound to an object. A report to
// a handler whose bound object has been destroyed is skipped.
class VANTREL_EXPORT TProgressEvent {
 public:
  // Receives a report: the object that makes it, the bytes done so far and
  // the bytes of the whole run.
  using Callback = std::function<void(TObject* sender, std::int64_t current, std::int64_t maximal)>;

  // No receiver: reports to it go nowhere.
  TProgressEvent() = default;
  // A receiver bound to no object.
  explicit TProgressEvent(Callback callback) : callback_(std::move(callback)) {}
  // A receiver bound to target; reports stop reaching it once target is gone.
  TProgressEvent(const TObject& target, Callback callback)
      : callback_(std::move(callback)), target_(&target), bound_(true) {}

  // Whether a callable is set.
  explicit operator bool() const { return static_cast<bool>(callback_); }
  // Whether the receiver was bound to an object, and the handle of that object.
  // @{
  bool IsBound() const { return bound_; }
  const ObjectHandle& Target() const { return target_; }
  // @}
  // Calls the callable; whether the bound object still lives is the caller's
  // question (ReportProgress asks it).
  void operator()(TObject* sender, std::int64_t current, std::int64_t maximal) const {
    callback_(sender, current, maximal);
  }

 private:
  Callback callback_;
  ObjectHandle target_;
  bool bound_ = false;
};

// Receives every progress report; the library never sets it itself.
VANTREL_EXPORT extern TProgressEvent ProgressHandler;

// Reports (current, maximal) to ProgressHandler; the report (0, 0) ends a run,
// and a maximal of -1 stands for a size that is not known.
VANTREL_EXPORT void ReportProgress(TObject* sender, std::int64_t current, std::int64_t maximal);

}  // namespace vantrel
