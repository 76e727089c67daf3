"""Sealed files in the age v1 format: seal and unseal bytes, or stream one
file into another. The extension seals; this reads the arguments."""

from __future__ import annotations

import os
from typing import Any, List

from ._vantrel import X25519Identity, _seal, _seal_stream, _unseal, _unseal_stream

#: Work factor (base-two logarithm of scrypt's cost) of a new pass-phrase file.
DEFAULT_WORK_FACTOR = 18
#: Highest work factor unseal opens unless told otherwise (2**22: 4 GiB, some seconds).
DEFAULT_MAX_WORK_FACTOR = 22


def _listed(items: Any, what: str) -> List[Any]:
    """One item or an iterable of them, as a list; a str is one item."""
    if isinstance(items, (str, bytes, X25519Identity)):
        return [items]
    try:
        return list(items)
    except TypeError:
        raise TypeError(f"{what} must be a key, a list of keys or (), "
                        f"not {type(items).__name__}") from None


def _public_keys(recipients: Any) -> List[str]:
    keys = []
    for recipient in _listed(recipients, "recipients"):
        if isinstance(recipient, X25519Identity):
            keys.append(recipient.public_key)
        elif isinstance(recipient, str):
            keys.append(recipient)
        else:
            raise TypeError("a recipient must be an 'age1...' str or an X25519Identity, "
                            f"not {type(recipient).__name__}")
    return keys


def _identities(identities: Any) -> List[Any]:
    listed = _listed(identities, "identities")
    for identity in listed:
        if not isinstance(identity, (str, X25519Identity)):
            raise TypeError("an identity must be an X25519Identity or an 'AGE-SECRET-KEY-1...' "
                            f"str, not {type(identity).__name__}")
    return listed


def _flag(value: Any, what: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{what} must be bool, not {type(value).__name__}")
    return value


def _factor(value: Any, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be int, not {type(value).__name__}")
    if not 1 <= value <= 40:
        raise ValueError(f"{what} must be from 1 to 40, not {value}")
    return value


def _end(end: Any, what: str, mode: str) -> Any:
    """A path as str, or a binary file object open for mode ("r" or "w")."""
    if isinstance(end, (str, bytes, os.PathLike)):
        return os.fsdecode(end)
    method = "readinto" if mode == "r" else "write"
    if not callable(getattr(end, method, None)):
        raise TypeError(f"{what} must be a path or a binary file object with {method}(), "
                        f"not {type(end).__name__}")
    return end


def seal(data: Any, recipients: Any = (), *, passphrase: Any = None, armor: bool = False,
         work_factor: int = DEFAULT_WORK_FACTOR) -> bytes:
    """The sealed file of data (bytes-like), readable by whoever holds the
    identity of one of the recipients ("age1..." texts or X25519Identity
    objects), or by the pass phrase (str as UTF-8, or bytes), which must
    then be the only recipient. armor=True writes the file as 7-bit text.
    work_factor sets the pass phrase's scrypt cost (2**work_factor)."""
    return _seal(data, _public_keys(recipients), passphrase,
                 _factor(work_factor, "work_factor"), _flag(armor, "armor"))


def unseal(data: Any, identities: Any = (), *, passphrase: Any = None,
           max_work_factor: int = DEFAULT_MAX_WORK_FACTOR) -> bytes:
    """The plain text of a sealed file (binary or armoured), opened with one
    of the identities or the pass phrase. Nothing is answered unless the
    whole file authenticates: WrongPassphraseError, NoIdentityError and
    DamagedSealError (cut, altered, trailing bytes) say why not. A pass-phrase
    file asking for more than 2**max_work_factor work is refused."""
    return _unseal(data, _identities(identities), passphrase,
                   _factor(max_work_factor, "max_work_factor"))


def seal_file(src: Any, dst: Any, recipients: Any = (), *, passphrase: Any = None,
              armor: bool = False, work_factor: int = DEFAULT_WORK_FACTOR) -> None:
    """seal() from src to dst in constant memory, chunk by chunk.

    Each is a path or a binary file object (src read with readinto() to its
    end, dst written with write()). A path dst is written to a temporary
    file beside it, which replaces it only when the whole file is sealed:
    an error leaves dst as it was. A file object dst holds whatever was
    written before an error, which the caller must discard."""
    _seal_stream(_end(src, "src", "r"), _end(dst, "dst", "w"), _public_keys(recipients),
                 passphrase, _factor(work_factor, "work_factor"), _flag(armor, "armor"))


def unseal_file(src: Any, dst: Any, identities: Any = (), *, passphrase: Any = None,
                max_work_factor: int = DEFAULT_MAX_WORK_FACTOR) -> None:
    """unseal() from src to dst in constant memory, chunk by chunk.

    Paths and file objects as in seal_file. Each chunk is written only once
    it has authenticated; a path dst becomes the plain text only when the
    whole file has (an error removes the temporary file and leaves dst as it
    was). A file object dst holds the chunks before an error, which the
    caller must discard."""
    _unseal_stream(_end(src, "src", "r"), _end(dst, "dst", "w"), _identities(identities),
                   passphrase, _factor(max_work_factor, "max_work_factor"))
