// What every binding of the extension vantrel._vantrel shares: the errors of
// the module's own, the reading of arguments and the rule for releasing the
// GIL.
//
// Bindings take their arguments as plain Python objects and read them here,
// so that a wrong argument raises TypeError, ValueError or OverflowError with
// a message of the module's own, never an error of the binding layer.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/object.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::python {

namespace py = pybind11;

// Smaller inputs are processed under the GIL: releasing and taking it back
// costs more than hashing them.
inline constexpr std::size_t kReleaseGilAbove = 2048;

// Errors of the Python side, raised as the classes of vantrel._errors.
// @{
// UnknownAlgorithmError: no class, mode or format has the name.
struct UnknownName : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// UsageError: an argument of the right type that cannot be used.
struct UsageFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// StateError: the object cannot do this any more.
struct FinishedFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// CipherError with the library's error code.
struct CipherFault : std::runtime_error {
  CipherFault(const std::string& message, std::int32_t code)
      : std::runtime_error(message), error_code(code) {}
  std::int32_t error_code;
};
// @}

// The parameters of a function or method of the module, read by
// ReadArguments as Python reads those of a function defined in Python:
// names[0 .. positional) may be given by position (the first
// positional_only of them only so), the rest only by keyword; the first
// required of them must be given.
struct Signature {
  const char* function;  // its name, as messages give it: "update", "Cipher"
  std::vector<std::string_view> names;
  std::size_t positional = 0;
  std::size_t positional_only = 0;
  std::size_t required = 0;
};

// The most parameters a signature has.
inline constexpr std::size_t kMaxParameters = 8;
// The argument of each parameter in the signature's order; a null handle
// for one not given.
using Arguments = std::array<py::handle, kMaxParameters>;

// Reads the arguments of a call. Raises TypeError with Python's own wording
// for arguments that the signature does not take.
Arguments ReadArguments(const Signature& signature, const py::args& args, const py::kwargs& kwargs);

// The argument, or fallback where it was not given.
inline py::handle Or(py::handle argument, py::handle fallback) {
  return argument ? argument : fallback;
}

// Binds body(self, arguments) as the method signature.function of type.
template <class Type, class Body>
void DefMethod(Type& type, const Signature& signature, const char* doc, Body body) {
  type.def(
      signature.function,
      [signature, body](typename Type::type& self, const py::args& args, const py::kwargs& kwargs) {
        return body(self, ReadArguments(signature, args, kwargs));
      },
      doc);
}

// Binds make(arguments), which answers a std::unique_ptr of the type, as
// the type's constructor; doc begins with the signature of __init__.
template <class Type, class Make>
void DefConstructor(Type& type, const Signature& signature, const char* doc, Make make) {
  type.def(py::init([signature, make](const py::args& args, const py::kwargs& kwargs) {
             return make(ReadArguments(signature, args, kwargs));
           }),
           doc);
}

// Translates the library's errors and the ones above into the classes of
// vantrel._errors; call once, when the module is made.
void RegisterErrors();

// The name of an object's type, as Python's own messages give it ("int").
std::string TypeName(py::handle object);

// A read-only view of a bytes-like object, held for as long as the work on
// it lasts; a bytearray cannot be resized meanwhile. str is refused, as
// hashlib refuses it.
class InputBuffer {
 public:
  explicit InputBuffer(py::handle object);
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

// Text whose every character stands for one byte: a str of characters up to
// U+00FF, read in place, or a bytes-like object. A wider character raises
// UsageError naming it and its place.
class TextArgument {
 public:
  TextArgument(py::handle object, std::string_view what);

  std::string_view text() const { return text_; }

 private:
  std::optional<InputBuffer> buffer_;
  std::string_view text_;
};

// A name (of a class, mode or format): a str.
std::string NameArgument(py::handle object, std::string_view what);

// A flag: a bool (or an int, which Python takes as one).
bool FlagArgument(py::handle object, std::string_view what);

// A secret (a pass phrase, a password): a str as UTF-8 or a bytes-like
// object, copied into a string that the caller wipes. A str that UTF-8
// cannot hold (a lone surrogate) raises UnicodeEncodeError.
std::string SecretArgument(py::handle object, std::string_view what);

// A format given by code or by name: a short name (hex, hexl, base64, uu,
// xx, copy), a class name with or without its prefix, or a display name.
// Code 0 (no format, which turns everything into nothing) and codes that
// name no class are refused.
TStringFormatCode FormatArgument(py::handle format);

// Lower-case short class name: "THash_MD5" -> "md5", "TCipher_SAFER_K40" -> "safer_k40".
std::string PythonName(const TClass* cls);

// The class that the registry finds for a name. The registries drop
// everything up to the first "_" of a name, which would cut the short names
// that hold one ("safer_k40", "crc16_standard"). Such a name is looked up
// whole first ("_" + name drops nothing of it), then as given, which serves
// full class names ("THash_MD5"). nullptr when nothing matches.
template <class Registry>
auto FindByName(const Registry& registry, std::string_view name) {
  const auto* cls = registry.FindAlgorithm("_" + std::string(name));
  return cls != nullptr ? cls : registry.FindAlgorithm(name);
}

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

// A new bytes object of size bytes, not yet filled; data points at them.
py::bytes NewBytes(std::size_t size, std::uint8_t*& data);

// Bytes as a str of the same characters (Latin-1).
py::str Latin1(std::string_view bytes);

// The finishing touches of a type of the module: where the interpreter can
// (3.10 and later) its attributes cannot be set or deleted, as those of the
// built-in types cannot; unless instantiable, calling it raises TypeError
// ("cannot create 'vantrel._vantrel.Hash' instances"), as hashlib's types do.
void SealType(py::handle type, bool instantiable);

}  // namespace vantrel::python
