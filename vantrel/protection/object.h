// Root of the object model: the base error class, the root object class with
// a liveness handle, and class objects (one per algorithm class) that answer
// class-level questions without an instance.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vantrel/protection/export.h"

// The whole library: protection objects, their class objects and registries,
// string formats, streams and components.
namespace vantrel {

// Base of every error the library raises; carries the message text only.
class VANTREL_EXPORT Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Destroying an object that counted references still hold.
class VANTREL_EXPORT EInvalidPointer : public Exception {
 public:
  EInvalidPointer();
};

// Formats a message from the message table: each "%s" or "%d" takes the next
// argument in order.
VANTREL_EXPORT std::string FormatMessage(std::string_view pattern,
                                         std::initializer_list<std::string_view> args);

class TObject;

// A non-owning reference that can always tell whether its object still lives.
// Liveness is tracked by a token the object owns, so the test never touches
// freed memory.
class VANTREL_EXPORT ObjectHandle {
 public:
  // A handle of no object.
  ObjectHandle() = default;
  // A handle of object, which may be null.
  ObjectHandle(const TObject* object);  // NOLINT: implicit on purpose, like a pointer

  // The object, or nullptr when there is none or it has been destroyed.
  TObject* Get() const;
  // Whether there is no live object behind the handle.
  bool Expired() const { return Get() == nullptr; }

 private:
  std::weak_ptr<TObject*> token_;
};

// Root object class: gives every object a liveness token.
class VANTREL_EXPORT TObject {
 public:
  // Creates the token that handles of the object watch.
  TObject() : token_(std::make_shared<TObject*>(this)) {}
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  // Expires every handle of the object.
  virtual ~TObject() { *token_ = nullptr; }

 private:
  friend class ObjectHandle;
  std::shared_ptr<TObject*> token_;
};

// True when the handle designates a live object of class C or of a class
// derived from it. Never raises.
template <class C>
bool IsObjectOf(const ObjectHandle& handle) noexcept {
  return dynamic_cast<C*>(handle.Get()) != nullptr;
}

// A class object: one per algorithm class. Answers the class name and is the
// identity that registries and managers hold.
class VANTREL_EXPORT TClass {
 public:
  constexpr TClass() = default;
  TClass(const TClass&) = delete;
  TClass& operator=(const TClass&) = delete;
  // The class's name as the registries know it, e.g. "THash_MD5".
  virtual std::string_view ClassName() const = 0;

 protected:
  ~TClass() = default;
};

}  // namespace vantrel
