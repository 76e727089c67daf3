#!/usr/bin/python3
"""Known answers for TCipher_Shark, computed without the library.

A second, deliberately plain computation of the cipher as this system defines
it: byte vectors multiplied by the 8 x 8 matrices G and G' one field product at
a time (no combined tables), the S-box from scripts/gen_square_tables.py, and
the key schedule step by step:

  * the 16-byte work key is the key padded with zero bytes;
  * seven key words of eight work-key bytes each, first byte most significant,
    taken cyclically starting at work-key byte 1 (not 0);
  * starting key set A_i = E_0[i] for i = 0..6, then A_6 = L(A_6), where
    E_0[x] is column 0 of G times S[x] and L multiplies by G';
  * c = 0; for i = 0..6: c = encrypt_A(c) xor W_i; EK_i = c; then EK_6 = L(EK_6);
  * DK_0 = EK_6, DK_i = L(EK_(6-i)) for i = 1..5, DK_6 = EK_0.

The block is read as a little-endian 64-bit word; the byte vector takes the
most significant byte first.

The published validation set (Debian's libcrypto++-utils,
/usr/share/crypto++/TestData/sharkval.dat) uses the cipher's published key
schedule, which repeats a 16-byte key from byte 0 and reads blocks in the
opposite byte order. The script therefore also checks, where that file is
present, that this computation reproduces each published record under the
relation the test suite relies on:
  this_cipher(key rotated right by one byte, block reversed) reversed
    == published(key, block).

Usage: scripts/shark_vectors.py   (prints the records for tests/data/cipher/shark.txt)
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gen_square_tables import field_multiply, inverse_sbox, sbox  # noqa: E402

S = sbox()
S_INVERSE = inverse_sbox()

G = [bytes.fromhex(row) for row in (
    "CE 95 57 82 8A 19 B0 01",
    "E7 FE 05 D2 52 C1 88 F1",
    "B9 DA 4D D1 9E 17 83 86",
    "D0 9D 26 2C 5D 9F 6D 75",
    "52 A9 07 6C B9 8F 70 17",
    "87 28 3A 5A F4 33 0B 6C",
    "74 51 15 CF 09 A4 62 09",
    "0B 31 7F 86 BE 05 83 34",
)]
G_INVERSE = [bytes.fromhex(row) for row in (
    "E7 30 90 85 D0 4B 91 41",
    "53 95 9B A5 96 BC A1 68",
    "02 45 F7 65 5C 1F B6 52",
    "A2 CA 22 94 44 63 2A A2",
    "FC 67 8E 10 29 75 85 71",
    "24 45 A2 CF 2F 22 C1 0E",
    "A1 F1 71 40 91 27 18 A5",
    "56 F4 AF 32 D2 A4 DC 71",
)]
ROUNDS = 6
PUBLISHED_SET = pathlib.Path("/usr/share/crypto++/TestData/sharkval.dat")


def to_vector(word: int) -> list[int]:
    return [word >> (8 * (7 - i)) & 0xFF for i in range(8)]


def to_word(vector: list[int]) -> int:
    word = 0
    for byte in vector:
        word = word << 8 | byte
    return word


def matrix_times(matrix, vector: list[int]) -> list[int]:
    result = []
    for row in matrix:
        value = 0
        for entry, element in zip(row, vector):
            value ^= field_multiply(entry, element)
        result.append(value)
    return result


def check_matrices() -> None:
    for i in range(8):
        for j in range(8):
            value = 0
            for k in range(8):
                value ^= field_multiply(G[i][k], G_INVERSE[k][j])
            if value != (i == j):
                raise SystemExit("G' is not the inverse of G")


def substitute(word: int, box: list[int]) -> int:
    return to_word([box[b] for b in to_vector(word)])


def transform_l(word: int) -> int:
    return to_word(matrix_times(G_INVERSE, to_vector(word)))


def crypt(word: int, keys: list[int], matrix, box: list[int]) -> int:
    for r in range(ROUNDS - 1):
        word = to_word(matrix_times(matrix, to_vector(substitute(word ^ keys[r], box))))
    return substitute(word ^ keys[ROUNDS - 1], box) ^ keys[ROUNDS]


def schedule(key: bytes) -> tuple[list[int], list[int]]:
    work = key[:16] + bytes(16 - len(key[:16]))
    first_table = [to_word([field_multiply(G[row][0], S[x]) for row in range(8)])
                   for x in range(ROUNDS + 1)]
    start_keys = first_table[:ROUNDS] + [transform_l(first_table[ROUNDS])]
    words = []
    index = 1
    for _ in range(ROUNDS + 1):
        word = 0
        for _ in range(8):
            word = word << 8 | work[index % 16]
            index += 1
        words.append(word)
    chain = 0
    encrypt_keys = []
    for word in words:
        chain = crypt(chain, start_keys, G, S) ^ word
        encrypt_keys.append(chain)
    encrypt_keys[ROUNDS] = transform_l(encrypt_keys[ROUNDS])
    decrypt_keys = ([encrypt_keys[ROUNDS]] +
                    [transform_l(encrypt_keys[ROUNDS - i]) for i in range(1, ROUNDS)] +
                    [encrypt_keys[0]])
    return encrypt_keys, decrypt_keys


def encrypt(key: bytes, block: bytes) -> bytes:
    encrypt_keys, _ = schedule(key)
    word = crypt(int.from_bytes(block, "little"), encrypt_keys, G, S)
    return word.to_bytes(8, "little")


def decrypt(key: bytes, block: bytes) -> bytes:
    _, decrypt_keys = schedule(key)
    word = crypt(int.from_bytes(block, "little"), decrypt_keys, G_INVERSE, S_INVERSE)
    return word.to_bytes(8, "little")


def check_published_set() -> None:
    if not PUBLISHED_SET.exists():
        print(f"# {PUBLISHED_SET} not present; published relation not checked")
        return
    for line in PUBLISHED_SET.read_text().split("\n"):
        if not line.strip():
            continue
        key, plain, cipher = (bytes.fromhex(field) for field in line.split())
        rotated = key[-1:] + key[:-1]
        if encrypt(rotated, plain[::-1])[::-1] != cipher:
            raise SystemExit(f"published record not reproduced: {line}")
    print(f"# every record of {PUBLISHED_SET} reproduced through the key/byte-order relation")


# (key, plain) pairs recorded in tests/data/cipher/shark.txt: empty and short
# keys (zero padding), byte 0 of the work key alone, and full keys.
RECORDS = (
    ("", "0000000000000000"),
    ("00", "0000000000000000"),
    ("01", "0000000000000000"),
    ("80", "0123456789ABCDEF"),
    ("0102030405060708", "0123456789ABCDEF"),
    ("000102030405060708090A0B0C0D0E0F", "0000000000000000"),
    ("000102030405060708090A0B0C0D0E0F", "FEDCBA9876543210"),
    ("915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D"),
    ("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"),
)


def main() -> None:
    check_matrices()
    check_published_set()
    for key_hex, plain_hex in RECORDS:
        key = bytes.fromhex(key_hex)
        plain = bytes.fromhex(plain_hex)
        cipher = encrypt(key, plain)
        if decrypt(key, cipher) != plain:
            raise SystemExit("decryption does not restore the block")
        print(f"key    = {key.hex().upper()}".rstrip())
        print(f"plain  = {plain.hex().upper()}")
        print(f"cipher = {cipher.hex().upper()}")
        print()
    encrypt_keys, decrypt_keys = schedule(bytes.fromhex("000102030405060708090A0B0C0D0E0F"))
    print("# key 000102..0F: EK0..EK6, DK0..DK6 as 64-bit words")
    for name, keys in (("EK", encrypt_keys), ("DK", decrypt_keys)):
        for i, word in enumerate(keys):
            print(f"# {name}{i} = {word:016X}")


if __name__ == "__main__":
    main()
