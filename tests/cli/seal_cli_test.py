"""vantrel-cli seal, unseal and keygen as a user meets them: round trips,
pass phrases typed on a terminal, and every refusal with its exit status,
its message and no output file left behind."""
import hashlib
import os
import pty
import re
import select
import signal
import stat
import subprocess
import termios
import threading

import pytest

CLI = os.environ["VANTREL_CLI"]
CHUNK = 64 * 1024
TAG = 16


def run(*args, stdin=b"", cwd=None, **kwargs):
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, cwd=cwd, **kwargs)


def pattern(size, seed=1):
    out = bytearray(size)
    state = seed
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = state >> 23 & 0xFF
    return bytes(out)


def big_pattern(size, seed=1):
    block = pattern(min(size, 4099), seed)
    return (block * (size // len(block) + 1))[:size]


@pytest.fixture
def keys(tmp_path):
    """Two identity files and their public keys."""
    made = {}
    for name in ("alice", "bob"):
        path = tmp_path / f"{name}.key"
        result = run("keygen", "-o", str(path))
        assert result.returncode == 0, result.stderr
        public = run("keygen", "-y", str(path)).stdout.decode().strip()
        made[name] = (path, public)
    return made


def seal_to(tmp_path, public, data, name="sealed.age", *extra):
    plain = tmp_path / (name + ".plain")
    plain.write_bytes(data)
    out = tmp_path / name
    result = run("seal", "-r", public, *extra, "-o", str(out), str(plain))
    assert result.returncode == 0, result.stderr
    return out.read_bytes()


def leftovers(folder):
    return [p.name for p in folder.iterdir() if p.name.endswith(".tmp")]


# ---------------------------------------------------------------------------
# keys

def test_keygen_writes_a_private_file_with_its_public_key(tmp_path, keys):
    path, public = keys["alice"]
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    lines = path.read_text().splitlines()
    assert re.fullmatch(r"# created: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", lines[0])
    assert lines[1] == "# public key: " + public
    assert re.fullmatch(r"AGE-SECRET-KEY-1[0-9A-Z]{58}", lines[2])
    assert re.fullmatch(r"age1[0-9a-z]{58}", public)
    # Standard input serves -y as well, and an existing file is never overwritten.
    assert run("keygen", "-y", stdin=path.read_bytes()).stdout.decode().strip() == public
    again = run("keygen", "-o", str(path))
    assert again.returncode == 2 and b"not overwritten" in again.stderr
    assert path.read_text().splitlines()[1] == "# public key: " + public


# ---------------------------------------------------------------------------
# round trips

@pytest.mark.parametrize("size", [0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 3 * CHUNK + 7])
@pytest.mark.parametrize("armor", [False, True])
def test_round_trip(tmp_path, keys, size, armor):
    data = pattern(size, size)
    sealed = seal_to(tmp_path, keys["alice"][1], data, "f.age", *(["-a"] if armor else []))
    assert sealed.startswith(b"-----BEGIN AGE ENCRYPTED FILE-----\n" if armor
                             else b"age-encryption.org/v1\n")
    # From a pipe to standard output, and from a file to a file.
    result = run("unseal", "-i", str(keys["alice"][0]), stdin=sealed)
    assert result.returncode == 0, result.stderr
    assert result.stdout == data
    out = tmp_path / "out"
    assert run("unseal", "-i", str(keys["alice"][0]), "-o", str(out),
               str(tmp_path / "f.age")).returncode == 0
    assert out.read_bytes() == data


def test_several_recipients_and_identities(tmp_path, keys):
    recipients = tmp_path / "recipients.txt"
    recipients.write_text(f"# the team\n{keys['alice'][1]}\n\n")
    data = pattern(5000)
    result = run("seal", "-R", str(recipients), "-r", keys["bob"][1], stdin=data)
    assert result.returncode == 0, result.stderr
    for name in ("alice", "bob"):
        assert run("unseal", "-i", str(keys[name][0]), stdin=result.stdout).stdout == data
    stranger = tmp_path / "stranger.key"
    run("keygen", "-o", str(stranger))
    opened = run("unseal", "-i", str(stranger), "-i", str(keys["bob"][0]), stdin=result.stdout)
    assert opened.returncode == 0 and opened.stdout == data


def test_pass_phrase_from_a_file_and_from_standard_input(tmp_path):
    phrase = tmp_path / "phrase"
    phrase.write_text("correct horse battery staple\n")
    data = pattern(70000)
    sealed = run("seal", "-k", f"@{phrase}", "--work-factor", "10", stdin=data)
    assert sealed.returncode == 0, sealed.stderr
    assert b"-> scrypt " in sealed.stdout and b" 10\n" in sealed.stdout
    # The phrase's line first, then the sealed file, both on standard input.
    opened = run("unseal", "-k", "@-", stdin=b"correct horse battery staple\n" + sealed.stdout)
    assert opened.returncode == 0, opened.stderr
    assert opened.stdout == data


# ---------------------------------------------------------------------------
# refusals of damaged and foreign files: status 3, a message, no file

def chunks_of(sealed):
    """The header (with the payload nonce) and the sealed chunks."""
    start = sealed.index(b"\n---") + 1
    start = sealed.index(b"\n", start) + 1 + 16
    body = sealed[start:]
    return sealed[:start], [body[i:i + CHUNK + TAG] for i in range(0, len(body), CHUNK + TAG)]


def replace_line(sealed, index, new_line):
    lines = sealed.split(b"\n")
    lines[index] = new_line
    return b"\n".join(lines)


def stray_bits(line):
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    last = alphabet.index(line[-1:])
    return line[:-1] + alphabet[last ^ 1:(last ^ 1) + 1]


def flipped_letter(byte):
    return b"B" if byte == ord("A") else b"A"


def damaged_files(tmp_path, keys):
    public = keys["alice"][1]
    three = seal_to(tmp_path, public, pattern(3 * CHUNK, 3), "three.age")
    other = seal_to(tmp_path, public, pattern(3 * CHUNK, 4), "other.age")
    head, chunks = chunks_of(three)
    _, other_chunks = chunks_of(other)
    lines = three.split(b"\n")
    phrase = tmp_path / "pw"
    phrase.write_text("pw\n")
    scrypt = run("seal", "-k", f"@{phrase}", "--work-factor", "4", stdin=b"x").stdout
    scrypt_lines = scrypt.split(b"\n")
    return {
        "sealed to someone else": (seal_to(tmp_path, keys["bob"][1], b"x", "bob.age"),
                                   "No identity matched"),
        "a changed MAC": (replace_line(three, 3, lines[3][:10] + flipped_letter(lines[3][10])
                                       + lines[3][11:]), "MAC does not match"),
        "non-canonical Base64 in the header": (replace_line(three, 2, stray_bits(lines[2])),
                                               "Damaged header"),
        "a share of low order": (replace_line(three, 1, b"-> X25519 " + b"A" * 43),
                                 "low order"),
        "a body of the wrong length": (replace_line(three, 2, lines[2][:40]), "not 32"),
        "a pass-phrase stanza beside another": (
            b"\n".join(scrypt_lines[:3] + lines[1:3] + scrypt_lines[3:]), "beside other stanzas"),
        "truncation at a chunk border": (head + b"".join(chunks[:2]), "truncated at a chunk border"),
        "truncation inside a chunk": (three[:-1], "does not authenticate"),
        "truncation inside the header": (three[:40], "Damaged header"),
        "bytes appended": (three + b"\0", "data after its final chunk"),
        "a chunk from another file": (head + chunks[0] + other_chunks[1] + chunks[2],
                                      "chunk 2 does not authenticate"),
        "chunks reordered": (head + chunks[1] + chunks[0] + chunks[2],
                             "chunk 1 does not authenticate"),
        "armour with text after it": (
            run("seal", "-a", "-r", public, stdin=b"x").stdout + b"trailing\n", "armour"),
        "empty input": (b"", "empty"),
        "not a sealed file": (b"hello\n", "not a sealed file"),
    }


def test_refusals_leave_no_file(tmp_path, keys):
    for name, (sealed, message) in damaged_files(tmp_path, keys).items():
        path = tmp_path / "damaged.age"
        path.write_bytes(sealed)
        out = tmp_path / "out.txt"
        result = run("unseal", "-i", str(keys["alice"][0]), "-k", f"@{tmp_path / 'pw'}",
                     "-o", str(out), str(path))
        assert result.returncode == 3, f"{name}: {result.returncode} {result.stderr}"
        assert message in result.stderr.decode(), f"{name}: {result.stderr}"
        assert result.stderr.decode().startswith("vantrel-cli: "), name
        assert not out.exists(), name
        assert leftovers(tmp_path) == [], name


def test_pass_phrase_refusals(tmp_path):
    right, wrong = tmp_path / "right", tmp_path / "wrong"
    right.write_text("right\n")
    wrong.write_text("wrong\n")
    sealed = tmp_path / "f.age"
    assert run("seal", "-k", f"@{right}", "--work-factor", "10", "-o", str(sealed),
               stdin=b"secret").returncode == 0
    cases = [
        (["-k", f"@{wrong}"], 3, "Wrong pass phrase"),
        (["-k", f"@{right}", "--max-work-factor", "9"], 3, "above the limit of 2^9"),
    ]
    for args, status, message in cases:
        out = tmp_path / "out"
        result = run("unseal", *args, "-o", str(out), str(sealed))
        assert result.returncode == status, result.stderr
        assert message in result.stderr.decode()
        assert not out.exists() and leftovers(tmp_path) == []
    # Above the default limit of 2^22 without --max-work-factor.
    text = sealed.read_bytes()
    text = text.replace(b" 10\n", b" 23\n", 1)
    sealed.write_bytes(text)
    result = run("unseal", "-k", f"@{right}", str(sealed))
    assert result.returncode == 3 and b"above the limit of 2^22" in result.stderr


# A stream cut short ends with status 3 after the chunks that authenticated,
# never with a byte of the chunk that did not.
def test_standard_output_gets_authenticated_chunks_only(tmp_path, keys):
    data = pattern(3 * CHUNK, 7)
    sealed = seal_to(tmp_path, keys["alice"][1], data)
    head, chunks = chunks_of(sealed)
    # A full chunk followed by the end authenticates only as a chunk that
    # should have had a successor: the cut is refused without it.
    cases = [
        (head + b"".join(chunks[:2]), CHUNK, "truncated at a chunk border"),
        (head + chunks[0] + chunks[1][:5] + bytes([chunks[1][5] ^ 1]) + chunks[1][6:] + chunks[2],
         CHUNK, "chunk 2 does not authenticate"),
    ]
    for damaged, released, message in cases:
        result = run("unseal", "-i", str(keys["alice"][0]), stdin=damaged)
        assert result.returncode == 3
        assert message in result.stderr.decode()
        assert result.stdout == data[:released]


def test_usage_refusals(tmp_path, keys):
    plain = tmp_path / "plain"
    plain.write_bytes(b"x")
    sealed = seal_to(tmp_path, keys["alice"][1], b"x")
    (tmp_path / "f.age").write_bytes(sealed)
    cases = [
        (["seal", str(plain)], "a recipient is needed"),
        (["seal", "-k", "plain text", str(plain)], "never from the command line"),
        (["seal", "-k", "@@text", str(plain)], "never from the command line"),
        (["seal", "-p", "-r", keys["alice"][1], str(plain)], "only recipient"),
        (["seal", "-r", "age1notakey", str(plain)], None),
        (["unseal", str(tmp_path / "f.age")], "an identity is needed"),
        (["seal", "--work-factor", "0", "-k", "@-", str(plain)], None),
    ]
    for args, message in cases:
        out = tmp_path / "out"
        result = run(*args, "-o", str(out))
        assert result.returncode in (2, 3), (args, result.returncode)
        if message:
            assert result.returncode == 2 and message in result.stderr.decode(), (args, result.stderr)
        assert not out.exists()


# "-o=" names no file: it is refused, not taken for standard output, where
# a secret key or plain text would land unasked.
def test_empty_output_name_is_refused(tmp_path, keys):
    plain = tmp_path / "plain"
    plain.write_bytes(b"x")
    sealed = tmp_path / "f.age"
    sealed.write_bytes(seal_to(tmp_path, keys["alice"][1], b"x"))
    for command in (["seal", "-r", keys["alice"][1], str(plain)],
                    ["unseal", "-i", str(keys["alice"][0]), str(sealed)], ["keygen"]):
        result = run(*command, "-o=")
        assert result.returncode == 2, command
        assert b"must not be empty" in result.stderr and result.stdout == b"", command


def test_bad_recipient_is_a_library_error(tmp_path):
    result = run("seal", "-r", "age1notakey", stdin=b"x")
    assert result.returncode == 3 and b"Not an X25519 recipient: age1notakey" in result.stderr


# Without a terminal and without -k there is nobody to ask.
def test_pass_phrase_needs_a_terminal_or_a_file(tmp_path):
    result = subprocess.run([CLI, "seal", "-p"], input=b"x", capture_output=True,
                            start_new_session=True)
    assert result.returncode == 2 and b"no terminal" in result.stderr
    assert result.stdout == b""


# ---------------------------------------------------------------------------
# the terminal

class Terminal:
    """vantrel-cli on a pseudo-terminal: standard input, output and error and
    the controlling terminal are the terminal, so the pass phrase prompt and
    the binary-output check see it."""

    def __init__(self, args, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execv(CLI, [CLI, *args])
        self.seen = b""

    def expect(self, text, timeout=20):
        while text.encode() not in self.seen:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            assert ready, f"no {text!r} in {self.seen!r}"
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            assert chunk, f"no {text!r} in {self.seen!r}"
            self.seen += chunk

    def echo_is_on(self):
        return bool(termios.tcgetattr(self.fd)[3] & termios.ECHO)

    def type(self, text):
        os.write(self.fd, text.encode())

    def finish(self):
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.seen += chunk
        _, status = os.waitpid(self.pid, 0)
        return status


def test_pass_phrase_typed_twice_on_the_terminal(tmp_path):
    plain = tmp_path / "plain"
    plain.write_bytes(b"typed secret")
    term = Terminal(["seal", "-p", "--work-factor", "10", "-o", "f.age", "plain"], tmp_path)
    term.expect("Pass phrase: ")
    assert not term.echo_is_on()
    term.type("tiger\n")
    term.expect("Pass phrase again: ")
    term.type("tiger\n")
    assert os.waitstatus_to_exitcode(term.finish()) == 0
    assert b"tiger" not in term.seen  # never echoed
    term = Terminal(["unseal", "-o", "out", "f.age"], tmp_path)
    term.expect("Pass phrase: ")
    term.type("tiger\n")
    assert os.waitstatus_to_exitcode(term.finish()) == 0
    assert (tmp_path / "out").read_bytes() == b"typed secret"


def test_terminal_refusals_and_restored_echo(tmp_path):
    (tmp_path / "plain").write_bytes(b"x")
    term = Terminal(["seal", "-p", "-o", "f.age", "plain"], tmp_path)
    term.expect("Pass phrase: ")
    term.type("one\n")
    term.expect("Pass phrase again: ")
    term.type("two\n")
    assert os.waitstatus_to_exitcode(term.finish()) == 2
    assert b"differ" in term.seen
    assert not (tmp_path / "f.age").exists()

    # Ctrl-C at the prompt ends the run and gives the terminal its echo back.
    term = Terminal(["seal", "-p", "-o", "f.age", "plain"], tmp_path)
    term.expect("Pass phrase: ")
    assert not term.echo_is_on()
    term.type("\x03")
    status = term.finish()
    assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT
    assert term.echo_is_on()
    assert not (tmp_path / "f.age").exists()

    # Binary output is not written to a terminal; armour is.
    term = Terminal(["seal", "-r", "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj",
                     "plain"], tmp_path)
    assert os.waitstatus_to_exitcode(term.finish()) == 2
    assert b"not written to a terminal" in term.seen
    term = Terminal(["seal", "-a", "-r", "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj",
                     "plain"], tmp_path)
    assert os.waitstatus_to_exitcode(term.finish()) == 0
    assert b"-----END AGE ENCRYPTED FILE-----" in term.seen


# ---------------------------------------------------------------------------
# a large stream in constant memory

def test_large_stream_in_constant_memory(tmp_path, keys):
    """Hundreds of MiB from a pipe through seal into unseal: the output is the
    input, and neither process grows with the size."""
    size = 256 << 20
    block = big_pattern(1 << 20, 9)
    # GNU time measures each program alone: the resource usage of a child
    # would include the interpreter it was forked from.
    peaks = {name: tmp_path / f"{name}.peak" for name in ("seal", "unseal")}
    timed = {name: ["/usr/bin/time", "-f", "%M", "-o", str(path)] for name, path in peaks.items()}
    seal = subprocess.Popen(timed["seal"] + [CLI, "seal", "-r", keys["alice"][1]],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    unseal = subprocess.Popen(timed["unseal"] + [CLI, "unseal", "-i", str(keys["alice"][0])],
                              stdin=seal.stdout, stdout=subprocess.PIPE)
    seal.stdout.close()

    def feed():
        for _ in range(size // len(block)):
            seal.stdin.write(block)
        seal.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    digest, received = hashlib.sha256(), 0
    while chunk := unseal.stdout.read(1 << 20):
        digest.update(chunk)
        received += len(chunk)
    feeder.join()
    assert seal.wait() == 0 and unseal.wait() == 0
    expected = hashlib.sha256()
    for _ in range(size // len(block)):
        expected.update(block)
    assert received == size and digest.digest() == expected.digest()
    if not os.environ.get("VANTREL_SANITIZED"):
        for name, path in peaks.items():
            kib = int(path.read_text().split()[-1])
            assert kib < 16 * 1024, f"{name} peaked at {kib} KiB"
