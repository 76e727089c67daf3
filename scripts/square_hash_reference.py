#!/usr/bin/python3
"""A second computation of THash_Square's digests, independent of the C++ classes.

Written from the description of the class with plain Python integers, byte
by byte rather than with the C++ word tables: the Square cipher (S-box =
inversion modulo 1F5 hex and the affine map, column mixing by the
polynomial 2, 1, 1, 3, transposition, key schedule with the round constants
1, 2, 4, ...), the chaining value as the key of each 16-byte block, the
feed-forward that XORs byte j of the block (a number 0..255) into output
word j, and the MD4-style framing with a 16-byte block. The cipher is first
checked against the published Square test vector; then the script prints
the digests that the tests and known-answer data take from it.

Run by hand: /usr/bin/python3 scripts/square_hash_reference.py
"""


def gf_mul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        if a & 0x100:
            a ^= 0x1F5
        b >>= 1
    return r


INVERSE = [0] + [next(b for b in range(1, 256) if gf_mul(a, b) == 1) for a in range(1, 256)]
AFFINE_ROWS = [0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6]
SBOX = [0xB1 ^ sum((bin(row & INVERSE[x]).count("1") & 1) << j for j, row in enumerate(AFFINE_ROWS))
        for x in range(256)]


def theta(state):
    """Square's mixing of a 4x4 byte matrix given as four rows (words) of four bytes:
    each row, read as a polynomial, is multiplied by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1."""
    out = []
    coefficients = [2, 1, 1, 3]
    for row in state:
        out.append([
            gf_mul(coefficients[0], row[j]) ^ gf_mul(coefficients[1], row[(j - 1) % 4])
            ^ gf_mul(coefficients[2], row[(j - 2) % 4]) ^ gf_mul(coefficients[3], row[(j - 3) % 4])
            for j in range(4)])
    return out


def add(state, key):
    return [[state[i][j] ^ key[i][j] for j in range(4)] for i in range(4)]


def gamma(state):
    return [[SBOX[b] for b in row] for row in state]


def transpose(state):
    return [[state[j][i] for j in range(4)] for i in range(4)]


def key_schedule(key):
    keys = [key]
    for r in range(1, 9):
        prev = keys[-1]
        first = [prev[0][j] ^ prev[3][(j + 1) % 4] for j in range(4)]  # word 3 rotated right by 8
        first[0] ^= 1 << (r - 1)
        rows = [first]
        for i in range(1, 4):
            rows.append([prev[i][j] ^ rows[i - 1][j] for j in range(4)])
        keys.append(rows)
    return keys


def square_encrypt(key16: bytes, block16: bytes) -> bytes:
    to_rows = lambda b: [list(b[4 * i:4 * i + 4]) for i in range(4)]  # noqa: E731
    keys = key_schedule(to_rows(key16))
    # The key schedule proper works with theta applied to every round key but
    # the last; equivalently theta is applied to the state before the key is
    # added (theta is linear), which is what Square does when it is written
    # with an inverse theta ahead of the first round.
    mixed = [theta(k) for k in keys[:8]] + [keys[8]]
    state = add(to_rows(block16), mixed[0])
    for r in range(1, 8):
        state = add(theta(transpose(gamma(state))), mixed[r])
    state = add(transpose(gamma(state)), mixed[8])
    return bytes(b for row in state for b in row)


def square_hash(message: bytes) -> str:
    chain = bytes.fromhex("0123456789abcdeffedcba9876543210")
    data = bytearray(message) + b"\x80"
    while len(data) % 16 != 8:
        data.append(0)
    data += (8 * len(message)).to_bytes(8, "little")
    for pos in range(0, len(data), 16):
        block = bytes(data[pos:pos + 16])
        cipher = bytearray(square_encrypt(chain, block))
        for j in range(4):  # word j, least significant byte first
            cipher[4 * j] ^= block[j]
        chain = bytes(cipher)
    return chain.hex()


SELF_TEST_MESSAGE = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"


def main() -> None:
    assert square_encrypt(bytes(range(16)), bytes(range(16))).hex() == \
        "7c3491d94994e70f0ec2e7a5ccb5a14f"
    print("published Square test vector: agrees")
    print(f"THash_Square self-test digest: {square_hash(SELF_TEST_MESSAGE)}")
    print(f"THash_Square empty: {square_hash(b'')}")
    print(f"THash_Square abc: {square_hash(b'abc')}")
    for length in (7, 8, 15, 16, 17, 23, 24, 31, 32):
        print(f"THash_Square {length} x a: {square_hash(b'a' * length)}")


if __name__ == "__main__":
    main()
