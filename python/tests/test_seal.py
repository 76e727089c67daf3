"""Sealed files from Python: round trips in memory and from file to file,
the refusals as their own errors, no half-written output, and the installed
age and age-keygen programs as peers in both directions."""

import _thread
import io
import os
import shutil
import subprocess

import pytest

import vantrel

SIZES = [0, 1, 65535, 65536, 65537, 200000]  # around the 64 KiB chunk
FAST = {"work_factor": 4}  # a cheap pass-phrase cost keeps the tests quick


def payload(size):
    return bytes((i * 7 + size) % 256 for i in range(size))


@pytest.fixture(scope="module")
def alice():
    return vantrel.X25519Identity.generate()


@pytest.fixture(scope="module")
def bob():
    return vantrel.X25519Identity.generate()


def test_identity_texts_and_repr(alice):
    secret, public = str(alice), alice.public_key
    assert secret.startswith("AGE-SECRET-KEY-1") and public.startswith("age1")
    assert secret not in repr(alice) and public in repr(alice)
    again = vantrel.X25519Identity(secret)
    assert again.public_key == public and str(again) == secret
    with pytest.raises(vantrel.SealError) as raised:
        vantrel.X25519Identity(secret[:-1] + ("q" if secret[-1] != "q" else "p"))
    assert secret not in str(raised.value)


@pytest.mark.parametrize("armor", [False, True])
@pytest.mark.parametrize("size", SIZES)
def test_round_trips(alice, bob, size, armor):
    data = payload(size)
    sealed = vantrel.seal(data, [alice.public_key, bob], armor=armor)
    assert sealed.startswith(b"-----BEGIN AGE ENCRYPTED FILE-----" if armor else b"age-")
    assert vantrel.unseal(sealed, bob) == data
    assert vantrel.unseal(sealed, [str(alice)]) == data
    by_phrase = vantrel.seal(data, passphrase="correct horse", armor=armor, **FAST)
    assert vantrel.unseal(by_phrase, passphrase=b"correct horse") == data


def test_refusals_have_their_own_errors(alice, bob):
    sealed = vantrel.seal(b"x" * 70000, alice)
    by_phrase = vantrel.seal(b"secret", passphrase="right", **FAST)
    cases = [
        (lambda: vantrel.unseal(sealed, bob), vantrel.NoIdentityError),
        (lambda: vantrel.unseal(by_phrase, passphrase="wrong"), vantrel.WrongPassphraseError),
        (lambda: vantrel.unseal(by_phrase, alice), vantrel.NoIdentityError),
        (lambda: vantrel.unseal(sealed[:-1], alice), vantrel.DamagedSealError),
        (lambda: vantrel.unseal(sealed[:200], alice), vantrel.DamagedSealError),
        (lambda: vantrel.unseal(sealed + b"\0", alice), vantrel.DamagedSealError),
        (lambda: vantrel.unseal(sealed[:-5] + bytes([sealed[-5] ^ 1]) + sealed[-4:], alice),
         vantrel.DamagedSealError),
        (lambda: vantrel.unseal(b"not sealed at all", alice), vantrel.DamagedSealError),
        (lambda: vantrel.unseal(by_phrase, passphrase="right", max_work_factor=3),
         vantrel.SealError),
        (lambda: vantrel.seal(b"x"), vantrel.SealError),
        (lambda: vantrel.seal(b"x", alice, passphrase="pw"), vantrel.SealError),
        (lambda: vantrel.seal(b"x", passphrase=""), vantrel.SealError),
        (lambda: vantrel.seal(b"x", "age1notakey"), vantrel.SealError),
        (lambda: vantrel.seal(b"x", [b"age1"]), TypeError),
        (lambda: vantrel.seal(b"x", alice, armor=1), TypeError),
        (lambda: vantrel.seal(b"x", 5), TypeError),
    ]
    for call, error in cases:
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) and isinstance(raised.value, (ValueError, TypeError))


@pytest.mark.parametrize("size", [0, 65536, 200000])
def test_file_to_file_equals_memory(tmp_path, alice, size):
    data = payload(size)
    plain, sealed, opened = tmp_path / "plain", tmp_path / "sealed", tmp_path / "opened"
    plain.write_bytes(data)
    vantrel.seal_file(plain, sealed, alice)
    assert vantrel.unseal(sealed.read_bytes(), alice) == data
    vantrel.unseal_file(str(sealed), os.fsencode(opened), [alice])
    assert opened.read_bytes() == data
    # File objects at either end, read and written as they deliver.
    out = io.BytesIO()
    with open(sealed, "rb") as source:
        vantrel.unseal_file(source, out, alice)
    assert out.getvalue() == data
    memory_sealed = io.BytesIO()
    vantrel.seal_file(io.BytesIO(data), memory_sealed, alice, armor=True)
    assert vantrel.unseal(memory_sealed.getvalue(), alice) == data


def test_a_failed_unseal_leaves_no_output(tmp_path, alice, bob):
    sealed = tmp_path / "sealed"
    sealed.write_bytes(vantrel.seal(payload(200000), alice)[:-10])
    dest = tmp_path / "opened"
    for identity, error in [(alice, vantrel.DamagedSealError), (bob, vantrel.NoIdentityError)]:
        with pytest.raises(error):
            vantrel.unseal_file(sealed, dest, identity)
        assert os.listdir(tmp_path) == ["sealed"]
    dest.write_bytes(b"kept")
    with pytest.raises(vantrel.DamagedSealError):
        vantrel.unseal_file(sealed, dest, alice)
    assert dest.read_bytes() == b"kept" and sorted(os.listdir(tmp_path)) == ["opened", "sealed"]
    with pytest.raises(vantrel.UsageError, match="one file"):
        vantrel.seal_file(sealed, sealed, alice)


class FailingReader(io.RawIOBase):
    """Delivers some bytes, then raises as a broken device would."""

    def __init__(self):
        self.calls = 0

    def readable(self):
        return True

    def readinto(self, buffer):
        self.calls += 1
        if self.calls > 2:
            raise OSError(5, "the device failed")
        buffer[:1000] = b"a" * 1000
        return 1000


class InterruptedReader(FailingReader):
    """Delivers bytes, with Ctrl-C pressed during the second read."""

    def readinto(self, buffer):
        self.calls += 1
        if self.calls == 2:
            _thread.interrupt_main()
        buffer[:1000] = b"a" * 1000
        return 1000


@pytest.mark.parametrize("source, error", [(FailingReader, OSError),
                                           (InterruptedReader, KeyboardInterrupt)])
def test_an_error_of_a_file_object_or_ctrl_c_ends_the_run(tmp_path, alice, source, error):
    with pytest.raises(error):
        vantrel.seal_file(source(), tmp_path / "out", alice)
    assert os.listdir(tmp_path) == []


need_age = pytest.mark.skipif(shutil.which("age") is None or shutil.which("age-keygen") is None,
                              reason="age and age-keygen are not installed")


@need_age
@pytest.mark.parametrize("size", [0, 1, 65536, 100000])
def test_age_programs_read_and_write_our_files(tmp_path, size):
    data = payload(size)
    keys = tmp_path / "key.txt"
    subprocess.run(["age-keygen", "-o", str(keys)], check=True, capture_output=True)
    secret = next(line for line in keys.read_text().splitlines()
                  if line.startswith("AGE-SECRET-KEY-1"))
    identity = vantrel.X25519Identity(secret)
    # Ours to theirs, binary and armoured.
    for armor in [False, True]:
        opened = subprocess.run(["age", "-d", "-i", str(keys)],
                                input=vantrel.seal(data, identity.public_key, armor=armor),
                                check=True, capture_output=True).stdout
        assert opened == data
    # Theirs to ours.
    sealed = subprocess.run(["age", "-r", identity.public_key], input=data, check=True,
                            capture_output=True).stdout
    assert vantrel.unseal(sealed, identity) == data
    armored = subprocess.run(["age", "-a", "-r", identity.public_key], input=data, check=True,
                             capture_output=True).stdout
    assert vantrel.unseal(armored, [secret]) == data
