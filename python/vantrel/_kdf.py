"""Key derivation: PBKDF2 and scrypt with hashlib's signatures and errors, and
HKDF. The extension computes; the checks here are those hashlib makes."""

from __future__ import annotations

from typing import Any, Optional

from ._vantrel import _hkdf, _pbkdf2_hmac, _scrypt

_INT_MAX = 2**31 - 1


def _index(value: Any, what: str) -> int:
    """An int argument (any object with __index__ but bool), or TypeError."""
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{what} must be int, not {type(value).__name__}")
    return value.__index__()


def _name(value: Any, what: str) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{what} must be str, not {type(value).__name__}")
    return value


def pbkdf2_hmac(hash_name: str, password: Any, salt: Any, iterations: int,
                dklen: Optional[int] = None) -> bytes:
    """PBKDF2 (RFC 8018) with HMAC over the hash called hash_name, as
    hashlib.pbkdf2_hmac: the key of dklen bytes (the digest size when None)
    from password and salt (bytes-like) after iterations rounds."""
    rounds = _index(iterations, "iterations")
    if rounds < 1:
        raise ValueError("iteration value must be greater than 0.")
    if rounds > _INT_MAX:
        raise OverflowError("iteration value is too great.")
    if dklen is not None:
        length = _index(dklen, "dklen")
        if length < 1:
            raise ValueError("key length must be greater than 0.")
        if length > _INT_MAX:
            raise OverflowError("key length is too great.")
    else:
        import vantrel

        length = vantrel.new(_name(hash_name, "hash_name")).digest_size
    return _pbkdf2_hmac(_name(hash_name, "hash_name"), password, salt, rounds, length)


def hkdf(hash_name: str, ikm: Any, *, salt: Any = b"", info: Any = b"", length: int) -> bytes:
    """HKDF (RFC 5869) with HMAC over the hash called hash_name: length bytes
    of key material (1 to 255 digest lengths) from the input key material
    ikm, extracted with salt (empty: a digest length of zeros) and expanded
    for info. All three are bytes-like. ikm must already be strong key
    material; for a pass phrase use scrypt or pbkdf2_hmac."""
    return _hkdf(_name(hash_name, "hash_name"), ikm, salt, info, _index(length, "length"))


def scrypt(password: Any, *, salt: Any = None, n: Optional[int] = None,
           r: Optional[int] = None, p: Optional[int] = None, maxmem: int = 0,
           dklen: int = 64) -> bytes:
    """scrypt (RFC 7914), as hashlib.scrypt: a key of dklen bytes from password
    and salt (bytes-like) at cost n (a power of two above 1), block size r
    and parallelism p, refused when it needs more than maxmem bytes of
    memory (0: 32 MiB)."""
    if salt is None:
        raise TypeError("salt is required")
    for what, value in (("n", n), ("r", r), ("p", p)):
        if value is None:
            raise TypeError(f"{what} is required and must be an unsigned int")
    cost, block, parallel = _index(n, "n"), _index(r, "r"), _index(p, "p")
    if cost < 2 or cost & (cost - 1):
        raise ValueError("n must be a power of 2.")
    memory_limit = _index(maxmem, "maxmem")
    if not 0 <= memory_limit <= _INT_MAX:
        raise ValueError(f"maxmem must be positive and smaller than {_INT_MAX}")
    length = _index(dklen, "dklen")
    if not 1 <= length <= _INT_MAX:
        raise ValueError(f"dklen must be greater than 0 and smaller than {_INT_MAX}")
    if block < 1 or parallel < 1 or block * parallel >= 2**30:
        raise ValueError("Invalid parameter combination for n, r, p, maxmem.")
    # Memory for the n blocks and for the p lanes, each of 128 * r bytes.
    needed = 128 * block * (cost + 2) + 128 * block * parallel
    if (16 * block < 64 and cost >= 1 << (16 * block)) or needed > (memory_limit or 32 << 20):
        raise ValueError("Invalid parameter combination for n, r, p, maxmem.")
    return _scrypt(password, salt, cost, block, parallel, length)
