#!/usr/bin/python3
"""Known answers for the SAFER classes, computed outside the library.

A second, independent computation of the SAFER family written straight from
the algorithm's description (plain Python, no third-party module): the
exponent and logarithm tables of 45 modulo 257, the K-40/SK-40 expansion of a
key of up to 5 bytes to 9 bytes, the plain and the strengthened key schedule,
and the block encryption with its three pseudo-Hadamard layers.

The script first checks itself against the published SAFER reference vectors
(K-64 and SK-64 with 6 rounds, K-128 with 12, SK-128 with 10) and stops if
any differs. It then prints the records of tests/data/cipher/safer.txt and of
the classes' self-test data for the variants and round counts that the
library's classes use (K-40 and SK-40: 5 rounds, K-64 and SK-64: 6, K-128 and
SK-128: 10), including the variants that have no published vectors.

Run: /usr/bin/python3 scripts/safer_vectors.py
"""

import sys

K40, K64, K128, SK40, SK64, SK128 = "K40", "K64", "K128", "SK40", "SK64", "SK128"
STRENGTHENED = {SK40, SK64, SK128}
# The longest key of each variant's class; longer keys are cut to it.
MAX_KEY_SIZE = {K40: 5, SK40: 5, K64: 8, SK64: 8, K128: 16, SK128: 16}
FORTY_BIT = {K40, SK40}


def tables():
    exp, log = [0] * 256, [0] * 256
    v = 1
    for x in range(256):
        exp[x] = v % 256
        log[v % 256] = x
        v = v * 45 % 257
    return exp, log


EXP, LOG = tables()


def rotl8(x, n):
    return ((x << n) | (x >> (8 - n))) & 0xFF


def round_keys(variant, key, rounds):
    """The 8 * (2 * rounds + 1) round-key bytes."""
    key = key[:MAX_KEY_SIZE[variant]]
    ka, kb = [0] * 9, [0] * 9
    for i, b in enumerate(key[:8]):
        ka[i] = b
    if variant in FORTY_BIT:
        ka[5] = ka[0] ^ ka[2] ^ 0x81
        ka[6] = ka[0] ^ ka[3] ^ ka[4] ^ 0x42
        ka[7] = ka[1] ^ ka[2] ^ ka[4] ^ 0x24
        ka[8] = ka[1] ^ ka[3] ^ 0x18
        kb = list(ka)
    else:
        if len(key) <= 8:
            kb = list(ka)
        else:
            for i, b in enumerate(key[8:16]):
                kb[i] = b
        ka[8] = kb[8] = 0
        for j in range(8):
            ka[8] ^= ka[j]
            kb[8] ^= kb[j]
    out = kb[:8]
    ka = [rotl8(x, 5) for x in ka]
    strong = variant in STRENGTHENED
    for i in range(1, rounds + 1):
        ka = [rotl8(x, 6) for x in ka]
        kb = [rotl8(x, 6) for x in kb]
        for j in range(8):
            k = ka[(j + 2 * i - 1) % 9] if strong else ka[j]
            out.append((k + EXP[EXP[18 * i + j + 1]]) & 0xFF)
        for j in range(8):
            k = kb[(j + 2 * i) % 9] if strong else kb[j]
            out.append((k + EXP[EXP[18 * i + j + 10]]) & 0xFF)
    return out


def encrypt(variant, key, rounds, plain):
    k = round_keys(variant, key, rounds)
    b = list(plain)
    pos = 0
    for _ in range(rounds):
        r = k[pos:pos + 16]
        pos += 16
        b = [b[0] ^ r[0], (b[1] + r[1]) & 0xFF, (b[2] + r[2]) & 0xFF, b[3] ^ r[3],
             b[4] ^ r[4], (b[5] + r[5]) & 0xFF, (b[6] + r[6]) & 0xFF, b[7] ^ r[7]]
        b = [(EXP[b[0]] + r[8]) & 0xFF, LOG[b[1]] ^ r[9], LOG[b[2]] ^ r[10],
             (EXP[b[3]] + r[11]) & 0xFF, (EXP[b[4]] + r[12]) & 0xFF, LOG[b[5]] ^ r[13],
             LOG[b[6]] ^ r[14], (EXP[b[7]] + r[15]) & 0xFF]
        for pairs in (((0, 1), (2, 3), (4, 5), (6, 7)),
                      ((0, 2), (4, 6), (1, 3), (5, 7)),
                      ((0, 4), (1, 5), (2, 6), (3, 7))):
            for x, y in pairs:
                b[y] = (b[x] + b[y]) & 0xFF
                b[x] = (b[x] + b[y]) & 0xFF
        b = [b[0], b[4], b[1], b[5], b[2], b[6], b[3], b[7]]
    r = k[pos:pos + 8]
    b = [b[0] ^ r[0], (b[1] + r[1]) & 0xFF, (b[2] + r[2]) & 0xFF, b[3] ^ r[3],
         b[4] ^ r[4], (b[5] + r[5]) & 0xFF, (b[6] + r[6]) & 0xFF, b[7] ^ r[7]]
    return bytes(b)


H = bytes.fromhex

# Published reference vectors: (variant, rounds, key, plain, cipher).
PUBLISHED = [
    (K64, 6, "0000000000000000", "0000000000000000", "032808C90EE7AB7F"),
    (K64, 6, "0000000000000000", "0102030405060708", "7D28038633B92EB4"),
    (K64, 6, "0102030405060708", "1011121314151617", "71E5CF7F083A59C5"),
    (K64, 6, "0102030405060708", "18191A1B1C1D1E1F", "356F702CC7FA8161"),
    (K128, 12, "08070605040302010807060504030201", "5051525354555657", "38E64DBF6E0F896E"),
    (K128, 12, "01020304050607080807060504030201", "6061626364656667", "113511C22E7936DF"),
    (SK64, 6, "0000000000000001", "7071727374757677", "9ABE2C85BE2D7614"),
    (SK64, 6, "0102030405060708", "8081828384858687", "54E72BA2D744C566"),
    (SK128, 10, "00000000000000010000000000000001", "9091929394959697", "9EAA4DF1E0EFF445"),
    (SK128, 10, "01020304050607080000000000000000", "A0A1A2A3A4A5A6A7", "41246B65F1DC6AFA"),
    (SK128, 10, "00000000000000000102030405060708", "A0A1A2A3A4A5A6A7", "5CBD77B03626FE3B"),
]

# The classes' own variants and round counts, with keys of every kind of length.
CLASS_RECORDS = [
    ("TCipher_SAFER_K40", K40, 5, ["", "0102030405", "F0E1D2C3B4", "0102030405060708"]),
    ("TCipher_SAFER_SK40", SK40, 5, ["", "0102030405", "F0E1D2C3B4", "A5"]),
    ("TCipher_SAFER_SK64", SK64, 6, ["010203", "0102030405060708090A"]),
    ("TCipher_SAFER_K128", K128, 10,
     ["08070605040302010807060504030201", "01020304050607080807060504030201",
      "0102030405060708090A0B0C"]),
    ("TCipher_SAFER (SK-40 by length)", SK40, 5, ["0A0B0C"]),
]
PLAINS = ["0000000000000000", "0102030405060708", "F8F9FAFBFCFDFEFF"]


def main():
    for variant, rounds, key, plain, cipher in PUBLISHED:
        got = encrypt(variant, H(key), rounds, H(plain))
        if got != H(cipher):
            sys.exit(f"published {variant}/{rounds} {key} {plain}: {got.hex().upper()} != {cipher}")
    print("# published vectors reproduced")
    for name, variant, rounds, keys in CLASS_RECORDS:
        print(f"\n[{name}]  # {variant}, {rounds} rounds")
        for n, key in enumerate(keys):
            plain = PLAINS[n % len(PLAINS)]
            cipher = encrypt(variant, H(key), rounds, H(plain)).hex().upper()
            print(f"key    = {key}\nplain  = {plain}\ncipher = {cipher}\n")


if __name__ == "__main__":
    main()
