#!/usr/bin/python3
"""Known answers for the Sapphire II hash classes, computed outside the library.

Run by hand with /usr/bin/python3; nothing in the build calls it. A second,
independent computation of the state machine in plain Python integers (every
index sum reduced with % 256), used to confirm the kSelfTestDigest constants
and the records of tests/data/hash/sapphire.txt:

- Reset: output bytes zero, byte count 0, indices 1, 3, 5, 7, 11 (the two
  moving indices, the third index, the last input and the last output),
  permutation p[i] = 255 - i.
- Per input byte b: advance the indices, rotate four permutation entries,
  and derive the new last output from b and three permutation look-ups.
- Finish: absorb 256 bytes v = size ^ 255, v ^ 254, ..., v ^ 0; then for each
  of the first `size` bytes of the 40-byte trailer 80 02 00 size 01 03 05 07
  0B, bit count (8-byte little-endian, counted after the 256 bytes), zeros:
  absorb it and XOR the last output into output byte i.
"""

SELF_TEST = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
SIZES = [("THash_Sapphire128", 16), ("THash_Sapphire160", 20), ("THash_Sapphire192", 24),
         ("THash_Sapphire224", 28), ("THash_Sapphire256", 32), ("THash_Sapphire288", 36),
         ("THash_Sapphire320", 40)]


class Sapphire:
    def __init__(self, size: int):
        self.size = size
        self.output = [0] * 40
        self.count = 0
        self.r1, self.r2, self.r3, self.last_in, self.last_out = 1, 3, 5, 7, 11
        self.p = [255 - i for i in range(256)]

    def absorb(self, data: bytes) -> None:
        for b in data:
            self.count = (self.count + 1) % 2**32
            p = self.p
            self.r2 = (self.r2 + p[self.r1]) % 256
            self.r1 = (self.r1 + 1) % 256
            t = p[self.last_out]
            p[self.last_out] = p[self.r2]
            p[self.r2] = p[self.last_in]
            p[self.last_in] = p[self.r1]
            p[self.r1] = t
            self.r3 = (self.r3 + p[t]) % 256
            x = (p[self.last_in] + p[self.last_out] + p[self.r3]) % 256
            y = p[(p[self.r2] + p[self.r1]) % 256]
            self.last_in = b
            self.last_out = b ^ p[p[x]] ^ y

    def finish(self) -> bytes:
        v = self.size
        for i in range(255, -1, -1):
            v ^= i
            self.absorb(bytes([v]))
        trailer = bytes([0x80, 0x02, 0x00, self.size, 1, 3, 5, 7, 11])
        trailer += (self.count * 8).to_bytes(8, "little") + bytes(23)
        for i in range(self.size):
            self.absorb(trailer[i:i + 1])
            self.output[i] ^= self.last_out
        return bytes(self.output[:self.size])


def digest(size: int, data: bytes) -> bytes:
    state = Sapphire(size)
    state.absorb(data)
    return state.finish()


INPUTS = [
    ("text", b""),
    ("text", b"a"),
    ("text", b"abc"),
    ("text", b"message digest"),
    ("text", SELF_TEST),
    ("hex", bytes(range(256))),
]


def main() -> None:
    """Prints the records of tests/data/hash/sapphire.txt, then the
    kSelfTestDigest initialisers and the digests of a second Finish."""
    for name, size in SIZES:
        print(f"[{name}]")
        for kind, data in INPUTS:
            shown = data.decode() if kind == "text" else data.hex().upper()
            print(f"{kind:6} = {shown}".rstrip())
            print(f"digest = {digest(size, data).hex().upper()}")
            print()
    for name, size in SIZES:
        values = ", ".join(f"0x{b:02X}" for b in digest(size, SELF_TEST))
        print(f"{name}::kSelfTestDigest = {{{values}}}")
    # Finish twice after one Reset over "abc": the second digest is the first
    # XORed with fresh output.
    for name, size in SIZES[:1]:
        state = Sapphire(size)
        state.absorb(b"abc")
        print(f"{name} abc first finish  {state.finish().hex().upper()}")
        print(f"{name} abc second finish {state.finish().hex().upper()}")


if __name__ == "__main__":
    main()
