#!/usr/bin/python3
"""Known answers of TCipher_Twofish, computed outside the library.

A plain Twofish written from the published description of the cipher: the
byte permutations q0 and q1 from their 4-bit tables, the h function with its
key-byte additions, the MDS and Reed-Solomon matrix products carried out
byte by byte in GF(2^8), and the round function computed with h on every
call (no key-dependent tables). Keys are rounded up to 16, 24 or 32 bytes with
zero bytes.

The odd subkeys are ROL(A + 2B, 9) in the published cipher and ROL(A + (B >> 1),
9) in this library. The script first checks the published rule against the
published vectors (the intermediate values of the Twofish paper; and, when
Debian's libcrypto++-utils is installed, every line of its twofishv.dat), then
prints this library's answers as the file tests/data/cipher/twofish.txt.

Run by hand: /usr/bin/python3 scripts/twofish_vectors.py > tests/data/cipher/twofish.txt
"""

import os
import sys

Q0_NIBBLES = (
    [0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4],
    [0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD],
    [0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1],
    [0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA],
)
Q1_NIBBLES = (
    [0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5],
    [0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8],
    [0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF],
    [0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA],
)

MDS = [[0x01, 0xEF, 0x5B, 0x5B],
       [0x5B, 0xEF, 0xEF, 0x01],
       [0xEF, 0x5B, 0x01, 0xEF],
       [0xEF, 0x01, 0xEF, 0x5B]]
RS = [[0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E],
      [0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5],
      [0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19],
      [0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03]]

MASK = 0xFFFFFFFF
RHO = 0x01010101


def ror4(x, n):
    return ((x >> n) | (x << (4 - n))) & 0xF


def q_byte(t, x):
    a0, b0 = x >> 4, x & 0xF
    a1 = a0 ^ b0
    b1 = a0 ^ ror4(b0, 1) ^ ((8 * a0) % 16)
    a2, b2 = t[0][a1], t[1][b1]
    a3 = a2 ^ b2
    b3 = a2 ^ ror4(b2, 1) ^ ((8 * a2) % 16)
    a4, b4 = t[2][a3], t[3][b3]
    return 16 * b4 + a4


Q0 = [q_byte(Q0_NIBBLES, x) for x in range(256)]
Q1 = [q_byte(Q1_NIBBLES, x) for x in range(256)]


def gf_mul(a, b, poly):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        if a & 0x100:
            a ^= poly
        b >>= 1
    return r


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


def ror(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


def word_bytes(w):
    return [(w >> (8 * i)) & 0xFF for i in range(4)]


def bytes_word(b):
    return b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24


def h(x, words):
    k = len(words)
    y = word_bytes(x)
    l = [word_bytes(w) for w in words]
    if k == 4:
        y = [Q1[y[0]] ^ l[3][0], Q0[y[1]] ^ l[3][1], Q0[y[2]] ^ l[3][2], Q1[y[3]] ^ l[3][3]]
    if k >= 3:
        y = [Q1[y[0]] ^ l[2][0], Q1[y[1]] ^ l[2][1], Q0[y[2]] ^ l[2][2], Q0[y[3]] ^ l[2][3]]
    y = [Q1[Q0[Q0[y[0]] ^ l[1][0]] ^ l[0][0]],
         Q0[Q0[Q1[y[1]] ^ l[1][1]] ^ l[0][1]],
         Q1[Q1[Q0[y[2]] ^ l[1][2]] ^ l[0][2]],
         Q0[Q1[Q1[y[3]] ^ l[1][3]] ^ l[0][3]]]
    z = [0, 0, 0, 0]
    for row in range(4):
        for col in range(4):
            z[row] ^= gf_mul(MDS[row][col], y[col], 0x169)
    return bytes_word(z)


def key_schedule(key, published):
    size = len(key)
    padded_size = 16 if size <= 16 else 24 if size <= 24 else 32
    key = key + bytes(padded_size - size)
    k = padded_size // 8
    m = [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(2 * k)]
    me, mo = m[0::2], m[1::2]
    s = []
    for i in range(k):
        chunk = key[8 * i:8 * i + 8]
        v = [0, 0, 0, 0]
        for row in range(4):
            for col in range(8):
                v[row] ^= gf_mul(RS[row][col], chunk[col], 0x14D)
        s.append(bytes_word(v))
    sbox_words = list(reversed(s))
    subkeys = []
    for i in range(20):
        a = h(2 * i * RHO, me)
        b = rol(h((2 * i + 1) * RHO, mo), 8)
        subkeys.append((a + b) & MASK)
        odd = (2 * b) if published else (b >> 1)
        subkeys.append(rol((a + odd) & MASK, 9))
    return subkeys, sbox_words


def encrypt(key, plain, published=False):
    k, sbox = key_schedule(key, published)
    r = [int.from_bytes(plain[4 * i:4 * i + 4], "little") ^ k[i] for i in range(4)]
    for rnd in range(16):
        t0 = h(r[0], sbox)
        t1 = h(rol(r[1], 8), sbox)
        f0 = (t0 + t1 + k[2 * rnd + 8]) & MASK
        f1 = (t0 + 2 * t1 + k[2 * rnd + 9]) & MASK
        r2 = ror(r[2] ^ f0, 1)
        r3 = rol(r[3], 1) ^ f1
        r = [r2, r3, r[0], r[1]]
    out = [r[2] ^ k[4], r[3] ^ k[5], r[0] ^ k[6], r[1] ^ k[7]]
    return b"".join(w.to_bytes(4, "little") for w in out)


# Intermediate values of the Twofish paper: the all-zero key of each length
# on the all-zero block.
PAPER = [
    ("00" * 16, "00" * 16, "9F589F5CF6122C32B6BFEC2F2AE8C35A"),
    ("00" * 24, "00" * 16, "EFA71F788965BD4453F860178FC19101"),
    ("00" * 32, "00" * 16, "57FF739D4DC92C1BD7FC01700CC8216F"),
]
VALIDATION_FILE = "/usr/share/crypto++/TestData/twofishv.dat"


def check_published_rule():
    records = list(PAPER)
    if os.path.exists(VALIDATION_FILE):
        with open(VALIDATION_FILE) as f:
            records += [tuple(line.split()) for line in f if line.strip()]
    for key, plain, cipher in records:
        got = encrypt(bytes.fromhex(key), bytes.fromhex(plain), published=True)
        assert got.hex().upper() == cipher.upper(), (key, got.hex())
    return len(records)


# Keys for this library's answers: zero keys of the three lengths, short keys
# that round up, and patterned full-length keys.
VARIANT_KEYS = [
    ("", "00" * 16),
    ("00" * 16, "00" * 16),
    ("00" * 24, "00" * 16),
    ("00" * 32, "00" * 16),
    ("0123456789ABCDEFFEDCBA9876543210", "00112233445566778899AABBCCDDEEFF"),
    ("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
     "9F589F5CF6122C32B6BFEC2F2AE8C35A"),
    ("0123456789ABCDEFFEDCBA98765432100011223344556677",
     "D491DB16E7B1C39E86CB086B789F5419"),
    ("F0E1D2C3B4A59687", "FEDCBA98765432100123456789ABCDEF"),
    ("F0E1D2C3B4A5968778695A4B3C2D1E0F0011", "FEDCBA98765432100123456789ABCDEF"),
    ("F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899", "FEDCBA98765432100123456789ABCDEF"),
]


HEADER = """# Twofish with this library's odd subkeys, ROL(A + (B >> 1), 9); the published
# cipher's own vectors do not apply to it (the test of the published rule reads
# those). Keys shorter than 16, 24 or 32 bytes are padded with zero bytes.

[TCipher_Twofish]
# source: scripts/twofish_vectors.py (independent Twofish with this library's odd subkeys)"""


def main():
    count = check_published_rule()
    print(f"published rule reproduces {count} published vectors", file=sys.stderr)
    print(HEADER)
    for key, plain in VARIANT_KEYS:
        cipher = encrypt(bytes.fromhex(key), bytes.fromhex(plain))
        print(f"key    = {key}".rstrip())
        print(f"plain  = {plain}")
        print(f"cipher = {cipher.hex().upper()}")
        if (key, plain) != VARIANT_KEYS[-1]:
            print()


if __name__ == "__main__":
    main()
