"""Hash objects as hashlib users expect them: names, constructors, inputs,
digest, copy, files, keying, and several threads at once."""

import array
import hashlib
import hmac
import io
import os
import random
import subprocess
import threading

import pytest

import vantrel

MIB = 1 << 20


@pytest.mark.parametrize("name", ["md5", "MD5", "THash_MD5", "Message Digest 5", "message digest 5"])
def test_forgiving_names(name):
    assert vantrel.new(name).name == "md5"


@pytest.mark.parametrize("name", sorted(vantrel.algorithms_available))
def test_names_round_trip(name):
    hash_object = vantrel.new(name)
    assert vantrel.new(hash_object.name).name == name
    assert len(digest_of(hash_object)) == (hash_object.digest_size or 40)


@pytest.mark.parametrize("data", [
    b"abcdef", bytearray(b"abcdef"), memoryview(b"xxabcdefxx")[2:8], array.array("B", b"abcdef"),
], ids=["bytes", "bytearray", "memoryview slice", "array"])
def test_bytes_like_inputs(data):
    assert vantrel.new("tiger", data).digest() == vantrel.new("tiger", b"abcdef").digest()


@pytest.mark.parametrize("data, error", [
    ("abc", TypeError),                      # str must be encoded first, as in hashlib
    (12, TypeError),
    (memoryview(b"abcdef")[::2], TypeError),  # not contiguous
])
def test_refused_inputs(data, error):
    with pytest.raises(error):
        vantrel.new("md5", data)


def test_input_buffers_are_released():
    # Inputs are read in place; a buffer export left behind would pin the
    # bytearray's size for good.
    data = bytearray(b"x" * 5000)
    vantrel.new("md5", data).update(data)
    vantrel.Cipher("tea", key=b"k").encrypt(data)
    vantrel.to_text(data, "hex")
    data.extend(b"x")


@pytest.mark.parametrize("name", ["md5", "haval256", "sapphire320", "crc32"])
def test_digest_leaves_the_object_open(name):
    hash_object = vantrel.new(name, b"abc")
    first = hash_object.digest()
    assert hash_object.digest() == first
    hash_object.update(b"def")
    assert hash_object.digest() == vantrel.new(name, b"abcdef").digest()
    assert hash_object.hexdigest() == hash_object.digest().hex()


def test_copy_is_independent():
    original = vantrel.new("snefru", b"common prefix ")
    copy = original.copy()
    original.update(b"one")
    copy.update(b"two")
    assert original.digest() == vantrel.new("snefru", b"common prefix one").digest()
    assert copy.digest() == vantrel.new("snefru", b"common prefix two").digest()
    keyed = vantrel.new("snefru", b"x", password="pw")
    assert keyed.copy().digest() == keyed.digest()


def test_hmac_module_accepts_vantrel_hashes():
    # hmac copies its outer hash and asks for the inner digest mid-stream.
    key, message = b"key" * 30, b"The quick brown fox" * 100
    ours = hmac.new(key, message, lambda data=b"": vantrel.new("md5", data))
    assert ours.hexdigest() == hmac.new(key, message, hashlib.md5).hexdigest()


@pytest.mark.parametrize("name", ["ripemd160", "md5", "haval256", "sapphire320", "crc32"])
def test_copy_and_update_after_digest_beyond_a_mebibyte(name):
    # The state itself is cloned, so nothing limits how much came before.
    prefix = os.urandom(3 * MIB + 5)
    hash_object = vantrel.new(name, prefix)
    copy = hash_object.copy()
    first = hash_object.digest()
    assert first == vantrel.new(name, prefix).digest()
    hash_object.update(b"more")
    copy.update(b"other")
    assert hash_object.digest() == vantrel.new(name, prefix + b"more").digest()
    assert copy.digest() == vantrel.new(name, prefix + b"other").digest()
    assert hash_object.copy().digest() == hash_object.digest()
    if name in hashlib.algorithms_available:
        assert first == hashlib.new(name, prefix).digest()


def test_keyed_copy_beyond_a_mebibyte():
    data = os.urandom(MIB + 1)
    keyed = vantrel.new("tiger", data, password="pw")
    copy = keyed.copy()
    del keyed  # the copy holds the key on its own
    copy.update(b"tail")
    assert copy.digest() == vantrel.new("tiger", data + b"tail", password="pw").digest()
    assert copy.digest() != vantrel.new("tiger", data + b"tail").digest()


def test_password_keys_the_hash():
    plain = vantrel.new("sha1", b"abc").digest()
    keyed = vantrel.new("sha1", b"abc", password="secret").digest()
    assert keyed != plain
    assert keyed == vantrel.new("sha1", b"abc", password=b"secret").digest()
    assert keyed != vantrel.new("sha1", b"abc", password="Secret").digest()


@pytest.fixture
def sample(tmp_path):
    data = os.urandom(3 * (1 << 18) + 17)  # several read pieces and a partial one
    path = tmp_path / "sample.bin"
    path.write_bytes(data)
    return path, data


def test_file_digest_of_paths_and_file_objects(sample):
    path, data = sample
    expected = vantrel.new("haval160", data).digest()
    assert vantrel.file_digest(path, "haval160").digest() == expected
    assert vantrel.file_digest(str(path), "haval160").digest() == expected
    with open(path, "rb") as fileobj:
        assert vantrel.file_digest(fileobj, "haval160").digest() == expected
    assert vantrel.file_digest(io.BytesIO(data), "haval160").digest() == expected
    keyed = vantrel.file_digest(path, "haval160", password="pw").digest()
    assert keyed == vantrel.new("haval160", data, password="pw").digest()


def test_file_digest_reads_a_pipe_to_its_end(sample):
    _, data = sample
    read_end, write_end = os.pipe()
    writer = threading.Thread(target=lambda: (os.write(write_end, data), os.close(write_end)))
    writer.start()
    with os.fdopen(read_end, "rb", buffering=0) as fileobj:
        assert vantrel.file_digest(fileobj, "md5").digest() == hashlib.md5(data).digest()
    writer.join()


def test_file_digest_errors(tmp_path, sample):
    path, _ = sample
    with pytest.raises(FileNotFoundError):
        vantrel.file_digest(tmp_path / "missing", "md5")
    with pytest.raises(IsADirectoryError):
        vantrel.file_digest(tmp_path, "md5")
    with open(path, encoding="latin-1") as text_file, pytest.raises(ValueError):
        vantrel.file_digest(text_file, "md5")
    with pytest.raises(vantrel.UnknownAlgorithmError):
        vantrel.file_digest(path, "md55")


@pytest.mark.parametrize("name", ["md5", "tiger", "sapphire256", "square"])
def test_threads_hash_at_once(name):
    # Separate objects in several threads, and one object that all threads
    # update: its pieces are alike, so any order gives the same digest.
    piece = os.urandom(MIB + 3)
    expected_each = vantrel.new(name, piece * 4).digest()
    shared = vantrel.new(name)
    results = []
    errors = []

    def work():
        try:
            own = vantrel.new(name)
            for _ in range(4):
                own.update(piece)
                shared.update(piece)
            results.append(own.digest())
        except Exception as error:  # reported below, not lost in the thread
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    assert results == [expected_each] * 6
    assert shared.digest() == vantrel.new(name, piece * 24).digest()


# ---------------------------------------------------------------------------
# hashlib's contract: constructors, keywords, extendable output

XOF_NAMES = sorted(name for name in vantrel.algorithms_available
                   if isinstance(vantrel.new(name), vantrel.HashXOF))
NO_XOF = [pytest.param(None, marks=pytest.mark.skip(
    reason="the library registers no extendable-output class yet"))]


def digest_of(hash_object, length=40):
    """The digest, of length bytes for an extendable-output class."""
    if type(hash_object) is vantrel.HashXOF:
        return hash_object.digest(length)
    return hash_object.digest()


# The constructors with parameters of their own (BLAKE2's and BLAKE3's) have
# the shape of hashlib's blake2b, which takes no string= (test_modern_hashes).
PARAMETER_CLASSES = {"blake2b", "blake2s", "blake3"}


@pytest.mark.parametrize("name", sorted(vantrel.algorithms_available - PARAMETER_CLASSES))
def test_every_class_has_a_constructor(name):
    constructor = getattr(vantrel, name)
    assert name in vantrel.__all__ and constructor.__name__ == name
    data = b"The quick brown fox"
    expected = digest_of(vantrel.new(name, data))
    for made in (constructor(data), constructor(string=data), constructor(data=data),
                 constructor(data, usedforsecurity=False), constructor(usedforsecurity=True),
                 vantrel.new(name, string=data, usedforsecurity=False)):
        assert made.name == name
    assert digest_of(constructor(data)) == expected
    assert digest_of(constructor(string=data)) == expected
    assert digest_of(vantrel.new(name, string=data)) == expected
    assert digest_of(constructor(data, password="pw")) == digest_of(
        vantrel.new(name, data, password="pw"))
    with pytest.raises(TypeError, match="not both"):
        constructor(data, string=data)


@pytest.mark.parametrize("name", sorted(vantrel.algorithms_available & hashlib.algorithms_available))
def test_hashlib_names_give_hashlibs_digests(name):
    data = bytes(range(256)) * 5
    ours, theirs = getattr(vantrel, name)(data), hashlib.new(name, data)
    if isinstance(ours, vantrel.HashXOF):
        assert ours.digest(77) == theirs.digest(77)
    else:
        assert ours.digest() == theirs.digest()
    assert (ours.name, ours.digest_size, ours.block_size) == (
        theirs.name, theirs.digest_size, theirs.block_size)


@pytest.mark.parametrize("name", XOF_NAMES or NO_XOF)
def test_extendable_output(name):
    hash_object = vantrel.new(name, b"abc")
    long = hash_object.digest(1000)
    # BLAKE3's digest has a length by default, as its digest_size says.
    default = 32 if name == "blake3" else 0
    assert hash_object.digest_size == default
    assert len(long) == 1000
    for length in (0, 1, 16, 999):
        assert hash_object.digest(length) == long[:length]
        assert hash_object.hexdigest(length=length) == long[:length].hex()
    copy = hash_object.copy()
    hash_object.update(b"def")
    assert copy.digest(1000) == long
    assert hash_object.digest(50) == vantrel.new(name, b"abcdef").digest(50)
    if name in hashlib.algorithms_available:
        assert long == hashlib.new(name, b"abc").digest(1000)
    for length, error in ((-1, ValueError), (2**64, OverflowError), (1.5, TypeError),
                          ("8", TypeError)):
        with pytest.raises(error):
            hash_object.digest(length)
    if default:
        assert copy.digest() == long[:default]
    else:
        with pytest.raises(TypeError):
            hash_object.digest()


def test_constructors_are_made_from_the_registry():
    # Every class has one under its name, and the names are those of new().
    assert vantrel.algorithms_guaranteed == vantrel.algorithms_available
    for name in vantrel.algorithms_available:
        assert getattr(vantrel, name)().name == name
    # The SHA-0 class is "sha", hashlib's "sha1" is SHA-1.
    assert vantrel.sha1(b"abc").digest() == hashlib.sha1(b"abc").digest()
    assert vantrel.sha(b"abc").hexdigest() == "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"


# ---------------------------------------------------------------------------
# file_digest: constructors, and the pieces of vantrel-cli

def test_file_digest_takes_names_and_constructors(sample):
    path, data = sample
    expected = hashlib.md5(data).digest()
    with open(path, "rb") as fileobj:
        assert vantrel.file_digest(fileobj, vantrel.md5).digest() == expected
    assert vantrel.file_digest(path, vantrel.md5).digest() == expected
    assert vantrel.file_digest(io.BytesIO(data), "MD5").digest() == expected
    # Any constructor, also one that makes hashlib's objects.
    assert vantrel.file_digest(path, hashlib.sha1).digest() == hashlib.sha1(data).digest()
    keyed = vantrel.file_digest(path, vantrel.tiger, password="pw").digest()
    assert keyed == vantrel.tiger(data, password="pw").digest()
    with pytest.raises(TypeError, match="hash name or a constructor"):
        vantrel.file_digest(path, 5)


def trickle(data, sizes):
    """A pipe's reading end, fed in pieces of the sizes given in turn."""
    read_end, write_end = os.pipe()

    def feed():
        start, turn = 0, 0
        while start < len(data):
            size = sizes[turn % len(sizes)]
            os.write(write_end, data[start:start + size])
            start, turn = start + size, turn + 1
        os.close(write_end)

    writer = threading.Thread(target=feed)
    writer.start()
    return os.fdopen(read_end, "rb", buffering=0), writer


# XOR-32 pairs its bytes anew in every piece: an odd length past a whole
# piece shows where the cut lies.
@pytest.mark.parametrize("size", [3 * 4096 + 1001, 4096, 70001, 1])
def test_file_digest_cuts_as_the_cli_does(cli, tmp_path, size):
    data = random.Random(size).randbytes(size)
    path = tmp_path / "data.bin"
    path.write_bytes(data)
    expected = cli("digest", "-a", "xor32", str(path)).split()[0]
    assert vantrel.file_digest(path, "xor32").hexdigest() == expected
    assert vantrel.file_digest(io.BytesIO(data), vantrel.xor32).hexdigest() == expected
    assert vantrel.file_digest(path, "xor32", _bufsize=5000).hexdigest() == expected
    pipe, writer = trickle(data, [1, 7, 4095, 333])
    with pipe:
        assert vantrel.file_digest(pipe, "xor32").hexdigest() == expected
    writer.join()
    with open(path, "rb") as stdin:
        from_pipe = subprocess.run([os.environ["VANTREL_CLI"], "digest", "-a", "xor32"],
                                   stdin=stdin, check=True, capture_output=True, text=True)
    assert from_pipe.stdout.split()[0] == expected
    if size % 4096 not in (0, size) and size % 2:
        assert vantrel.xor32(data).hexdigest() != expected  # one update is one piece
