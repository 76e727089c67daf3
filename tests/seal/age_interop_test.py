"""Files exchanged with the age and age-keygen programs in both directions:
X25519 keys made by either side, several recipients, armour, the sizes
around the chunk borders, and pass phrases, which age reads only from a
terminal and is given here through a pseudo-terminal."""
import os
import pty
import select
import shutil
import subprocess
import time

import pytest

CLI = os.environ["VANTREL_CLI"]
AGE = shutil.which("age")
AGE_KEYGEN = shutil.which("age-keygen")
CHUNK = 64 * 1024
SIZES = [0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 10 << 20]

if AGE is None or AGE_KEYGEN is None:
    pytest.fail("age and age-keygen are needed (scripts/install-deps.sh installs them)",
                pytrace=False)


def data_of(size):
    block = bytes((i * 131 + size) & 0xFF for i in range(4093))
    return (block * (size // len(block) + 1))[:size]


def check(args, stdin=b""):
    result = subprocess.run(args, input=stdin, capture_output=True)
    assert result.returncode == 0, f"{args}: {result.stderr.decode()}"
    return result.stdout


@pytest.fixture(scope="module")
def keys(tmp_path_factory):
    """An identity made by each side, with its public key."""
    folder = tmp_path_factory.mktemp("keys")
    theirs, ours = folder / "age.key", folder / "vantrel.key"
    check([AGE_KEYGEN, "-o", str(theirs)])
    check([CLI, "keygen", "-o", str(ours)])
    return {
        "age": (theirs, check([AGE_KEYGEN, "-y", str(theirs)]).decode().strip()),
        "vantrel": (ours, check([CLI, "keygen", "-y", str(ours)]).decode().strip()),
    }


def test_public_keys_agree(keys):
    for path, public in keys.values():
        assert check([AGE_KEYGEN, "-y", str(path)]).decode().strip() == public
        assert check([CLI, "keygen", "-y", str(path)]).decode().strip() == public


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize("armor", [False, True], ids=["binary", "armor"])
def test_vantrel_seals_and_age_opens(keys, size, armor):
    data = data_of(size)
    for maker in ("age", "vantrel"):
        path, public = keys[maker]
        sealed = check([CLI, "seal", *(["-a"] if armor else []), "-r", public], data)
        assert check([AGE, "-d", "-i", str(path)], sealed) == data


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize("armor", [False, True], ids=["binary", "armor"])
def test_age_seals_and_vantrel_opens(keys, size, armor):
    data = data_of(size)
    for maker in ("age", "vantrel"):
        path, public = keys[maker]
        sealed = check([AGE, *(["-a"] if armor else []), "-r", public], data)
        assert check([CLI, "unseal", "-i", str(path)], sealed) == data


def test_several_recipients_both_ways(keys, tmp_path):
    data = data_of(CHUNK * 2 + 3)
    (age_key, age_public), (our_key, our_public) = keys["age"], keys["vantrel"]
    stranger = tmp_path / "stranger.key"
    check([AGE_KEYGEN, "-o", str(stranger)])
    stranger_public = check([AGE_KEYGEN, "-y", str(stranger)]).decode().strip()
    recipients = tmp_path / "recipients"
    recipients.write_text(f"# two\n{stranger_public}\n{age_public}\n")

    ours = check([CLI, "seal", "-r", our_public, "-R", str(recipients)], data)
    theirs = check([AGE, "-r", our_public, "-R", str(recipients)], data)
    for key in (age_key, stranger):
        assert check([AGE, "-d", "-i", str(key)], ours) == data
    assert check([CLI, "unseal", "-i", str(our_key)], theirs) == data
    assert check([CLI, "unseal", "-i", str(stranger), "-i", str(age_key)], theirs) == data


def on_terminal(args, answers, cwd):
    """Runs a program on a pseudo-terminal, typing each answer after its
    prompt appears; answers the exit status and what the terminal showed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execv(args[0], args)
    seen = b""
    for prompt, answer in answers:
        while prompt.encode() not in seen:
            ready, _, _ = select.select([fd], [], [], 60)
            assert ready, f"no {prompt!r} in {seen!r}"
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            assert chunk, f"no {prompt!r} in {seen!r}"
            seen += chunk
        seen = seen[seen.index(prompt.encode()) + len(prompt):]
        # The program may still be turning echo off after its prompt; input
        # typed before that could be flushed.
        time.sleep(0.3)
        os.write(fd, (answer + "\n").encode())
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), seen


def test_pass_phrase_both_ways(tmp_path):
    data = data_of(CHUNK + 1)
    (tmp_path / "plain").write_bytes(data)
    (tmp_path / "phrase").write_text("a phrase both can type\n")

    # age always seals at its own work factor; its prompts ask twice.
    status, shown = on_terminal(
        [AGE, "-p", "-o", "theirs.age", "plain"],
        [("secure one): ", "a phrase both can type"), ("Confirm passphrase: ", "a phrase both can type")],
        tmp_path)
    assert status == 0, shown
    assert check([CLI, "unseal", "-k", f"@{tmp_path / 'phrase'}",
                  str(tmp_path / "theirs.age")]) == data

    # Sealed here at a low work factor, which age accepts, and opened by age
    # from its terminal.
    check([CLI, "seal", "-k", f"@{tmp_path / 'phrase'}", "--work-factor", "12", "-o",
           str(tmp_path / "ours.age"), str(tmp_path / "plain")])
    status, shown = on_terminal([AGE, "-d", "-o", "out", "ours.age"],
                                [("passphrase: ", "a phrase both can type")], tmp_path)
    assert status == 0, shown
    assert (tmp_path / "out").read_bytes() == data

    # A wrong phrase is refused by both.
    status, _ = on_terminal([AGE, "-d", "-o", "wrong", "ours.age"],
                            [("passphrase: ", "another phrase")], tmp_path)
    assert status != 0 and not (tmp_path / "wrong").exists()
    (tmp_path / "other").write_text("another phrase\n")
    result = subprocess.run([CLI, "unseal", "-k", f"@{tmp_path / 'other'}",
                             str(tmp_path / "theirs.age")], capture_output=True)
    assert result.returncode == 3 and b"Wrong pass phrase" in result.stderr
