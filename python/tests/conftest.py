"""Shared fixtures: the known-answer data files and the command-line program.

ctest sets VANTREL_TEST_DATA (the folder tests/data) and VANTREL_CLI (the
built vantrel-cli, empty when the build has none) and puts the built package
first on PYTHONPATH.
"""

from __future__ import annotations

import os
import pathlib
import subprocess
from dataclasses import dataclass, field

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("VANTREL_TEST_DATA", REPOSITORY / "tests" / "data"))


@dataclass
class KnownAnswer:
    """One record of a data file: "field = value" lines, see tests/support."""

    origin: str
    fields: dict[str, str] = field(default_factory=dict)

    def bytes(self, name: str) -> bytes:
        return bytes.fromhex(self.fields[name].replace(" ", ""))

    def input(self) -> bytes:
        once = (self.fields["text"].encode("latin-1") if "text" in self.fields
                else self.bytes("hex"))
        return once * int(self.fields.get("repeat", "1"))


def load_known_answers(kind: str) -> dict[str, list[KnownAnswer]]:
    """Records by class name from every data file of tests/data/<kind>."""
    table: dict[str, list[KnownAnswer]] = {}
    for path in sorted((DATA / kind).glob("*.txt")):
        section = None
        record = None
        for number, raw in enumerate(path.read_text(encoding="latin-1").split("\n"), 1):
            raw = raw.removesuffix("\r")
            line = raw.strip(" \t")
            if not line:
                record = None
                continue
            if line.startswith("#"):
                continue
            if line.startswith("["):
                section = table.setdefault(line[1:-1], [])
                record = None
                continue
            name, _, _ = line.partition("=")
            name = name.strip()
            value = raw[raw.index("=") + 1:]
            value = value[1:] if value.startswith(" ") else value
            if name != "text":
                value = value.strip(" \t")
            if record is None:
                record = KnownAnswer(f"{path.name}:{number}")
                section.append(record)
            assert name not in record.fields, f"{path.name}:{number}: {name} given twice"
            record.fields[name] = value
    return table


def cases(kind: str) -> list:
    """(class name, record) pairs as pytest parameters named by their origin."""
    return [pytest.param(name, record, id=f"{name}-{record.origin}")
            for name, records in load_known_answers(kind).items() for record in records]


@pytest.fixture(scope="session")
def cli():
    """Runs the built vantrel-cli and answers its standard output as text."""
    program = os.environ.get("VANTREL_CLI", "")
    if not program:
        pytest.skip("the build has no vantrel-cli")

    def run(*arguments: str) -> str:
        return subprocess.run([program, *arguments], check=True, capture_output=True,
                              text=True).stdout.rstrip("\n")
    return run
