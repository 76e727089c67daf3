"""vantrel.hmac against Python's hmac, PBKDF2 and scrypt against hashlib, and
the published HMAC, HKDF, PBKDF2 and scrypt answers (tests/data)."""

import hashlib
import hmac
import types

import pytest

import vantrel
from conftest import load_known_answers

# Every class HMAC keys that hashlib has too. BLAKE2, whose digest length is
# chosen per object, the library's HMAC refuses (see test_hmac_errors).
HMAC_CLASSES = ["md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha512_224",
                "sha512_256", "sha3_224", "sha3_256", "sha3_384", "sha3_512"]


@pytest.mark.parametrize("name", HMAC_CLASSES)
def test_hmac_equals_python_hmac(name):
    block = hashlib.new(name).block_size
    keys = [b"", b"k", bytes(range(block - 1)), bytes(range(block)), bytes(range(block + 1)),
            b"\xaa" * (3 * block)]
    for key in keys:
        for length in [0, 1, block - 1, block, block + 1, 3 * block + 5]:
            message = bytes(reversed(range(256)))[:length % 256] * (1 + length // 256)
            message = message[:length]
            ours = vantrel.hmac.new(key, message, name)
            theirs = hmac.new(key, message, name)
            assert ours.digest() == theirs.digest(), (len(key), length)
    assert (ours.name, ours.digest_size, ours.block_size) == (
        theirs.name, theirs.digest_size, theirs.block_size)
    assert vantrel.hmac.digest(key, message, name) == hmac.digest(key, message, name)


def test_hmac_objects_stay_open_and_copy():
    tag = vantrel.hmac.new(b"key", digestmod="sha256")
    tag.update(b"part one, ")
    early = tag.copy()
    first = tag.digest()
    tag.update(b"part two")
    assert tag.hexdigest() == hmac.new(b"key", b"part one, part two", "sha256").hexdigest()
    assert early.digest() == first == hmac.new(b"key", b"part one, ", "sha256").digest()


# A name, vantrel's constructor, another module's constructor, any callable
# and a module-like object with new().
@pytest.mark.parametrize("digestmod", ["sha256", "SHA256", vantrel.sha256, hashlib.sha256,
                                       lambda: vantrel.sha256(),
                                       types.SimpleNamespace(new=hashlib.sha256)])
def test_hmac_digestmod_forms(digestmod):
    assert vantrel.hmac.new(b"k", b"m", digestmod).digest() == hmac.new(b"k", b"m",
                                                                         "sha256").digest()


@pytest.mark.parametrize("call, error, message", [
    (lambda: vantrel.hmac.new(b"k", b"m"), TypeError, "digestmod"),
    (lambda: vantrel.hmac.new(b"k", b"m", "shake_128"), vantrel.UsageError, "shake_128 is none"),
    (lambda: vantrel.hmac.new(b"k", b"m", "crc32"), vantrel.UsageError, "block size"),
    (lambda: vantrel.hmac.new(b"k", b"m", "blake2b"), vantrel.UsageError, "one digest length"),
    (lambda: vantrel.hmac.new(b"k", b"m", "nonesuch"), vantrel.UnknownAlgorithmError, "nonesuch"),
    (lambda: vantrel.hmac.new("key", b"m", "md5"), TypeError, "key must be a bytes-like"),
    (lambda: vantrel.hmac.new(b"k", "text", "md5"), TypeError, "encoded"),
])
def test_hmac_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_compare_digest_is_the_standard_one():
    assert vantrel.hmac.compare_digest(b"abc", b"abc") and not vantrel.hmac.compare_digest("a", "b")


PYTHON_NAMES = {"SHA1": "sha1", "SHA256": "sha256", "SHA512": "sha512"}
HASH_NAMES = {"THash_MD5": "md5", "THash_SHA1": "sha1", "THash_SHA224": "sha224",
              "THash_SHA256": "sha256", "THash_SHA384": "sha384", "THash_SHA512": "sha512"}


def published(kind, section):
    return load_known_answers(kind).get(section, [])


@pytest.mark.parametrize("class_name, name", HASH_NAMES.items())
def test_published_hmac_tags(class_name, name):
    records = published("hmac", class_name)
    assert records, class_name
    for record in records:
        key = record.bytes("key") * int(record.fields.get("key_repeat", "1"))
        tag = record.bytes("tag")
        assert vantrel.hmac.new(key, record.input(), name).digest()[:len(tag)] == tag, \
            record.origin


def test_published_hkdf_outputs():
    records = published("kdf", "HKDF")
    assert records
    for record in records:
        okm = record.bytes("okm")
        assert vantrel.hkdf(record.fields["hash"].lower(), record.bytes("ikm"),
                            salt=record.bytes("salt"), info=record.bytes("info"),
                            length=len(okm)) == okm, record.origin


def test_published_pbkdf2_keys_and_hashlib():
    records = published("kdf", "PBKDF2")
    assert records
    for record in records:
        key = record.bytes("key")
        arguments = (record.fields["hash"].lower(), record.bytes("password"),
                     record.bytes("salt"), int(record.fields["iterations"]), len(key))
        if arguments[3] > 100000:
            continue  # published, but seconds long: the library's own tests run it
        assert vantrel.pbkdf2_hmac(*arguments) == key == hashlib.pbkdf2_hmac(*arguments)
    for name in ["sha1", "sha256", "sha3_256"]:
        for length in [None, 1, 20, 64, 100]:
            assert (vantrel.pbkdf2_hmac(name, b"pw", b"salt", 3, length)
                    == hashlib.pbkdf2_hmac(name, b"pw", b"salt", 3, length))


@pytest.mark.parametrize("arguments, error", [
    (("sha256", b"pw", b"s", 0), ValueError),
    (("sha256", b"pw", b"s", -1), ValueError),
    (("sha256", b"pw", b"s", 2**31), OverflowError),
    (("sha256", b"pw", b"s", 1, 0), ValueError),
    (("sha256", b"pw", b"s", 1, 2**31), OverflowError),
    (("sha256", "pw", b"s", 1), TypeError),
    (("sha256", b"pw", b"s", 1.0), TypeError),
    ((256, b"pw", b"s", 1), TypeError),
    (("nonesuch", b"pw", b"s", 1), ValueError),
])
def test_pbkdf2_errors_as_hashlib(arguments, error):
    with pytest.raises(error):
        hashlib.pbkdf2_hmac(*arguments)
    with pytest.raises(error):
        vantrel.pbkdf2_hmac(*arguments)


@pytest.mark.parametrize("kwargs, message", [
    ({"length": 0}, "length must be from 1"),
    ({"length": 255 * 32 + 1}, "length must be from 1 to 8160"),
    ({"length": 32, "salt": "text"}, "salt must be a bytes-like"),
])
def test_hkdf_errors(kwargs, message):
    with pytest.raises((ValueError, TypeError), match=message):
        vantrel.hkdf("sha256", b"ikm", **kwargs)


# RFC 7914, section 12 (the first two; the others take seconds).
SCRYPT_VECTORS = [
    (b"", b"", 16, 1, 1, "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede2144"
                         "2fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"),
    (b"password", b"NaCl", 1024, 8, 16,
     "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
     "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"),
]


@pytest.mark.parametrize("password, salt, n, r, p, expected", SCRYPT_VECTORS)
def test_scrypt_published_keys(password, salt, n, r, p, expected):
    assert vantrel.scrypt(password, salt=salt, n=n, r=r, p=p).hex() == expected


@pytest.mark.parametrize("kwargs", [
    {"n": 2, "r": 1, "p": 1}, {"n": 64, "r": 2, "p": 3, "dklen": 1},
    {"n": 1024, "r": 8, "p": 1, "dklen": 100}, {"n": 16, "r": 1, "p": 1, "maxmem": 2**20}])
def test_scrypt_equals_hashlib(kwargs):
    assert (vantrel.scrypt(b"pass phrase", salt=b"NaCl", **kwargs)
            == hashlib.scrypt(b"pass phrase", salt=b"NaCl", **kwargs))


@pytest.mark.parametrize("kwargs, error", [
    ({"n": 3, "r": 1, "p": 1}, ValueError),
    ({"n": 1, "r": 1, "p": 1}, ValueError),
    ({"n": 0, "r": 1, "p": 1}, ValueError),
    ({"n": 2**20, "r": 8, "p": 1}, ValueError),  # 1 GiB: above the default 32 MiB
    ({"n": 16, "r": 1, "p": 1, "maxmem": -1}, ValueError),
    ({"n": 16, "r": 1, "p": 1, "dklen": 0}, ValueError),
    ({"n": 16, "r": 1, "p": 1, "salt": None}, TypeError),
    ({"n": 16, "r": 1}, TypeError),
    ({"n": 16.0, "r": 1, "p": 1}, TypeError),
    ({"n": 16, "r": 1, "p": 1, "salt": "text"}, TypeError),
])
def test_scrypt_errors_as_hashlib(kwargs, error):
    arguments = {"salt": b"salt", **kwargs}
    with pytest.raises(error):
        hashlib.scrypt(b"pw", **arguments)
    with pytest.raises(error):
        vantrel.scrypt(b"pw", **arguments)
