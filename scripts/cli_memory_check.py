#!/usr/bin/python3
"""Peak memory of vantrel-cli for a small and a large input.

Every command streams its data, so its peak resident memory must not grow
with the input: for each command the peaks for a 1 MiB and a large input
(256 MiB unless given) may differ by at most a small constant.

Usage: cli_memory_check.py VANTREL_CLI [LARGE_MIB]
"""
import os
import subprocess
import sys
import tempfile

ALLOWED_GROWTH_KIB = 4 * 1024
PIECE = 1 << 20


def write_random(path, mib):
    with open(path, "wb") as out:
        for _ in range(mib):
            out.write(os.urandom(PIECE))


def run(cli, args, stdin_path, stdout_path):
    """Runs the command and answers its peak resident memory in KiB.

    The peak is taken by /usr/bin/time: the system keeps a process's peak
    across exec, so a child of this (much larger) interpreter would report
    the interpreter's size whenever the command stays below it.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        with open(stdin_path, "rb") as source, open(stdout_path, "wb") as sink:
            status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report.name, cli] + args,
                                     stdin=source, stdout=sink)
        if status != 0:
            sys.exit(f"failed: {' '.join(args)}")
        return int(report.read().split()[-1])


def commands(folder, size):
    plain = os.path.join(folder, f"plain-{size}")
    return [
        ("digest FILE", ["digest", plain], os.devnull),
        ("digest stdin", ["digest"], plain),
        ("digest -a MD5,SHA1", ["digest", "-a", "MD5,SHA1", plain], os.devnull),
        ("encrypt base64", ["encrypt", "-c", "Blowfish", "-k", "pw", plain], os.devnull),
        ("encrypt copy stdin", ["encrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy"], plain),
        ("encrypt -o text", ["encrypt", "-c", "Blowfish", "-k", "pw", "-f", "uu", plain,
                             "-o", os.path.join(folder, f"out-{size}")], os.devnull),
        ("decrypt base64", ["decrypt", "-c", "Blowfish", "-k", "pw",
                            os.path.join(folder, f"cipher-{size}.b64")], os.devnull),
        ("encode hex", ["encode", "-f", "hex", plain], os.devnull),
        ("decode base64 stdin", ["decode", "-f", "base64"],
         os.path.join(folder, f"cipher-{size}.b64")),
        ("decode hex 0x stdin", ["decode", "-f", "hex"], os.path.join(folder, f"plain-{size}.hex")),
        ("digest -c list", ["digest", "-c", os.path.join(folder, f"sums-{size}")], os.devnull),
    ]


def write_prefixed_hex(plain, path):
    """The bytes of plain as hexadecimal text that starts with the marker 0x."""
    with open(plain, "rb") as source, open(path, "w") as text:
        text.write("0x")
        for piece in iter(lambda: source.read(1 << 20), b""):
            text.write(piece.hex())


def write_checksum_list(folder, size):
    """One good line for an empty file, then the random bytes: lines that are
    improperly formatted, read and refused one by one."""
    empty = os.path.join(folder, "empty")
    open(empty, "wb").close()
    with open(os.path.join(folder, f"sums-{size}"), "wb") as out:
        out.write(f"d41d8cd98f00b204e9800998ecf8427e  {empty}\n".encode())
        with open(os.path.join(folder, f"plain-{size}"), "rb") as plain:
            while piece := plain.read(PIECE):
                out.write(piece)


def main():
    cli = os.path.abspath(sys.argv[1])
    large = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for size in (1, large):
            plain = os.path.join(folder, f"plain-{size}")
            write_random(plain, size)
            write_prefixed_hex(plain, plain + ".hex")
            run(cli, ["encrypt", "-c", "Blowfish", "-k", "pw", plain], os.devnull,
                os.path.join(folder, f"cipher-{size}.b64"))
            write_checksum_list(folder, size)
        small = commands(folder, 1)
        big = commands(folder, large)
        out = os.path.join(folder, "stdout")
        for (name, small_args, small_in), (_, big_args, big_in) in zip(small, big):
            small_peak = run(cli, small_args, small_in, out)
            big_peak = run(cli, big_args, big_in, out)
            growth = big_peak - small_peak
            verdict = "ok" if growth <= ALLOWED_GROWTH_KIB else "GROWS"
            failed = failed or verdict != "ok"
            print(f"{name:22} 1 MiB: {small_peak:7} KiB  {large} MiB: {big_peak:7} KiB  {verdict}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
