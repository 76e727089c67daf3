#!/usr/bin/python3
"""Known answers of TCipher_Q128, computed outside the library.

Reads the table Q from vantrel/cipher/q128_tables.h (the data the cipher is
defined with) and follows the cipher's definition on plain Python integers: the key
read as four little-endian words after zero padding to 16 bytes, 19 key
steps of which the last 16 give the round keys, and 16 rounds over the four
little-endian block words. Each answer is EncryptBlock(plain) right after
Init(key). Printed as the file tests/data/cipher/q128.txt.

Run by hand: /usr/bin/python3 scripts/q128_vectors.py > tests/data/cipher/q128.txt
"""

import pathlib
import re

MASK = 0xFFFFFFFF
TABLE = pathlib.Path(__file__).resolve().parent.parent / "vantrel" / "cipher" / "q128_tables.h"


def load_q() -> list[int]:
    body = TABLE.read_text().split("kQ = {", 1)[1].split("};", 1)[0]
    q = [int(w, 16) for w in re.findall(r"0x([0-9A-F]{8})", body)]
    assert len(q) == 1024
    return q


Q = load_q()


def rol(x: int, n: int) -> int:
    return ((x << n) | (x >> (32 - n))) & MASK


def ror(x: int, n: int) -> int:
    return ((x >> n) | (x << (32 - n))) & MASK


def q(x: int) -> int:
    return Q[x % 1024]


def round_keys(key: bytes) -> list[list[int]]:
    key = key + bytes(16 - len(key))
    k = [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(4)]
    keys = []
    for step in range(19):
        d = ror(k[0], 10)
        c = q(k[0]) ^ k[1]
        e = q(c) ^ k[2]
        f = q(e) ^ k[3]
        k = [q(f) ^ d, ror(c, 10), ror(e, 10), ror(f, 10)]
        if step >= 3:
            keys.append(k)
    return keys


def encrypt(key: bytes, plain: bytes) -> bytes:
    w = [int.from_bytes(plain[4 * i:4 * i + 4], "little") for i in range(4)]
    for k in round_keys(key):
        w[1] ^= (q(w[0]) + k[0]) & MASK
        w[2] ^= (q(w[1]) + k[1]) & MASK
        w[3] ^= (q(w[2]) + k[2]) & MASK
        w[0] = rol(w[0], 10) ^ ((q(w[3]) + k[3]) & MASK)
        w[1], w[2], w[3] = rol(w[1], 10), rol(w[2], 10), rol(w[3], 10)
    return b"".join(x.to_bytes(4, "little") for x in w)


RECORDS = [
    ("", "00000000000000000000000000000000"),
    ("00000000000000000000000000000000", "00000000000000000000000000000000"),
    ("01", "00000000000000000000000000000000"),
    ("0123456789ABCDEF", "0123456789ABCDEFFEDCBA9876543210"),
    ("0123456789ABCDEFFEDCBA9876543210", "00000000000000000000000000000000"),
    ("0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDEFFEDCBA9876543210"),
    ("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
    ("000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF"),
]


def main() -> None:
    print("# Q128 over the table of vantrel/cipher/q128_tables.h. Keys shorter than 16 bytes are")
    print("# padded with zero bytes.")
    print()
    print("[TCipher_Q128]")
    print("# source: scripts/q128_vectors.py (independent computation of this library's Q128)")
    records = []
    for key, plain in RECORDS:
        cipher = encrypt(bytes.fromhex(key), bytes.fromhex(plain))
        records.append(f"key    = {key}".rstrip() + f"\nplain  = {plain}\ncipher = {cipher.hex().upper()}")
    print("\n\n".join(records))


if __name__ == "__main__":
    main()
