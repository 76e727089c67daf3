"""Equality with independent implementations: hashlib, pycryptodome and
zlib where they have the algorithm, the library's own vantrel-cli for the
rest (which proves the binding passes data, keys and modes unchanged)."""

import hashlib
import importlib
import random
import zlib

import pytest

import vantrel

RANDOM = random.Random(28)
MESSAGES = [b"", b"a", b"abc", bytes(range(256)) * 3, RANDOM.randbytes(100_003)]


def pycryptodome(module: str):
    """A module of pycryptodome, which Debian installs as Cryptodome."""
    for package in ("Cryptodome", "Crypto"):
        try:
            return importlib.import_module(f"{package}.{module}")
        except ImportError:
            pass
    pytest.skip("pycryptodome is not installed")


MODES = ["cts", "cbc", "cfb", "ofb", "ecb", "ctsmac", "cbcmac", "cfbmac"]


@pytest.mark.parametrize("name", sorted({"md4", "md5", "sha1", "ripemd160"}
                                        & hashlib.algorithms_available))
@pytest.mark.parametrize("message", MESSAGES, ids=len)
def test_hashlib_agrees(name, message):
    ours, theirs = vantrel.new(name, message), hashlib.new(name, message)
    assert ours.digest() == theirs.digest()
    assert ours.hexdigest() == theirs.hexdigest()
    assert (ours.digest_size, ours.block_size) == (theirs.digest_size, theirs.block_size)


@pytest.mark.parametrize("name, module", [("md4", "Hash.MD4"), ("ripemd160", "Hash.RIPEMD160")])
@pytest.mark.parametrize("message", MESSAGES, ids=len)
def test_pycryptodome_hashes_agree(name, module, message):
    assert vantrel.new(name, message).digest() == pycryptodome(module).new(message).digest()


@pytest.mark.parametrize("message", MESSAGES, ids=len)
def test_crc32_agrees_with_zlib(message):
    # The checksum's digest is its value least significant byte first.
    assert vantrel.new("CRC-32", message).digest() == zlib.crc32(message).to_bytes(4, "little")


@pytest.mark.parametrize("mode", ["ecb", "cbc"])
def test_blowfish_agrees_with_pycryptodome(mode):
    crypto_blowfish = pycryptodome("Cipher.Blowfish")
    for key_size in (4, 8, 16, 56):
        key, iv = RANDOM.randbytes(key_size), RANDOM.randbytes(8)
        plain = RANDOM.randbytes(8 * 67)  # full blocks: both define them alike
        if mode == "ecb":
            theirs = crypto_blowfish.new(key, crypto_blowfish.MODE_ECB)
            ours = vantrel.Cipher("blowfish", key=key, mode="ecb")
        else:
            theirs = crypto_blowfish.new(key, crypto_blowfish.MODE_CBC, iv=iv)
            ours = vantrel.Cipher("blowfish", key=key, mode="cbc", iv=iv)
        assert ours.encrypt(plain) == theirs.encrypt(plain), key_size


# Class names that are not "THash_" and the Python name.
CLASS_NAMES = {"shake_128": "THash_SHAKE128", "shake_256": "THash_SHAKE256"}


def hexdigest_as_long_as(hash_object, text):
    """The hex digest; of the length of text for an extendable-output object
    whose digest has no length of its own."""
    if type(hash_object) is vantrel.HashXOF:
        return hash_object.hexdigest(len(text) // 2)
    return hash_object.hexdigest()


@pytest.mark.parametrize("name", sorted(vantrel.algorithms_available))
def test_every_hash_agrees_with_the_cli(cli, name):
    # The command line is given the full class name, which it looks up as is.
    class_name = CLASS_NAMES.get(name, "THash_" + name)
    for message in MESSAGES[:4]:
        theirs = cli("digest", "-a", class_name, "--hex=" + message.hex())
        assert hexdigest_as_long_as(vantrel.new(name, message), theirs) == theirs, len(message)
    theirs = cli("digest", "-a", class_name, "-p", "pass word", "--text", "abc")
    keyed = hexdigest_as_long_as(vantrel.new(name, b"abc", password="pass word"), theirs)
    assert keyed == theirs
    assert keyed != hexdigest_as_long_as(vantrel.new(name, b"abc"), theirs)


@pytest.mark.parametrize("name", sorted(vantrel.ciphers_available))
def test_every_cipher_agrees_with_the_cli(cli, name):
    # 45 bytes: several full blocks of every size and a partial one.
    plain = RANDOM.randbytes(45)
    key = RANDOM.randbytes(vantrel.Cipher(name, key=b"k").max_key_size)
    for mode in MODES:
        by_passphrase = vantrel.Cipher(name, passphrase="Top Secret", key_hash="sha1", mode=mode)
        expected = cli("encrypt", "-c", "TCipher_" + name, "-m", mode, "-k", "Top Secret", "--hash", "sha1",
                       "--hex", plain.hex(), "-f", "hex")
        assert by_passphrase.encrypt(plain).hex().upper() == expected, mode
        iv = RANDOM.randbytes(by_passphrase.block_size)
        by_key = vantrel.Cipher(name, key=key, mode=mode, iv=iv)
        expected = cli("encrypt", "-c", "TCipher_" + name, "-m", mode, "--key-hex", key.hex(),
                       "--iv-hex", iv.hex(), "--hex", plain.hex(), "-f", "hex")
        assert by_key.encrypt(plain).hex().upper() == expected, mode
        if not mode.endswith("mac"):
            assert by_key.decrypt(by_key.encrypt(plain)) == plain, mode


@pytest.mark.parametrize("format", ["hex", "hexl", "base64", "uu", "xx"])
def test_codings_agree_with_the_cli(cli, format):
    for data in MESSAGES[:4]:
        text = vantrel.to_text(data, format)
        assert text == cli("encode", "-f", format, "--hex=" + data.hex()), len(data)
        assert vantrel.from_text(text, format) == data
