// HMAC objects and the key derivations: Hmac for vantrel.hmac, and
// _pbkdf2_hmac, _hkdf and _scrypt behind the package's functions. The
// package (vantrel/hmac.py, vantrel/__init__.py) checks the arguments that
// the standard modules check in Python and gives these their public shape.
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "python/src/arguments.h"
#include "python/src/bindings.h"
#include "python/src/hashes.h"
#include "vantrel/hash/hmac.h"
#include "vantrel/hash/kdf.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/scrypt.h"

namespace vantrel::python {

namespace {

// The class HMAC keys for a name; UsageError for one it cannot key.
const THashClass& HmacClassByName(py::handle name) {
  // Python names are matched first in any letter case, then whatever the hash registry finds; a
  // name matching neither raises UnknownName before THmac is asked.
  const THashClass& cls = HashClassByName(NameArgument(name, "digestmod"));
  // Classes THmac refuses get a UsageFault naming them by their Python name, so the caller sees
  // "sha3_256"-style names rather than class names.
  if (!THmac::Accepts(cls)) {
    throw UsageFault("HMAC needs a hash of one digest length with a block size; " + HashName(cls) +
                     " is none");
  }
  return cls;
}

// A key, a password or a salt: a bytes-like object copied into a string
// that the caller wipes (a str is refused, as hmac and hashlib refuse it).
std::string KeyBytes(py::handle object, std::string_view what) {
  // The str check comes before InputBuffer, so a str is refused with the same wording hmac and
  // hashlib use.
  if (PyUnicode_Check(object.ptr())) {
    throw py::type_error(std::string(what) + " must be a bytes-like object, not str");
  }
  // Copying into a std::string lets the derivations read the bytes while the GIL is released, when
  // no Python object may be touched, and lets the caller wipe the copy.
  return std::string(InputBuffer(object).text());
}

// A view over the string's bytes; it is only valid while that string lives and is unchanged, so it
// must not outlive the ScopeExit that wipes it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A running HMAC tag. As in the standard module, digest() leaves the object
// open for more data.
class Hmac {
 public:
  Hmac(const THashClass& cls, std::span<const std::uint8_t> key) : hmac_(cls, key) {}
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  std::string Name() const { return "hmac-" + HashName(hmac_.HashClass()); }
  std::int32_t DigestSize() const { return hmac_.DigestSize(); }
  std::int32_t BlockSize() const { return hmac_.HashClass().BlockSize(); }

  void Update(py::handle data) {
    const InputBuffer input(data);
    // The input's size goes to Locked, as in Hash::Update. There is no cached tag to drop, because
    // Digest finishes afresh each time.
    Locked(mutex_, input.size(), [&] { hmac_.Absorb(input.span()); });
  }

  py::bytes Digest() {
    std::string tag = Locked(mutex_, 0, [&] {
      // Finishing a clone, not hmac_ itself, keeps the object open. Every digest() call clones and
      // finishes again, so repeated calls cost one finish each.
      THmac finished = hmac_.Clone();
      finished.Finish();
      const std::span<const std::uint8_t> bytes = finished.Digest();
      return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    });
    return py::bytes(tag);
  }
  py::str HexDigest() { return Latin1(BinaryToText(std::string(Digest()), sfHexLower)); }

  std::unique_ptr<Hmac> Copy() {
    // The clone is taken under the mutex so that a concurrent update cannot be half absorbed into
    // the copy.
    return Locked(mutex_, 0, [&] { return std::unique_ptr<Hmac>(new Hmac(hmac_.Clone())); });
  }

 private:
  // Private, so the only way to build an Hmac from a finished state is Copy.
  explicit Hmac(THmac state) : hmac_(std::move(state)) {}

  THmac hmac_;
  std::mutex mutex_;
};

std::unique_ptr<Hmac> NewHmac(py::handle key, py::handle message, py::handle digestmod) {
  const THashClass& cls = HmacClassByName(digestmod);
  std::string secret = KeyBytes(key, "key");
  // The wipe runs on every exit, including a UsageFault or a failing update of the message.
  const ScopeExit wipe([&] { SecureWipe(secret); });
  auto hmac = std::make_unique<Hmac>(cls, Bytes(secret));
  // message None means no first update, as in hmac.new(key).
  if (!message.is_none()) hmac->Update(message);
  return hmac;
}

// A derived key of length bytes, written by derive(span) with the GIL
// released, into a bytes object.
template <class Derive>
py::bytes DerivedKey(std::size_t length, Derive&& derive) {
  // NewBytes is given out to fill, so the key is written straight into the new bytes object, which
  // must be made while the GIL is held.
  std::uint8_t* out = nullptr;
  py::bytes key = NewBytes(length, out);
  // From here derive may only touch C++ data, such as the copied secret, salt and info strings.
  py::gil_scoped_release release;
  derive(std::span<std::uint8_t>(out, length));
  return key;
}

// The size of a derived key, in bytes, from 1 to limit.
std::size_t KeyLength(py::handle length, std::uint64_t limit, std::string_view what) {
  // PyLong_AsUnsignedLongLong takes only an int. A negative or too large value raises
  // OverflowError. Because all bits set is a valid result, only PyErr_Occurred tells an error
  // apart.
  const auto value = PyLong_AsUnsignedLongLong(length.ptr());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  // 0 is refused; for example, dklen 0 with sha256 raises "dklen must be from 1 to 137438953440,
  // not 0".
  if (value < 1 || value > limit) {
    throw UsageFault(std::string(what) + " must be from 1 to " + std::to_string(limit) + ", not " +
                     std::to_string(value));
  }
  return static_cast<std::size_t>(value);
}

py::bytes Pbkdf2Hmac(py::handle name, py::handle password, py::handle salt, py::handle iterations,
                     py::handle length) {
  const THashClass& cls = HmacClassByName(name);
  std::string secret = KeyBytes(password, "password");
  const ScopeExit wipe([&] { SecureWipe(secret); });
  const std::string salt_bytes = KeyBytes(salt, "salt");
  // iterations get no range check here; the package checks it as hashlib does.
  const auto rounds = PyLong_AsUnsignedLongLong(iterations.ptr());
  if (PyErr_Occurred()) throw py::error_already_set();
  // PBKDF2 numbers its blocks with 32 bits, so a key has at most 2^32 - 1 blocks of one digest
  // each: for sha256, 4294967295 × 32 = 137438953440 bytes.
  const std::uint64_t blocks = std::numeric_limits<std::uint32_t>::max();
  const std::size_t size =
      KeyLength(length, blocks * static_cast<std::uint64_t>(cls.DigestSize()), "dklen");
  return DerivedKey(size, [&](std::span<std::uint8_t> key) {
    Pbkdf2(cls, Bytes(secret), Bytes(salt_bytes), rounds, key);
  });
}

py::bytes Hkdf(py::handle name, py::handle input_key, py::handle salt, py::handle info,
               py::handle length) {
  const THashClass& cls = HmacClassByName(name);
  std::string secret = KeyBytes(input_key, "ikm");
  const ScopeExit wipe([&] { SecureWipe(secret); });
  const std::string salt_bytes = KeyBytes(salt, "salt");
  const std::string info_bytes = KeyBytes(info, "info");
  // HKDF counts its blocks in one byte, giving at most 255 digests: for sha256, 255 × 32 = 8160
  // bytes, and 8161 is refused.
  const std::size_t size =
      KeyLength(length, 255 * static_cast<std::uint64_t>(cls.DigestSize()), "length");
  return DerivedKey(size, [&](std::span<std::uint8_t> key) {
    vantrel::Hkdf(cls, Bytes(secret), Bytes(salt_bytes), Bytes(info_bytes), key);
  });
}

// scrypt with parameters the package has checked as hashlib checks them.
py::bytes ScryptKey(py::handle password, py::handle salt, std::uint64_t n, std::uint32_t r,
                    std::uint32_t p, std::size_t length) {
  std::string secret = KeyBytes(password, "password");
  const ScopeExit wipe([&] { SecureWipe(secret); });
  const std::string salt_bytes = KeyBytes(salt, "salt");
  // n, r, p and length come in already converted by pybind11; length is not range-checked here,
  // since the package has checked it.
  return DerivedKey(length, [&](std::span<std::uint8_t> key) {
    Scrypt(Bytes(secret), Bytes(salt_bytes), n, r, p, key);
  });
}

}  // namespace

void BindMacs(py::module_& module) {
  py::class_<Hmac> hmac(module, "HMAC", R"(A running HMAC tag, made by vantrel.hmac.new().

As the objects of Python's hmac module: update(), digest() (which leaves the
object open for more data), hexdigest(), copy(), and name ("hmac-sha256"),
digest_size and block_size.)");
  hmac.def_property_readonly("name", &Hmac::Name, "\"hmac-\" and the hash's name.")
      .def_property_readonly("digest_size", &Hmac::DigestSize, "Size of the tag in bytes.")
      .def_property_readonly("block_size", &Hmac::BlockSize, "The hash's block size in bytes.")
      .def("__repr__", [](const Hmac& self) { return "<vantrel " + self.Name() + " object>"; });
  DefMethod(hmac, {"update", {"msg"}, 1, 1, 1},
            "update(self, msg, /)\n--\n\nAbsorb the next bytes of the message.",
            [](Hmac& self, const Arguments& a) { self.Update(a[0]); });
  DefMethod(hmac, {"digest", {}},
            "digest(self, /)\n--\n\nThe tag of the message so far; the object stays open.",
            [](Hmac& self, const Arguments&) { return self.Digest(); });
  DefMethod(hmac, {"hexdigest", {}},
            "hexdigest(self, /)\n--\n\ndigest() as lower-case hexadecimal text.",
            [](Hmac& self, const Arguments&) { return self.HexDigest(); });
  DefMethod(hmac, {"copy", {}},
            "copy(self, /)\n--\n\nAn independent object under the same key in the same state.",
            [](Hmac& self, const Arguments&) { return self.Copy(); });
  SealType(hmac, false);

  // The underscored functions are the package's building blocks; vantrel.hmac and
  // vantrel/__init__.py give them their public names and argument checks.
  module.def("_new_hmac", &NewHmac);
  module.def("_pbkdf2_hmac", &Pbkdf2Hmac);
  module.def("_hkdf", &Hkdf);
  module.def("_scrypt", &ScryptKey);
}

}  // namespace vantrel::python
