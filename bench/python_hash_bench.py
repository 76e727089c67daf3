#!/usr/bin/env python3
"""Hashing a 256 MiB bytes object through the Python module, against the
C++ library's own speed.

For each class that vantrel_bench measures (BM_Absorb: Reset, Absorb and
Finish over a 64 KiB message, so compute-bound like the large hash here),
prints the C++ throughput, the module's throughput on one 256 MiB bytes
object (best of --runs), and their ratio. The goal is a ratio of at least
0.95: the module adds one call and no copy. A ratio below it is marked.

    cmake --build build --target bench_python        (with VANTREL_BUILD_BENCH)
    python3 bench/python_hash_bench.py --bench build/bench/vantrel_bench \
        --module build/python

Runs on an idle machine give meaningful figures; the table goes to stdout.
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys
import time

GOAL = 0.95
SIZE = 256 << 20


def cpp_speeds(bench: str, repetitions: int) -> dict[str, float]:
    """Bytes per second of BM_Absorb per class name, best repetition."""
    output = subprocess.run(
        [bench, "--benchmark_filter=^BM_Absorb<", "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=false"],
        check=True, capture_output=True, text=True).stdout
    speeds: dict[str, float] = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"].split("<", 1)[1].split(">", 1)[0]  # THash_MD5
        speeds[name] = max(speeds.get(name, 0.0), run["bytes_per_second"])
    return speeds


def python_speed(vantrel, name: str, data: bytes, runs: int) -> float:
    """Bytes per second of vantrel.new(name, data).digest(), best of runs.

    Measured in processor time of the process, as vantrel_bench measures,
    so that other work on a shared machine does not count against it.
    """
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        vantrel.new(name, data).digest()
        best = min(best, time.process_time() - start)
    return len(data) / best


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", required=True, help="path of vantrel_bench")
    parser.add_argument("--module", help="folder that holds the package vantrel")
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    if arguments.module:
        sys.path.insert(0, arguments.module)
    import vantrel

    data = bytes(SIZE)
    cpp = cpp_speeds(arguments.bench, arguments.runs)
    print(f"{'class':<22}{'C++ MB/s':>10}{'Python MB/s':>13}{'ratio':>8}")
    below = 0
    for class_name, cpp_speed in cpp.items():
        speed = python_speed(vantrel, class_name, data, arguments.runs)
        ratio = speed / cpp_speed
        below += ratio < GOAL
        mark = "" if ratio >= GOAL else f"  below {GOAL}"
        print(f"{class_name:<22}{cpp_speed / 1e6:>10.0f}{speed / 1e6:>13.0f}{ratio:>8.3f}{mark}")
    return 1 if below else 0


if __name__ == "__main__":
    sys.exit(main())
