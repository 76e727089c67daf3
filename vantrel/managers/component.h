// The component layer: non-visual components with an owner and a name, owned
// components that their owner destroys, free notification when a component
// goes, and the stored description of an owner's components as text.
//
// Ownership. A component created with an owner belongs to that owner, which
// destroys it when it is destroyed itself; such a component must live on the
// heap (MakeComponent). It may be destroyed earlier with delete, which takes
// it out of its owner. A component without an owner belongs to its creator.
//
// Notification. An owner tells itself, and through the base Notification all
// its components, when a component is inserted (opInsert) or removed
// (opRemove). Components of different owners ask each other for free
// notification: A->FreeNotification(B) links A and B, and whichever of the
// two is destroyed first calls Notification(itself, opRemove) on the other.
//
// Description format. A description is text, one entry a line:
//
//   # comment
//   [HashManager1: THashManager]
//   Hash = "THash_MD5"
//
//   [CipherManager1: TCipherManager]
//   Mode = cmCTS
//   HashManager = HashManager1
//   Cipher = "TCipher_Blowfish"
//
// - Lines are separated by LF (a CR before it is dropped); blanks and control
//   characters around a line are ignored, as are empty lines and lines that
//   start with "#".
// - "[Name: ClassName]" starts a component of the owner: the class is created
//   by its registered class name (RegisterComponentClass) and named Name. The
//   name may be empty; otherwise it is an identifier (a letter or "_", then
//   letters, digits and "_").
// - "Key = Value" gives a stored value of the component of the section above:
//   a published property that differs from its declared default, or an extra
//   named value of the class. Key is an identifier, matched with letter case
//   significant. Value is either a quoted text or a symbol:
//     "..."    a text: bytes 32..126 stand for themselves except '"' and '\',
//              which are written \" and \\; any other byte is \xHH (two hex
//              digits), so that a text value can hold any byte.
//     Ident    a symbol: an enumeration value (cmCTS), the name of a
//              component of the same owner (a component reference, letter
//              case ignored), or the name of an event handler (exact).
// - Published properties come first in declaration order, then the extra
//   values. A property at its declared default is left out; loading then
//   leaves the value that a new component holds. The writer separates
//   sections by an empty line and writes no comments.
//
// Loading follows the order of the text: each component is created and named,
// then its values are set in order through the class's write rules. Component
// references are resolved by name among the owner's components after all
// components are read, so a value may name a component further down. Any
// error (a syntax error, an unknown class, key, symbol, reference or handler,
// a name already taken) raises EDescriptionError with the line number, and
// the components created by that load are destroyed again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"
#include "vantrel/protection/protection.h"

namespace vantrel {

// What Notification reports about a component.
enum TOperation : std::uint8_t { opInsert, opRemove };

// A name that is not an identifier, or that another component of the same
// owner already has.
class VANTREL_EXPORT EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// A description that cannot be read.
class VANTREL_EXPORT EDescriptionError : public Exception {
 public:
  using Exception::Exception;
};

class TComponent;
class TDescriptionReader;
class TDescriptionWriter;

// One stored value of a description as read, with its line for messages.
struct VANTREL_EXPORT TStoredValue {
  // A quoted text or a bare symbol.
  enum class Kind : std::uint8_t { kText, kSymbol };

  std::string name;         // the key
  Kind kind = Kind::kText;  // the form of the value
  std::string data;         // the decoded text, or the symbol
  int line = 0;             // the line of the description, from 1

  // The text or the symbol; raise EDescriptionError when the value has the
  // other kind.
  // @{
  const std::string& Text() const;
  const std::string& Symbol() const;
  // @}
  // Raises EDescriptionError for this value: its line, its key and detail.
  [[noreturn]] void Fail(std::string_view detail) const;
};

// Named progress handlers that event values of a description name, as the
// methods of the window that owns the components.
using TEventHandlers = std::map<std::string, TProgressEvent, std::less<>>;

// A progress event property: the event and the name of its handler, which is
// what a description stores. An event assigned without a name is not stored.
class VANTREL_EXPORT TProgressEventProperty {
 public:
  // The event and its handler's name as last assigned.
  // @{
  const TProgressEvent& Event() const { return event_; }
  const std::string& HandlerName() const { return handler_name_; }
  void Assign(TProgressEvent event, std::string handler_name = {});
  // @}

  // Writes the handler name when the event is assigned and named.
  void Write(std::string_view name, TDescriptionWriter& writer) const;
  // Assigns the handler that the symbol names.
  void Read(const TStoredValue& value, TDescriptionReader& reader);

 private:
  TProgressEvent event_;
  std::string handler_name_;
};

// A non-visual component: a named object that may own other components and
// can be stored in and loaded from a description (see above).
class VANTREL_EXPORT TComponent : public TObject {
 public:
  // The class name of descriptions and of RegisterComponentClass.
  static constexpr std::string_view kClassName = "TComponent";

  // Raises EComponentError for a name that is not an identifier or that the
  // owner already holds; the owner is then left unchanged.
  explicit TComponent(TComponent* owner = nullptr, std::string name = {});
  // Tells the linked components that this one goes, destroys the owned
  // components (last first) and leaves the owner.
  ~TComponent() override;

  // The kClassName of the object's class.
  virtual std::string_view ClassName() const { return kClassName; }

  // The owner, or nullptr.
  TComponent* Owner() const { return owner_; }
  // The name; SetName raises as the constructor does and then leaves the
  // name unchanged.
  // @{
  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  // @}

  // The owned components in order of insertion; an index out of range
  // raises std::out_of_range.
  // @{
  std::size_t ComponentCount() const { return components_.size(); }
  TComponent* Components(std::size_t index) const { return components_.at(index); }
  // @}
  // The owned component with the name (letter case ignored), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  // Links this component and component, so that each is told when the other
  // goes. Linking twice is harmless; a component is never linked to itself.
  void FreeNotification(TComponent* component);
  // Removes the link both ways; null or an unlinked component is ignored.
  void RemoveFreeNotification(TComponent* component);

 protected:
  // Called when component is inserted or removed (destroyed). The base class
  // drops a free notification link to a removed component and passes the call
  // on to every owned component.
  virtual void Notification(TComponent* component, TOperation operation);

  // Writes the stored values: published properties that differ from their
  // declared defaults, then the extra values. The base class has none.
  virtual void WriteProperties(TDescriptionWriter& writer) const;
  // Sets one stored value through its write rule; answers false for a name
  // that the class does not store.
  virtual bool ReadProperty(const TStoredValue& value, TDescriptionReader& reader);

 private:
  friend class TDescriptionReader;
  friend class TDescriptionWriter;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();
  // Raises EComponentError unless name is empty or an identifier that no
  // other component of owner has.
  static void CheckName(const TComponent* owner, const TComponent* self, std::string_view name);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;     // owned, in order of insertion
  std::vector<TComponent*> free_notifies_;  // linked both ways
};

// Creates a component of class T that owner owns and destroys.
template <class T>
T* MakeComponent(TComponent& owner, std::string name = {}) {
  return std::make_unique<T>(&owner, std::move(name)).release();  // owner holds it now
}

// The owned component of class T with the name, or nullptr.
template <class T>
T* FindComponentOf(const TComponent& owner, std::string_view name) {
  return dynamic_cast<T*>(owner.FindComponent(name));
}

// Creates a component of a registered class, owned by owner.
using TComponentFactory = TComponent* (*)(TComponent& owner);

// Registers a class for loading by class name; registering a name again
// replaces its factory.
VANTREL_EXPORT void RegisterComponentClass(std::string_view class_name, TComponentFactory factory);
// Registers class T under T::kClassName with a factory that makes it through
// MakeComponent.
template <class T>
void RegisterComponentClass() {
  RegisterComponentClass(T::kClassName,
                         [](TComponent& owner) -> TComponent* { return MakeComponent<T>(owner); });
}
// The factory registered under the class name (exact), or nullptr.
VANTREL_EXPORT TComponentFactory FindComponentClass(std::string_view class_name);

// Collects the stored values of components into description text.
class VANTREL_EXPORT TDescriptionWriter {
 public:
  // Writes "name = value" with value as a quoted text, or as a symbol that
  // is written as it is.
  // @{
  void WriteText(std::string_view name, std::string_view value);
  void WriteSymbol(std::string_view name, std::string_view symbol);
  // @}
  // Writes the referenced component's name; none or an unnamed component
  // writes nothing.
  void WriteReference(std::string_view name, const TComponent* component);

  // One section for each component that root owns, in order.
  static std::string Write(const TComponent& root);

 private:
  std::string text_;
};

// Reads description text into an owner; see the format above.
class VANTREL_EXPORT TDescriptionReader {
 public:
  // A reader that loads into root and looks event handlers up in handlers
  // (none when null).
  TDescriptionReader(TComponent& root, const TEventHandlers* handlers)
      : root_(root), handlers_(handlers) {}

  // Loads text: creates the described components in root and sets their
  // stored values; on an error the components it created are destroyed.
  void Read(std::string_view text);

  // Defers the assignment of a component reference until every component is
  // read. assign answers false when the component's class does not fit.
  void ReadReference(const TStoredValue& value, std::function<bool(TComponent&)> assign);
  // The same for a reference to a component of class T: assign takes a T*,
  // and a component of another class does not fit.
  template <class T, class Assign>
  void ReadReference(const TStoredValue& value, Assign assign) {
    ReadReference(value, [assign](TComponent& component) {
      T* typed = dynamic_cast<T*>(&component);
      if (typed == nullptr) return false;
      assign(typed);
      return true;
    });
  }

  // The handler that the symbol names (exact), or EDescriptionError.
  const TProgressEvent& Handler(const TStoredValue& value) const;

 private:
  struct Fixup {
    TStoredValue value;
    std::function<bool(TComponent&)> assign;
  };

  TComponent& root_;
  const TEventHandlers* handlers_;
  std::vector<Fixup> fixups_;
};

// The description of the components that root owns.
VANTREL_EXPORT std::string WriteDescription(const TComponent& root);
// Creates the described components in root and sets their stored values.
VANTREL_EXPORT void ReadDescription(TComponent& root, std::string_view text,
                     const TEventHandlers* handlers = nullptr);

}  // namespace vantrel
