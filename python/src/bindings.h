// The parts of the extension vantrel._vantrel, each binding one subject of the
// library. A new part is a source file of its own with its Bind function,
// called from module.cpp; the package vantrel (vantrel/__init__.py) gives the
// parts their public shape.
#pragma once

#include <pybind11/pybind11.h>

namespace vantrel::python {

// Hash objects (Hash, HashXOF) and the hash registry: _new_hash,
// _hash_classes, _absorb_in_pieces.
void BindHashes(pybind11::module_& module);

// Cipher objects (Cipher) and the window's text encryption (encrypt_text,
// decrypt_text).
void BindCiphers(pybind11::module_& module);

// The text formats: to_text, from_text, TextEncoder, TextDecoder.
void BindCodings(pybind11::module_& module);

// HMAC objects (HMAC) and the key derivations: _new_hmac, _pbkdf2_hmac,
// _hkdf, _scrypt.
void BindMacs(pybind11::module_& module);

// Sealed files: X25519Identity, _seal, _unseal, _seal_stream, _unseal_stream.
void BindSealing(pybind11::module_& module);

}  // namespace vantrel::python
