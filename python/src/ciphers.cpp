// Cipher objects over every class of the cipher registry, and the window's
// text encryption.
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "python/src/arguments.h"
#include "python/src/bindings.h"
#include "python/src/hashes.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/utils.h"

namespace vantrel::python {

namespace {

// Finds the class by its short or full name through FindByName; UnknownName reaches Python as
// UnknownAlgorithmError, so Create is only called on a class the registry holds.
const TCipherClass& CipherClassByName(std::string_view name) {
  const TCipherClass* cls = FindByName(CipherRegistry(), name);
  if (cls == nullptr) throw UnknownName("unsupported cipher " + std::string(name));
  return *cls;
}

struct ModeName {
  std::string_view name;
  TCipherMode mode;
};
// The one table for both directions: ModeByName turns a name into a mode, and Mode() turns the
// cipher's mode back into the first name listed for it, so a mode added here is both accepted and
// reported.
constexpr ModeName kModeNames[] = {
    {"cts", cmCTS}, {"cbc", cmCBC},       {"cfb", cmCFB},       {"ofb", cmOFB},
    {"ecb", cmECB}, {"ctsmac", cmCTSMAC}, {"cbcmac", cmCBCMAC}, {"cfbmac", cmCFBMAC},
};

// The first entry whose name SameText matches wins; a name with no match raises UnknownName, which
// quotes the text as given.
TCipherMode ModeByName(std::string_view name) {
  for (const ModeName& entry : kModeNames) {
    if (SameText(entry.name, name)) return entry.mode;
  }
  throw UnknownName("unknown cipher mode " + std::string(name));
}

// In these three modes Encrypt answers the register left after the data instead of ciphertext, and
// Decrypt refuses to run.
bool IsMacMode(TCipherMode mode) {
  return mode == cmCTSMAC || mode == cmCBCMAC || mode == cmCFBMAC;
}

// Every key length that the class takes as it is, ascending.
std::vector<std::int32_t> KeySizesOf(const TCipherClass& cls) {
  // Each range is expanded into all of its lengths: ranges 16..16, 24..24 and 32..32 give [16, 24,
  // 32], and one range 1..56 gives 56 entries.
  std::vector<std::int32_t> sizes;
  for (const TKeySizeRange& run : cls.KeySizes()) {
    for (std::int32_t size = run.Min; size <= run.Max; ++size) sizes.push_back(size);
  }
  return sizes;
}

// The key lengths of a class as a reader counts them: "16, 24 or 32",
// "1 to 56".
std::string KeySizesText(const TCipherClass& cls) {
  std::vector<std::string> runs;
  for (const TKeySizeRange& run : cls.KeySizes()) {
    runs.push_back(run.Min == run.Max ? std::to_string(run.Min)
                                      : std::to_string(run.Min) + " to " + std::to_string(run.Max));
  }
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The last run is joined with " or " and every earlier one with ", ": three runs give "16, 24
    // or 32", two give "8 or 16", one gives "1 to 56".
    if (i > 0) text += i + 1 == runs.size() ? " or " : ", ";
    text += runs[i];
  }
  return text;
}

// Refuses a key length that Init would pad or shorten. digest names the
// hash class whose digest of a pass phrase gives the key, or is empty for a
// raw key.
void CheckKeyTakenAsIs(const TCipherClass& cls, std::int32_t size, const std::string& digest) {
  // next walks upward from size to the first length the class takes, stopping at MaxKeySize. For a
  // class taking 16, 24 or 32 bytes, size 20 walks to 24 and reports "padded to 24", while size 40
  // is over the maximum and reports "shortened to 32".
  if (cls.TakesKeySize(size)) return;
  std::int32_t next = size;
  while (next < cls.MaxKeySize() && !cls.TakesKeySize(next)) ++next;
  const std::string fate = size > cls.MaxKeySize()
                               ? "shortened to " + std::to_string(cls.MaxKeySize())
                               : "padded to " + std::to_string(next);
  const std::string key = "a key of " + std::to_string(size) + " bytes";
  std::string message =
      PythonName(&cls) + " takes keys of " + KeySizesText(cls) + " bytes as they are; ";
  if (digest.empty()) {
    message += key + " would be " + fate + " (strict_key=False lets that happen)";
  } else {
    message += "the " + digest + " digest of the pass phrase gives " + key + ", which would be " +
               fate + " (choose a key_hash with a longer digest, or strict_key=False)";
  }
  // Raised as CipherError carrying the library's key-length code, so a refusal under strict_key
  // looks like the library's own key-length error.
  throw CipherFault(message, kCipherErrorKeyLength);
}

class Cipher {
 public:
  // Steps run in a fixed order: the class is created from the name, then the mode is set and
  // strict_key is read, and only then are key and passphrase checked. A bad name or mode is
  // therefore reported before a key error. Giving both key and passphrase, or neither, raises
  // UsageFault.
  Cipher(py::handle name, py::handle key, py::handle passphrase, py::handle key_hash,
         py::handle mode, py::handle iv, py::handle strict_key)
      : cipher_(CipherClassByName(NameArgument(name, "name")).Create()) {
    cipher_->SetMode(ModeByName(NameArgument(mode, "mode")));
    const bool strict = FlagArgument(strict_key, "strict_key");
    if (key.is_none() == passphrase.is_none()) {
      throw UsageFault("give either key or passphrase");
    }
    std::optional<InputBuffer> vector;
    // The vector must be exactly one block; when iv is None a null pointer leaves the choice of
    // vector to Init or InitKey.
    if (!iv.is_none()) {
      vector.emplace(iv);
      if (vector->size() != static_cast<std::size_t>(cipher_->BlockSize())) {
        throw UsageFault("iv must be " + std::to_string(cipher_->BlockSize()) + " bytes for " +
                         Name() + ", not " + std::to_string(vector->size()));
      }
    }
    const std::uint8_t* ivector = vector ? vector->data() : nullptr;
    const TCipherClass& cls = cipher_->ClassType();
    // A pass phrase gives a key of the digest's length, capped at MaxKeySize, which is why the
    // strict check is run on that minimum. SetHashClass must come before InitKey, since InitKey
    // hashes the phrase with that class. The phrase copy is wiped on every exit, including a
    // throw.
    if (!passphrase.is_none()) {
      const THashClass& hash_class = HashClassByName(NameArgument(key_hash, "key_hash"));
      std::string text = SecretArgument(passphrase, "passphrase");
      const ScopeExit wipe([&] { SecureWipe(text); });
      if (strict) {
        CheckKeyTakenAsIs(cls, std::min(hash_class.DigestSize(), cls.MaxKeySize()),
                          HashName(hash_class));
      }
      cipher_->SetHashClass(&hash_class);
      cipher_->InitKey(text, ivector);
    } else {
      // An empty key is a key of the library like any other (published
      // test vectors use it); a key longer than MaxKeySize is shortened.
      const InputBuffer bytes(key);
      if (strict) {
        // A buffer longer than INT32_MAX bytes is clamped rather than wrapped by the cast; it
        // still counts as longer than MaxKeySize and is reported as shortened.
        const std::size_t size = std::min<std::size_t>(bytes.size(), INT32_MAX);
        CheckKeyTakenAsIs(cls, static_cast<std::int32_t>(size), "");
      }
      cipher_->Init(bytes.span(), ivector);
    }
  }

  std::string Name() const { return PythonName(&cipher_->ClassType()); }
  int BlockSize() const { return cipher_->BlockSize(); }
  int MaxKeySize() const { return cipher_->MaxKeySize(); }
  py::tuple KeySizes() const { return py::tuple(py::cast(KeySizesOf(cipher_->ClassType()))); }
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
    // The buffer stays held for the whole call, so a bytearray given as data cannot be resized
    // while the cipher reads it.
    const InputBuffer input(data);
    if (IsMacMode(cipher_->Mode())) return Mac(input);
    return Run(input, actEncode);
  }
  py::bytes Decrypt(py::handle data) {
    // The mode is checked before the argument is read, so in a MAC mode decrypt() raises
    // UsageFault even for an argument that is not bytes-like.
    if (IsMacMode(cipher_->Mode())) {
      throw UsageFault("the MAC modes compute a MAC: use encrypt()");
    }
    const InputBuffer input(data);
    return Run(input, actDecode);
  }

 private:
  // The result object is made while the GIL is held, before Locked may release it; only the raw
  // pointer out is written inside the lock. Output has exactly as many bytes as input. ScopeExit
  // runs EndAction even when the buffer call throws.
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
    // Feedback is reset before the data, so the MAC starts from the vector whatever earlier calls
    // left behind, and again on exit, even after a throw. The register is copied into a string in
    // the return statement, which runs before the ScopeExit resets it. The bytes object is built
    // after Locked, once the GIL is held again.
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

  // mutex_ serializes every use of cipher_, because Locked may release the GIL and let another
  // thread call the same object.
  Owned<TCipher> cipher_;
  std::mutex mutex_;
};

// The window's road: a cipher manager linked to an MD5 hash manager, keyed
// from the pass phrase, in cmCTS, answering Base64 text without line breaks.
struct WindowManagers {
  // hash_manager is declared before cipher_manager, so it is destroyed after it and outlives the
  // pointer that SetHashManager hands over.
  explicit WindowManagers(std::string_view name) {
    cipher_manager.SetCipherClass(&CipherClassByName(name));
    hash_manager.SetHashClass(&HashClassOf<THash_MD5>());
    cipher_manager.SetHashManager(&hash_manager);
    cipher_manager.SetMode(cmCTS);
  }
  THashManager hash_manager;
  TCipherManager cipher_manager;
};

// The text is read as a secret (a str as UTF-8, or bytes), and both it and the key are wiped on
// every exit. The GIL is released for all of the manager's work, whatever the size of the text.
py::str EncryptText(py::handle name, py::handle passphrase, py::handle text) {
  WindowManagers window(NameArgument(name, "name"));
  std::string key = SecretArgument(passphrase, "passphrase");
  const ScopeExit wipe_key([&] { SecureWipe(key); });
  std::string plain = SecretArgument(text, "text");
  const ScopeExit wipe_plain([&] { SecureWipe(plain); });
  std::string cipher_text;
  {
    py::gil_scoped_release release;
    window.cipher_manager.InitKey(key);
    cipher_text = window.cipher_manager.EncryptText(plain);
  }
  return Latin1(cipher_text);
}

// plain is declared outside the released block, so its wipe also covers a throw from DecryptText.
// The text is read through TextArgument: a str of characters up to U+00FF, or bytes-like.
py::bytes DecryptText(py::handle name, py::handle passphrase, py::handle text, py::handle lenient) {
  WindowManagers window(NameArgument(name, "name"));
  const bool forgiving = FlagArgument(lenient, "lenient");
  std::string key = SecretArgument(passphrase, "passphrase");
  const ScopeExit wipe_key([&] { SecureWipe(key); });
  const TextArgument cipher_text(text, "text");
  std::string plain;
  const ScopeExit wipe_plain([&] { SecureWipe(plain); });
  {
    py::gil_scoped_release release;
    // Unless lenient is set, the whole text goes through the strict Base64 check before the key is
    // set, so text the strict reading refuses never reaches the manager's forgiving decoder.
    if (!forgiving) {
      const std::unique_ptr<TStrictTextCheck> check = NewStrictTextCheck(sfBase64);
      check->Update(cipher_text.text());
      check->Finish();
    }
    window.cipher_manager.InitKey(key);
    plain = window.cipher_manager.DecryptText(std::string(cipher_text.text()));
  }
  return py::bytes(plain);
}

}  // namespace

void BindCiphers(py::module_& module) {
  py::class_<Cipher> cipher(
      module, "Cipher",
      R"(Cipher(name, *, key=None, passphrase=None, key_hash='MD5', mode='cts', iv=None, strict_key=False)
--

A keyed block cipher in one chaining mode.

Give either key (raw bytes) or passphrase (str as UTF-8, or bytes), which is
hashed with the hash class key_hash: the leading bytes of its digest, at
most max_key_size of them, become the key. As the library does, a key
longer than max_key_size is shortened to it and a key of a length the
cipher does not take as it is (see key_sizes) is padded, with zero bytes or
by the cipher's own extension rule; strict_key=True refuses both with
CipherError (error_code 2), also where the key_hash digest is too short.

iv, when given, is block_size bytes; otherwise the vector is the encrypted
all-255 block, the same for every message under the key. mode is one of
cts (the library's own block chaining), cbc, cfb, ofb, ecb, or the MAC
modes ctsmac, cbcmac and cfbmac. cfb and ofb are byte-wise (8-bit feedback,
one block encryption per byte), not the full-block modes of other tools.
The ciphertext has exactly as many bytes as the plain text: no header,
vector, padding or check value.

Every encrypt() and decrypt() call is one whole message: the chain starts
afresh from the vector, so a message cannot be given in pieces, one call
each, and the same message twice gives the same ciphertext twice. In the
MAC modes encrypt() answers the MAC (block_size bytes); in ctsmac and
cbcmac the bytes of a final partial block do not enter it.

Weaknesses, so that you can decide: nothing authenticates the ciphertext
(a wrong key or a changed ciphertext decrypts to garbage without an error,
and in cfb and ofb a flipped ciphertext bit flips the same plain bit); a
pass phrase is hashed once without salt, so guessing it is cheap; the
default vector repeats for every message; most classes have 64-bit blocks;
the MAC modes can be forged across message lengths. Several classes carry
the name of a published cipher but give other bytes (twofish, tea, tean,
shark, 3way). For data that must stay secret and unaltered, use the
library's sealed files where you have them, or an authenticated tool; for a
keyed check value use HMAC (vantrel.hmac where the library has it, or
Python's hmac module with a vantrel constructor). docs/security.md says
more.)");
  // Only name may be given by position (positional 1, positional_only 0) and only name is required
  // (required 1); every other parameter is keyword-only and takes its default through Or.
  DefConstructor(
      cipher,
      {"Cipher", {"name", "key", "passphrase", "key_hash", "mode", "iv", "strict_key"}, 1, 0, 1},
      "__init__(self, /, name, *, key=None, passphrase=None, key_hash='MD5', "
      "mode='cts', iv=None, strict_key=False)\n--\n\nKeys the cipher; see the "
      "class's documentation.",
      [](const Arguments& a) {
        // The default objects live until the lambda returns, which is after the Cipher constructor
        // has read every handle passed to it.
        const py::handle none = py::none();
        const py::str md5("MD5");
        const py::str cts("cts");
        return std::make_unique<Cipher>(a[0], Or(a[1], none), Or(a[2], none), Or(a[3], md5),
                                        Or(a[4], cts), Or(a[5], none), Or(a[6], Py_False));
      });
  cipher.def_property_readonly("name", &Cipher::Name, "Short lower-case name of the class.")
      .def_property_readonly("block_size", &Cipher::BlockSize, "Block size in bytes.")
      .def_property_readonly("max_key_size", &Cipher::MaxKeySize, "Largest key in bytes.")
      .def_property_readonly("key_sizes", &Cipher::KeySizes,
                             "Key lengths in bytes that the cipher takes as they are, ascending.")
      .def_property_readonly("mode", &Cipher::Mode, "The chaining mode.");
  // data is positional-only and required (1, 1, 1), matching the "/" in the docstring.
  DefMethod(cipher, {"encrypt", {"data"}, 1, 1, 1},
            "encrypt(self, data, /)\n--\n\nEncrypt the data as one whole message, the chain "
            "starting afresh; the MAC modes answer the MAC.",
            [](Cipher& self, const Arguments& a) { return self.Encrypt(a[0]); });
  // Same signature as encrypt; a MAC-mode cipher raises UsageFault before data is read.
  DefMethod(cipher, {"decrypt", {"data"}, 1, 1, 1},
            "decrypt(self, data, /)\n--\n\nDecrypt the data as one whole message, the chain "
            "starting afresh.",
            [](Cipher& self, const Arguments& a) { return self.Decrypt(a[0]); });
  // Sealed but instantiable, so Python code can call Cipher(...) but cannot set or delete its
  // attributes.
  SealType(cipher, true);

  // Lists the PythonName of each registry class in registry order; pybind11/stl turns the vector
  // into a Python list.
  module.def("_cipher_names", [] {
    std::vector<std::string> names;
    const TCipherRegistry& registry = CipherRegistry();
    for (std::size_t i = 0; i < registry.Count(); ++i)
      names.push_back(PythonName(registry.ClassAt(i)));
    return names;
  });
  // Both text functions are bound with plain handles, so each argument is read and checked by the
  // module's own readers inside the function.
  module.def("_encrypt_text", &EncryptText);
  module.def("_decrypt_text", &DecryptText);
}

}  // namespace vantrel::python
