#!/usr/bin/python3
"""Known answers for TCipher_TEA and TCipher_TEAN, computed outside the library.

Run by hand with Debian's /usr/bin/python3 (standard library only):

    /usr/bin/python3 scripts/tea_vectors.py

Both ciphers are written here again, word by word, from their round
description, independently of vantrel/cipher/tea.cpp:

- the key is k0..k3, each a little-endian word of key bytes 0-3, 4-7, 8-11,
  12-15, a short key padded with zero bytes; the block is y (bytes 0-3) and
  z (bytes 4-7), little-endian; 16 cycles; delta = 9E3779B9;
- TEA, per cycle: sum += delta;
  y += ((((z << 4) + k0) ^ z) + sum) ^ ((z >> 5) + k1);
  z += ((((y << 4) + k2) ^ y) + sum) ^ ((y >> 5) + k3);
- TEAN, per cycle: y += ((z << 4) ^ (z >> 5)) + (z ^ sum) + k[sum & 3];
  sum += delta; z += ((y << 4) ^ (y >> 5)) + (y ^ sum) + k[(sum >> 11) & 3].

The script checks itself first: its copy of the published TEA (sum added to
z before the XOR, 32 cycles) must give the published answer 41EA3A0A 94BAA940
for the zero key and block, and its decryptions must undo its encryptions.

It prints:
1. records in the format of tests/data/cipher/tea.txt, for the sections
   [TCipher_TEA] and [TCipher_TEAN];
2. the window's path for both classes: the key text "TopAsh" hashed with MD5,
   the 16 digest bytes as key, the vector the encipherment of eight 0xFF
   bytes, the text "Hello, World" enciphered in cmCTS from the vector, shown
   as hexadecimal and Base64.
"""

import base64
import hashlib
import struct

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9
CYCLES = 16
BLOCK = 8


def key_words(key: bytes) -> list[int]:
    return list(struct.unpack("<4I", key.ljust(16, b"\0")))


def tea_term(v: int, total: int, ka: int, kb: int) -> int:
    return (((((v << 4) + ka) & MASK) ^ v) + total & MASK) ^ (((v >> 5) + kb) & MASK)


def tean_term(v: int, total: int, k: int) -> int:
    return ((((v << 4) & MASK) ^ (v >> 5)) + (v ^ total) + k) & MASK


def tea_encrypt(key: bytes, block: bytes) -> bytes:
    k = key_words(key)
    y, z = struct.unpack("<2I", block)
    total = 0
    for _ in range(CYCLES):
        total = (total + DELTA) & MASK
        y = (y + tea_term(z, total, k[0], k[1])) & MASK
        z = (z + tea_term(y, total, k[2], k[3])) & MASK
    return struct.pack("<2I", y, z)


def tea_decrypt(key: bytes, block: bytes) -> bytes:
    k = key_words(key)
    y, z = struct.unpack("<2I", block)
    total = (DELTA * CYCLES) & MASK
    for _ in range(CYCLES):
        z = (z - tea_term(y, total, k[2], k[3])) & MASK
        y = (y - tea_term(z, total, k[0], k[1])) & MASK
        total = (total - DELTA) & MASK
    return struct.pack("<2I", y, z)


def tean_encrypt(key: bytes, block: bytes) -> bytes:
    k = key_words(key)
    y, z = struct.unpack("<2I", block)
    total = 0
    for _ in range(CYCLES):
        y = (y + tean_term(z, total, k[total & 3])) & MASK
        total = (total + DELTA) & MASK
        z = (z + tean_term(y, total, k[(total >> 11) & 3])) & MASK
    return struct.pack("<2I", y, z)


def tean_decrypt(key: bytes, block: bytes) -> bytes:
    k = key_words(key)
    y, z = struct.unpack("<2I", block)
    total = (DELTA * CYCLES) & MASK
    for _ in range(CYCLES):
        z = (z - tean_term(y, total, k[(total >> 11) & 3])) & MASK
        total = (total - DELTA) & MASK
        y = (y - tean_term(z, total, k[total & 3])) & MASK
    return struct.pack("<2I", y, z)


def published_tea(k: list[int], y: int, z: int) -> tuple[int, int]:
    """The published TEA on words, 32 cycles, for the script's self-check."""
    total = 0
    for _ in range(32):
        total = (total + DELTA) & MASK
        y = (y + ((((z << 4) + k[0]) & MASK) ^ ((z + total) & MASK) ^ (((z >> 5) + k[1]) & MASK))) & MASK
        z = (z + ((((y << 4) + k[2]) & MASK) ^ ((y + total) & MASK) ^ (((y >> 5) + k[3]) & MASK))) & MASK
    return y, z


def xor(a: bytes, b: bytes) -> bytes:
    return bytes(x ^ y for x, y in zip(a, b))


def cts_encrypt(encrypt_block, feedback: bytes, data: bytes) -> bytes:
    out = bytearray()
    full = len(data) // BLOCK * BLOCK
    for i in range(0, full, BLOCK):
        c = encrypt_block(xor(data[i:i + BLOCK], feedback))
        out += c
        feedback = xor(c, feedback)
    if full < len(data):
        out += xor(data[full:], encrypt_block(feedback))
    return bytes(out)


def window_path(encrypt, key_text: bytes, plain: bytes) -> bytes:
    key = hashlib.md5(key_text).digest()[:16]
    vector = encrypt(key, b"\xff" * BLOCK)
    return cts_encrypt(lambda block: encrypt(key, block), vector, plain)


RECORDS = [
    ("", "0000000000000000"),
    ("00000000000000000000000000000000", "0000000000000000"),
    ("000102030405060708090A0B0C0D0E0F", "0011223344556677"),
    ("0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDEF"),
    ("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"),
    ("80", "0000000000000001"),
    ("2BD6459F82C5B300952C49104881FF48", "EA024714AD5C4D84"),
]


def spaced(hex_text: str) -> str:
    return " ".join(hex_text[i:i + 8] for i in range(0, len(hex_text), 8))


def main() -> None:
    assert published_tea([0, 0, 0, 0], 0, 0) == (0x41EA3A0A, 0x94BAA940)
    for name, encrypt, decrypt in (("TCipher_TEA", tea_encrypt, tea_decrypt),
                                   ("TCipher_TEAN", tean_encrypt, tean_decrypt)):
        print(f"[{name}]")
        print("# source: scripts/tea_vectors.py, written from the round description")
        for key_hex, plain_hex in RECORDS:
            key, plain = bytes.fromhex(key_hex), bytes.fromhex(plain_hex)
            cipher = encrypt(key, plain)
            assert decrypt(key, cipher) == plain
            print(f"key    = {spaced(key_hex)}".rstrip())
            print(f"plain  = {spaced(plain_hex)}")
            print(f"cipher = {spaced(cipher.hex().upper())}")
            print()
    for name, encrypt in (("TCipher_TEA", tea_encrypt), ("TCipher_TEAN", tean_encrypt)):
        text = window_path(encrypt, b"TopAsh", b"Hello, World")
        print(f"{name} window path: {text.hex().upper()} {base64.b64encode(text).decode()}")


if __name__ == "__main__":
    main()
