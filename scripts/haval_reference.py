#!/usr/bin/python3
"""A second computation of the HAVAL digests, independent of the C++ classes.

Written from the algorithm's description (128-byte blocks, 3/4/5 passes of
32 steps, the version-1 trailer, the output folding) with plain Python
integers. It first checks itself against the published HAVAL digests, then
prints the digests that the C++ tests and known-answer data take from it:
the self-test message for every class and inputs whose length sits at the
block boundaries that move the trailer (117, 118, 127, 128, 245, 246, 255
bytes of "a").

Run by hand: /usr/bin/python3 scripts/haval_reference.py
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gen_blowfish_tables import pi_fraction_words  # noqa: E402

MASK = 0xFFFFFFFF
PI = pi_fraction_words(8 + 4 * 32)
START = PI[:8]
CONSTANTS = [[0] * 32] + [PI[8 + 32 * p:8 + 32 * (p + 1)] for p in range(4)]

ORDER = [
    list(range(32)),
    [5, 14, 26, 18, 11, 28, 7, 16, 0, 23, 20, 22, 1, 10, 4, 8,
     30, 3, 21, 9, 17, 24, 29, 6, 19, 12, 15, 13, 2, 25, 31, 27],
    [19, 9, 4, 20, 28, 17, 8, 22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3, 1, 0, 18, 27, 13, 6, 21, 10, 23, 11, 5, 2],
    [24, 4, 0, 14, 2, 7, 28, 23, 26, 6, 30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9, 1, 29, 5, 15, 17, 10, 16, 13],
    [27, 3, 21, 26, 17, 11, 20, 29, 19, 0, 12, 7, 13, 8, 31, 10,
     5, 9, 14, 30, 18, 6, 28, 24, 2, 23, 16, 22, 4, 1, 25, 15],
]


def ror(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


# The boolean functions in their defining sum-of-products form, with x a
# tuple (x0, x1, ..., x6).
def f1(x):
    return x[1] & x[4] ^ x[2] & x[5] ^ x[3] & x[6] ^ x[0] & x[1] ^ x[0]


def f2(x):
    return (x[1] & x[2] & x[3] ^ x[2] & x[4] & x[5] ^ x[1] & x[2] ^ x[1] & x[4] ^ x[2] & x[6]
            ^ x[3] & x[5] ^ x[4] & x[5] ^ x[0] & x[2] ^ x[0])


def f3(x):
    return x[1] & x[2] & x[3] ^ x[1] & x[4] ^ x[2] & x[5] ^ x[3] & x[6] ^ x[0] & x[3] ^ x[0]


def f4(x):
    return (x[1] & x[2] & x[3] ^ x[2] & x[4] & x[5] ^ x[3] & x[4] & x[6] ^ x[1] & x[4]
            ^ x[2] & x[6] ^ x[3] & x[4] ^ x[3] & x[5] ^ x[3] & x[6] ^ x[4] & x[5] ^ x[4] & x[6]
            ^ x[0] & x[4] ^ x[0])


def f5(x):
    return x[1] & x[4] ^ x[2] & x[5] ^ x[3] & x[6] ^ x[0] & x[1] & x[2] & x[3] ^ x[0] & x[5] ^ x[0]


FUNCTIONS = [f1, f2, f3, f4, f5]

# phi: the function of pass j for n passes is f_j(x_{p[0]}, ..., x_{p[6]}) in
# the argument order (x6, x5, ..., x0).
PERMUTATIONS = {
    3: [[1, 0, 3, 5, 6, 2, 4], [4, 2, 1, 0, 5, 3, 6], [6, 1, 2, 3, 4, 5, 0]],
    4: [[2, 6, 1, 4, 5, 3, 0], [3, 5, 2, 0, 1, 6, 4], [1, 4, 3, 6, 0, 2, 5],
        [6, 4, 0, 5, 2, 1, 3]],
    5: [[3, 4, 1, 0, 5, 2, 6], [6, 2, 1, 0, 3, 4, 5], [2, 6, 0, 4, 3, 1, 5],
        [1, 5, 3, 2, 0, 4, 6], [2, 5, 0, 6, 4, 3, 1]],
}


def compress(state, block, passes):
    words = [int.from_bytes(block[4 * i:4 * i + 4], "little") for i in range(32)]
    t = list(state)
    for j in range(passes):
        perm = PERMUTATIONS[passes][j]
        for i in range(32):
            xs = [t[(k - i) % 8] for k in range(8)]  # x0..x7 of this step
            args = [xs[perm[6 - m]] for m in range(7)]  # reorder to (x0, ..., x6)
            f = FUNCTIONS[j](args) & MASK
            t[(7 - i) % 8] = (ror(f, 7) + ror(xs[7], 11) + words[ORDER[j][i]]
                              + CONSTANTS[j][i]) & MASK
    return [(a + b) & MASK for a, b in zip(state, t)]


def fold(d, bits):
    d = list(d)
    if bits == 128:
        d[0] += ror(d[7] & 0xFF | d[6] & 0xFF000000 | d[5] & 0xFF0000 | d[4] & 0xFF00, 8)
        d[1] += ror(d[7] & 0xFF00 | d[6] & 0xFF | d[5] & 0xFF000000 | d[4] & 0xFF0000, 16)
        d[2] += ror(d[7] & 0xFF0000 | d[6] & 0xFF00 | d[5] & 0xFF | d[4] & 0xFF000000, 24)
        d[3] += d[7] & 0xFF000000 | d[6] & 0xFF0000 | d[5] & 0xFF00 | d[4] & 0xFF
    elif bits == 160:
        d[0] += ror(d[7] & 0x3F | d[6] & 0xFE000000 | d[5] & 0x1F80000, 19)
        d[1] += ror(d[7] & 0xFC0 | d[6] & 0x3F | d[5] & 0xFE000000, 25)
        d[2] += d[7] & 0x7F000 | d[6] & 0xFC0 | d[5] & 0x3F
        d[3] += (d[7] & 0x1F80000 | d[6] & 0x7F000 | d[5] & 0xFC0) >> 6
        d[4] += (d[7] & 0xFE000000 | d[6] & 0x1F80000 | d[5] & 0x7F000) >> 12
    elif bits == 192:
        d[0] += ror(d[7] & 0x1F | d[6] & 0xFC000000, 26)
        d[1] += d[7] & 0x3E0 | d[6] & 0x1F
        d[2] += (d[7] & 0xFC00 | d[6] & 0x3E0) >> 5
        d[3] += (d[7] & 0x1F0000 | d[6] & 0xFC00) >> 10
        d[4] += (d[7] & 0x3E00000 | d[6] & 0x1F0000) >> 16
        d[5] += (d[7] & 0xFC000000 | d[6] & 0x3E00000) >> 21
    elif bits == 224:
        for i, (shift, mask) in enumerate([(27, 0x1F), (22, 0x1F), (18, 0x0F), (13, 0x1F),
                                           (9, 0x0F), (4, 0x1F), (0, 0x0F)]):
            d[i] += (d[7] >> shift) & mask
    return [w & MASK for w in d]


def haval(message: bytes, bits: int, passes: int) -> str:
    state = list(START)
    padded = bytearray(message) + b"\x01"
    while len(padded) % 128 != 118:
        padded.append(0)
    padded += bytes([((bits & 3) << 6) | (passes << 3) | 1, (bits >> 2) & 0xFF])
    padded += (8 * len(message)).to_bytes(8, "little")
    for pos in range(0, len(padded), 128):
        state = compress(state, padded[pos:pos + 128], passes)
    words = fold(state, bits)[:bits // 32]
    return b"".join(w.to_bytes(4, "little") for w in words).hex()


PUBLISHED = [
    (128, 3, b"", "c68f39913f901f3ddf44c707357a7d70"),
    (128, 3, b"abc", "9e40ed883fb63e985d299b40cda2b8f2"),
    (160, 3, b"", "d353c3ae22a25401d257643836d7231a9a95f953"),
    (160, 3, b"abc", "b21e876c4d391e2a897661149d83576b5530a089"),
    (192, 4, b"", "4a8372945afa55c7dead800311272523ca19d42ea47b72da"),
    (192, 4, b"abc", "7e29881ed05c915903dd5e24a8e81cde5d910142ae66207c"),
    (224, 4, b"", "3e56243275b3b81561750550e36fcd676ad2f5dd9e15f2e89e6ed78e"),
    (224, 4, b"abc", "124c43d2ba4884599d013e8c872bfea4c88b0b6bf6303974cbe04e68"),
    (256, 5, b"", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"),
    (256, 5, b"abc", "976cd6254c337969e5913b158392a2921af16fca51f5601d486e0a9de01156e7"),
]
CLASSES = [(128, 3), (160, 3), (192, 4), (224, 4), (256, 5)]
SELF_TEST_MESSAGE = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"


def main() -> None:
    for bits, passes, message, digest in PUBLISHED:
        assert haval(message, bits, passes) == digest, (bits, passes, message)
    print("published vectors: all agree")
    for bits, passes in CLASSES:
        print(f"THash_Haval{bits} self-test digest: {haval(SELF_TEST_MESSAGE, bits, passes)}")
    for bits, passes in CLASSES:
        for length in (117, 118, 127, 128, 245, 246, 255):
            print(f"THash_Haval{bits} {length} x a: {haval(b'a' * length, bits, passes)}")


if __name__ == "__main__":
    main()
