// The algorithm manager components: THashManager chooses a hash class by name
// or by stored class name; TCipherManager owns a cipher object of a class
// chosen by name, keys it from a pass phrase with the hash class of a linked
// hash manager, and encrypts and decrypts texts in the default string format.
//
// Stored values (see component.h for the description format):
//   THashManager    OnProgress (when assigned), then "Hash": the class name of
//                   the chosen hash class, when one is set.
//   TCipherManager  Mode (always, so that every description reloads to the
//                   mode it was written in; a description without Mode
//                   loads as cmCTS, the value of a new manager),
//                   HashManager (by component name),
//                   OnProgress (when assigned), then "Cipher": the class
//                   name of the chosen cipher class, when one is set.
// A stored class name must match a registered class's name exactly; one that
// matches none is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/managers/component.h"
#include "vantrel/protection/export.h"
#include "vantrel/protection/protection.h"

namespace vantrel {

// Chooses a hash class by name for an application, as a component that a
// description stores.
class VANTREL_EXPORT THashManager : public TComponent {
 public:
  // The class name of descriptions and of RegisterComponentClass.
  static constexpr std::string_view kClassName = "THashManager";

  // A manager with no class chosen yet; owner and name as for TComponent.
  explicit THashManager(TComponent* owner = nullptr, std::string name = {});

  std::string_view ClassName() const override { return kClassName; }

  // The registered name of HashClass; writing chooses the class registered
  // under the name, or DefaultHashClass when none is.
  // @{
  std::string Algorithm();
  void SetAlgorithm(std::string_view name);
  // @}
  // The registry remark and the digest size, e.g. "Hash, 128bit Digestsize".
  // A written value is ignored.
  // @{
  std::string Description();
  void SetDescription(std::string_view ignored);
  // @}

  // Stored only; the manager never calls it. A description stores the
  // handler name; an event assigned without one is not stored.
  // @{
  const TProgressEvent& OnProgress() const { return on_progress_.Event(); }
  void SetOnProgress(TProgressEvent event) { on_progress_.Assign(std::move(event)); }
  void SetOnProgress(TProgressEvent event, std::string handler_name) {
    on_progress_.Assign(std::move(event), std::move(handler_name));
  }
  // @}

  // The chosen class. Reading an unset class sets it to DefaultHashClass.
  const THashClass& HashClass();
  // nullptr selects DefaultHashClass.
  void SetHashClass(const THashClass* cls);

  // The digest size of HashClass, in bytes.
  std::int32_t DigestSize();

 protected:
  void WriteProperties(TDescriptionWriter& writer) const override;
  bool ReadProperty(const TStoredValue& value, TDescriptionReader& reader) override;

 private:
  const THashClass* hash_class_ = nullptr;  // unset until first chosen or read
  TProgressEventProperty on_progress_;
};

// Owns a cipher object of a class chosen by name, keys it from a pass phrase
// and en- or deciphers texts for an application, as a component that a
// description stores.
class VANTREL_EXPORT TCipherManager : public TComponent {
 public:
  // The class name of descriptions and of RegisterComponentClass.
  static constexpr std::string_view kClassName = "TCipherManager";

  // A manager in mode cmCTS with no class chosen and no cipher object yet;
  // owner and name as for TComponent.
  explicit TCipherManager(TComponent* owner = nullptr, std::string name = {});
  // Destroys the cipher object, which wipes its key material.
  ~TCipherManager() override;

  std::string_view ClassName() const override { return kClassName; }

  // The registered name of CipherClass; writing chooses the class registered
  // under the name, or leaves the class unset (DefaultCipherClass) when none is.
  // @{
  std::string Algorithm();
  void SetAlgorithm(std::string_view name);
  // @}
  // The registry remark and the key size, e.g. "448bit Key". A written value
  // is ignored.
  // @{
  std::string Description();
  void SetDescription(std::string_view ignored);
  // @}

  // The chaining mode of the cipher object; cmCTS for a new manager.
  TCipherMode Mode() const { return mode_; }
  // Also sets the mode of the existing cipher object; the key stays in force.
  void SetMode(TCipherMode mode);

  // The hash manager whose class derives keys at the next InitKey; not owned.
  // It is dropped when that component is destroyed.
  // @{
  THashManager* HashManager() const { return hash_manager_; }
  void SetHashManager(THashManager* manager);
  // @}

  // Stored only; the manager never calls it. A description stores the
  // handler name; an event assigned without one is not stored.
  // @{
  const TProgressEvent& OnProgress() const { return on_progress_.Event(); }
  void SetOnProgress(TProgressEvent event) { on_progress_.Assign(std::move(event)); }
  void SetOnProgress(TProgressEvent event, std::string handler_name) {
    on_progress_.Assign(std::move(event), std::move(handler_name));
  }
  // @}

  // The chosen class; an unset class reads as DefaultCipherClass and is set
  // to it by the read.
  const TCipherClass& CipherClass();
  // A different class destroys the cipher object; nullptr leaves the class
  // unset.
  void SetCipherClass(const TCipherClass* cls);

  // The cipher object, created unkeyed in Mode on first use.
  TCipher& CipherObject();
  // Whether the cipher object exists; does not create it.
  bool HasCipherObject() const { return cipher_object_ != nullptr; }

  // Hands the hash manager's class (if one is linked) to the cipher object,
  // then keys it from the key text.
  void InitKey(std::string_view key, const std::uint8_t* ivector = nullptr);

  // The cipher object's ProcessString with sfDefault: EncryptText answers
  // the ciphertext as text, DecryptText takes such text and answers the bytes.
  // @{
  std::string EncryptText(std::string_view source);
  std::string DecryptText(std::string_view source);
  // @}

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void WriteProperties(TDescriptionWriter& writer) const override;
  bool ReadProperty(const TStoredValue& value, TDescriptionReader& reader) override;

 private:
  THashManager* hash_manager_ = nullptr;
  const TCipherClass* cipher_class_ = nullptr;  // unset until first chosen or read
  Owned<TCipher> cipher_object_;
  TCipherMode mode_ = cmCTS;
  TProgressEventProperty on_progress_;
};

// The name of a mode as a description stores it ("cmCTS"), and back; an
// unknown name answers false.
// @{
VANTREL_EXPORT std::string_view CipherModeName(TCipherMode mode);
VANTREL_EXPORT bool CipherModeFromName(std::string_view name, TCipherMode& mode);
// @}

// Registers THashManager and TCipherManager for loading by class name, once
// per process; later calls and calls from other threads find them registered.
VANTREL_EXPORT void RegisterManagerClasses();

// Registers the manager classes and loads a description into owner, e.g. the
// window's:
//   [HashManager1: THashManager]
//   Hash = "THash_MD5"
//   [CipherManager1: TCipherManager]
//   Mode = cmCTS
//   HashManager = HashManager1
//   Cipher = "TCipher_Blowfish"
// after which FindComponentOf<THashManager>(owner, "HashManager1") answers
// the hash manager.
VANTREL_EXPORT void LoadManagers(TComponent& owner, std::string_view description,
                  const TEventHandlers* handlers = nullptr);

}  // namespace vantrel
