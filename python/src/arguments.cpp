/*
 * Connects Python callers to the library, with error_classes as the one piece of shared state.
 * RegisterErrors fills that state from vantrel._errors and only then installs TranslateException,
 * which turns each library exception into the matching Python class, so the translator never sees
 * empty class slots. ReadArguments matches positional and keyword arguments to a Signature in
 * CPython's style. The *Argument helpers convert single Python values into library text, names,
 * flags, secrets and format codes. NewBytes and Latin1 build Python results, and SealType locks
 * down the exposed types.
 */
#include "python/src/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/messages.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/recipient.h"

namespace vantrel::python {

namespace {

// The exception classes of vantrel._errors, held for the life of the process.
struct ErrorClasses {
  // Base class, used for any library Exception that no more specific catch matches.
  PyObject* error;
  PyObject* unknown_algorithm;
  PyObject* usage;
  PyObject* format;
  PyObject* cipher;
  PyObject* state;
  PyObject* seal;
  PyObject* passphrase;
  PyObject* no_identity;
  PyObject* damaged;
};
// Empty until RegisterErrors runs; TranslateException reads it from then on.
ErrorClasses error_classes;

void SetCipherError(const std::string& message, std::int32_t code) {
  // The class is called with (message, code), so the Python exception carries the library's
  // numeric error code as well as the text.
  const py::object value = py::reinterpret_borrow<py::object>(error_classes.cipher)(message, code);
  PyErr_SetObject(error_classes.cipher, value.ptr());
}

// OSError for a file that cannot be opened or created: with the errno value
// Python chooses the subclass (FileNotFoundError, PermissionError, ...).
void SetFileError(int system_error, const char* message, const std::string& file_name) {
  py::object error;
  try {
    // With an errno value the three-argument OSError(errno, strerror, filename) form is used;
    // without one, only the library message is kept.
    error = system_error != 0 ? py::reinterpret_borrow<py::object>(PyExc_OSError)(
                                    system_error, std::strerror(system_error), file_name)
                              : py::reinterpret_borrow<py::object>(PyExc_OSError)(message);
  } catch (const py::error_already_set&) {
    return;  // the error of making the error stands
  }
  // The instance's own type is raised, so ENOENT surfaces as FileNotFoundError rather than plain
  // OSError.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

// The class of a refused sealed file: the wrong pass phrase, no identity
// that opens it, and a damaged or cut file have classes of their own.
PyObject* SealErrorClass(TSealFault fault) {
  switch (fault) {
    case TSealFault::kPassPhrase:
      return error_classes.passphrase;
    case TSealFault::kNoIdentity:
      return error_classes.no_identity;
    case TSealFault::kHeader:
    case TSealFault::kArmor:
    case TSealFault::kTruncated:
    case TSealFault::kTrailingData:
    case TSealFault::kDamagedChunk:
      return error_classes.damaged;
    // Any other fault, including ones added later to the enum, falls back to the generic
    // SealError.
    default:
      return error_classes.seal;
  }
}

// Catch clauses are tried in order, so a type listed earlier wins over any base listed later. An
// exception matching none of them escapes the try, and pybind11 hands it to its other translators.
// A null pointer does nothing.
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
  } catch (const CipherFault& error) {
    SetCipherError(error.what(), error.error_code);
  } catch (const EStrictText& error) {
    // The message says what lenient=True would do instead.
    std::string message = error.what();
    // The hint is added only when the exception offers a lenient reading; otherwise the message
    // stands alone.
    if (!error.LenientReading().empty()) {
      message += " (lenient=True " + error.LenientReading() + ")";
    }
    PyErr_SetString(e.format, message.c_str());
  } catch (const EStringFormat& error) {
    PyErr_SetString(e.format, error.what());
  } catch (const ECipherException& error) {
    SetCipherError(error.what(), error.ErrorCode());
  } catch (const EFOpenError& error) {
    SetFileError(error.SystemError(), error.what(), error.FileName());
  } catch (const EFCreateError& error) {
    SetFileError(error.SystemError(), error.what(), error.FileName());
  } catch (const ESealError& error) {
    PyErr_SetString(SealErrorClass(error.Fault()), error.what());
  } catch (const EStreamError& error) {
    // Stream errors other than open and create failures carry no errno, so they become a bare
    // OSError with the library message.
    PyErr_SetString(PyExc_OSError, error.what());
  } catch (const Exception& error) {
    PyErr_SetString(e.error, error.what());
  }
}

}  // namespace

void RegisterErrors() {
  const py::module_ errors = py::module_::import("vantrel._errors");
  // release() gives up ownership without decrementing, so each class object stays referenced for
  // the life of the process.
  const auto keep = [&](const char* name) { return py::object(errors.attr(name)).release().ptr(); };
  error_classes = {keep("Error"),           keep("UnknownAlgorithmError"), keep("UsageError"),
                   keep("FormatError"),     keep("CipherError"),           keep("StateError"),
                   keep("SealError"),       keep("WrongPassphraseError"),  keep("NoIdentityError"),
                   keep("DamagedSealError")};
  // Installed only after every slot of error_classes is filled.
  py::register_exception_translator(&TranslateException);
}

Arguments ReadArguments(const Signature& signature, const py::args& args,
                        const py::kwargs& kwargs) {
  // Error texts follow CPython's wording, e.g. "f() takes at most 2 positional arguments but 3
  // were given" when positional is 2, required is 1 and three arguments arrive.
  const std::string function = std::string(signature.function) + "()";
  const std::vector<std::string_view>& names = signature.names;
  // Every slot starts empty (false); a filled slot marks an argument as given, which the duplicate
  // check and the required check rely on.
  Arguments values{};
  if (args.size() > signature.positional) {
    const std::string given = std::to_string(args.size());
    if (signature.positional == 0) {
      throw py::type_error(function + " takes no arguments (" + given + " given)");
    }
    throw py::type_error(function + " takes " +
                         (signature.required < signature.positional ? "at most " : "") +
                         std::to_string(signature.positional) + " positional argument" +
                         (signature.positional == 1 ? "" : "s") + " but " + given +
                         (args.size() == 1 ? " was" : " were") + " given");
  }
  // Positional values fill the first slots in order, so names must list positional parameters
  // first.
  for (std::size_t i = 0; i < args.size(); ++i) values[i] = args[i];
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::str(key);
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
      throw py::type_error(function + " got an unexpected keyword argument '" + name + "'");
    }
    const auto index = static_cast<std::size_t>(found - names.begin());
    // Parameters before positional_only may only be given by position, as with "/" in a Python
    // signature.
    if (index < signature.positional_only) {
      throw py::type_error(function +
                           " got a positional-only argument passed as keyword "
                           "argument: '" +
                           name + "'");
    }
    // A dict cannot repeat a key, so a filled slot here means the same parameter was also passed
    // by position.
    if (values[index]) {
      throw py::type_error(function + " got multiple values for argument '" + name + "'");
    }
    values[index] = value;
  }
  // Only the first `required` slots are checked; later slots may stay empty, and callers must
  // handle that.
  for (std::size_t i = 0; i < signature.required; ++i) {
    if (!values[i]) {
      throw py::type_error(function + " missing required argument '" + std::string(names[i]) +
                           "' (pos " + std::to_string(i + 1) + ")");
    }
  }
  return values;
}

std::string TypeName(py::handle object) {
  return Py_TYPE(object.ptr())->tp_name;
}

InputBuffer::InputBuffer(py::handle object) {
  if (PyUnicode_Check(object.ptr())) {
    throw py::type_error("Strings must be encoded before they are processed");
  }
  // PyBUF_SIMPLE asks for one contiguous block of bytes, with no strides or format.
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) == 0) return;
  // A buffer that is not contiguous (a memoryview slice with a step) is a
  // wrong argument like any other.
  if (PyErr_ExceptionMatches(PyExc_BufferError)) {
    // Constructing error_already_set fetches and clears the pending BufferError, so its text can
    // be put into the TypeError.
    py::error_already_set original;
    throw py::type_error("a contiguous bytes-like object is required (" +
                         std::string(py::str(original.value())) + ")");
  }
  // Any other failure, such as an object without the buffer protocol, is re-raised as Python set
  // it.
  throw py::error_already_set();
}

TextArgument::TextArgument(py::handle object, std::string_view what) {
  if (!PyUnicode_Check(object.ptr())) {
    if (!PyObject_CheckBuffer(object.ptr())) {
      throw py::type_error(std::string(what) + " must be str or a bytes-like object, not " +
                           TypeName(object));
    }
    // The buffer is kept in the object so that text_ stays valid while the argument lives.
    buffer_.emplace(object);
    text_ = buffer_->text();
    return;
  }
#if PY_VERSION_HEX < 0x030C0000
  // Before Python 3.12 a legacy string must be made ready before its kind and data can be read.
  if (PyUnicode_READY(object.ptr()) != 0) throw py::error_already_set();
#endif
  const Py_ssize_t length = PyUnicode_GET_LENGTH(object.ptr());
  if (PyUnicode_KIND(object.ptr()) == PyUnicode_1BYTE_KIND) {
    // In the 1-byte kind each code point is at most U+00FF and is stored as one byte, so text_
    // views the string's own data as Latin-1 without a copy.
    text_ = {reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(object.ptr())),
             static_cast<std::size_t>(length)};
    return;
  }
  // A wider kind holds a character above U+00FF: name the first.
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(object.ptr(), i);
    if (c > 0xFF) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      throw UsageFault(std::string(what) + " holds " + code + " at index " + std::to_string(i) +
                       ", a character that is no single byte (encode the text first)");
    }
  }
  // Reached only if a wider kind happens to hold no character above U+00FF.
  throw UsageFault(std::string(what) + " holds a character that is no single byte");
}

std::string NameArgument(py::handle object, std::string_view what) {
  if (!PyUnicode_Check(object.ptr())) {
    throw py::type_error(std::string(what) + " must be str, not " + TypeName(object));
  }
  Py_ssize_t size = 0;
  // The result is a UTF-8 copy, unlike TextArgument, which keeps only single-byte characters.
  const char* utf8 = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
  if (utf8 == nullptr) throw py::error_already_set();
  return {utf8, static_cast<std::size_t>(size)};
}

bool FlagArgument(py::handle object, std::string_view what) {
  // bool is a subclass of int, so True, False and plain ints all pass; any nonzero int reads as
  // true, and a -1 error result from PyObject_IsTrue reads as false.
  if (!PyLong_Check(object.ptr())) {
    throw py::type_error(std::string(what) + " must be bool, not " + TypeName(object));
  }
  return PyObject_IsTrue(object.ptr()) == 1;
}

std::string SecretArgument(py::handle object, std::string_view what) {
  // A str secret is taken as UTF-8, so pass phrases may hold any character; a bytes-like secret is
  // copied byte for byte.
  if (PyUnicode_Check(object.ptr())) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (utf8 == nullptr) throw py::error_already_set();
    return {utf8, static_cast<std::size_t>(size)};
  }
  if (!PyObject_CheckBuffer(object.ptr())) {
    throw py::type_error(std::string(what) + " must be str or a bytes-like object, not " +
                         TypeName(object));
  }
  return std::string(InputBuffer(object).text());
}

TStringFormatCode FormatArgument(py::handle format) {
  const auto not_exists = [](const std::string& code) {
    return EStringFormat(FormatMessage(messages::kStringFormatNotExists, {code}));
  };
  // A bool is refused here even though it is an int, so True cannot select format code 1.
  if (PyLong_Check(format.ptr()) && !PyBool_Check(format.ptr())) {
    int overflow = 0;
    const long long code = PyLong_AsLongLongAndOverflow(format.ptr(), &overflow);
    // -1 is also a valid code, so only a pending error marks a failed conversion.
    if (code == -1 && PyErr_Occurred()) throw py::error_already_set();
    const std::string shown = py::str(format);
    // A number outside the code type's range, or one that overflows long long, gives the same
    // EStringFormat "not exists" error as an unregistered code, showing the number as given.
    if (overflow != 0 || code < std::numeric_limits<TStringFormatCode>::min() ||
        code > std::numeric_limits<TStringFormatCode>::max()) {
      throw not_exists(shown);
    }
    const auto value = static_cast<TStringFormatCode>(code);
    // sfNone is a code but not a usable format, so it is refused here too.
    if (value == sfNone || FindStringFormat(value) == nullptr) throw not_exists(shown);
    return value;
  }
  if (!PyUnicode_Check(format.ptr())) {
    throw py::type_error("format must be str or int, not " + TypeName(format));
  }
  const std::string name = NameArgument(format, "format");
  static constexpr std::pair<std::string_view, TStringFormatCode> kShortNames[] = {
      {"copy", sfCopy},     {"hex", sfHex}, {"hexl", sfHexLower},
      {"base64", sfBase64}, {"uu", sfUU},   {"xx", sfXX},
  };
  // Short names are checked first and win over any class whose name or display name is the same.
  for (const auto& [short_name, code] : kShortNames) {
    if (SameText(short_name, name)) return code;
  }
  // Next, each registered format's class name, short class name and display name is tried; the
  // first match in registry order wins.
  for (const TStringFormat* cls : StringFormats()) {
    if (SameText(cls->ClassName(), name) || SameText(ShortClassName(cls), name) ||
        SameText(cls->DisplayName(), name)) {
      return cls->Code();
    }
  }
  // UnknownName reaches Python as UnknownAlgorithmError through TranslateException.
  throw UnknownName("unknown text format " + name);
}

std::string PythonName(const TClass* cls) {
  std::string name = ShortClassName(cls);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

py::bytes NewBytes(std::size_t size, std::uint8_t*& data) {
  // A null source makes CPython allocate the bytes object uninitialised. The caller must write all
  // `size` bytes through `data` before the object reaches Python code, and `data` is valid only
  // while the returned object lives.
  auto object = py::reinterpret_steal<py::bytes>(
      PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!object) throw py::error_already_set();
  data = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(object.ptr()));
  return object;
}

py::str Latin1(std::string_view bytes) {
  // Each byte becomes the code point of the same value, the inverse of TextArgument's 1-byte path.
  auto text = py::reinterpret_steal<py::str>(
      PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr));
  if (!text) throw py::error_already_set();
  return text;
}

void SealType(py::handle type, bool instantiable) {
  auto* object = reinterpret_cast<PyTypeObject*>(type.ptr());
  // Instances are made by the module itself, which does not go through tp_new.
  if (!instantiable) object->tp_new = nullptr;
#ifdef Py_TPFLAGS_IMMUTABLETYPE
  // Where the flag exists, attributes of the type can no longer be set or deleted from Python.
  object->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
#endif
  // Tells CPython that the type object changed, so its cached lookups for the type are refreshed.
  PyType_Modified(object);
}

}  // namespace vantrel::python
