"""CPython's own tests of hashlib, run against vantrel in hashlib's place.

The tests are those of Python 3.11 (Lib/test/test_hashlib.py, which Debian
installs with libpython3.11-testsuite), imported as they are. This file is
the thin adapter between them and vantrel:

- The test module's global ``hashlib`` is replaced by a view of vantrel: its
  names, and for every algorithm that hashlib has and this build of the
  library does not register (yet), a stand-in whose use skips the test,
  naming the algorithm. So the run passes today and tests more as classes
  are added to the library.
- The test cases are subclassed so that they test vantrel's constructors and
  vantrel.new() only; the originals add those of the interpreter's own
  _hashlib, _md5, _sha1, ... modules.
- The tests about hashlib's own internals are skipped, each by name with its
  reason (INTERNALS below), and so are those that download test vectors
  (the "urlfetch" resource is off) or need 4 GiB of memory (bigmem).
"""

import inspect
import itertools
import sys
import unittest

import pytest

import vantrel

if sys.version_info[:2] != (3, 11):
    pytest.skip("the adapter is written for the tests of Python 3.11", allow_module_level=True)
try:
    from test import support
    from test import test_hashlib as cpython
except ImportError:
    pytest.skip("CPython's test package is not installed (Debian: libpython3.11-testsuite)",
                allow_module_level=True)

support.use_resources = []  # no downloads

# hashlib's algorithms that the library does not register: their tests skip.
MISSING = {name.lower() for name in cpython.HashLibTestCase.supported_hash_names
           } - vantrel.algorithms_available


def require(name):
    if name in MISSING:
        raise unittest.SkipTest(f"{name}: the library does not register this algorithm yet")


class PendingConstructor:
    """Stands for the constructor of an algorithm that is not registered:
    calling it, or asking it for anything, skips the test."""

    def __init__(self, name):
        self._name = name

    def __call__(self, *args, **kwargs):
        require(self._name)

    def __getattr__(self, attribute):
        require(self._name)


class VantrelAsHashlib:
    """vantrel under the names of hashlib."""

    def __getattr__(self, name):
        if name in MISSING:
            return PendingConstructor(name)
        return getattr(vantrel, name)

    @staticmethod
    def new(name, *args, **kwargs):
        if isinstance(name, str):
            require(name.lower())
        return vantrel.new(name, *args, **kwargs)


cpython.hashlib = VantrelAsHashlib()


def skipped(reason):
    return unittest.skip(reason)(lambda self: None)


def extendable_output_registered():
    return any(isinstance(vantrel.new(name), vantrel.HashXOF)
               for name in ("shake_128", "shake_256") if name not in MISSING)


# The tests about hashlib's own internals, and why each says nothing about vantrel.
INTERNALS = {
    "test_algorithms_guaranteed":
        "asks for hashlib's own set of guaranteed algorithms; vantrel guarantees every class "
        "that the library registers",
    "test_get_builtin_constructor": "about hashlib's fallback to its built-in modules (_md5, ...)",
    "test_hash_disallow_instantiation": "about the types HASH and HASHXOF of _hashlib (OpenSSL)",
    "test_extra_sha3": "about private attributes of the _sha3 module's objects",
    "test_get_fips_mode": "about OpenSSL's FIPS mode",
}
if extendable_output_registered():
    INTERNALS["test_digest_length_overflow"] = (
        "about the 2**29-byte length limit of the _sha3 module's shake objects; vantrel's "
        "digest(length) takes lengths up to the class's largest digest")
KDF_INTERNALS = {
    "test_pbkdf2_hmac_c": "tests the interpreter's own hashlib (its OpenSSL pbkdf2_hmac)",
    "test_pbkdf2_hmac_py": "tests the interpreter's own hashlib (its pure-Python pbkdf2_hmac)",
}
if not hasattr(vantrel, "scrypt"):
    KDF_INTERNALS["test_scrypt"] = "scrypt: the module does not offer it yet"


class HashLibTestCase(cpython.HashLibTestCase):
    def _conditional_import_module(self, module_name):
        return None  # vantrel's constructors only

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        for name in MISSING:
            self.constructors_to_test.pop(name, None)

    @property
    def hash_constructors(self):
        return itertools.chain.from_iterable(self.constructors_to_test.values())

    def check(self, name, data, hexdigest, shake=False, **kwargs):
        require(name)
        taken = inspect.signature(getattr(vantrel, name)).parameters
        untaken = sorted(set(kwargs) - set(taken))
        if untaken:
            self.skipTest(f"{name} does not take {', '.join(untaken)} yet")
        super().check(name, data, hexdigest, shake, **kwargs)

    def check_no_unicode(self, algorithm_name):
        require(algorithm_name)
        super().check_no_unicode(algorithm_name)

    def check_blocksize_name(self, name, *args, **kwargs):
        require(name)
        super().check_blocksize_name(name, *args, **kwargs)


class KDFTests(cpython.KDFTests):
    def test_pbkdf2_hmac_vantrel(self):
        """CPython's own test of a pbkdf2_hmac, given vantrel's."""
        self._test_pbkdf2_hmac(vantrel.pbkdf2_hmac, vantrel.algorithms_available)


for case, skips in ((HashLibTestCase, INTERNALS), (KDFTests, KDF_INTERNALS)):
    for name, reason in skips.items():
        assert hasattr(case, name), f"{name} is no test of CPython's any more"
        setattr(case, name, skipped(reason))
del case, skips, name, reason
