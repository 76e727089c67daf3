"""The known-answer data of tests/data, checked through the Python module."""

import pytest

import vantrel
from conftest import cases, load_known_answers


def test_every_class_has_known_answers():
    hashes = {vantrel.new(name).name for name in load_known_answers("hash")}
    ciphers = {vantrel.Cipher(name, key=b"k").name for name in load_known_answers("cipher")}
    assert hashes == vantrel.algorithms_available
    assert ciphers == vantrel.ciphers_available


def digest(hash_object, length):
    """The digest; of the record's length for an extendable-output class."""
    if isinstance(hash_object, vantrel.HashXOF):
        return hash_object.digest(length)
    return hash_object.digest()


@pytest.mark.parametrize("name, record", cases("hash"))
def test_hash_known_answer(name, record):
    message = record.input()
    expected = record.bytes("digest")
    assert digest(vantrel.new(name, message), len(expected)) == expected
    if record.fields.get("pieces") == "whole":
        return
    # Pieces of odd and even sizes, or of even sizes only where the record
    # holds only for those: the pieces give what the whole gives.
    sizes = (2, 6, 64) if record.fields.get("pieces") == "even" else (1, 7, 64, 1000)
    if len(message) > 10_000:  # the long records: a million bytes in single bytes is slow
        sizes = tuple(size * 1000 for size in sizes)
    for size in sizes:
        hash_object = vantrel.new(name)
        for start in range(0, len(message), size):
            hash_object.update(message[start:start + size])
        assert digest(hash_object, len(expected)) == expected, f"pieces of {size}"


@pytest.mark.parametrize("name, record", cases("cipher"))
def test_cipher_known_answer(name, record):
    plain, cipher_text = record.bytes("plain"), record.bytes("cipher")
    cipher = vantrel.Cipher(name, key=record.bytes("key"), mode="ecb")
    assert cipher.block_size == len(plain)
    assert cipher.encrypt(plain) == cipher_text
    assert cipher.decrypt(cipher_text) == plain
