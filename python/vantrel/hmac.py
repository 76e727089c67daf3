"""HMAC (RFC 2104) over the library's hash classes, shaped like Python's hmac
module: new(), digest(), compare_digest() and objects with update(),
digest(), hexdigest(), copy(), name, digest_size and block_size.

digestmod names the hash: a name as vantrel.new() takes it ("sha256"), a
constructor (vantrel.sha256, or another module's constructor such as
hashlib.sha256, whose objects' name the library must have), or a module
with new(). The hash must have one digest length and a block size: the
extendable-output classes and the checksums are refused (UsageError).
"""

from __future__ import annotations

from typing import Any, Callable, Union

from _operator import _compare_digest as compare_digest

from ._vantrel import HMAC, _new_hmac

__all__ = ["HMAC", "compare_digest", "digest", "new"]

_DigestMod = Union[str, Callable[..., Any], Any]


def _hash_name(digestmod: _DigestMod) -> str:
    """The hash name that digestmod stands for."""
    if isinstance(digestmod, str):
        if not digestmod:
            raise TypeError("Missing required parameter 'digestmod'.")
        return digestmod
    import vantrel

    name = getattr(digestmod, "__name__", None)
    if isinstance(name, str) and getattr(vantrel, name, None) is digestmod:
        return name
    if callable(digestmod):
        made = digestmod()
    elif callable(getattr(digestmod, "new", None)):
        made = digestmod.new()
    else:
        raise TypeError("digestmod must be a hash name, a constructor or a module with new(), "
                        f"not {type(digestmod).__name__}")
    made_name = getattr(made, "name", None)
    if not isinstance(made_name, str):
        raise TypeError(f"digestmod made a {type(made).__name__} object, which has no name")
    return made_name


def new(key: Any, msg: Any = None, digestmod: _DigestMod = "") -> HMAC:
    """A new HMAC object keyed with key (bytes-like), having absorbed msg."""
    return _new_hmac(key, msg, _hash_name(digestmod))


def digest(key: Any, msg: Any, digest: _DigestMod) -> bytes:
    """The HMAC tag of msg under key with the hash digest, in one call."""
    return _new_hmac(key, msg, _hash_name(digest)).digest()
