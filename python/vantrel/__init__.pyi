from os import PathLike
from typing import Any, BinaryIO, Callable, Iterable, Protocol, Union

# Every object with the buffer protocol (bytes, bytearray, memoryview,
# array.array, mmap, ...), as typeshed names it for hashlib.
from _typeshed import ReadableBuffer

from . import hmac as hmac
from ._errors import (
    CipherError as CipherError,
    DamagedSealError as DamagedSealError,
    Error as Error,
    FormatError as FormatError,
    NoIdentityError as NoIdentityError,
    SealError as SealError,
    StateError as StateError,
    UnknownAlgorithmError as UnknownAlgorithmError,
    UsageError as UsageError,
    WrongPassphraseError as WrongPassphraseError,
)
from .hmac import HMAC as HMAC

_Path = Union[str, bytes, PathLike[str], PathLike[bytes]]
_Secret = Union[str, ReadableBuffer]

__version__: str
algorithms_available: frozenset[str]
algorithms_guaranteed: frozenset[str]
ciphers_available: frozenset[str]

class Hash:
    """A running digest of one hash or checksum class."""

    @property
    def name(self) -> str: ...
    @property
    def digest_size(self) -> int: ...
    @property
    def block_size(self) -> int: ...
    def update(self, data: ReadableBuffer, /) -> None: ...
    def digest(self) -> bytes:
        """The digest of the bytes absorbed so far; the object stays open for more."""
    def hexdigest(self) -> str: ...
    def copy(self) -> Hash:
        """An independent object in the same state, however much it has absorbed."""

class HashXOF(Hash):
    """A running digest of an extendable-output class."""

    def digest(self, length: int) -> bytes: ...  # type: ignore[override]
    def hexdigest(self, length: int) -> str: ...  # type: ignore[override]

class Blake3Hash(HashXOF):
    """A running BLAKE3 digest, made by vantrel.blake3()."""

    def digest(self, length: int = 32) -> bytes: ...  # type: ignore[override]
    def hexdigest(self, length: int = 32) -> str: ...  # type: ignore[override]

class _Blake2Constructor(Protocol):
    MAX_DIGEST_SIZE: int
    MAX_KEY_SIZE: int
    SALT_SIZE: int
    PERSON_SIZE: int
    def __call__(self, data: ReadableBuffer = ..., /, *, digest_size: int = ...,
                 key: ReadableBuffer = ..., salt: ReadableBuffer = ...,
                 person: ReadableBuffer = ..., fanout: int = 1, depth: int = 1,
                 leaf_size: int = 0, node_offset: int = 0, node_depth: int = 0,
                 inner_size: int = 0, last_node: bool = False,
                 usedforsecurity: bool = ...) -> Hash: ...

class _Blake3Constructor(Protocol):
    AUTO: int
    def __call__(self, data: ReadableBuffer = ..., /, *, key: ReadableBuffer | None = None,
                 derive_key_context: str | None = None, max_threads: int = 1,
                 usedforsecurity: bool = ...) -> Blake3Hash: ...

class _HashConstructor(Protocol):
    def __call__(self, data: ReadableBuffer = ..., *, usedforsecurity: bool = ...,
                 string: ReadableBuffer | None = ..., password: _Secret | None = ...) -> Hash: ...

class _XofConstructor(Protocol):
    def __call__(self, data: ReadableBuffer = ..., *, usedforsecurity: bool = ...,
                 string: ReadableBuffer | None = ..., password: _Secret | None = ...) -> HashXOF: ...

def new(name: str, data: ReadableBuffer = ..., *, usedforsecurity: bool = ...,
        string: ReadableBuffer | None = ..., password: _Secret | None = ...,
        **parameters: Any) -> Hash: ...
def file_digest(fileobj: Union[BinaryIO, _Path], digest: Union[str, Callable[..., Any]], /, *,
                password: _Secret | None = None, _bufsize: int = ...) -> Any: ...

# One constructor per registered hash class, under its name; those of the
# classes that the library does not register are missing at run time.
md4: _HashConstructor
md5: _HashConstructor
sha: _HashConstructor
sha1: _HashConstructor
ripemd128: _HashConstructor
ripemd160: _HashConstructor
ripemd256: _HashConstructor
ripemd320: _HashConstructor
haval128: _HashConstructor
haval160: _HashConstructor
haval192: _HashConstructor
haval224: _HashConstructor
haval256: _HashConstructor
sapphire128: _HashConstructor
sapphire160: _HashConstructor
sapphire192: _HashConstructor
sapphire224: _HashConstructor
sapphire256: _HashConstructor
sapphire288: _HashConstructor
sapphire320: _HashConstructor
snefru: _HashConstructor
square: _HashConstructor
tiger: _HashConstructor
xor16: _HashConstructor
xor32: _HashConstructor
crc16_ccitt: _HashConstructor
crc16_standard: _HashConstructor
crc32: _HashConstructor
sha224: _HashConstructor
sha256: _HashConstructor
sha384: _HashConstructor
sha512: _HashConstructor
sha512_224: _HashConstructor
sha512_256: _HashConstructor
sha3_224: _HashConstructor
sha3_256: _HashConstructor
sha3_384: _HashConstructor
sha3_512: _HashConstructor
shake_128: _XofConstructor
shake_256: _XofConstructor
blake2b: _Blake2Constructor
blake2s: _Blake2Constructor
blake3: _Blake3Constructor

def pbkdf2_hmac(hash_name: str, password: ReadableBuffer, salt: ReadableBuffer,
                iterations: int, dklen: int | None = None) -> bytes: ...
def hkdf(hash_name: str, ikm: ReadableBuffer, *, salt: ReadableBuffer = b"",
         info: ReadableBuffer = b"", length: int) -> bytes: ...
def scrypt(password: ReadableBuffer, *, salt: ReadableBuffer | None = None, n: int | None = None,
           r: int | None = None, p: int | None = None, maxmem: int = 0,
           dklen: int = 64) -> bytes: ...

class X25519Identity:
    """An X25519 identity: the secret key that opens files sealed to its public key."""

    def __init__(self, text: _Secret) -> None: ...
    @staticmethod
    def generate() -> X25519Identity: ...
    @property
    def public_key(self) -> str: ...

_Recipients = Union[str, X25519Identity, Iterable[Union[str, X25519Identity]]]
_Identities = Union[_Secret, X25519Identity, Iterable[Union[str, X25519Identity]]]
_Source = Union[_Path, BinaryIO]

def seal(data: ReadableBuffer, recipients: _Recipients = (), *, passphrase: _Secret | None = None,
         armor: bool = False, work_factor: int = 18) -> bytes: ...
def unseal(data: ReadableBuffer, identities: _Identities = (), *,
           passphrase: _Secret | None = None, max_work_factor: int = 22) -> bytes: ...
def seal_file(src: _Source, dst: _Source, recipients: _Recipients = (), *,
              passphrase: _Secret | None = None, armor: bool = False,
              work_factor: int = 18) -> None: ...
def unseal_file(src: _Source, dst: _Source, identities: _Identities = (), *,
                passphrase: _Secret | None = None, max_work_factor: int = 22) -> None: ...

class Cipher:
    """A keyed block cipher in one chaining mode."""

    def __init__(self, name: str, *, key: ReadableBuffer | None = None,
                 passphrase: _Secret | None = None, key_hash: str = "MD5", mode: str = "cts",
                 iv: ReadableBuffer | None = None, strict_key: bool = False) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def block_size(self) -> int: ...
    @property
    def max_key_size(self) -> int: ...
    @property
    def key_sizes(self) -> tuple[int, ...]: ...
    @property
    def mode(self) -> str: ...
    def encrypt(self, data: ReadableBuffer, /) -> bytes: ...
    def decrypt(self, data: ReadableBuffer, /) -> bytes: ...

def encrypt_text(name: str, passphrase: _Secret, text: _Secret) -> str: ...
def decrypt_text(name: str, passphrase: _Secret, text: Union[str, ReadableBuffer], *,
                 lenient: bool = False) -> bytes: ...
def to_text(data: ReadableBuffer, format: Union[str, int]) -> str: ...
def from_text(text: Union[str, ReadableBuffer], format: Union[str, int], *,
              lenient: bool = False) -> bytes: ...

class TextDecoder:
    """Decodes text of a library format piece by piece."""

    def __init__(self, format: Union[str, int], *, lenient: bool = False) -> None: ...
    @property
    def format(self) -> int: ...
    @property
    def lenient(self) -> bool: ...
    @property
    def restarted(self) -> bool: ...
    @property
    def may_restart(self) -> bool: ...
    def update(self, text: Union[str, ReadableBuffer], /) -> bytes: ...
    def finish(self) -> bytes: ...

class TextEncoder:
    """Encodes bytes as text of a library format piece by piece."""

    def __init__(self, format: Union[str, int]) -> None: ...
    @property
    def format(self) -> int: ...
    def update(self, data: ReadableBuffer, /) -> str: ...
    def finish(self) -> str: ...
