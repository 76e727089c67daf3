"""The SHA-2, SHA-3, SHAKE, BLAKE2 and BLAKE3 classes under hashlib's names:
equal to hashlib, BLAKE2's parameters and limits as hashlib has them, and
BLAKE3's modes, lengths and threads."""

import hashlib
import json
import threading

import pytest

import vantrel
from conftest import DATA as DATA_FOLDER

FIXED = ["sha224", "sha256", "sha384", "sha512", "sha512_224", "sha512_256",
         "sha3_224", "sha3_256", "sha3_384", "sha3_512", "blake2b", "blake2s"]
# Lengths around the block sizes (64, 72, 104, 128, 136, 144, 168).
LENGTHS = [0, 1, 55, 56, 63, 64, 65, 71, 72, 103, 104, 127, 128, 129, 135, 136, 167, 168, 1000]
DATA = bytes(range(256)) * 8


@pytest.mark.parametrize("name", FIXED)
def test_fixed_length_classes_equal_hashlib(name):
    for length in LENGTHS:
        data = DATA[:length]
        ours, theirs = vantrel.new(name, data), hashlib.new(name, data)
        assert ours.hexdigest() == theirs.hexdigest(), length
        assert (ours.name, ours.digest_size, ours.block_size) == (
            theirs.name, theirs.digest_size, theirs.block_size)
    assert getattr(vantrel, name)(DATA).digest() == hashlib.new(name, DATA).digest()


@pytest.mark.parametrize("name", ["shake_128", "shake_256"])
def test_shake_lengths_equal_hashlib(name):
    for length in [0, 1, 31, 32, 167, 168, 169, 500]:
        ours, theirs = getattr(vantrel, name)(DATA[:300]), getattr(hashlib, name)(DATA[:300])
        assert ours.digest(length) == theirs.digest(length)
        assert ours.hexdigest(length) == theirs.hexdigest(length)


def test_pieces_give_what_the_whole_gives():
    for name in FIXED + ["blake3"]:
        whole = vantrel.new(name, DATA).digest()
        for cut in [1, 63, 64, 129, 3000]:
            pieces = vantrel.new(name)
            for start in range(0, len(DATA), cut):
                pieces.update(DATA[start:start + cut])
            assert pieces.digest() == whole, (name, cut)


BLAKE2_PARAMETERS = [
    {},
    {"digest_size": 1},
    {"digest_size": 20},
    {"key": b"k"},
    {"key": b"K" * 32},
    {"salt": b"s" * 8, "person": b"p"},
    {"key": b"secret", "salt": b"salt", "person": b"me", "digest_size": 17},
]


@pytest.mark.parametrize("name", ["blake2b", "blake2s"])
@pytest.mark.parametrize("parameters", BLAKE2_PARAMETERS)
def test_blake2_parameters_equal_hashlib(name, parameters):
    for length in [0, 1, 64, 128, 129, 1000]:
        ours = getattr(vantrel, name)(DATA[:length], **parameters)
        theirs = getattr(hashlib, name)(DATA[:length], **parameters)
        assert ours.hexdigest() == theirs.hexdigest()
        assert ours.digest_size == theirs.digest_size
        assert ours.copy().digest() == theirs.copy().digest()


@pytest.mark.parametrize("name, parameters, error", [
    ("blake2b", {"digest_size": 0}, ValueError),
    ("blake2b", {"digest_size": 65}, ValueError),
    ("blake2s", {"digest_size": 33}, ValueError),
    ("blake2b", {"key": b"k" * 65}, ValueError),
    ("blake2s", {"key": b"k" * 33}, ValueError),
    ("blake2b", {"salt": b"s" * 17}, ValueError),
    ("blake2s", {"person": b"p" * 9}, ValueError),
    ("blake2b", {"key": "text"}, TypeError),
    ("blake2b", {"digest_size": 1.5}, TypeError),
    ("blake2s", {"leaf_size": 1 << 32}, OverflowError),
    ("blake2s", {"node_offset": -1}, ValueError),
])
def test_blake2_limits_raise_as_hashlib_does(name, parameters, error):
    with pytest.raises(error):
        getattr(hashlib, name)(**parameters)
    with pytest.raises(error):
        getattr(vantrel, name)(**parameters)


# Digests as nodes of a tree: each parameter alone, all of them together,
# each at the edge of its range.
TREE_NODES = [
    {"fanout": 0}, {"fanout": 255}, {"depth": 255}, {"leaf_size": 4096},
    {"leaf_size": 2**32 - 1}, {"node_offset": 1}, {"node_depth": 255}, {"inner_size": 32},
    {"last_node": True},
    {"fanout": 2, "depth": 3, "leaf_size": 256, "node_offset": 512, "node_depth": 1,
     "inner_size": 7, "last_node": True, "key": b"k" * 5, "salt": b"s", "person": b"p"},
]


@pytest.mark.parametrize("name, largest_offset", [("blake2b", 2**64 - 1), ("blake2s", 2**48 - 1)])
@pytest.mark.parametrize("node", TREE_NODES + [{"node_offset": "largest"}])
def test_blake2_tree_nodes_equal_hashlib(name, largest_offset, node):
    if node.get("node_offset") == "largest":
        node = {"node_offset": largest_offset}
    for length in [0, 1, 64, 65, 129, 1000]:
        ours = getattr(vantrel, name)(DATA[:length], **node)
        theirs = getattr(hashlib, name)(DATA[:length], **node)
        assert ours.hexdigest() == theirs.hexdigest(), (length, node)


@pytest.mark.parametrize("parameter, value, error", [
    ("fanout", 256, ValueError), ("depth", 0, ValueError), ("depth", 256, ValueError),
    ("node_depth", 256, ValueError), ("inner_size", 65, ValueError),
    ("leaf_size", -1, ValueError), ("node_offset", 2**64, OverflowError)])
def test_blake2_tree_limits_raise_as_hashlib_does(parameter, value, error):
    with pytest.raises(error):
        hashlib.blake2b(**{parameter: value})
    with pytest.raises(error):
        vantrel.blake2b(**{parameter: value})


def test_new_by_name_makes_the_parameter_objects():
    assert vantrel.new("BLAKE2s", b"abc").hexdigest() == hashlib.blake2s(b"abc").hexdigest()
    assert type(vantrel.new("blake3", b"abc")) is vantrel.Blake3Hash


# The published BLAKE3 answers (tests/data/hash/blake3-test-vectors.json):
# each input in the three modes, at the vectors' extended length.
VECTORS = json.loads((DATA_FOLDER / "hash" / "blake3-test-vectors.json").read_text())
KEY = VECTORS["key"].encode()
CONTEXT = VECTORS["context_string"]
MODES = [("hash", {}), ("keyed_hash", {"key": KEY}), ("derive_key", {"derive_key_context": CONTEXT})]


@pytest.mark.parametrize("case", VECTORS["cases"], ids=lambda case: str(case["input_len"]))
def test_blake3_published_answers(case):
    data = bytes(i % 251 for i in range(case["input_len"]))
    for mode, parameters in MODES:
        expected = bytes.fromhex(case[mode])
        ours = vantrel.blake3(data, **parameters)
        assert ours.digest(len(expected)) == expected, mode
        assert ours.digest() == expected[:32], mode


def test_blake3_lengths_modes_and_threads():
    plain = vantrel.blake3(DATA)
    long = plain.digest(1000)
    assert plain.digest() == long[:32] and plain.digest_size == 32
    assert [plain.digest(n) for n in (0, 1, 33)] == [long[:0], long[:1], long[:33]]
    assert plain.hexdigest(5) == long[:5].hex()
    keyed = vantrel.blake3(DATA, key=KEY)
    derived = vantrel.blake3(DATA, derive_key_context=CONTEXT)
    assert len({plain.digest(), keyed.digest(), derived.digest()}) == 3
    big = DATA * 200  # 400 KiB: whole subtrees for the threads
    one = vantrel.blake3(big, key=KEY).digest(64)
    for threads in [2, 4, vantrel.blake3.AUTO]:
        assert vantrel.blake3(big, key=KEY, max_threads=threads).digest(64) == one
    copied = vantrel.blake3(b"ab", derive_key_context=CONTEXT, max_threads=2).copy()
    copied.update(b"c")
    assert copied.digest() == vantrel.blake3(b"abc", derive_key_context=CONTEXT).digest()


@pytest.mark.parametrize("call, error, message", [
    (lambda: vantrel.blake3(key=b"short"), vantrel.UsageError, "key must be 32 bytes, not 5"),
    (lambda: vantrel.blake3(key=KEY, derive_key_context="c"), vantrel.UsageError, "not both"),
    (lambda: vantrel.blake3(derive_key_context=b"bytes"), TypeError, "must be str"),
    (lambda: vantrel.blake3(max_threads=0), ValueError, "at least 1"),
    (lambda: vantrel.blake3().digest(-1), ValueError, "negative"),
    (lambda: vantrel.blake3("text"), TypeError, "encoded"),
])
def test_blake3_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_threads_updating_one_blake3_object_take_turns():
    shared = vantrel.blake3(max_threads=2)
    piece = DATA * 8
    workers = [threading.Thread(target=lambda: [shared.update(piece) for _ in range(4)])
               for _ in range(3)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert shared.digest() == vantrel.blake3(piece * 12).digest()
