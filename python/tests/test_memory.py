"""Whole conversions of large inputs hold the input and the result, not a
second copy of either: measured as the growth of the peak resident memory
of a fresh interpreter, with generous bounds."""

import subprocess
import sys

import pytest

SIZE = 64 << 20

PEAK_GROWTH = """
import resource, sys, vantrel
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024  # KiB on Linux
size, format, direction = int(sys.argv[1]), sys.argv[2], sys.argv[3]
data = bytes(range(256)) * (size // 256)
source = data if direction == "to" else vantrel.to_text(data, format)
before = peak()
result = (vantrel.to_text(source, format) if direction == "to"
          else vantrel.from_text(source, format))
growth = peak() - before
assert (result == vantrel.to_text(data, format)) if direction == "to" else (result == data)
print(growth, len(result))
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ru_maxrss in KiB is Linux's")
@pytest.mark.parametrize("format", ["hex", "base64", "uu", "copy"])
@pytest.mark.parametrize("direction", ["to", "from"])
def test_whole_conversions_hold_their_result_once(format, direction):
    output = subprocess.run([sys.executable, "-c", PEAK_GROWTH, str(SIZE), format, direction],
                            check=True, capture_output=True, text=True).stdout.split()
    growth, result_size = int(output[0]), int(output[1])
    # One result and a few pieces of work; a second copy would double it.
    assert growth < 1.5 * result_size + (16 << 20), (growth, result_size)
