"""Bad arguments to every public function and method: each raises TypeError,
ValueError (vantrel.Error where the library refuses) or OverflowError, with a
message of the module's own, never RuntimeError or a message of the binding
layer or one that names the module's private functions."""

import inspect
import io
import re

import pytest

import vantrel
from vantrel import _vantrel

ALLOWED = (TypeError, ValueError, OverflowError)
PRIVATE_NAMES = sorted(name for name in dir(_vantrel) if name.startswith("_")
                       and callable(getattr(_vantrel, name)) and not name.startswith("__"))
FOREIGN = re.compile("|".join([r"pybind11", r"Unable to cast", r"incompatible function",
                               r"incompatible constructor", r"C\+\+", r"\bhandle\b", r"std::",
                               r"compile in debug mode"]
                              + [rf"\b{re.escape(name)}\b" for name in PRIVATE_NAMES]))

# Values that are wrong somewhere: wrong types, text that no byte holds, a
# lone surrogate, numbers too large or negative, a buffer that is not
# contiguous.
BAD_VALUES = [None, 0, -1, 2**70, 1.5, True, "text", "\ud800", "\u20ac", b"\xff", [b"a"],
              object(), memoryview(b"abcdef")[::2]]


IDENTITY = vantrel.X25519Identity.generate()
SEALED = vantrel.seal(b"data", IDENTITY)
SEALED_BY_PHRASE = vantrel.seal(b"data", passphrase="pw", work_factor=2)
# The functions that take paths, which raise OSError for one that names no file.
TAKE_PATHS = {vantrel.file_digest, vantrel.seal_file, vantrel.unseal_file}


@pytest.fixture(autouse=True)
def in_a_scratch_folder(tmp_path, monkeypatch):
    """A bad value given as a destination path writes there, not in the checkout."""
    monkeypatch.chdir(tmp_path)


def xof_names():
    return sorted(name for name in vantrel.algorithms_available
                  if isinstance(vantrel.new(name), vantrel.HashXOF))


# Every public callable with a call that works: (label, make), where make()
# answers (callable, positional arguments, keyword arguments) afresh.
CALLS = [
    ("new", lambda: (vantrel.new, ["md5", b"abc"], {"password": "pw", "usedforsecurity": True})),
    ("new string=", lambda: (vantrel.new, ["md5"], {"string": b"abc"})),
    ("constructor", lambda: (vantrel.crc32, [b"abc"], {"password": b"pw"})),
    ("constructor string=", lambda: (vantrel.md5, [], {"string": b"abc"})),
    ("file_digest", lambda: (vantrel.file_digest, [io.BytesIO(b"abc"), "md5"],
                             {"password": "pw"})),
    ("file_digest constructor", lambda: (vantrel.file_digest, [io.BytesIO(b"abc"), vantrel.md5],
                                         {})),
    ("Hash.update", lambda: (vantrel.md5().update, [b"abc"], {})),
    ("Hash.digest", lambda: (vantrel.md5().digest, [], {})),
    ("Hash.hexdigest", lambda: (vantrel.md5().hexdigest, [], {})),
    ("Hash.copy", lambda: (vantrel.md5().copy, [], {})),
    ("Cipher key", lambda: (vantrel.Cipher, ["tea"], {
        "key": b"k" * 16, "mode": "cbc", "iv": b"12345678", "strict_key": True})),
    ("Cipher passphrase", lambda: (vantrel.Cipher, ["twofish"], {
        "passphrase": "pw", "key_hash": "md5", "strict_key": False})),
    ("Cipher.encrypt", lambda: (vantrel.Cipher("tea", key=b"k").encrypt, [b"abcdefgh"], {})),
    ("Cipher.decrypt", lambda: (vantrel.Cipher("tea", key=b"k").decrypt, [b"abcdefgh"], {})),
    ("encrypt_text", lambda: (vantrel.encrypt_text, ["blowfish", "TopAsh", "text"], {})),
    ("decrypt_text", lambda: (vantrel.decrypt_text, ["blowfish", "TopAsh", "Vy6mHuVvehNAyZT/"],
                              {"lenient": False})),
    ("to_text", lambda: (vantrel.to_text, [b"abc", "hex"], {})),
    ("from_text", lambda: (vantrel.from_text, ["414243", "hex"], {"lenient": True})),
    ("TextDecoder", lambda: (vantrel.TextDecoder, ["base64"], {"lenient": False})),
    ("TextDecoder.update", lambda: (vantrel.TextDecoder("hex").update, ["41"], {})),
    ("TextDecoder.finish", lambda: (vantrel.TextDecoder("hex").finish, [], {})),
    ("TextEncoder", lambda: (vantrel.TextEncoder, [16], {})),
    ("TextEncoder.update", lambda: (vantrel.TextEncoder("hex").update, [b"A"], {})),
    ("TextEncoder.finish", lambda: (vantrel.TextEncoder("hex").finish, [], {})),
    ("blake2b", lambda: (vantrel.blake2b, [b"abc"], {
        "digest_size": 20, "key": b"k", "salt": b"s", "person": b"p", "fanout": 1, "depth": 1,
        "leaf_size": 0, "node_offset": 0, "node_depth": 0, "inner_size": 0, "last_node": False})),
    ("blake2s", lambda: (vantrel.blake2s, [b"abc"], {"digest_size": 8, "key": b"k"})),
    ("blake3 key", lambda: (vantrel.blake3, [b"abc"], {"key": b"k" * 32, "max_threads": 2})),
    ("blake3 context", lambda: (vantrel.blake3, [b"abc"], {"derive_key_context": "app"})),
    ("Blake3Hash.digest", lambda: (vantrel.blake3().digest, [40], {})),
    ("Blake3Hash.hexdigest", lambda: (vantrel.blake3().hexdigest, [], {"length": 8})),
    ("hmac.new", lambda: (vantrel.hmac.new, [b"key", b"msg", "sha256"], {})),
    ("hmac.new constructor", lambda: (vantrel.hmac.new, [b"key"], {"digestmod": vantrel.sha1})),
    ("hmac.digest", lambda: (vantrel.hmac.digest, [b"key", b"msg", "sha256"], {})),
    ("HMAC.update", lambda: (vantrel.hmac.new(b"k", digestmod="md5").update, [b"abc"], {})),
    ("HMAC.digest", lambda: (vantrel.hmac.new(b"k", digestmod="md5").digest, [], {})),
    ("HMAC.hexdigest", lambda: (vantrel.hmac.new(b"k", digestmod="md5").hexdigest, [], {})),
    ("HMAC.copy", lambda: (vantrel.hmac.new(b"k", digestmod="md5").copy, [], {})),
    ("pbkdf2_hmac", lambda: (vantrel.pbkdf2_hmac, ["sha256", b"pw", b"salt", 2, 16], {})),
    ("hkdf", lambda: (vantrel.hkdf, ["sha256", b"ikm"], {"salt": b"s", "info": b"i",
                                                         "length": 42})),
    ("scrypt", lambda: (vantrel.scrypt, [b"pw"], {"salt": b"s", "n": 16, "r": 1, "p": 1,
                                                   "maxmem": 2**20, "dklen": 16})),
    ("X25519Identity", lambda: (vantrel.X25519Identity, [str(IDENTITY)], {})),
    ("X25519Identity.generate", lambda: (vantrel.X25519Identity.generate, [], {})),
    ("seal", lambda: (vantrel.seal, [b"data", [IDENTITY.public_key]], {"armor": True})),
    ("seal passphrase", lambda: (vantrel.seal, [b"data"], {"passphrase": "pw",
                                                           "work_factor": 2})),
    ("unseal", lambda: (vantrel.unseal, [SEALED, [IDENTITY]], {"max_work_factor": 10})),
    ("unseal passphrase", lambda: (vantrel.unseal, [SEALED_BY_PHRASE], {"passphrase": b"pw"})),
    ("seal_file", lambda: (vantrel.seal_file, [io.BytesIO(b"data"), io.BytesIO(), IDENTITY],
                           {"armor": False})),
    ("unseal_file", lambda: (vantrel.unseal_file, [io.BytesIO(SEALED), io.BytesIO()],
                             {"identities": str(IDENTITY)})),
] + [(f"{name}.digest", lambda name=name: (vantrel.new(name).digest, [16], {}))
     for name in xof_names()]

# Parameters that take any object, as hashlib's usedforsecurity does.
TAKES_ANYTHING = {"usedforsecurity", "last_node"}  # truth values, as in hashlib


def outcome(function, args, kwargs):
    """None when the call worked, else its error, which must be one of ours."""
    try:
        function(*args, **kwargs)
    except ALLOWED as error:
        assert not isinstance(error, RuntimeError)
        message = str(error)
        assert not FOREIGN.search(message), message
        assert message, type(error)
        return error
    except OSError as error:  # a path that names no file
        assert function in TAKE_PATHS, error
        return error
    return None


@pytest.mark.parametrize("label, make", CALLS, ids=[label for label, _ in CALLS])
def test_bad_arguments_raise_our_errors(label, make):
    function, args, kwargs = make()
    assert outcome(function, args, kwargs) is None, "the good call fails"
    for index in range(len(args)):
        for value in BAD_VALUES:
            function, args, kwargs = make()
            args[index] = value
            error = outcome(function, args, kwargs)
            if value.__class__ is object:
                assert error is not None, f"argument {index} takes {value!r}"
    for key in list(kwargs):
        for value in BAD_VALUES:
            function, args, kwargs = make()
            kwargs[key] = value
            error = outcome(function, args, kwargs)
            if value.__class__ is object and key not in TAKES_ANYTHING:
                assert error is not None, f"{key}= takes {value!r}"


@pytest.mark.parametrize("label, make", CALLS, ids=[label for label, _ in CALLS])
def test_wrong_argument_counts_and_names_raise_type_errors(label, make):
    function, args, kwargs = make()
    required = [parameter for parameter in inspect.signature(function).parameters.values()
                if parameter.default is parameter.empty
                and parameter.kind in (parameter.POSITIONAL_ONLY, parameter.POSITIONAL_OR_KEYWORD)]
    calls = [(args + [b"x", b"y", b"z"], kwargs),  # too many positional arguments
             (args, {**kwargs, "no_such_parameter": 1})]
    if required:
        calls.append((args[:len(required) - 1], {}))  # the last required one missing
    for call_args, call_kwargs in calls:
        function, _, _ = make()
        with pytest.raises(TypeError) as raised:
            function(*call_args, **call_kwargs)
        assert not FOREIGN.search(str(raised.value)), str(raised.value)


@pytest.mark.parametrize("call, error, message", [
    (lambda: vantrel.to_text(b"x", None), TypeError, "format must be str or int, not NoneType"),
    (lambda: vantrel.to_text(b"x", True), TypeError, "format must be str or int, not bool"),
    (lambda: vantrel.to_text(b"x", 2**70), vantrel.FormatError, "not exists"),
    (lambda: vantrel.new(1), TypeError, "name must be str, not int"),
    (lambda: vantrel.new("md5", "text"), TypeError, "encoded"),
    (lambda: vantrel.md5(password=1), TypeError, "password must be str or a bytes-like"),
    (lambda: vantrel.md5(password="\ud800"), UnicodeEncodeError, "surrogates not allowed"),
    (lambda: vantrel.encrypt_text("blowfish", "\udcff", "x"), UnicodeEncodeError, "surrogates"),
    (lambda: vantrel.Cipher("tea", passphrase="\ud800"), UnicodeEncodeError, "surrogates"),
    (lambda: vantrel.Cipher("tea", key="text"), TypeError, "encoded"),
    (lambda: vantrel.Cipher("tea", key=b"k", strict_key="yes"), TypeError,
     "strict_key must be bool, not str"),
    (lambda: vantrel.from_text("41", "hex", lenient=None), TypeError,
     "lenient must be bool, not NoneType"),
    (lambda: vantrel.from_text(41, "hex"), TypeError,
     "text must be str or a bytes-like object, not int"),
    (lambda: vantrel.from_text("4\u20ac", "hex"), vantrel.UsageError,
     "text holds U+20AC at index 1"),
    (lambda: vantrel.md5().update(data=b"x"), TypeError, "positional-only"),
    (lambda: vantrel.md5().digest(16), TypeError, "digest() takes no arguments (1 given)"),
    (lambda: vantrel.Cipher(), TypeError, "Cipher() missing required argument 'name'"),
    (lambda: vantrel.Cipher("tea", b"k"), TypeError, "takes 1 positional argument but 2 were"),
    (lambda: vantrel.TextDecoder("hex", lenient=True, strict=True), TypeError,
     "unexpected keyword argument 'strict'"),
    (lambda: vantrel.file_digest(None, "md5"), ValueError, "not a file object"),
    (lambda: vantrel.Hash(), TypeError, "cannot create"),
])
def test_messages(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
