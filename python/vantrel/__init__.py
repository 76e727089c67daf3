"""Every hash, checksum, cipher and text coding of the Vantrel library.

Hashes have the shape of hashlib: a constructor per class, new() by name,
file_digest(), and objects with update(), digest(), hexdigest() and copy()::

    >>> import vantrel
    >>> vantrel.md5(b"abc").hexdigest()
    '900150983cd24fb0d6963f7d28e17f72'
    >>> vantrel.new("haval256", b"abc").name
    'haval256'

A class goes by hashlib's name where hashlib has the algorithm (md5, sha1,
and sha256, sha3_256, shake_128, blake2b and the like where the library has
them), otherwise by its short class name in lower case (tiger, ripemd160,
crc32). new() also finds the registered name ("Message Digest 5") and the
class name ("THash_MD5"), letter case ignored. algorithms_available lists
the names.

Where this library's classes differ from what the names suggest:

- sha is SHA-0, the withdrawn first version of SHA-1, not SHA-1.
- The checksums' digest is their value least significant byte first: crc32
  gives zlib.crc32(data).to_bytes(4, "little").
- xor32 pairs its bytes anew in every piece it absorbs, so its digest
  depends on how the data is cut: each update() is one piece.
  file_digest() cuts files, pipes and in-memory files alike, as vantrel-cli
  does, so that all of them give one digest.
- password= keys a hash with the library's MAC, which mixes the digest of
  the password into the starting state. It is not HMAC, and a length
  extension forges it: from the keyed digest of a message anyone can work
  out the keyed digest of that message followed by its padding and more
  data, without the password. For a keyed check value use HMAC: vantrel.hmac
  where the library has it, or Python's hmac module with a vantrel
  constructor, hmac.new(key, message, vantrel.sha1).
- usedforsecurity= is accepted and changes nothing: every class is
  available, broken ones (md4, md5, sha, sha1, haval128) included.

Ciphers are keyed from raw bytes or from a pass phrase::

    >>> c = vantrel.Cipher("twofish", passphrase="secret")
    >>> c.decrypt(c.encrypt(b"data"))
    b'data'

Each encrypt() and decrypt() call is one whole message, the chain starting
afresh; cfb and ofb are byte-wise; nothing authenticates the ciphertext, and
several classes give other bytes than the published cipher of their name.
help(vantrel.Cipher) says more; strict_key=True refuses keys that the cipher
would shorten or pad.

encrypt_text/decrypt_text give the window's Base64 ciphertext,
to_text/from_text convert between bytes and the library's text formats, and
TextEncoder/TextDecoder do the same piece by piece. Text is read strictly:
a character outside the format, a group cut short or an odd number of
hexadecimal digits raises FormatError naming the character and its place.
lenient=True reads it the library's forgiving way instead, which skips such
characters and completes short groups.

Errors derive from vantrel.Error and ValueError (an unknown name is also a
KeyError); arguments of the wrong type raise TypeError, numbers too large
OverflowError. The types of the module cannot be changed (Python 3.10 and
later), and hash objects come only from the constructors.

HMAC is vantrel.hmac, shaped like Python's hmac module; pbkdf2_hmac and
scrypt take hashlib's arguments, and hkdf(hash_name, ikm, *, salt=b"",
info=b"", length) derives keys from strong key material::

    >>> vantrel.hmac.new(b"key", b"msg", "sha256").hexdigest()[:16]
    '2d93cbc1be167bcb'

seal/unseal (and seal_file/unseal_file, which stream) write and read
sealed files in the age v1 format, to X25519 keys (X25519Identity) or a
pass phrase.

The compatibility table below (docs/compatibility.md, carried by the
package as compatibility.md) says which class equals which published
algorithm, and which peer confirms it.
"""

from __future__ import annotations

import functools
import keyword
import os
from typing import Any, BinaryIO, Callable, Dict, List, Union

from ._errors import (
    CipherError,
    DamagedSealError,
    Error,
    FormatError,
    NoIdentityError,
    SealError,
    StateError,
    UnknownAlgorithmError,
    UsageError,
    WrongPassphraseError,
)
from ._vantrel import (
    _PIECE_SIZE,
    HMAC,
    Blake3Hash,
    Cipher,
    Hash,
    HashXOF,
    TextDecoder,
    TextEncoder,
    X25519Identity,
    __version__,
    _absorb_in_pieces,
    _cipher_names,
    _decrypt_text,
    _encrypt_text,
    _from_text,
    _hash_classes,
    _new_blake2,
    _new_blake3,
    _new_hash,
    _to_text,
)
from ._kdf import _index, hkdf, pbkdf2_hmac, scrypt
from ._seal import seal, seal_file, unseal, unseal_file
from . import hmac

__all__ = [
    "Blake3Hash",
    "Cipher",
    "CipherError",
    "DamagedSealError",
    "Error",
    "FormatError",
    "HMAC",
    "Hash",
    "HashXOF",
    "NoIdentityError",
    "SealError",
    "StateError",
    "TextDecoder",
    "TextEncoder",
    "UnknownAlgorithmError",
    "UsageError",
    "WrongPassphraseError",
    "X25519Identity",
    "algorithms_available",
    "algorithms_guaranteed",
    "ciphers_available",
    "decrypt_text",
    "encrypt_text",
    "file_digest",
    "from_text",
    "hkdf",
    "hmac",
    "new",
    "pbkdf2_hmac",
    "scrypt",
    "seal",
    "seal_file",
    "to_text",
    "unseal",
    "unseal_file",
]


def _compatibility_table() -> str:
    """The text of compatibility.md beside this file; empty when it is missing."""
    try:
        with open(os.path.join(os.path.dirname(__file__), "compatibility.md"),
                  encoding="utf-8") as table:
            return table.read()
    except OSError:
        return ""


if __doc__ is not None:  # python -OO drops docstrings
    __doc__ += "\n" + _compatibility_table()

_HASH_CLASSES = _hash_classes()

#: Names of every hash and checksum class, as ``Hash.name`` gives them.
algorithms_available: frozenset[str] = frozenset(name for name, _, _ in _HASH_CLASSES)
#: The same names: every class is built into the module.
algorithms_guaranteed: frozenset[str] = algorithms_available
#: Short names of every cipher class, as ``Cipher.name`` gives them.
ciphers_available: frozenset[str] = frozenset(_cipher_names())

_BytesLike = Any  # any object with the buffer protocol: bytes, bytearray, memoryview, array, mmap
_Password = Union[str, _BytesLike, None]

# The default of data: given alone, string stands for it, as in hashlib.
_NO_DATA = b""


def _data_or_string(data: _BytesLike, string: _BytesLike) -> _BytesLike:
    if string is None:
        return data
    if data is not _NO_DATA:
        raise TypeError("give data or string, not both")
    return string


def new(name: str, data: _BytesLike = _NO_DATA, *, usedforsecurity: bool = True,
        string: _BytesLike = None, password: _Password = None, **parameters: Any) -> Hash:
    """A new hash object of the class called name, having absorbed data.

    The name is a hash name (algorithms_available), a registered name or a
    class name, letter case ignored; an unknown name raises
    UnknownAlgorithmError, which is also a ValueError. string is another
    name for data and usedforsecurity changes nothing, as in hashlib. A
    password keys the hash with the library's MAC, which is not HMAC and is
    forged by a length extension (see the module's documentation). The
    parameters of a class that has them (blake2b's digest_size, key, ...;
    blake3's key, ...) go to its constructor, as hashlib.new passes them on.
    """
    data = _data_or_string(data, string)
    if password is None and isinstance(name, str):
        # Any name of a class with parameters ("THash_BLAKE3", "BLAKE2b")
        # makes the object its constructor makes.
        parameter_constructor = _PARAMETER_CONSTRUCTORS.get(_python_name(name))
        if parameter_constructor is not None:
            return parameter_constructor(data, **parameters)
    if parameters:
        raise TypeError(f"new() got an unexpected keyword argument {next(iter(parameters))!r}")
    return _new_hash(name, data, password)


@functools.lru_cache(maxsize=256)
def _python_name(name: str) -> str:
    """The Python name of the class that name finds (cached: new() asks often)."""
    return _new_hash(name, _NO_DATA, None).name


def _plain_constructor(name: str, title: str, extendable: bool) -> Callable[..., Hash]:
    def constructor(data: _BytesLike = _NO_DATA, *, usedforsecurity: bool = True,
                    string: _BytesLike = None, password: _Password = None) -> Hash:
        return _new_hash(name, _data_or_string(data, string), password)

    constructor.__name__ = constructor.__qualname__ = name
    constructor.__module__ = __name__
    constructor.__doc__ = (
        f"A new {name} hash object ({title}), having absorbed data.\n\n"
        + ("Its digest(length) and hexdigest(length) take the length.\n\n" if extendable else "")
        + "As new(): string is another name for data, usedforsecurity changes nothing, and a\n"
        "password keys the hash with the library's MAC (not HMAC).")
    return constructor


def _buffer_size(value: Any, what: str) -> int:
    if isinstance(value, str):
        raise TypeError(f"{what}: strings must be encoded before they are processed")
    try:
        with memoryview(value) as view:
            return view.nbytes
    except TypeError:
        raise TypeError(f"{what} must be a bytes-like object, not {type(value).__name__}") from None


# hashlib's limits of BLAKE2b and BLAKE2s: (MAX_DIGEST_SIZE, MAX_KEY_SIZE,
# SALT_SIZE, PERSON_SIZE, largest node_offset).
_BLAKE2_LIMITS = {"blake2b": (64, 64, 16, 16, 2**64 - 1), "blake2s": (32, 32, 8, 8, 2**48 - 1)}


def _blake2_constructor(name: str, title: str, extendable: bool) -> Callable[..., Hash]:
    max_digest, max_key, salt_size, person_size, max_offset = _BLAKE2_LIMITS[name]

    def constructor(data: _BytesLike = _NO_DATA, /, *, digest_size: int = max_digest,
                    key: _BytesLike = b"", salt: _BytesLike = b"", person: _BytesLike = b"",
                    fanout: int = 1, depth: int = 1, leaf_size: int = 0, node_offset: int = 0,
                    node_depth: int = 0, inner_size: int = 0, last_node: bool = False,
                    usedforsecurity: bool = True) -> Hash:
        size = _index(digest_size, "digest_size")
        if not 1 <= size <= max_digest:
            raise ValueError(f"digest_size must be between 1 and {max_digest} bytes")
        for what, value, limit in (("key", key, max_key), ("salt", salt, salt_size),
                                   ("person", person, person_size)):
            if _buffer_size(value, what) > limit:
                raise ValueError(f"maximum {what} length is {limit} bytes")
        # The node of a tree that the digest is, in hashlib's ranges; a number
        # above a field's width is an OverflowError where hashlib raises one.
        tree = (("fanout", fanout, 0, 255, ValueError), ("depth", depth, 1, 255, ValueError),
                ("leaf_size", leaf_size, 0, 2**32 - 1, OverflowError),
                ("node_offset", node_offset, 0, max_offset, OverflowError),
                ("node_depth", node_depth, 0, 255, ValueError),
                ("inner_size", inner_size, 0, max_digest, ValueError))
        node = []
        for what, value, least, largest, too_large in tree:
            number = _index(value, what)
            if number < least:
                raise ValueError(f"{what} must be between {least} and {largest}")
            if number > largest:
                raise too_large(f"{what} must be between {least} and {largest}")
            node.append(number)
        # Any truth value, as hashlib takes it.
        return _new_blake2(name, data, size, key, salt, person, *node, bool(last_node))

    constructor.__name__ = constructor.__qualname__ = name
    constructor.__module__ = __name__
    constructor.__doc__ = (
        f"A new {name} hash object ({title}), having absorbed data, as hashlib.{name} makes "
        "it.\n\n"
        f"digest_size is 1 to {max_digest} bytes, key up to {max_key} bytes (a keyed digest, a "
        f"MAC in its own right), salt up to {salt_size} and person up to {person_size} bytes. "
        "fanout, depth, leaf_size, node_offset, node_depth, inner_size and last_node place "
        "the digest as a node of a tree (RFC 7693); their defaults are those of sequential "
        "hashing.")
    constructor.MAX_DIGEST_SIZE = max_digest  # type: ignore[attr-defined]
    constructor.MAX_KEY_SIZE = max_key  # type: ignore[attr-defined]
    constructor.SALT_SIZE = salt_size  # type: ignore[attr-defined]
    constructor.PERSON_SIZE = person_size  # type: ignore[attr-defined]
    return constructor


def _blake3_constructor(name: str, title: str, extendable: bool) -> Callable[..., Hash]:
    def blake3(data: _BytesLike = b"", /, *, key: _BytesLike = None,
               derive_key_context: Union[str, None] = None, max_threads: int = 1,
               usedforsecurity: bool = True) -> Blake3Hash:
        """A new blake3 hash object, having absorbed data.

        key (32 bytes) makes it a keyed digest; derive_key_context (a str,
        a hard-coded text naming the application and purpose) makes it
        derive key material from the data, the key; not both. digest(length=32)
        and hexdigest(length=32) give output of any length, each shorter a
        prefix of a longer one. Updates of large inputs run on up to
        max_threads threads (blake3.AUTO: as many as the hardware runs), with
        the GIL released; the digest is the same for any count.
        """
        if key is not None and derive_key_context is not None:
            raise UsageError("give key or derive_key_context, not both")
        threads = _index(max_threads, "max_threads")
        if threads == blake3.AUTO:
            threads = 0
        elif threads < 1:
            raise ValueError(f"max_threads must be at least 1 or blake3.AUTO, not {threads}")
        return _new_blake3(data, key, derive_key_context, threads)

    blake3.AUTO = -1  # type: ignore[attr-defined]
    blake3.__module__ = __name__
    return blake3


# Constructors of classes that take parameters of their own (a digest size,
# a key, a salt) come from a factory entered here under the class's name;
# every other class gets the plain constructor.
_CONSTRUCTOR_FACTORIES: Dict[str, Callable[[str, str, bool], Callable[..., Hash]]] = {
    "blake2b": _blake2_constructor,
    "blake2s": _blake2_constructor,
    "blake3": _blake3_constructor,
}
# The constructors they made, which new() calls for these names.
_PARAMETER_CONSTRUCTORS: Dict[str, Callable[..., Hash]] = {}


def _make_constructors() -> List[str]:
    """Adds a constructor for every registered hash class; answers their names."""
    names = []
    for name, title, extendable in _HASH_CLASSES:
        if not name.isidentifier() or keyword.iskeyword(name) or name in globals():
            continue
        factory = _CONSTRUCTOR_FACTORIES.get(name, _plain_constructor)
        globals()[name] = factory(name, title, extendable)
        if name in _CONSTRUCTOR_FACTORIES:
            _PARAMETER_CONSTRUCTORS[name] = globals()[name]
        names.append(name)
    return names


__all__ += _make_constructors()


def file_digest(fileobj: Union[BinaryIO, str, bytes, os.PathLike],
                digest: Union[str, Callable[..., Any]], /, *, password: _Password = None,
                _bufsize: int = 2**18) -> Any:
    """The hash object that has absorbed a whole file.

    fileobj is a file object opened for reading bytes (a pipe or a device is
    read to its end, an io.BytesIO hashed whole from its start) or a path
    (str, bytes or os.PathLike). digest is a hash name, as new() takes it,
    or a constructor (vantrel.md5, or any callable answering an object with
    update(), such as hashlib.sha256); password keys a vantrel hash with the
    library's MAC.

    The data is absorbed in the pieces that vantrel-cli and the library's
    own file digests cut: 4096 bytes each, however the file object delivers
    them. Only xor32 depends on the cut, and it gives the same digest for a
    file, a pipe and vantrel-cli. The GIL is released while large pieces are
    hashed.
    """
    if isinstance(fileobj, (str, bytes, os.PathLike)):
        with open(fileobj, "rb", buffering=0) as opened:
            return file_digest(opened, digest, password=password, _bufsize=_bufsize)
    if isinstance(digest, str):
        hash_object = new(digest, password=password)
    elif callable(digest):
        hash_object = digest() if password is None else digest(password=password)
    else:
        raise TypeError(f"digest must be a hash name or a constructor, not {type(digest).__name__}")

    def absorb(data: memoryview) -> None:
        if isinstance(hash_object, Hash):
            _absorb_in_pieces(hash_object, data)
        else:
            hash_object.update(data)

    getbuffer = getattr(fileobj, "getbuffer", None)
    if getbuffer is not None:
        # An in-memory file (io.BytesIO): hashed in place, from its start.
        with getbuffer() as view:
            absorb(view)
        return hash_object
    if not (hasattr(fileobj, "readinto") and hasattr(fileobj, "readable")
            and fileobj.readable()):
        raise ValueError(f"{fileobj!r} is not a file object opened for reading bytes")
    # Whole pieces: a buffer of whole pieces, filled before it is hashed.
    size = max(_PIECE_SIZE, _bufsize // _PIECE_SIZE * _PIECE_SIZE)
    buffer = bytearray(size)
    view = memoryview(buffer)
    while True:
        filled = 0
        while filled < size:
            got = fileobj.readinto(view[filled:])
            if got is None:
                raise BlockingIOError("the file object is non-blocking and has no data ready")
            if got == 0:
                break
            filled += got
        if filled:
            absorb(view[:filled])
        if filled < size:
            return hash_object


def encrypt_text(name: str, passphrase: Union[str, _BytesLike],
                 text: Union[str, _BytesLike]) -> str:
    """The window's ciphertext of text: Base64 without line breaks.

    The cipher called name is keyed from the MD5 digest of the pass phrase
    (unsalted, so cheap to guess) and runs in its own block chaining mode
    (cts) from the vector that the key gives; str arguments are taken as
    UTF-8. The ciphertext has as many bytes as the text and nothing
    authenticates it.
    """
    return _encrypt_text(name, passphrase, text)


def decrypt_text(name: str, passphrase: Union[str, _BytesLike], text: Union[str, _BytesLike], *,
                 lenient: bool = False) -> bytes:
    """The bytes that encrypt_text turned into text (see encrypt_text).

    The text must be Base64 as base64 -d reads it; anything else raises
    FormatError, which is also a ValueError. lenient=True decodes the
    library's forgiving way instead. A wrong pass phrase gives other bytes
    without an error.
    """
    return _decrypt_text(name, passphrase, text, lenient)


def to_text(data: _BytesLike, format: Union[str, int]) -> str:
    """data as text in a format of the library.

    format is a name ("hex", "hexl", "base64", "uu", "xx", "copy"), a format
    class or display name, or a numeric format code. Each character of the
    text stands for one byte (with "copy", the bytes themselves as Latin-1).
    The text is written straight into the str answered, so converting needs
    little memory beyond the data and the text.
    """
    return _to_text(data, format)


def from_text(text: Union[str, _BytesLike], format: Union[str, int], *,
              lenient: bool = False) -> bytes:
    """The bytes of a text in a format of the library (see to_text).

    The text is read strictly: only the format's characters, laid out as
    its encoding writes them (whole Base64 groups, pairs of hexadecimal
    digits, whole UU and XX lines); blanks and line ends only where the
    format allows them. Anything else raises FormatError naming the first
    wrong character and its place. lenient=True reads the library's
    forgiving way instead: characters outside the format are skipped, a
    short last group or a lone last digit is completed or dropped, and the
    first prefix marker ("$", "x", "X") of hexadecimal text starts it afresh.
    """
    return _from_text(text, format, lenient)
