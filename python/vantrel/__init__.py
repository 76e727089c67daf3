"""Every hash, checksum, cipher and text coding of the Vantrel library.

Hashes have the shape of hashlib::

    >>> import vantrel
    >>> vantrel.new("md5", b"abc").hexdigest()
    '900150983cd24fb0d6963f7d28e17f72'

Names are looked up as the library's registries look them up: letter case
is ignored, and the short class name ("md5"), the registered name
("Message Digest 5") and the full class name ("THash_MD5") all work.

Ciphers are keyed from raw bytes or from a pass phrase::

    >>> c = vantrel.Cipher("twofish", passphrase="secret")
    >>> c.decrypt(c.encrypt(b"data"))
    b'data'

encrypt_text/decrypt_text give the window's Base64 ciphertext,
to_text/from_text convert between bytes and the library's text formats, and
TextEncoder/TextDecoder do the same piece by piece.
"""

from __future__ import annotations

import os
from typing import BinaryIO, Union

from ._errors import (
    CipherError,
    Error,
    FormatError,
    StateError,
    UnknownAlgorithmError,
    UsageError,
)
from ._vantrel import (
    Cipher,
    Hash,
    TextDecoder,
    TextEncoder,
    _cipher_names,
    _hash_names,
    _new_hash,
)
from ._vantrel import decrypt_text as _decrypt_text
from ._vantrel import encrypt_text as _encrypt_text
from ._vantrel import from_text as _from_text
from ._vantrel import to_text as _to_text

__all__ = [
    "Cipher",
    "CipherError",
    "Error",
    "FormatError",
    "Hash",
    "StateError",
    "TextDecoder",
    "TextEncoder",
    "UnknownAlgorithmError",
    "UsageError",
    "algorithms_available",
    "algorithms_guaranteed",
    "ciphers_available",
    "decrypt_text",
    "encrypt_text",
    "file_digest",
    "from_text",
    "new",
    "to_text",
]

#: Short names of every hash and checksum class, as ``Hash.name`` gives them.
algorithms_available: frozenset[str] = frozenset(_hash_names())
#: The same names: every class is built into the module.
algorithms_guaranteed: frozenset[str] = algorithms_available
#: Short names of every cipher class, as ``Cipher.name`` gives them.
ciphers_available: frozenset[str] = frozenset(_cipher_names())


def _hexdigest(self: Hash) -> str:
    """The digest as lower-case hexadecimal text."""
    return self.digest().hex()


Hash.hexdigest = _hexdigest  # type: ignore[attr-defined]
Hash.__repr__ = lambda self: f"<vantrel {self.name} hash object>"  # type: ignore[method-assign]


def new(name: str, data: bytes = b"", *, password: Union[str, bytes, None] = None) -> Hash:
    """A new hash object of the class called name, having absorbed data.

    With a password the hash is keyed by the library's MAC (not HMAC): the
    digest of the password is mixed into the starting state. An unknown
    name raises UnknownAlgorithmError, which is also a ValueError.
    """
    return _new_hash(name, data, password)


def file_digest(fileobj_or_path, name: str, *, password: Union[str, bytes, None] = None,
                _bufsize: int = 2**18) -> Hash:
    """The hash object of class name that has absorbed a whole file.

    fileobj_or_path is a path (str, bytes or os.PathLike) or a file object
    opened for reading bytes; a pipe or a device is read to its end. The
    GIL is released while each piece is hashed.
    """
    if isinstance(fileobj_or_path, (str, bytes, os.PathLike)):
        with open(fileobj_or_path, "rb", buffering=0) as fileobj:
            return file_digest(fileobj, name, password=password, _bufsize=_bufsize)
    fileobj: BinaryIO = fileobj_or_path
    digest = new(name, password=password)
    getbuffer = getattr(fileobj, "getbuffer", None)
    if getbuffer is not None:
        # An in-memory stream (io.BytesIO): hashed in place, from its start.
        with getbuffer() as view:
            digest.update(view)
        return digest
    if not (hasattr(fileobj, "readinto") and hasattr(fileobj, "readable")
            and fileobj.readable()):
        raise ValueError(f"{fileobj!r} is not a file object opened for reading bytes")
    buffer = bytearray(_bufsize)
    view = memoryview(buffer)
    while True:
        size = fileobj.readinto(buffer)
        if size is None:
            raise BlockingIOError("the file object is non-blocking and has no data ready")
        if size == 0:
            break
        digest.update(view[:size])
    return digest


def encrypt_text(name: str, passphrase: Union[str, bytes], text: Union[str, bytes]) -> str:
    """The window's ciphertext of text: Base64 without line breaks.

    The cipher called name is keyed from the MD5 digest of the pass phrase
    and runs in its own block chaining mode (cts); str arguments are taken
    as UTF-8. The ciphertext has as many bytes as the text.
    """
    return _encrypt_text(name, passphrase, text)


def decrypt_text(name: str, passphrase: Union[str, bytes], text: Union[str, bytes]) -> bytes:
    """The bytes that encrypt_text turned into text (see encrypt_text).

    Text that is not Base64 raises FormatError, which is also a ValueError.
    """
    return _decrypt_text(name, passphrase, text)


def to_text(data: bytes, format: Union[str, int]) -> str:
    """data as text in a format of the library.

    format is a name ("hex", "hexl", "base64", "uu", "xx", "copy"), a format
    class or display name, or a numeric format code. Each character of the
    text stands for one byte (with "copy", the bytes themselves as Latin-1).
    """
    return _to_text(data, format)


def from_text(text: Union[str, bytes], format: Union[str, int]) -> bytes:
    """The bytes of a text in a format of the library (see to_text).

    A text that is not valid in the format raises FormatError.
    """
    return _from_text(text, format)
