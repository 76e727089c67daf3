#!/usr/bin/python3
"""Known answers for the cipher tests, computed outside the library.

Uses pycryptodome (Debian's python3-pycryptodome; it may install as the
"Cryptodome" package) for MD5 and for the raw Blowfish block function, and
follows the library's own steps on top of it.

1. The window's path: the key text is hashed with MD5, Blowfish is keyed with
   the first min(16, 56) digest bytes, the vector is the encipherment of an
   all-0xFF block, the digest is enciphered in place in cmCTS (which leaves the
   vector as it is), the register is reset to the vector, and the plain text
   is enciphered in cmCTS. Printed as hexadecimal and as Base64.
2. Standard modes over a fixed key and vector, from pycryptodome's own mode
   implementations: CBC over three full blocks, 8-bit CFB over 17 bytes and
   ECB over two blocks.
"""

import base64

try:
    from Crypto.Cipher import Blowfish
    from Crypto.Hash import MD5
except ImportError:  # Debian's package name space
    from Cryptodome.Cipher import Blowfish
    from Cryptodome.Hash import MD5

BLOCK = 8


def xor(a: bytes, b: bytes) -> bytes:
    return bytes(x ^ y for x, y in zip(a, b))


def cts_encrypt(encrypt_block, feedback: bytes, data: bytes) -> tuple[bytes, bytes]:
    """cmCTS enciphering: answers (ciphertext, register after the call)."""
    out = bytearray()
    full = len(data) // BLOCK * BLOCK
    for i in range(0, full, BLOCK):
        c = encrypt_block(xor(data[i:i + BLOCK], feedback))
        out += c
        feedback = xor(c, feedback)
    tail = data[full:]
    if tail:
        s = encrypt_block(feedback)
        out += xor(tail, s)
        feedback = xor(s, feedback)
    return bytes(out), feedback


def window_vector(key_text: bytes, plain: bytes) -> bytes:
    digest = MD5.new(key_text).digest()
    key = digest[:min(16, 56)]
    encrypt_block = Blowfish.new(key, Blowfish.MODE_ECB).encrypt
    vector = encrypt_block(b"\xff" * BLOCK)
    # InitKey enciphers the digest in place in the current mode; the register
    # is then reset to the vector, so only the vector carries over.
    cts_encrypt(encrypt_block, vector, digest)
    cipher_text, _ = cts_encrypt(encrypt_block, vector, plain)
    return cipher_text


def c_array(data: bytes) -> str:
    return ", ".join(f"0x{b:02X}" for b in data)


def main() -> None:
    key_text = b"TopAsh"
    plain = b"Hello, World! 123"
    cipher_text = window_vector(key_text, plain)
    print(f"window key text    : {key_text.decode()}")
    print(f"window plain text  : {plain.decode()} ({len(plain)} bytes)")
    print(f"window cipher (hex): {cipher_text.hex().upper()}")
    print(f"window cipher (b64): {base64.b64encode(cipher_text).decode()}")
    print(f"  {{{c_array(cipher_text)}}}")

    key = bytes.fromhex("0123456789ABCDEFF0E1D2C3B4A59687")
    iv = bytes.fromhex("FEDCBA9876543210")
    message = bytes(range(0x20, 0x20 + 3 * BLOCK))
    cbc = Blowfish.new(key, Blowfish.MODE_CBC, iv=iv).encrypt(message)
    cfb = Blowfish.new(key, Blowfish.MODE_CFB, iv=iv, segment_size=8).encrypt(message[:17])
    ecb = Blowfish.new(key, Blowfish.MODE_ECB).encrypt(message[:2 * BLOCK])
    print(f"modes key {key.hex().upper()} vector {iv.hex().upper()}")
    print(f"message (hex) : {message.hex().upper()}")
    print(f"CBC  24 bytes : {cbc.hex().upper()}\n  {{{c_array(cbc)}}}")
    print(f"CFB8 17 bytes : {cfb.hex().upper()}\n  {{{c_array(cfb)}}}")
    print(f"ECB  16 bytes : {ecb.hex().upper()}\n  {{{c_array(ecb)}}}")


if __name__ == "__main__":
    main()
