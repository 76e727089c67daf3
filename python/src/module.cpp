// The extension module vantrel._vantrel: hash objects, cipher objects and the
// text codings of the library, for the Python package vantrel, which gives
// them their hashlib-like shape (vantrel/__init__.py).
//
// Inputs are taken through the buffer protocol and read in place. Work on
// more than kReleaseGilAbove bytes runs with the GIL released; each object
// then guards its own state with a mutex, so that two threads updating one
// object take turns instead of racing.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/haval.h"
#include "vantrel/hash/mac.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/snefru.h"
#include "vantrel/hash/square_hash.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/messages.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/string_format.h"
#include "vantrel/protection/utils.h"

namespace py = pybind11;

namespace vantrel::python {

namespace {

// Smaller inputs are processed under the GIL: releasing and taking it back
// costs more than hashing them.
constexpr std::size_t kReleaseGilAbove = 2048;

// Errors of the Python side, raised as the classes of vantrel._errors.
struct UnknownName : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct UsageFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FinishedFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A read-only view of a bytes-like object, held for as long as the work on
// it lasts; a bytearray cannot be resized meanwhile. str is refused, as
// hashlib refuses it.
class InputBuffer {
 public:
  explicit InputBuffer(py::handle object) {
    if (PyUnicode_Check(object.ptr())) {
      throw py::type_error("Strings must be encoded before they are processed");
    }
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer() { PyBuffer_Release(&view_); }

  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }
  std::span<const std::uint8_t> span() const { return {data(), size()}; }
  std::string_view text() const { return {static_cast<const char*>(view_.buf), size()}; }

 private:
  Py_buffer view_{};
};

// Runs work with the GIL released when size is large, holding mutex either way.
template <class Work>
auto Locked(std::mutex& mutex, std::size_t size, Work&& work) {
  if (size <= kReleaseGilAbove && mutex.try_lock()) {
    std::lock_guard lock(mutex, std::adopt_lock);
    return work();
  }
  py::gil_scoped_release release;
  std::lock_guard lock(mutex);
  return work();
}

// Lower-case short class name: "THash_MD5" -> "md5", "TCipher_SAFER_K40" -> "safer_k40".
std::string PythonName(const TClass* cls) {
  std::string name = ShortClassName(cls);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// The registries drop everything up to the first "_" of a name, which would
// cut the short names that hold one ("safer_k40", "crc16_standard"). Such a
// name is looked up whole first ("_" + name drops nothing of it), then as
// given, which serves full class names ("THash_MD5").
template <class Registry>
auto FindByName(const Registry& registry, std::string_view name) {
  const auto* cls = registry.FindAlgorithm("_" + std::string(name));
  return cls != nullptr ? cls : registry.FindAlgorithm(name);
}

const THashClass& HashClassByName(std::string_view name) {
  const THashClass* cls = FindByName(HashRegistry(), name);
  if (cls == nullptr) throw UnknownName("unsupported hash type " + std::string(name));
  return *cls;
}

const TCipherClass& CipherClassByName(std::string_view name) {
  const TCipherClass* cls = FindByName(CipherRegistry(), name);
  if (cls == nullptr) throw UnknownName("unsupported cipher " + std::string(name));
  return *cls;
}

struct ModeName {
  std::string_view name;
  TCipherMode mode;
};
constexpr ModeName kModeNames[] = {
    {"cts", cmCTS}, {"cbc", cmCBC},       {"cfb", cmCFB},       {"ofb", cmOFB},
    {"ecb", cmECB}, {"ctsmac", cmCTSMAC}, {"cbcmac", cmCBCMAC}, {"cfbmac", cmCFBMAC},
};

TCipherMode ModeByName(std::string_view name) {
  for (const ModeName& entry : kModeNames) {
    if (SameText(entry.name, name)) return entry.mode;
  }
  throw UnknownName("unknown cipher mode " + std::string(name));
}

bool IsMacMode(TCipherMode mode) {
  return mode == cmCTSMAC || mode == cmCBCMAC || mode == cmCFBMAC;
}

// A format given by code or by name: a short name (hex, hexl, base64, uu,
// xx, copy), a class name with or without its prefix, or a display name.
// Code 0 (no format, which turns everything into nothing) is refused.
TStringFormatCode FormatCode(const py::handle& format) {
  if (PyLong_Check(format.ptr())) {
    const TStringFormatCode code = format.cast<TStringFormatCode>();
    if (code == sfNone || FindStringFormat(code) == nullptr) {
      throw EStringFormat(FormatMessage(messages::kStringFormatNotExists, {std::to_string(code)}));
    }
    return code;
  }
  const std::string name = format.cast<std::string>();
  static constexpr std::pair<std::string_view, TStringFormatCode> kShortNames[] = {
      {"copy", sfCopy},     {"hex", sfHex}, {"hexl", sfHexLower},
      {"base64", sfBase64}, {"uu", sfUU},   {"xx", sfXX},
  };
  for (const auto& [short_name, code] : kShortNames) {
    if (SameText(short_name, name)) return code;
  }
  for (const TStringFormat* cls : StringFormats()) {
    if (SameText(cls->ClassName(), name) || SameText(ShortClassName(cls), name) ||
        SameText(cls->DisplayName(), name)) {
      return cls->Code();
    }
  }
  throw UnknownName("unknown text format " + name);
}

// The bytes of a text given as str (each character one byte, so it must be
// Latin-1) or as a bytes-like object.
std::string TextBytes(const py::handle& text) {
  if (PyUnicode_Check(text.ptr())) {
    py::object encoded = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(text.ptr(), "latin-1", "strict"));
    if (!encoded) {
      PyErr_Clear();
      throw UsageFault("text holds a character that is no single byte");
    }
    return encoded.cast<std::string>();
  }
  return std::string(InputBuffer(text).text());
}

py::str Latin1(std::string_view bytes) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr));
}

py::bytes NewBytes(std::size_t size, std::uint8_t*& data) {
  auto object = py::reinterpret_steal<py::bytes>(
      PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!object) throw py::error_already_set();
  data = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(object.ptr()));
  return object;
}

// The internal block size of a hash class in bytes; 1 for those that take
// byte by byte.
int HashBlockSize(THash& hash) {
  if (dynamic_cast<THash_MD4*>(&hash) != nullptr) return THash_MD4::kBlockSize;
  if (dynamic_cast<THash_Haval256*>(&hash) != nullptr) return THash_Haval256::kBlockSize;
  if (dynamic_cast<THash_Snefru*>(&hash) != nullptr) return THash_Snefru::kBlockSize;
  if (dynamic_cast<THash_Square*>(&hash) != nullptr) return THash_Square::kBlockSize;
  return 1;
}

// ---------------------------------------------------------------------------
// Hash objects

class Hash {
 public:
  // password keys the object with a MAC, which keeps its own copy of it.
  Hash(const THashClass& cls, const std::optional<std::string>& password) : cls_(&cls) {
    Ref<TMAC> mac;
    if (password) mac = MakeRef<TMAC>(*password);
    hash_ = cls.Create(mac.get());
    hash_->Reset();
  }

  std::string Name() const { return PythonName(cls_); }
  int DigestSize() const { return cls_->DigestSize(); }
  int BlockSize() const { return HashBlockSize(*hash_); }

  void Update(py::handle data) {
    const InputBuffer input(data);
    Locked(mutex_, input.size(), [&] {
      hash_->Absorb(input.span());
      open_digest_.reset();
    });
  }

  // The object stays open for more data, as in hashlib: a clone of its state
  // is finished instead of the object itself.
  py::bytes Digest() {
    const std::string digest = Locked(mutex_, 0, [&] {
      if (!open_digest_) {
        Owned<THash> finished = hash_->Clone();
        finished->Finish();
        const std::span<const std::uint8_t> bytes = finished->Digest();
        open_digest_.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      }
      return *open_digest_;
    });
    return py::bytes(digest);
  }

  // The clone shares the MAC (which holds no state of a digest) by a counted
  // reference.
  std::unique_ptr<Hash> Copy() {
    return Locked(mutex_, 0, [&] {
      std::unique_ptr<Hash> copy(new Hash(*cls_, hash_->Clone()));
      copy->open_digest_ = open_digest_;
      return copy;
    });
  }

  ~Hash() {
    if (open_digest_) SecureWipe(*open_digest_);
  }

 private:
  Hash(const THashClass& cls, Owned<THash> state) : cls_(&cls), hash_(std::move(state)) {}

  const THashClass* cls_;
  Owned<THash> hash_;
  std::optional<std::string> open_digest_;  // digest of the bytes so far, until the next update
  std::mutex mutex_;
};

std::unique_ptr<Hash> NewHash(std::string_view name, py::handle data, py::handle password) {
  const THashClass& cls = HashClassByName(name);
  std::optional<std::string> key;
  if (!password.is_none()) {
    key = PyUnicode_Check(password.ptr()) ? password.cast<std::string>()
                                          : std::string(InputBuffer(password).text());
  }
  const ScopeExit wipe([&] {
    if (key) SecureWipe(*key);
  });
  auto hash = std::make_unique<Hash>(cls, key);
  if (!data.is_none()) hash->Update(data);
  return hash;
}

// ---------------------------------------------------------------------------
// Cipher objects

class Cipher {
 public:
  Cipher(std::string_view name, py::handle key, py::handle passphrase, std::string_view key_hash,
         std::string_view mode, py::handle iv)
      : cipher_(CipherClassByName(name).Create()) {
    cipher_->SetMode(ModeByName(mode));
    if (key.is_none() == passphrase.is_none()) {
      throw UsageFault("give either key or passphrase");
    }
    std::optional<InputBuffer> vector;
    if (!iv.is_none()) {
      vector.emplace(iv);
      if (vector->size() != static_cast<std::size_t>(cipher_->BlockSize())) {
        throw UsageFault("iv must be " + std::to_string(cipher_->BlockSize()) + " bytes for " +
                         Name() + ", not " + std::to_string(vector->size()));
      }
    }
    const std::uint8_t* ivector = vector ? vector->data() : nullptr;
    if (!passphrase.is_none()) {
      std::string text = PyUnicode_Check(passphrase.ptr())
                             ? passphrase.cast<std::string>()
                             : std::string(InputBuffer(passphrase).text());
      const ScopeExit wipe([&] { SecureWipe(text); });
      cipher_->SetHashClass(&HashClassByName(key_hash));
      cipher_->InitKey(text, ivector);
    } else {
      // An empty key is a key of the library like any other (published
      // test vectors use it); a key longer than MaxKeySize is shortened.
      cipher_->Init(InputBuffer(key).span(), ivector);
    }
  }

  std::string Name() const { return PythonName(&cipher_->ClassType()); }
  int BlockSize() const { return cipher_->BlockSize(); }
  int MaxKeySize() const { return cipher_->MaxKeySize(); }
  std::string Mode() const {
    for (const ModeName& entry : kModeNames) {
      if (entry.mode == cipher_->Mode()) return std::string(entry.name);
    }
    return {};
  }

  // One action over the whole input: the register starts from the vector and
  // is reset at the end, so every call stands alone. In the MAC modes the
  // answer is the MAC, one block.
  py::bytes Encrypt(py::handle data) {
    const InputBuffer input(data);
    if (IsMacMode(cipher_->Mode())) return Mac(input);
    return Run(input, actEncode);
  }
  py::bytes Decrypt(py::handle data) {
    if (IsMacMode(cipher_->Mode())) {
      throw UsageFault("the MAC modes compute a MAC: use encrypt()");
    }
    const InputBuffer input(data);
    return Run(input, actDecode);
  }

 private:
  py::bytes Run(const InputBuffer& input, TProtectionAction action) {
    std::uint8_t* out = nullptr;
    py::bytes result = NewBytes(input.size(), out);
    Locked(mutex_, input.size(), [&] {
      cipher_->BeginAction(action);
      const ScopeExit end([&] { cipher_->EndAction(action); });
      const auto size = static_cast<std::int64_t>(input.size());
      if (action == actDecode) {
        cipher_->DecryptBuffer(input.data(), out, size);
      } else {
        cipher_->EncryptBuffer(input.data(), out, size);
      }
    });
    return result;
  }

  // The MAC modes write nothing: the MAC is the register after the data.
  py::bytes Mac(const InputBuffer& input) {
    const std::string mac = Locked(mutex_, input.size(), [&] {
      cipher_->ResetFeedback();
      cipher_->BeginAction(actCalc);
      const ScopeExit end([&] {
        cipher_->EndAction(actCalc);
        cipher_->ResetFeedback();
      });
      cipher_->EncryptBuffer(input.data(), nullptr, static_cast<std::int64_t>(input.size()));
      const std::span<const std::uint8_t> feedback = cipher_->Feedback();
      return std::string(reinterpret_cast<const char*>(feedback.data()), feedback.size());
    });
    return py::bytes(mac);
  }

  Owned<TCipher> cipher_;
  std::mutex mutex_;
};

// The window's road: a cipher manager linked to an MD5 hash manager, keyed
// from the pass phrase, in cmCTS, answering Base64 text without line breaks.
struct WindowManagers {
  explicit WindowManagers(std::string_view name) {
    cipher_manager.SetCipherClass(&CipherClassByName(name));
    hash_manager.SetHashClass(&HashClassOf<THash_MD5>());
    cipher_manager.SetHashManager(&hash_manager);
    cipher_manager.SetMode(cmCTS);
  }
  THashManager hash_manager;
  TCipherManager cipher_manager;
};

std::string PassphraseBytes(py::handle passphrase) {
  return PyUnicode_Check(passphrase.ptr()) ? passphrase.cast<std::string>()
                                           : std::string(InputBuffer(passphrase).text());
}

py::str EncryptText(std::string_view name, py::handle passphrase, py::handle text) {
  WindowManagers window(name);
  std::string key = PassphraseBytes(passphrase);
  const ScopeExit wipe([&] { SecureWipe(key); });
  const std::string plain = PyUnicode_Check(text.ptr()) ? text.cast<std::string>()
                                                        : std::string(InputBuffer(text).text());
  std::string cipher_text;
  {
    py::gil_scoped_release release;
    window.cipher_manager.InitKey(key);
    cipher_text = window.cipher_manager.EncryptText(plain);
  }
  return Latin1(cipher_text);
}

py::bytes DecryptText(std::string_view name, py::handle passphrase, py::handle text) {
  WindowManagers window(name);
  std::string key = PassphraseBytes(passphrase);
  const ScopeExit wipe([&] { SecureWipe(key); });
  const std::string cipher_text = TextBytes(text);
  std::string plain;
  {
    py::gil_scoped_release release;
    window.cipher_manager.InitKey(key);
    plain = window.cipher_manager.DecryptText(cipher_text);
  }
  return py::bytes(plain);
}

// ---------------------------------------------------------------------------
// Codings

py::str ToText(py::handle data, py::handle format) {
  const TStringFormatCode code = FormatCode(format);
  const InputBuffer input(data);
  std::string text;
  {
    std::optional<py::gil_scoped_release> release;
    if (input.size() > kReleaseGilAbove) release.emplace();
    text = BinaryToText(input.text(), code);
  }
  return Latin1(text);
}

py::bytes FromText(py::handle text, py::handle format) {
  const TStringFormatCode code = FormatCode(format);
  const std::string bytes = TextBytes(text);
  std::string result;
  {
    std::optional<py::gil_scoped_release> release;
    if (bytes.size() > kReleaseGilAbove) release.emplace();
    result = TextToBinary(bytes, code);
  }
  return py::bytes(result);
}

// A coder that has ended, by finish() or by an error, takes no more pieces:
// after an error its state is that of a text cut short.
enum class CoderState { kOpen, kFinished, kFailed };

void CheckOpen(CoderState state, const char* what) {
  if (state == CoderState::kFinished) {
    throw FinishedFault(std::string("the ") + what + " is finished");
  }
  if (state == CoderState::kFailed) {
    throw FinishedFault(std::string("the ") + what + " stopped at an error");
  }
}

// Runs one step of a coder, marking it failed when the step raises.
template <class Step>
void CoderStep(CoderState& state, const char* what, Step&& step) {
  CheckOpen(state, what);
  try {
    step();
  } catch (...) {
    state = CoderState::kFailed;
    throw;
  }
}

class TextDecoder {
 public:
  explicit TextDecoder(py::handle format)
      : code_(FormatCode(format)), decoder_(NewTextDecoder(code_)) {}

  TStringFormatCode Format() const { return code_; }
  bool Restarted() {
    return Locked(mutex_, 0, [&] { return restarted_; });
  }
  bool MayRestart() {
    return Locked(mutex_, 0, [&] { return state_ == CoderState::kOpen && decoder_->MayRestart(); });
  }

  py::bytes Update(py::handle text) {
    const std::string piece = TextBytes(text);
    std::string bytes;
    Locked(mutex_, piece.size(), [&] {
      CoderStep(state_, "decoder", [&] {
        restarted_ = false;
        restarted_ = decoder_->Update(piece, bytes);
      });
    });
    return py::bytes(bytes);
  }

  py::bytes Finish() {
    std::string bytes;
    Locked(mutex_, 0, [&] {
      CoderStep(state_, "decoder", [&] {
        restarted_ = false;
        decoder_->Finish(bytes);
        state_ = CoderState::kFinished;
      });
    });
    return py::bytes(bytes);
  }

 private:
  TStringFormatCode code_;
  std::unique_ptr<TTextDecoder> decoder_;
  CoderState state_ = CoderState::kOpen;
  bool restarted_ = false;  // the last update() discarded the bytes before it
  std::mutex mutex_;
};

class TextEncoder {
 public:
  explicit TextEncoder(py::handle format)
      : code_(FormatCode(format)), encoder_(NewTextEncoder(code_)) {}

  TStringFormatCode Format() const { return code_; }

  py::str Update(py::handle data) {
    const InputBuffer input(data);
    std::string text;
    Locked(mutex_, input.size(),
           [&] { CoderStep(state_, "encoder", [&] { encoder_->Update(input.text(), text); }); });
    return Latin1(text);
  }

  py::str Finish() {
    std::string text;
    Locked(mutex_, 0, [&] {
      CoderStep(state_, "encoder", [&] {
        encoder_->Finish(text);
        state_ = CoderState::kFinished;
      });
    });
    return Latin1(text);
  }

 private:
  TStringFormatCode code_;
  std::unique_ptr<TTextEncoder> encoder_;
  CoderState state_ = CoderState::kOpen;
  std::mutex mutex_;
};

template <class Registry>
std::vector<std::string> NamesOf(const Registry& registry) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < registry.Count(); ++i)
    names.push_back(PythonName(registry.ClassAt(i)));
  return names;
}

// The exception classes of vantrel._errors, held for the life of the process.
struct ErrorClasses {
  PyObject* error;
  PyObject* unknown_algorithm;
  PyObject* usage;
  PyObject* format;
  PyObject* cipher;
  PyObject* state;
};
ErrorClasses error_classes;

void TranslateException(std::exception_ptr fault) {
  const ErrorClasses& e = error_classes;
  try {
    if (fault) std::rethrow_exception(fault);
  } catch (const UnknownName& error) {
    PyErr_SetString(e.unknown_algorithm, error.what());
  } catch (const UsageFault& error) {
    PyErr_SetString(e.usage, error.what());
  } catch (const FinishedFault& error) {
    PyErr_SetString(e.state, error.what());
  } catch (const EStringFormat& error) {
    PyErr_SetString(e.format, error.what());
  } catch (const ECipherException& error) {
    const py::object value =
        py::reinterpret_borrow<py::object>(e.cipher)(error.what(), error.ErrorCode());
    PyErr_SetObject(e.cipher, value.ptr());
  } catch (const EStreamError& error) {
    PyErr_SetString(PyExc_OSError, error.what());
  } catch (const Exception& error) {
    PyErr_SetString(e.error, error.what());
  }
}

void RegisterErrors() {
  const py::module_ errors = py::module_::import("vantrel._errors");
  const auto keep = [&](const char* name) { return py::object(errors.attr(name)).release().ptr(); };
  error_classes = {keep("Error"),       keep("UnknownAlgorithmError"), keep("UsageError"),
                   keep("FormatError"), keep("CipherError"),           keep("StateError")};
  py::register_exception_translator(&TranslateException);
}

}  // namespace

}  // namespace vantrel::python

PYBIND11_MODULE(_vantrel, m) {
  using namespace vantrel;
  using namespace vantrel::python;
  m.doc() = "The library's hashes, ciphers and text codings; use the package vantrel.";
  RegisterErrors();

  py::class_<Hash>(m, "Hash", R"(A running digest of one hash or checksum class.

Made by vantrel.new() and vantrel.file_digest(). As in hashlib, digest()
leaves the object open for more data, and copy() makes an independent object
in the same state, however much it has absorbed.)")
      .def_property_readonly("name", &Hash::Name, "Short lower-case name of the class.")
      .def_property_readonly("digest_size", &Hash::DigestSize, "Size of the digest in bytes.")
      .def_property_readonly("block_size", &Hash::BlockSize,
                             "Internal block size in bytes (1 for bytewise classes).")
      .def("update", &Hash::Update, py::arg("data"), "Absorb a bytes-like object.")
      .def("digest", &Hash::Digest,
           "The digest of the bytes absorbed so far; the object stays open for more.")
      .def("copy", &Hash::Copy,
           "An independent object in the same state: updating or finishing one leaves the "
           "other as it was.");

  m.def("_new_hash", &NewHash, py::arg("name"), py::arg("data"), py::arg("password"));
  m.def("_hash_names", [] { return NamesOf(HashRegistry()); });
  m.def("_cipher_names", [] { return NamesOf(CipherRegistry()); });
  m.def("_format_codes", [] {
    std::vector<TStringFormatCode> codes;
    for (const TStringFormat* cls : StringFormats()) codes.push_back(cls->Code());
    return codes;
  });

  py::class_<Cipher>(m, "Cipher", R"(A keyed block cipher in one chaining mode.

Cipher(name, *, key=None, passphrase=None, key_hash="MD5", mode="cts", iv=None)

Give either key (raw bytes; a longer key than max_key_size is shortened to
it) or passphrase (str as UTF-8, or bytes), which is hashed with the hash
class key_hash and the leading bytes of its digest become the key. iv, when
given, is block_size bytes; otherwise the vector is the encrypted all-255
block. mode is one of cts (the library's own block chaining), cbc, cfb, ofb,
ecb, or the MAC modes ctsmac, cbcmac and cfbmac. The ciphertext has exactly
as many bytes as the plain text: no header, vector or padding.

Every encrypt() and decrypt() is one action that starts the chaining afresh
from the vector, so a message must be given whole. In the MAC modes
encrypt() answers the MAC (block_size bytes); in ctsmac and cbcmac the
bytes of a final partial block do not enter it.)")
      .def(py::init<std::string_view, py::handle, py::handle, std::string_view, std::string_view,
                    py::handle>(),
           py::arg("name"), py::kw_only(), py::arg("key") = py::none(),
           py::arg("passphrase") = py::none(), py::arg("key_hash") = "MD5", py::arg("mode") = "cts",
           py::arg("iv") = py::none())
      .def_property_readonly("name", &Cipher::Name, "Short lower-case name of the class.")
      .def_property_readonly("block_size", &Cipher::BlockSize, "Block size in bytes.")
      .def_property_readonly("max_key_size", &Cipher::MaxKeySize, "Largest key in bytes.")
      .def_property_readonly("mode", &Cipher::Mode, "The chaining mode.")
      .def("encrypt", &Cipher::Encrypt, py::arg("data"),
           "Encrypt the data as one action; the MAC modes answer the MAC.")
      .def("decrypt", &Cipher::Decrypt, py::arg("data"), "Decrypt the data as one action.");

  m.def("encrypt_text", &EncryptText, py::arg("name"), py::arg("passphrase"), py::arg("text"));
  m.def("decrypt_text", &DecryptText, py::arg("name"), py::arg("passphrase"), py::arg("text"));
  py::class_<TextDecoder>(m, "TextDecoder", R"(Decodes text of a library format piece by piece.

TextDecoder(format) takes the formats of from_text. The pieces given to
update() may be cut anywhere, even inside a group, a line or a CR LF: the
bytes answered by all update() calls and by finish() are exactly
from_text() of the whole text, and a text that from_text() refuses raises
the same FormatError, at the latest in finish(). After finish() or an
error the decoder takes no more calls (StateError).

Hexadecimal text may start afresh: its first prefix marker ("$", "x" or
"X") discards the bytes before it. When update() did so, the attribute
restarted is True after the call: drop the bytes of the earlier calls and
keep those this call answered. may_restart tells whether a later piece can
still do this.)")
      .def(py::init<py::handle>(), py::arg("format"))
      .def_property_readonly("format", &TextDecoder::Format, "The numeric format code.")
      .def_property_readonly("restarted", &TextDecoder::Restarted,
                             "Whether the last update() discarded the bytes of the calls "
                             "before it.")
      .def_property_readonly("may_restart", &TextDecoder::MayRestart,
                             "Whether a later update() may still discard the bytes given so "
                             "far.")
      .def("update", &TextDecoder::Update, py::arg("text"),
           "Decode the next piece (str of single-byte characters, or bytes-like) and answer "
           "the bytes it completes.")
      .def("finish", &TextDecoder::Finish,
           "End the text and answer the last bytes; raises FormatError for refused text.");

  py::class_<TextEncoder>(m, "TextEncoder",
                          R"(Encodes bytes as text of a library format piece by piece.

TextEncoder(format) takes the formats of to_text. The text answered by all
update() calls and by finish() is exactly to_text() of all the bytes.
After finish() or an error the encoder takes no more calls (StateError).)")
      .def(py::init<py::handle>(), py::arg("format"))
      .def_property_readonly("format", &TextEncoder::Format, "The numeric format code.")
      .def("update", &TextEncoder::Update, py::arg("data"),
           "Encode the next bytes-like piece and answer the text it completes.")
      .def("finish", &TextEncoder::Finish, "End the bytes and answer the rest of the text.");

  m.def("to_text", &ToText, py::arg("data"), py::arg("format"));
  m.def("from_text", &FromText, py::arg("data"), py::arg("format"));
}
