// The extension module vantrel._vantrel: hash objects, cipher objects, the
// text codings, HMAC and key derivation, and the sealed files of the library, for the Python
// package vantrel, which gives them their hashlib-like shape (vantrel/__init__.py).
//
// Each subject is bound by a part of its own (bindings.h): hashes.cpp,
// ciphers.cpp, codings.cpp, macs.cpp, sealing.cpp. Inputs are taken through the buffer protocol and
// read in place; work on large inputs runs with the GIL released, each
// object guarding its own state with a mutex, so that two threads updating
// one object take turns instead of racing.
#include <pybind11/pybind11.h>

#include "python/src/arguments.h"
#include "python/src/bindings.h"

PYBIND11_MODULE(_vantrel, module) {
  using namespace vantrel::python;
  module.doc() = "The library's hashes, ciphers and text codings; use the package vantrel.";
  module.attr("__version__") = VANTREL_VERSION;
  // Each docstring begins with the signature, as those of Python's own
  // functions written in C do, which inspect.signature() reads.
  pybind11::options options;
  options.disable_function_signatures();
  RegisterErrors();
  BindHashes(module);
  BindCiphers(module);
  BindCodings(module);
  BindMacs(module);
  BindSealing(module);
}
