#!/usr/bin/python3
"""A second computation of THash_Snefru's digests, independent of the C++ classes.

Written from the description of the class with plain Python integers: the
Snefru transformation (8 passes, rotations 16, 8, 16, 24), 32-byte message
blocks read as little-endian words, no padding byte, the bit length
little-endian in the last eight bytes (in a block of its own when the last
block holds 24 or more message bytes), and the output rule
W[i] ^= W[15 - i] over the transformed block. The S-boxes are read from
vantrel/hash/snefru_sboxes.h; the script first checks them, with the transformation,
against the published Snefru-256 digests under the published framing
(big-endian words, zero padding, a length block, output input[i] ^ T[15 - i]).
It then prints the digests that the tests and known-answer data take from it.

Run by hand: /usr/bin/python3 scripts/snefru_reference.py
"""

import pathlib
import re

MASK = 0xFFFFFFFF
HEADER = pathlib.Path(__file__).resolve().parent.parent / "vantrel" / "hash" / "snefru_sboxes.h"
WORDS = [int(w, 16) for w in re.findall(r"0x([0-9A-F]{8})", HEADER.read_text())]
assert len(WORDS) == 16 * 256
SBOXES = [WORDS[256 * i:256 * (i + 1)] for i in range(16)]


def transform(block, passes=8):
    w = list(block)
    for p in range(passes):
        for r in (16, 8, 16, 24):
            for i in range(16):
                x = SBOXES[2 * p + ((i // 2) & 1)][w[i] & 0xFF]
                w[(i + 1) % 16] ^= x
                w[(i - 1) % 16] ^= x
            w = [((v >> r) | (v << (32 - r))) & MASK for v in w]
    return w


def published_snefru256(message: bytes) -> str:
    chain = [0] * 8
    data = bytearray(message)
    while len(data) % 32:
        data.append(0)
    data += bytes(24) + (8 * len(message)).to_bytes(8, "big")
    for pos in range(0, len(data), 32):
        block = chain + [int.from_bytes(data[pos + 4 * i:pos + 4 * i + 4], "big")
                         for i in range(8)]
        t = transform(block)
        chain = [block[i] ^ t[15 - i] for i in range(8)]
    return b"".join(w.to_bytes(4, "big") for w in chain).hex()


def system_snefru(message: bytes) -> str:
    w = [0] * 16
    data = bytearray(message)
    tail = len(data) % 32
    data += bytes(32 - tail) if tail else b""
    if tail >= 24:  # no room for the length field after the message bytes
        data += bytes(32)
    if tail == 0:
        data += bytes(32)
    data[-8:] = (8 * len(message)).to_bytes(8, "little")
    for pos in range(0, len(data), 32):
        w[8:16] = [int.from_bytes(data[pos + 4 * i:pos + 4 * i + 4], "little") for i in range(8)]
        w = transform(w)
        for i in range(8):
            w[i] ^= w[15 - i]
    return b"".join(v.to_bytes(4, "little") for v in w[:8]).hex()


PUBLISHED = [
    (b"", "8617f366566a011837f4fb4ba5bedea2b892f3ed8b894023d16ae344b2be5881"),
    (b"abc", "7d033205647a2af3dc8339f6cb25643c33ebc622d32979c4b612b02c4903031b"),
    (b"message digest", "c5d4ce38daa043bdd59ed15db577500c071b917c1a46cd7b4d30b44a44c86df8"),
]
SELF_TEST_MESSAGE = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"


def main() -> None:
    for message, digest in PUBLISHED:
        assert published_snefru256(message) == digest, message
    print("published Snefru-256 vectors: all agree")
    print(f"THash_Snefru self-test digest: {system_snefru(SELF_TEST_MESSAGE)}")
    print(f"THash_Snefru empty: {system_snefru(b'')}")
    print(f"THash_Snefru abc: {system_snefru(b'abc')}")
    for length in (23, 24, 31, 32, 33, 55, 56, 63, 64):
        print(f"THash_Snefru {length} x a: {system_snefru(b'a' * length)}")


if __name__ == "__main__":
    main()
