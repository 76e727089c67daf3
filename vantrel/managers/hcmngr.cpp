/*
 * Implements the two manager components and the mode-name table they store. THashManager and
 * TCipherManager each hold a class pointer that stays null until it is chosen, read back or first
 * queried; only then does the registry default take its place. The cipher manager also owns a
 * lazily created cipher object, destroyed on a class change and keyed through InitKey with the
 * linked hash manager's class. Both managers write and read their state as named values, with
 * class names matched exactly against the registries, and LoadManagers registers the two component
 * classes before a description is read.
 */
#include "vantrel/managers/hcmngr.h"

#include <array>
#include <cstddef>
#include <string>

#include "vantrel/protection/registry.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// Indexed by TCipherMode.
constexpr std::array<std::string_view, 8> kCipherModeNames = {
    "cmCTS", "cmCBC", "cmCFB", "cmOFB", "cmECB", "cmCTSMAC", "cmCBCMAC", "cmCFBMAC"};

constexpr std::string_view kOnProgress = "OnProgress";
constexpr std::string_view kStoredHash = "Hash";
constexpr std::string_view kStoredCipher = "Cipher";
constexpr std::string_view kMode = "Mode";
constexpr std::string_view kHashManager = "HashManager";

// The remark of a registered class: its entry text "Name=Remark", trimmed,
// without everything up to and including the first "=". Empty for a class
// without an entry.
std::string RegistryRemark(const TAlgorithmRegistry& registry, const TClass& cls) {
  // A negative index means the class has no entry, which gives the empty remark.
  const std::ptrdiff_t index = registry.IndexOf(&cls);
  if (index < 0) return {};
  std::string_view text = TrimText(registry.Text(static_cast<std::size_t>(index)));
  const std::size_t equals = text.find('=');
  // Trimming happens before the split, so for the entry "Blowfish=Fast" the remark is "Fast"; text
  // with no "=" is returned whole.
  if (equals != std::string_view::npos) text.remove_prefix(equals + 1);
  return std::string(text);
}

// "Remark, 128bit Digestsize", or only the size part when there is no remark.
std::string DescribeClass(std::string remark, std::int32_t bits, std::string_view unit) {
  // With remark "" and bits 448 the result is "448bit Key"; with remark "Hash" and bits 128 it is
  // "Hash, 128bit Digestsize".
  if (!remark.empty()) remark += ", ";
  remark += std::to_string(bits);
  remark += unit;
  return remark;
}

// The first registered class, in registry order, whose class name equals name
// exactly (letter case significant), or nullptr.
template <class C>
const C* FindByClassName(const TAlgorithmRegistryOf<C>& registry, std::string_view name) {
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const C* cls = registry.ClassAt(i);
    // Null entries in the registry are skipped instead of compared.
    if (cls != nullptr && cls->ClassName() == name) return cls;
  }
  return nullptr;
}

}  // namespace

std::string_view CipherModeName(TCipherMode mode) {
  // Any mode at or past the end of the table answers an empty name.
  return mode < kCipherModeNames.size() ? kCipherModeNames[mode] : std::string_view();
}

// The comparison is exact and case-sensitive; mode is written only on a match, so on false it
// keeps the caller's value.
bool CipherModeFromName(std::string_view name, TCipherMode& mode) {
  for (std::size_t i = 0; i < kCipherModeNames.size(); ++i) {
    if (kCipherModeNames[i] == name) {
      mode = static_cast<TCipherMode>(i);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// THashManager

THashManager::THashManager(TComponent* owner, std::string name)
    : TComponent(owner, std::move(name)) {}

// Goes through HashClass, so asking for the name of an unset manager fixes its class to the
// default, and a later write then stores it.
std::string THashManager::Algorithm() {
  return HashRegistry().AlgorithmName(&HashClass());
}

void THashManager::SetAlgorithm(std::string_view name) {
  // The registry's answer is passed straight on, so a name it does not know lands on
  // DefaultHashClass through SetHashClass.
  SetHashClass(HashRegistry().FindAlgorithm(name));
}

std::string THashManager::Description() {
  const THashClass& cls = HashClass();
  // DigestSize is in bytes, so a 16-byte digest shows as 128 bits.
  return DescribeClass(RegistryRemark(HashRegistry(), cls), cls.DigestSize() * 8, "bit Digestsize");
}

void THashManager::SetDescription(std::string_view /*ignored*/) {}

const THashClass& THashManager::HashClass() {
  // After this call hash_class_ is not null, which the dereference below relies on.
  if (hash_class_ == nullptr) SetHashClass(nullptr);
  return *hash_class_;
}

void THashManager::SetHashClass(const THashClass* cls) {
  hash_class_ = cls != nullptr ? cls : &DefaultHashClass();
}

std::int32_t THashManager::DigestSize() {
  return HashClass().DigestSize();
}

void THashManager::WriteProperties(TDescriptionWriter& writer) const {
  on_progress_.Write(kOnProgress, writer);
  // Only a chosen class is written; an unset manager stores no Hash value and reloads unset.
  if (hash_class_ != nullptr) writer.WriteText(kStoredHash, hash_class_->ClassName());
}

bool THashManager::ReadProperty(const TStoredValue& value, TDescriptionReader& reader) {
  if (value.name == kOnProgress) {
    on_progress_.Read(value, reader);
    return true;
  }
  if (value.name == kStoredHash) {
    // Answers true even when no registered class matches, so the base class never sees a Hash
    // value and the current class stays as it was.
    if (const THashClass* cls = FindByClassName(HashRegistry(), value.Text())) SetHashClass(cls);
    return true;
  }
  return TComponent::ReadProperty(value, reader);
}

// ---------------------------------------------------------------------------
// TCipherManager

TCipherManager::TCipherManager(TComponent* owner, std::string name)
    : TComponent(owner, std::move(name)) {}

TCipherManager::~TCipherManager() {
  cipher_object_.reset();
}

std::string TCipherManager::Algorithm() {
  return CipherRegistry().AlgorithmName(&CipherClass());
}

void TCipherManager::SetAlgorithm(std::string_view name) {
  SetCipherClass(CipherRegistry().FindAlgorithm(name));
}

std::string TCipherManager::Description() {
  const TCipherClass& cls = CipherClass();
  // MaxKeySize is in bytes; 56 bytes with no remark gives "448bit Key".
  return DescribeClass(RegistryRemark(CipherRegistry(), cls), cls.Context().MaxKeySize * 8,
                       "bit Key");
}

void TCipherManager::SetDescription(std::string_view /*ignored*/) {}

void TCipherManager::SetMode(TCipherMode mode) {
  mode_ = mode;
  // Without an object only mode_ changes; CipherObject applies it when the object is created.
  if (cipher_object_ != nullptr) cipher_object_->SetMode(mode);
}

void TCipherManager::SetHashManager(THashManager* manager) {
  // The early return keeps a relinked manager from being unregistered and registered again;
  // FreeNotification is what makes the manager's removal reach Notification.
  if (manager == hash_manager_) return;
  if (hash_manager_ != nullptr) hash_manager_->RemoveFreeNotification(this);
  hash_manager_ = manager;
  if (manager != nullptr) manager->FreeNotification(this);
}

const TCipherClass& TCipherManager::CipherClass() {
  // Unlike THashManager, a nullptr set here is stored as is and only replaced when read.
  if (cipher_class_ == nullptr) cipher_class_ = &DefaultCipherClass();
  return *cipher_class_;
}

void TCipherManager::SetCipherClass(const TCipherClass* cls) {
  // Comparing with CipherClass() makes an unset class count as the default. Choosing
  // DefaultCipherClass on an unset manager keeps the object, while nullptr on such a manager
  // destroys the object and leaves the class unset again.
  if (cls == &CipherClass()) return;
  cipher_object_.reset();  // wipes the key material
  cipher_class_ = cls;
}

TCipher& TCipherManager::CipherObject() {
  if (cipher_object_ == nullptr) {
    // The mode is applied before the object is stored, so a mode set earlier holds from the first
    // use.
    Owned<TCipher> object = CipherClass().Create();
    object->SetMode(mode_);
    cipher_object_ = std::move(object);
  }
  return *cipher_object_;
}

void TCipherManager::InitKey(std::string_view key, const std::uint8_t* ivector) {
  TCipher& cipher = CipherObject();
  // The hash class is handed over before keying because the key is derived in InitKey; with no
  // linked hash manager no hash class is handed over.
  if (hash_manager_ != nullptr) cipher.SetHashClass(&hash_manager_->HashClass());
  cipher.InitKey(key, ivector);
}

std::string TCipherManager::EncryptText(std::string_view source) {
  // Both texts go through CipherObject, so calling them before InitKey creates the object unkeyed.
  return CipherObject().ProcessString(source, actEncode, sfDefault);
}

std::string TCipherManager::DecryptText(std::string_view source) {
  return CipherObject().ProcessString(source, actDecode, sfDefault);
}

void TCipherManager::Notification(TComponent* component, TOperation operation) {
  // The base handling runs first; the link is then cleared through SetHashManager, which also
  // removes the free notification from the departing manager.
  TComponent::Notification(component, operation);
  if (operation == opRemove && component != nullptr && component == hash_manager_) {
    SetHashManager(nullptr);
  }
}

void TCipherManager::WriteProperties(TDescriptionWriter& writer) const {
  // Written whatever its value: a mode left out would load as the mode of a
  // new manager, which is not the one saved unless that was cmCTS.
  writer.WriteSymbol(kMode, CipherModeName(mode_));
  writer.WriteReference(kHashManager, hash_manager_);
  on_progress_.Write(kOnProgress, writer);
  // Reading CipherClass beforehand sets the class, so Cipher is then written as the default's
  // class name.
  if (cipher_class_ != nullptr) writer.WriteText(kStoredCipher, cipher_class_->ClassName());
}

bool TCipherManager::ReadProperty(const TStoredValue& value, TDescriptionReader& reader) {
  if (value.name == kMode) {
    // mode starts as the current mode, so when the name is unknown and Fail returns, SetMode
    // reapplies the mode already in force.
    TCipherMode mode = mode_;
    if (!CipherModeFromName(value.Symbol(), mode)) value.Fail("not a cipher mode");
    SetMode(mode);
    return true;
  }
  if (value.name == kHashManager) {
    // The link goes through SetHashManager, so the free notification is registered just as for a
    // direct assignment.
    reader.ReadReference<THashManager>(value,
                                       [this](THashManager* manager) { SetHashManager(manager); });
    return true;
  }
  if (value.name == kOnProgress) {
    on_progress_.Read(value, reader);
    return true;
  }
  if (value.name == kStoredCipher) {
    // As with Hash, an unmatched name is consumed and leaves the class as it was.
    if (const TCipherClass* cls = FindByClassName(CipherRegistry(), value.Text())) {
      SetCipherClass(cls);
    }
    return true;
  }
  return TComponent::ReadProperty(value, reader);
}

// ---------------------------------------------------------------------------
// Loading

void RegisterManagerClasses() {
  // Once per process: a thread that loads while another registers waits here
  // until both classes are in the table.
  static const bool registered = [] {
    RegisterComponentClass<THashManager>();
    RegisterComponentClass<TCipherManager>();
    return true;
  }();
  (void)registered;
}

void LoadManagers(TComponent& owner, std::string_view description, const TEventHandlers* handlers) {
  // Registration comes first so the reader finds both manager classes by the class names the
  // description uses.
  RegisterManagerClasses();
  ReadDescription(owner, description, handlers);
}

}  // namespace vantrel
