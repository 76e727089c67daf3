#!/usr/bin/python3
"""Known answers for the checksum classes, computed outside the library.

Run by hand with /usr/bin/python3; nothing in the build calls it. Every
checksum is computed here one bit or one byte at a time, without the
library's lookup tables, so the tables and the word handling of the C++ code
are checked by a second, independent computation:

- XOR-16: per byte, rotate the 16-bit value left by 5 and XOR the byte in.
- XOR-32: an odd first byte of a piece is XORed in alone; then per byte pair
  (first byte low) rotate the 32-bit value left by 5 and XOR the pair in.
- CRC-32: Python's zlib.crc32 (the common CRC-32).
- CRC-16 CCITT: the augmented-message register run bit by bit: each message
  bit (most significant first) is shifted into a 16-bit register from FFFF,
  and the polynomial 1021 is XORed in whenever a 1 falls out of the top.
  No augmentation bytes, no final XOR.
- CRC-16 Standard: the reflected CRC-16/ARC run bit by bit (polynomial A001,
  from 0, no final XOR).

The digest of each class is its value least significant byte first. The
script prints the digests of the inputs used in tests/data/hash/checksum.txt
and of the self-test message (the kSelfTestDigest constants).
"""

import zlib

SELF_TEST = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"


def rotl(value: int, shift: int, bits: int) -> int:
    mask = (1 << bits) - 1
    return ((value << shift) | (value >> (bits - shift))) & mask


def xor16(data: bytes) -> int:
    value = 0
    for b in data:
        value = rotl(value, 5, 16) ^ b
    return value


def xor32(data: bytes) -> int:
    value = 0
    if len(data) % 2:
        value ^= data[0]
        data = data[1:]
    for i in range(0, len(data), 2):
        value = rotl(value, 5, 32) ^ (data[i] | data[i + 1] << 8)
    return value


def crc32(data: bytes) -> int:
    return zlib.crc32(data) & 0xFFFFFFFF


def crc16_ccitt(data: bytes) -> int:
    register = 0xFFFF
    for b in data:
        for bit in range(7, -1, -1):
            top = register >> 15
            register = ((register << 1) | ((b >> bit) & 1)) & 0xFFFF
            if top:
                register ^= 0x1021
    return register


def crc16_standard(data: bytes) -> int:
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


CLASSES = [
    ("THash_XOR16", xor16, 2),
    ("THash_XOR32", xor32, 4),
    ("THash_CRC16_CCITT", crc16_ccitt, 2),
    ("Thash_CRC16_Standard", crc16_standard, 2),
    ("THash_CRC32", crc32, 4),
]

# (text, how often it is repeated)
INPUTS = [
    (b"", 1),
    (b"123456789", 1),
    (b"a", 1),
    (b"abc", 1),
    (b"message digest", 1),
    (b"The quick brown fox jumps over the lazy dog", 1),
    (SELF_TEST, 1),
    (b"0123456789", 100),
]


def main() -> None:
    """Prints the records of tests/data/hash/checksum.txt, then the
    kSelfTestDigest initialisers."""
    for name, function, size in CLASSES:
        print(f"[{name}]")
        for text, repeat in INPUTS:
            data = text * repeat
            print(f"text   = {text.decode()}".rstrip())
            if repeat != 1:
                print(f"repeat = {repeat}")
            print(f"digest = {function(data).to_bytes(size, 'little').hex().upper()}")
            if function is xor32:
                # The pairing restarts at every Absorb: only even cuts of an
                # even-length input give the digest of the whole.
                print("pieces = even" if len(data) % 2 == 0 else "pieces = whole")
            print()
    for name, function, size in CLASSES:
        digest = function(SELF_TEST).to_bytes(size, "little")
        print(f"{name}::kSelfTestDigest = {{" + ", ".join(f"0x{b:02X}" for b in digest) + "}")


if __name__ == "__main__":
    main()
