/*
 * Turns a tree of owned components into description text and back, and keeps their ownership and
 * free-notification links. Reading runs in stages: ParseDescription splits the text into Sections
 * of TStoredValues, and TDescriptionReader::Read then creates each section's component through the
 * class registry and feeds it its values. Component references are queued as fixups and resolved
 * only after every section is read. Any failure deletes the components made by that load, newest
 * first. The class registry is a process-wide map guarded by a shared mutex.
 */
#include "vantrel/managers/component.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// Templates for FormatMessage; each placeholder is filled with a string argument, so FailAt passes
// the line number already converted.
constexpr std::string_view kNameNotIdentifier = "Component name \"%s\" is not an identifier";
constexpr std::string_view kNameTaken =
    "Name \"%s\" is already taken by another component of the owner";
constexpr std::string_view kDescriptionLine = "Description line %d: %s";

// Upper-case digits, so AppendQuoted writes byte E9 hex as \xE9; DecodeQuoted accepts either case.
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// ASCII only and never empty: "_a1" passes, "1a" and "a-b" fail.
bool IsIdentifier(std::string_view text) {
  if (text.empty() || !IsIdentifierStart(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

[[noreturn]] void FailAt(int line, std::string_view detail) {
  throw EDescriptionError(FormatMessage(kDescriptionLine, {std::to_string(line), detail}));
}

// The inverse of DecodeQuoted. The cast to unsigned char sends bytes 128 and up to the hex branch,
// so a newline becomes \x0A and byte E9 hex becomes \xE9.
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 32 && byte <= 126) {
      out += c;
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  out += '"';
}

// Decodes a quoted text value; quoted starts with the opening quote and must
// end with the closing one.
std::string DecodeQuoted(std::string_view quoted, int line) {
  std::string out;
  // Starts at 1 to skip the opening quote, which ParseValue has already checked.
  std::size_t i = 1;
  for (;;) {
    if (i >= quoted.size()) FailAt(line, "text value without closing quote");
    const char c = quoted[i++];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character yields '\0', which falls through to the invalid-escape
    // error.
    const char escape = i < quoted.size() ? quoted[i++] : '\0';
    if (escape == '"' || escape == '\\') {
      out += escape;
    } else if (escape == 'x' && i + 2 <= quoted.size() && HexValue(quoted[i]) >= 0 &&
               HexValue(quoted[i + 1]) >= 0) {
      // Two hex digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A.
      out += static_cast<char>(HexValue(quoted[i]) * 16 + HexValue(quoted[i + 1]));
      i += 2;
    } else {
      FailAt(line, "invalid escape in text value");
    }
  }
  // ParseValue trims the value first, so any character left after the closing quote is an error
  // rather than trailing blanks.
  if (i != quoted.size()) FailAt(line, "text after the closing quote");
  return out;
}

// One "[Name: Class]" header and the values below it; line is the header's line, used for class
// and name errors.
struct Section {
  int line = 0;
  std::string name;
  std::string class_name;
  std::vector<TStoredValue> values;
};

// The caller guarantees a trimmed entry that starts with '['. It is split at the first colon, so
// "[ Hash1 : THashManager ]" gives name "Hash1" and class "THashManager"; an empty name is
// allowed, an empty class name is not.
Section ParseHeader(std::string_view entry, int line) {
  if (entry.back() != ']') FailAt(line, "section header without closing \"]\"");
  const std::string_view inner = entry.substr(1, entry.size() - 2);
  const std::size_t colon = inner.find(':');
  if (colon == std::string_view::npos) FailAt(line, "section header without \":\"");
  Section section;
  section.line = line;
  section.name = TrimText(inner.substr(0, colon));
  section.class_name = TrimText(inner.substr(colon + 1));
  if (!section.name.empty() && !IsIdentifier(section.name)) {
    FailAt(line, FormatMessage(kNameNotIdentifier, {section.name}));
  }
  if (!IsIdentifier(section.class_name)) FailAt(line, "section header without a class name");
  return section;
}

// Splitting at the first '=' lets a quoted text contain '='. An empty value, a number or anything
// else that is not an identifier fails.
TStoredValue ParseValue(std::string_view entry, int line) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) FailAt(line, "expected \"Key = Value\"");
  TStoredValue value;
  value.line = line;
  value.name = TrimText(entry.substr(0, equals));
  if (!IsIdentifier(value.name)) FailAt(line, "key is not an identifier");
  const std::string_view data = TrimText(entry.substr(equals + 1));
  if (!data.empty() && data.front() == '"') {
    value.kind = TStoredValue::Kind::kText;
    value.data = DecodeQuoted(data, line);
  } else if (IsIdentifier(data)) {
    value.kind = TStoredValue::Kind::kSymbol;
    value.data = data;
  } else {
    FailAt(line, "value is neither a quoted text nor a symbol");
  }
  return value;
}

// Line numbers count every line, blank and comment lines too, so messages match the text. When no
// LF is left, find returns npos, substr takes the rest and the loop ends.
std::vector<Section> ParseDescription(std::string_view text) {
  std::vector<Section> sections;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view entry = TrimText(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (entry.empty() || entry.front() == '#') continue;
    if (entry.front() == '[') {
      sections.push_back(ParseHeader(entry, line));
    } else if (sections.empty()) {
      FailAt(line, "value before the first section header");
    } else {
      sections.back().values.push_back(ParseValue(entry, line));
    }
  }
  return sections;
}

using ComponentClassMap = std::map<std::string, TComponentFactory, std::less<>>;

// The class table is process-wide: loads in several threads read it while a
// registration may write it.
std::shared_mutex& ComponentClassesLock() {
  static std::shared_mutex lock;
  return lock;
}

ComponentClassMap& ComponentClasses() {
  static ComponentClassMap classes;
  return classes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored values and event properties

const std::string& TStoredValue::Text() const {
  // Both accessors fail through Fail, so the message names the line and key of the mismatched
  // value.
  if (kind != Kind::kText) Fail("expected a quoted text");
  return data;
}

const std::string& TStoredValue::Symbol() const {
  if (kind != Kind::kSymbol) Fail("expected a symbol");
  return data;
}

void TStoredValue::Fail(std::string_view detail) const {
  FailAt(line, name + ": " + std::string(detail));
}

void TProgressEventProperty::Assign(TProgressEvent event, std::string handler_name) {
  event_ = std::move(event);
  handler_name_ = std::move(handler_name);
}

// Nothing is written for an empty event or one assigned without a name, so such an event is lost
// on reload.
void TProgressEventProperty::Write(std::string_view name, TDescriptionWriter& writer) const {
  if (event_ && !handler_name_.empty()) writer.WriteSymbol(name, handler_name_);
}

// Handler throws before Assign, so a failed read leaves the old event and name in place.
void TProgressEventProperty::Read(const TStoredValue& value, TDescriptionReader& reader) {
  Assign(reader.Handler(value), value.Symbol());
}

// ---------------------------------------------------------------------------
// Components

TComponent::TComponent(TComponent* owner, std::string name) {
  // Checked before the component joins the owner's list, with self null, so a rejected name leaves
  // the owner untouched.
  CheckName(owner, nullptr, name);
  name_ = std::move(name);
  // The owner's opInsert notification runs after the name is set.
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The link is dropped on both sides before the other is told, so its RemoveFreeNotification call
  // finds nothing left.
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    std::erase(other->free_notifies_, this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // Leaving last sends opRemove through the owner, which also reaches this component's siblings.
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetName(std::string name) {
  // The early return lets a component keep its own name; CheckName also skips self, so a change in
  // letter case alone is accepted.
  if (name == name_) return;
  CheckName(owner_, this, name);
  name_ = std::move(name);
}

void TComponent::CheckName(const TComponent* owner, const TComponent* self, std::string_view name) {
  // Unnamed components never clash; without an owner only the form of the name is checked.
  if (name.empty()) return;
  if (!IsIdentifier(name)) throw EComponentError(FormatMessage(kNameNotIdentifier, {name}));
  if (owner == nullptr) return;
  for (const TComponent* sibling : owner->components_) {
    if (sibling != self && SameText(sibling->name_, name)) {
      throw EComponentError(FormatMessage(kNameTaken, {name}));
    }
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Returns the first match in insertion order; an empty name is never found, even though unnamed
  // components exist.
  if (name.empty()) return nullptr;
  for (TComponent* component : components_) {
    if (SameText(component->name_, name)) return component;
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Only this side is searched, because the two lists are always changed together.
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) != free_notifies_.end()) {
    return;
  }
  free_notifies_.push_back(component);
  component->free_notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  std::erase(free_notifies_, component);
  std::erase(component->free_notifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) RemoveFreeNotification(component);
  // By index: a component may leave the list while it is being told.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    components_[i]->Notification(component, operation);
  }
}

void TComponent::WriteProperties(TDescriptionWriter& /*writer*/) const {}

bool TComponent::ReadProperty(const TStoredValue& /*value*/, TDescriptionReader& /*reader*/) {
  return false;
}

void TComponent::InsertComponent(TComponent* component) {
  // The owner notifies itself, and the base Notification passes opInsert on to every owned
  // component, the new one included.
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // The removed component is erased before opRemove goes out, so it is not told about itself.
  std::erase(components_, component);
  component->owner_ = nullptr;
  Notification(component, opRemove);
}

void TComponent::DestroyComponents() {
  // Each owned component takes itself out of the list when it is destroyed.
  while (!components_.empty()) delete components_.back();
}

// ---------------------------------------------------------------------------
// Component classes

void RegisterComponentClass(std::string_view class_name, TComponentFactory factory) {
  const std::unique_lock lock(ComponentClassesLock());
  // An exclusive lock; insert_or_assign replaces a factory registered earlier under the same name.
  ComponentClasses().insert_or_assign(std::string(class_name), factory);
}

TComponentFactory FindComponentClass(std::string_view class_name) {
  const std::shared_lock lock(ComponentClassesLock());
  const ComponentClassMap& classes = ComponentClasses();
  const auto found = classes.find(class_name);
  // The factory is returned by value, so it stays usable after the shared lock is released.
  return found == classes.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Writing

void TDescriptionWriter::WriteText(std::string_view name, std::string_view value) {
  text_ += name;
  text_ += " = ";
  AppendQuoted(text_, value);
  text_ += '\n';
}

void TDescriptionWriter::WriteSymbol(std::string_view name, std::string_view symbol) {
  text_ += name;
  text_ += " = ";
  text_ += symbol;
  text_ += '\n';
}

void TDescriptionWriter::WriteReference(std::string_view name, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) WriteSymbol(name, component->Name());
}

// A fresh writer, so text_ starts empty. A section reads "[Name: Class]" on its own line, then the
// component's values, with an empty line before each section after the first.
std::string TDescriptionWriter::Write(const TComponent& root) {
  TDescriptionWriter writer;
  for (std::size_t i = 0; i < root.components_.size(); ++i) {
    const TComponent& component = *root.components_[i];
    if (i > 0) writer.text_ += '\n';
    writer.text_ += '[';
    writer.text_ += component.Name();
    writer.text_ += ": ";
    writer.text_ += component.ClassName();
    writer.text_ += "]\n";
    component.WriteProperties(writer);
  }
  return std::move(writer.text_);
}

// ---------------------------------------------------------------------------
// Loading

void TDescriptionReader::Read(std::string_view text) {
  // The whole text is parsed first, so a syntax error creates no component.
  const std::vector<Section> sections = ParseDescription(text);
  fixups_.clear();
  std::vector<TComponent*> created;
  try {
    for (const Section& section : sections) {
      const TComponentFactory factory = FindComponentClass(section.class_name);
      if (factory == nullptr) FailAt(section.line, "unknown component class " + section.class_name);
      // The factory makes an unnamed component owned by root_, and it is tracked at once so a
      // later failure still deletes it.
      TComponent* component = factory(root_);
      created.push_back(component);
      try {
        component->SetName(section.name);
      } catch (const EComponentError& error) {
        // Name clashes are rethrown as EDescriptionError with the section's line.
        FailAt(section.line, error.what());
      }
      for (const TStoredValue& value : section.values) {
        if (!component->ReadProperty(value, *this)) {
          value.Fail("not a stored value of " + std::string(component->ClassName()));
        }
      }
    }
    for (const Fixup& fixup : fixups_) {
      // Looked up among all of root's components, including ones that existed before this load.
      TComponent* target = root_.FindComponent(fixup.value.data);
      if (target == nullptr) fixup.value.Fail("no component named " + fixup.value.data);
      if (!fixup.assign(*target)) {
        fixup.value.Fail(std::string(target->ClassName()) + " does not fit this property");
      }
    }
  } catch (...) {
    fixups_.clear();
    // Newest first; each delete takes the component out of root_.
    for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
    throw;
  }
  fixups_.clear();
}

void TDescriptionReader::ReadReference(const TStoredValue& value,
                                       std::function<bool(TComponent&)> assign) {
  value.Symbol();  // checks the kind now, with the line of the value
  fixups_.push_back({value, std::move(assign)});
}

const TProgressEvent& TDescriptionReader::Handler(const TStoredValue& value) const {
  const std::string& name = value.Symbol();
  // With no handler map every handler symbol fails; Fail does not return, so no return follows.
  if (handlers_ != nullptr) {
    const auto found = handlers_->find(name);
    if (found != handlers_->end()) return found->second;
  }
  value.Fail("no event handler named " + name);
}

std::string WriteDescription(const TComponent& root) {
  return TDescriptionWriter::Write(root);
}

void ReadDescription(TComponent& root, std::string_view text, const TEventHandlers* handlers) {
  TDescriptionReader(root, handlers).Read(text);
}

}  // namespace vantrel
