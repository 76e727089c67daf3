"""One ciphertext on every road: the module enciphers a message in one call,
vantrel-cli reads it from a file (which tells its size) and from a pipe (which
does not) and works through it in the 4096-byte pieces of its stream driver.
Lengths that leave a partial block after a piece border, in every mode, give
the same bytes (the MAC modes the same MAC), and what one road enciphers the
others decipher. The library's own roads meet every length around the
borders in tests/cipher; these lengths bring the module and the program in."""

import os
import random
import subprocess

import pytest

import vantrel

MODES = ["cts", "cbc", "cfb", "ofb", "ecb", "ctsmac", "cbcmac", "cfbmac"]
# A partial block after one, two, three and four full pieces, and a whole
# last piece.
LENGTHS = [1, 4097, 8195, 12295, 16391, 20000]
KEY = bytes.fromhex("0123456789ABCDEFF0E1D2C3B4A59687")
IV = bytes.fromhex("FEDCBA9876543210")


@pytest.fixture(scope="module")
def program():
    """The built vantrel-cli."""
    path = os.environ.get("VANTREL_CLI", "")
    if not path:
        pytest.skip("the build has no vantrel-cli")
    return path


def run(program, command, mode, source):
    """The program's raw output for one road: source is a path (the file road)
    or bytes (given through a pipe)."""
    arguments = [program, command, "-c", "Blowfish", "-m", mode, "--key-hex", KEY.hex(),
                 "--iv-hex", IV.hex(), "-f", "copy"]
    if isinstance(source, bytes):
        return subprocess.run(arguments, input=source, capture_output=True, check=True).stdout
    return subprocess.run(arguments + [str(source)], capture_output=True, check=True).stdout


@pytest.mark.parametrize("mode", MODES)
def test_module_file_and_pipe_agree(program, mode, tmp_path):
    generator = random.Random(mode)
    for length in LENGTHS:
        plain = generator.randbytes(length)
        one_call = vantrel.Cipher("blowfish", key=KEY, mode=mode, iv=IV).encrypt(plain)
        path = tmp_path / "plain.bin"
        path.write_bytes(plain)
        assert run(program, "encrypt", mode, path) == one_call, (mode, length)
        assert run(program, "encrypt", mode, plain) == one_call, (mode, length)
        if mode.endswith("mac"):
            continue
        assert len(one_call) == length
        path.write_bytes(one_call)
        assert run(program, "decrypt", mode, path) == plain, (mode, length)
        assert run(program, "decrypt", mode, one_call) == plain, (mode, length)
