"""The exceptions of vantrel; the extension module raises these classes."""


class Error(Exception):
    """Base of every error that vantrel raises itself."""

    # KeyError quotes its message; the errors here read as plain text.
    __str__ = Exception.__str__


class UnknownAlgorithmError(Error, ValueError, KeyError):
    """No hash, cipher, chaining mode or text format has the given name.

    A ValueError, as hashlib.new raises for an unknown name, and a KeyError,
    as a failed look-up by name is.
    """


class UsageError(Error, ValueError):
    """An argument that cannot be used: neither or both of key and passphrase,
    an iv of the wrong size, a text with a character that is not one byte,
    decrypt() in a MAC mode."""


class FormatError(Error, ValueError):
    """A text that is not valid in its format, or a format code that does
    not exist."""


class CipherError(Error, ValueError):
    """An error raised by a cipher; error_code is the library's code
    (2: invalid key length, 3: not initialised)."""

    def __init__(self, message: str = "", error_code: int = 0) -> None:
        super().__init__(message)
        self.error_code = error_code


class StateError(Error, ValueError):
    """The object cannot do this in its present state (a text coder after
    finish() or an error)."""


class SealError(Error, ValueError):
    """A sealed file, a key text or a request to seal that is refused: a key
    that is no valid "age1..." or "AGE-SECRET-KEY-1..." text, a pass phrase
    beside other recipients, a work factor above the limit."""


class WrongPassphraseError(SealError):
    """The pass phrase does not open the file."""


class NoIdentityError(SealError):
    """None of the identities given opens the file (it is sealed to others,
    or to a pass phrase when none was given)."""


class DamagedSealError(SealError):
    """The file breaks the format, is cut short, has bytes after its end, or
    a part of it does not authenticate: it was damaged or altered."""
