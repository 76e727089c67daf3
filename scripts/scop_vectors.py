#!/usr/bin/python3
"""Known answers of TCipher_SCOP, computed outside the library.

Follows the cipher's definition step by step on plain Python integers: the
key padding into 48 bytes, the generator of quartic polynomials modulo 2^32,
the expansion into the 388-word state (words 0 I, 1 J, 2 unused, 3 T3,
4..131 F, 132..387 V, all in one list so that F-word(i) is word 4 + i), and
the key stream that adds 32 words to a block and advances V.

Each answer is EncryptBlock(plain) right after Init(key) with no vector, so
the state has already been advanced once by the encipherment of the all-0xFF
vector block. Printed as the file tests/data/cipher/scop.txt; with the
argument --state, some words of the expanded state (Init with a given vector,
so that no block has advanced it yet) for the tests of the state's layout.

Run by hand: /usr/bin/python3 scripts/scop_vectors.py > tests/data/cipher/scop.txt
             /usr/bin/python3 scripts/scop_vectors.py --state
"""

import sys

MASK = 0xFFFFFFFF


def pad_key(key: bytes) -> list[int]:
    p = list(key) + [0] * (48 - len(key))
    n = len(key)
    if n:  # an empty key stays all zero
        for x in range(n, 48):
            p[x] = (p[x - n] + p[x - n + 1]) % 256
    count = 0
    for x in range(32):
        if p[x] == 0:
            count += 1
            p[x] = count
    return p


def generator_step(p: list[int]) -> list[int]:
    xs = [int.from_bytes(bytes(p[32 + 4 * k:36 + 4 * k]), "little") for k in range(4)]
    out, h = [], []
    for k in range(4):
        x = xs[k] >> 16
        a = (p[8 * k] * x**4 + p[8 * k + 1] * x**3 + p[8 * k + 2] * x**2
             + p[8 * k + 3] * x + 1) & MASK
        y = xs[k] & 0xFFFF
        b = (p[8 * k + 4] * y**4 + p[8 * k + 9] * y**3 + p[8 * k + 14] * y**2
             + p[8 * k + 19] * y + 1) & MASK
        out.append(((a << 16) | (b & 0xFFFF)) & MASK)
        h.append((a & 0xFFFF0000) | (b >> 16))
    new = [((h[0] >> 16) | (h[3] << 16)) & MASK,
           ((h[0] << 16) | (h[1] >> 16)) & MASK,
           ((h[1] << 16) | (h[2] >> 16)) & MASK,
           ((h[2] << 16) | (h[3] >> 16)) & MASK]
    for k in range(4):
        p[32 + 4 * k:36 + 4 * k] = list(new[k].to_bytes(4, "little"))
    return out


def expand(key: bytes) -> list[int]:
    p = pad_key(key)
    state = [0] * 388
    for _ in range(8):
        generator_step(p)
    for n in range(12):
        for j in range(8):
            o = generator_step(p)
            for m in range(4):
                state[3 + 32 * n + 4 * j + m] = o[m]
        generator_step(p)
    w3 = generator_step(p)[3]
    state[3 + (w3 & 0x7F)] |= 1
    state[0] = w3 >> 24
    state[1] = (w3 >> 16) & 0xFFFF
    state[2] = (w3 >> 8) & 0xFFFFFF
    return state


def crypt_block(state: list[int], block: bytes, sign: int) -> bytes:
    i, t1, t3 = state[0] & 0xFF, state[1] & 0xFF, state[3]
    v = 132  # word of V[0]
    out = bytearray()
    for n in range(32):
        c = state[v + t1]
        t1 = (t1 + (t3 & 0xFF)) % 256
        d = state[v + t1]
        e = (state[4 + i] + d) & MASK
        state[v + t1] = e
        i = (i + 1) % 256
        t1 = (t1 + (d & 0xFF)) % 256
        t3 = e
        word = int.from_bytes(block[4 * n:4 * n + 4], "little")
        out += ((word + sign * ((c + d) & MASK)) & MASK).to_bytes(4, "little")
    return bytes(out)


def keyed(key: bytes) -> list[int]:
    state = expand(key)
    crypt_block(state, b"\xff" * 128, +1)  # the vector of FinishInit
    return state


KEYS = [
    "",
    "00",
    "01",
    "0102",
    "0123456789ABCDEFFEDCBA9876543210",
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F",
]


def grouped(data: bytes) -> str:
    """Hexadecimal in groups of 16 bytes."""
    text = data.hex().upper()
    return " ".join(text[i:i + 32] for i in range(0, len(text), 32))


def print_records() -> None:
    print("# SCOP: 128-byte blocks, each the first block enciphered right after Init (which")
    print("# has already advanced the generator once by enciphering the vector). Blocks")
    print("# are written in groups of 16 bytes. An empty key keys the cipher as the")
    print("# one-byte key 0.")
    print()
    print("[TCipher_SCOP]")
    print("# source: scripts/scop_vectors.py (independent computation of this library's SCOP)")
    records = []
    for key_hex in KEYS:
        for plain in (bytes(128), bytes(range(128))):
            cipher = crypt_block(keyed(bytes.fromhex(key_hex)), plain, +1)
            records.append(f"key    = {key_hex}".rstrip() + f"\nplain  = {grouped(plain)}"
                           f"\ncipher = {grouped(cipher)}")
    print("\n\n".join(records))


def print_state() -> None:
    key_hex = "0123456789ABCDEFFEDCBA9876543210"
    state = expand(bytes.fromhex(key_hex))
    print(f"expanded state of key {key_hex}:")
    for word in (0, 1, 2, 3, 4, 130, 131, 132, 386, 387):
        print(f"  word {word:3}: 0x{state[word]:08X}")


def main() -> None:
    if "--state" in sys.argv[1:]:
        print_state()
    else:
        print_records()


if __name__ == "__main__":
    main()
