"""Ciphers, the window's text encryption, the text codings and the errors."""

import base64
import importlib
import os
import random

import pytest

import vantrel

RANDOM = random.Random(5)


def pycryptodome_cipher(name):
    """A cipher module of pycryptodome, which Debian installs as Cryptodome."""
    for package in ("Cryptodome", "Crypto"):
        try:
            return importlib.import_module(f"{package}.Cipher.{name}")
        except ImportError:
            pass
    pytest.skip("pycryptodome is not installed")

# The window's ciphertext: "Hello, World" under the key text "TopAsh" with
# the list's first entry, as the C++ window tests and vantrel-cli give it.
WINDOW_CIPHERTEXT = "Vy6mHuVvehNAyZT/"

# The cipher entries of the window's list that the registry holds.
WINDOW_NAMES = ["BlowFish", "3Way", "Gost", "IDEA", "Q128", "SAFER-K40", "SAFER-SK40",
                "SAFER-K64", "SAFER-SK64", "SAFER-K128", "SAFER-SK128", "SCOP", "Shark",
                "Square", "TEA", "TEA extended", "Twofish"]


def test_window_ciphertext_of_hello_world():
    assert vantrel.encrypt_text("BlowFish", "TopAsh", "Hello, World") == WINDOW_CIPHERTEXT
    assert vantrel.encrypt_text("blowfish", b"TopAsh", b"Hello, World") == WINDOW_CIPHERTEXT
    assert vantrel.decrypt_text("Blowfish", "TopAsh", WINDOW_CIPHERTEXT) == b"Hello, World"


@pytest.mark.parametrize("name", WINDOW_NAMES)
def test_window_text_encryption_for_every_list_entry(cli, name):
    plain = "Grüße, and more than one block of text"
    text = vantrel.encrypt_text(name, "TopAsh", plain)
    assert text == cli("encrypt", "-c", name, "-k", "TopAsh", "--text", plain, "-f", "base64")
    assert vantrel.decrypt_text(name, "TopAsh", text) == plain.encode()
    # The same as a cipher object keyed alike, in the window's mode.
    cipher = vantrel.Cipher(name, passphrase="TopAsh", key_hash="MD5", mode="cts")
    assert base64.b64decode(text) == cipher.encrypt(plain.encode())


@pytest.mark.parametrize("plain, length", [("", 0), ("a", 4), ("123456789", 12)])
def test_window_text_lengths(plain, length):
    text = vantrel.encrypt_text("Twofish", "TopAsh", plain)
    assert len(text) == length
    assert vantrel.decrypt_text("Twofish", "TopAsh", text) == plain.encode()


def test_window_text_keeps_zero_bytes():
    plain = b"before\x00after"
    text = vantrel.encrypt_text("Shark", "TopAsh", plain)
    assert vantrel.decrypt_text("Shark", "TopAsh", text) == plain


def test_wrong_key_gives_other_bytes_without_error():
    text = vantrel.encrypt_text("IDEA", "TopAsh", "secret message")
    assert vantrel.decrypt_text("IDEA", "TopAsh!", text) != b"secret message"


@pytest.mark.parametrize("mode", ["cts", "cbc", "cfb", "ofb", "ecb"])
@pytest.mark.parametrize("size", [0, 1, 7, 8, 9, 16, 100, 5000])
def test_each_call_is_one_action(mode, size):
    # The register starts afresh in every call: the same input twice gives
    # the same output twice, and pieces are no stream.
    cipher = vantrel.Cipher("gost", key=os.urandom(32), mode=mode, iv=os.urandom(8))
    plain = os.urandom(size)
    encrypted = cipher.encrypt(plain)
    assert len(encrypted) == size
    assert cipher.encrypt(plain) == encrypted
    assert cipher.decrypt(encrypted) == plain


def test_mac_modes_answer_one_block():
    cipher = vantrel.Cipher("square", passphrase="pw", mode="cbcmac")
    mac = cipher.encrypt(b"message" * 10)
    assert len(mac) == cipher.block_size
    assert cipher.encrypt(b"message" * 10) == mac
    assert cipher.encrypt(b"Message" * 10) != mac
    with pytest.raises(vantrel.UsageError):
        cipher.decrypt(b"message")


def test_keys_and_vectors():
    cipher = vantrel.Cipher("safer_k40", key=b"12345")
    assert (cipher.name, cipher.block_size, cipher.max_key_size, cipher.mode) == (
        "safer_k40", 8, 5, "cts")
    # A key longer than the cipher takes is shortened to max_key_size.
    longer = vantrel.Cipher("safer_k40", key=b"1234567890")
    assert longer.encrypt(b"abcdefgh") == cipher.encrypt(b"abcdefgh")
    with_iv = vantrel.Cipher("safer_k40", key=b"12345", iv=b"\x01" * 8)
    assert with_iv.encrypt(b"abcdefgh") != cipher.encrypt(b"abcdefgh")
    by_sha1 = vantrel.Cipher("tea", passphrase="pw", key_hash="sha1")
    by_md5 = vantrel.Cipher("tea", passphrase="pw")
    assert by_sha1.encrypt(b"abcdefgh") != by_md5.encrypt(b"abcdefgh")


@pytest.mark.parametrize("format", [1, 16, 1016, 4196, 21845, 22616, "copy", "hex", "HEXL",
                                    "base64", "uu", "xx", "TStringFormat_MIME64", "MIME64",
                                    "MIME Base 64", "UU Coding"])
@pytest.mark.parametrize("size", [0, 1, 2, 3, 44, 45, 46, 1000])
def test_codings_round_trip(format, size):
    data = os.urandom(size)
    text = vantrel.to_text(data, format)
    assert isinstance(text, str)
    assert vantrel.from_text(text, format) == data
    assert vantrel.from_text(text.encode("latin-1"), format) == data


def test_codings_agree_with_the_standard_library():
    data = os.urandom(300)
    assert vantrel.to_text(data, "base64") == base64.b64encode(data).decode()
    assert vantrel.to_text(data, "hex") == data.hex().upper()
    assert vantrel.to_text(data, "hexl") == data.hex()


@pytest.mark.parametrize("call, error, message", [
    (lambda: vantrel.new("md6"), vantrel.UnknownAlgorithmError, "md6"),
    (lambda: vantrel.Cipher("rijndael", key=b"k"), vantrel.UnknownAlgorithmError, "rijndael"),
    (lambda: vantrel.encrypt_text("Rijndael", "TopAsh", "x"), vantrel.UnknownAlgorithmError, ""),
    (lambda: vantrel.Cipher("tea", key=b"k", mode="ctr"), vantrel.UnknownAlgorithmError, "ctr"),
    (lambda: vantrel.Cipher("tea", passphrase="pw", key_hash="md6"),
     vantrel.UnknownAlgorithmError, "md6"),
    (lambda: vantrel.Cipher("tea"), vantrel.UsageError, "key or passphrase"),
    (lambda: vantrel.Cipher("tea", key=b"k", passphrase="pw"), vantrel.UsageError, ""),
    (lambda: vantrel.Cipher("tea", key=b"k", iv=b"1234567"), vantrel.UsageError, "8 bytes"),
    (lambda: vantrel.to_text(b"x", "base65"), vantrel.UnknownAlgorithmError, "base65"),
    (lambda: vantrel.to_text(b"x", 0), vantrel.FormatError, 'String Format "0" not exists.'),
    (lambda: vantrel.to_text(b"x", 17), vantrel.FormatError, 'String Format "17" not exists.'),
    (lambda: vantrel.from_text("YWJj!", "base64"), vantrel.FormatError,
     'invalid Base64 text: "!" at line 1, column 5 (character 5): not a Base64 character'),
    (lambda: vantrel.from_text("YWJj!", "base64", lenient=True), vantrel.FormatError,
     "Input is not an valid MIME Base 64 Format."),
    (lambda: vantrel.from_text("0G", "hex"), vantrel.FormatError, "not a hexadecimal digit"),
    (lambda: vantrel.from_text("0G", "hex", lenient=True), vantrel.FormatError, "Hexadecimal"),
    (lambda: vantrel.from_text("\u20ac", "copy"), vantrel.UsageError, "single byte"),
    (lambda: vantrel.decrypt_text("Blowfish", "TopAsh", "not base64!"), vantrel.FormatError,
     "blanks are allowed only at the start or end of a line"),
    (lambda: vantrel.decrypt_text("Blowfish", "TopAsh", "not base64!", lenient=True),
     vantrel.FormatError, "MIME Base 64"),
    (lambda: vantrel.Cipher("tea", key=b"k").encrypt("text"), TypeError, "encoded"),
])
def test_errors(call, error, message):
    with pytest.raises(error, match=None) as raised:
        call()
    assert message in str(raised.value)
    if error not in (TypeError,):
        assert isinstance(raised.value, (vantrel.Error, ValueError))


def test_error_classes():
    assert issubclass(vantrel.UnknownAlgorithmError, ValueError)
    assert issubclass(vantrel.UnknownAlgorithmError, KeyError)
    for error in (vantrel.FormatError, vantrel.UsageError, vantrel.CipherError,
                  vantrel.StateError, vantrel.UnknownAlgorithmError):
        assert issubclass(error, vantrel.Error) and issubclass(error, ValueError)
    # Read as plain text, not quoted as a KeyError would be.
    assert str(vantrel.UnknownAlgorithmError("unsupported hash type x")) == (
        "unsupported hash type x")


# ---------------------------------------------------------------------------
# Keys taken as they are, and the byte-wise modes

@pytest.mark.parametrize("name, sizes", [
    ("twofish", (16, 24, 32)), ("blowfish", tuple(range(1, 57))), ("gost", (32,)),
    ("safer_k40", (5,)), ("safer_sk128", (8, 16)), ("scop", tuple(range(1, 49))), ("3way", (12,)),
])
def test_strict_key_refuses_keys_that_would_be_padded_or_shortened(name, sizes):
    plain = bytes(range(200))
    longest = max(sizes)
    assert vantrel.Cipher(name, key=b"k").key_sizes == sizes
    for size in range(longest + 3):
        key = bytes(range(1, size + 1))
        lenient = vantrel.Cipher(name, key=key).encrypt(plain)
        if size in sizes:
            assert vantrel.Cipher(name, key=key, strict_key=True).encrypt(plain) == lenient
            continue
        with pytest.raises(vantrel.CipherError) as raised:
            vantrel.Cipher(name, key=key, strict_key=True)
        assert raised.value.error_code == 2
        # What the message says the library does is what it does.
        if size > longest:
            assert f"would be shortened to {longest}" in str(raised.value)
            assert vantrel.Cipher(name, key=key[:longest]).encrypt(plain) == lenient
        elif name not in ("scop", "blowfish"):  # their own extension rules
            padded_size = min(n for n in sizes if n > size)
            assert f"would be padded to {padded_size}" in str(raised.value)
            padded = key + bytes(padded_size - size)
            assert vantrel.Cipher(name, key=padded).encrypt(plain) == lenient


@pytest.mark.parametrize("name, key_hash, taken", [
    ("twofish", "md5", True), ("twofish", "sha1", False), ("twofish", "haval192", True),
    ("gost", "md5", False), ("gost", "ripemd256", True), ("gost", "ripemd320", True),
    ("safer_k40", "md5", True),
])
def test_strict_key_with_a_passphrase_needs_a_digest_that_fits(name, key_hash, taken):
    def make():
        return vantrel.Cipher(name, passphrase="pw", key_hash=key_hash, strict_key=True)
    if taken:
        assert make().encrypt(b"x" * 16) == vantrel.Cipher(
            name, passphrase="pw", key_hash=key_hash).encrypt(b"x" * 16)
    else:
        with pytest.raises(vantrel.CipherError, match=f"the {key_hash} digest of the pass phrase"):
            make()


def test_cfb_and_ofb_are_byte_wise():
    # 8-bit feedback, one block encryption per byte: pycryptodome's CFB with
    # 8-bit segments, and OFB built the same way from single blocks.
    crypto_blowfish = pycryptodome_cipher("Blowfish")
    key, iv = RANDOM.randbytes(16), RANDOM.randbytes(8)
    plain = RANDOM.randbytes(45)
    theirs = crypto_blowfish.new(key, crypto_blowfish.MODE_CFB, iv=iv, segment_size=8)
    assert vantrel.Cipher("blowfish", key=key, mode="cfb", iv=iv).encrypt(plain) == (
        theirs.encrypt(plain))
    block = crypto_blowfish.new(key, crypto_blowfish.MODE_ECB)
    register, expected = iv, bytearray()
    for byte in plain:
        stream = block.encrypt(register)[0]
        expected.append(byte ^ stream)
        register = register[1:] + bytes([stream])
    assert vantrel.Cipher("blowfish", key=key, mode="ofb", iv=iv).encrypt(plain) == expected
