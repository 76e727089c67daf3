"""The build backend behind ``pip install .`` (PEP 517).

It needs nothing from a package index: it drives CMake itself and writes the
wheel with the standard library alone. A wheel holds the package vantrel
(python/vantrel) and the extension vantrel._vantrel, which CMake builds from
the library and the module only (static library; no tests, window, command
line or benchmarks) and installs into a staging folder as its component
"python".

Config settings (``pip install . --config-settings=KEY=VALUE``):

build-dir
    A build folder to keep. A folder that CMake has configured already is
    used as it stands (its own options, generator and build type; it must
    build the Python module); otherwise it is configured here as the wheel
    needs. Without it the build runs in a temporary folder.
cmake-args
    More arguments for the configure step, split as a shell splits them
    (used when the backend configures: a configured build-dir keeps its own).

An empty or repeated build-dir and unknown settings are refused.
"""

from __future__ import annotations

import base64
import csv
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
MINIMUM_CMAKE = (3, 25)
# What a build environment installs when the system lacks it.
CMAKE_REQUIREMENT = "cmake>=3.25"
PYBIND11_REQUIREMENT = "pybind11>=2.10"

# Folders of the repository that no build of the module reads.
SDIST_EXCLUDED = {".git", ".ci", "docs", "fuzz", "__pycache__"}
# Files of excluded folders that the build needs: the compatibility table,
# which the package carries for help(vantrel).
SDIST_KEPT = [Path("docs") / "compatibility.md"]


class BuildError(RuntimeError):
    pass


# ---------------------------------------------------------------------------
# Project metadata, from pyproject.toml and the CMake project


def _load_toml(path: Path) -> dict:
    try:
        import tomllib
    except ImportError:  # Python before 3.11
        return read_plain_toml(path.read_text(encoding="utf-8"), path.name)
    with open(path, "rb") as file:
        return tomllib.load(file)


# The part of TOML that pyproject.toml uses, for Pythons without tomllib, so
# that the backend needs no package from an index there either: tables,
# bare or quoted keys, strings, integers, booleans, arrays and inline tables
# of these. Anything else is refused, naming the line, rather than misread.
_TOML_TOKEN = re.compile(r"""
    (?P<space>[ \t]+|\#[^\n]*)
  | (?P<newline>\r?\n)
  | (?P<basic>"(?:[^"\\\n]|\\.)*")
  | (?P<literal>'[^'\n]*')
  | (?P<bare>[A-Za-z0-9_+-]+)
  | (?P<punctuation>[\[\]{}=,.])
""", re.VERBOSE)
_TOML_ESCAPES = {"b": "\b", "t": "\t", "n": "\n", "f": "\f", "r": "\r", '"': '"', "\\": "\\"}


def _toml_tokens(text: str, name: str) -> list[tuple[str, str, int]]:
    tokens, line, position = [], 1, 0
    while position < len(text):
        match = _TOML_TOKEN.match(text, position)
        if match is None or text.startswith(('"""', "'''"), position):
            raise BuildError(f"{name}: line {line}: this TOML is beyond the reader for Python "
                             "before 3.11")
        kind, value = match.lastgroup, match.group()
        if kind == "newline":
            tokens.append(("newline", value, line))
            line += 1
        elif kind != "space":
            tokens.append((kind, value, line))
        position = match.end()
    tokens.append(("newline", "", line))
    return tokens


def _toml_string(token: tuple[str, str, int], name: str) -> str:
    kind, value, line = token
    if kind == "literal":
        return value[1:-1]
    text, index = [], 1
    while index < len(value) - 1:
        if value[index] != "\\":
            text.append(value[index])
            index += 1
            continue
        code = value[index + 1]
        if code in _TOML_ESCAPES:
            text.append(_TOML_ESCAPES[code])
            index += 2
        elif code in "uU":
            digits = 4 if code == "u" else 8
            text.append(chr(int(value[index + 2:index + 2 + digits], 16)))
            index += 2 + digits
        else:
            raise BuildError(f"{name}: line {line}: unknown escape \\{code}")
    return "".join(text)


def read_plain_toml(text: str, name: str = "pyproject.toml") -> dict:
    """The tables of a TOML text in the part of TOML described above."""
    tokens = _toml_tokens(text, name)
    position = 0

    def refuse(token: tuple[str, str, int]) -> BuildError:
        return BuildError(f"{name}: line {token[2]}: unexpected {token[1]!r} (the reader for "
                          "Python before 3.11 takes plain TOML only)")

    def take_text(*texts: str) -> str:
        nonlocal position
        token = tokens[position]
        if token[0] != "punctuation" or token[1] not in texts:
            raise refuse(token)
        position += 1
        return token[1]

    def take_kind(*kinds: str) -> tuple[str, str, int]:
        nonlocal position
        token = tokens[position]
        if token[0] not in kinds:
            raise refuse(token)
        position += 1
        return token

    def at(text: str) -> bool:
        return tokens[position][0] == "punctuation" and tokens[position][1] == text

    def skip_newlines() -> None:
        nonlocal position
        while tokens[position][0] == "newline" and tokens[position][1]:
            position += 1

    def key() -> str:
        token = take_kind("bare", "basic", "literal")
        return token[1] if token[0] == "bare" else _toml_string(token, name)

    def value():
        kind, text, line = tokens[position]
        if kind in ("basic", "literal"):
            return _toml_string(take_kind(kind), name)
        if at("["):
            take_text("[")
            items = []
            while True:
                skip_newlines()
                if at("]"):
                    take_text("]")
                    return items
                items.append(value())
                skip_newlines()
                if take_text(",", "]") == "]":
                    return items
        if at("{"):
            take_text("{")
            table: dict = {}
            if at("}"):
                take_text("}")
                return table
            while True:
                item = key()
                take_text("=")
                if item in table:
                    raise BuildError(f"{name}: line {line}: {item} is given twice")
                table[item] = value()
                if take_text(",", "}") == "}":
                    return table
        if kind == "bare" and text in ("true", "false"):
            take_kind("bare")
            return text == "true"
        if kind == "bare" and re.fullmatch(r"[+-]?(0|[1-9](_?[0-9])*)", text):
            take_kind("bare")
            return int(text.replace("_", ""))
        raise BuildError(f"{name}: line {line}: the value {text!r} is beyond the reader for "
                         "Python before 3.11")

    document: dict = {}
    table = document
    headers = set()
    while True:
        skip_newlines()
        if position == len(tokens) - 1:
            return document
        if at("["):
            line = tokens[position][2]
            take_text("[")
            path = [key()]
            while take_text(".", "]") == ".":
                path.append(key())
            if tuple(path) in headers:
                raise BuildError(f"{name}: line {line}: the table {'.'.join(path)} is given twice")
            headers.add(tuple(path))
            table = document
            for part in path:
                table = table.setdefault(part, {})
        else:
            line = tokens[position][2]
            item = key()
            take_text("=")
            if item in table:
                raise BuildError(f"{name}: line {line}: {item} is given twice")
            table[item] = value()
        take_kind("newline")


def project_version() -> str:
    text = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(Vantrel VERSION ([0-9.]+)", text)
    if not match:
        raise BuildError("CMakeLists.txt names no project version")
    return match.group(1)


def core_metadata() -> str:
    """The METADATA (PKG-INFO) text: core metadata 2.1 from [project]."""
    project = _load_toml(SOURCE_DIR / "pyproject.toml")["project"]
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project_version()}",
    ]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    license_text = project.get("license", {}).get("text")
    if license_text:
        lines.append(f"License: {license_text}")
    lines += [f"Classifier: {classifier}" for classifier in project.get("classifiers", [])]
    body = ""
    readme = project.get("readme")
    if readme:
        lines.append("Description-Content-Type: text/markdown")
        body = (SOURCE_DIR / readme).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + body


def distribution_name() -> str:
    name = _load_toml(SOURCE_DIR / "pyproject.toml")["project"]["name"]
    return re.sub(r"[-_.]+", "_", name).lower()


# ---------------------------------------------------------------------------
# The wheel tag of the running interpreter


def wheel_tag() -> str:
    """interpreter-abi-platform, as installers match it for this interpreter."""
    implementation = {"cpython": "cp", "pypy": "pp"}.get(
        sys.implementation.name, sys.implementation.name)
    interpreter = f"{implementation}{sys.version_info.major}{sys.version_info.minor}"
    soabi = sysconfig.get_config_var("SOABI") or ""
    parts = soabi.split("-")
    if sys.implementation.name == "cpython" and len(parts) > 1:
        abi = "cp" + parts[1]  # cpython-311-x86_64-linux-gnu -> cp311, 311d -> cp311d
    elif len(parts) > 1:
        abi = "_".join(parts[:2]).replace(".", "_")
    else:
        abi = interpreter
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    # A 32-bit interpreter on a 64-bit kernel reports the kernel's machine.
    if platform == "linux_x86_64" and sys.maxsize <= 2**32:
        platform = "linux_i686"
    elif platform == "linux_aarch64" and sys.maxsize <= 2**32:
        platform = "linux_armv7l"
    return f"{interpreter}-{abi}-{platform}"


# ---------------------------------------------------------------------------
# What the build needs from the system


def _cmake_version(cmake: str) -> tuple[int, ...] | None:
    try:
        output = subprocess.run([cmake, "--version"], capture_output=True, text=True,
                                check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    match = re.search(r"version (\d+)\.(\d+)", output)
    return (int(match.group(1)), int(match.group(2))) if match else None


def system_cmake() -> str | None:
    cmake = shutil.which("cmake")
    if cmake is None:
        return None
    version = _cmake_version(cmake)
    return cmake if version is not None and version >= MINIMUM_CMAKE else None


def pybind11_cmake_dir() -> str | None:
    """The folder of pybind11Config.cmake: from an importable pybind11 (the
    one a build environment installed), else under the usual prefixes."""
    try:
        import pybind11

        return pybind11.get_cmake_dir()
    except (ImportError, AttributeError, RuntimeError):
        pass
    prefixes = [os.environ.get("pybind11_DIR", "")]
    prefixes += os.environ.get("CMAKE_PREFIX_PATH", "").split(os.pathsep)
    prefixes += [sys.prefix, sys.base_prefix, "/usr/local", "/usr"]
    patterns = ["pybind11Config.cmake", "share/cmake/pybind11/pybind11Config.cmake",
                "lib/cmake/pybind11/pybind11Config.cmake",
                "lib/*/cmake/pybind11/pybind11Config.cmake",
                "lib/python*/site-packages/pybind11/share/cmake/pybind11/pybind11Config.cmake"]
    for prefix in filter(None, prefixes):
        for pattern in patterns:
            for config in sorted(Path(prefix).glob(pattern)):
                return str(config.parent)
    return None


# ---------------------------------------------------------------------------
# CMake


def _run(command: list[str]) -> None:
    print("+", shlex.join(command), flush=True)
    result = subprocess.run(command)
    if result.returncode != 0:
        raise BuildError(f"{shlex.join(command)} failed with status {result.returncode}")


def _cache_entries(build_dir: Path) -> dict[str, str]:
    entries = {}
    with open(build_dir / "CMakeCache.txt", encoding="utf-8", errors="replace") as cache:
        for line in cache:
            match = re.match(r"([A-Za-z_0-9.-]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if match:
                entries[match.group(1)] = match.group(2)
    return entries


def configure(cmake: str, build_dir: Path, extra_args: list[str]) -> None:
    command = [
        cmake, "-S", str(SOURCE_DIR), "-B", str(build_dir),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DBUILD_SHARED_LIBS=OFF",
        "-DVANTREL_BUILD_PYTHON=ON",
        "-DVANTREL_BUILD_TESTS=OFF",
        "-DVANTREL_BUILD_APP=OFF",
        "-DVANTREL_BUILD_CLI=OFF",
        "-DVANTREL_BUILD_BENCH=OFF",
        "-DVANTREL_BUILD_FUZZ=OFF",
        f"-DPython_EXECUTABLE={sys.executable}",
    ]
    if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
        command += ["-G", "Ninja"]
    pybind11_dir = pybind11_cmake_dir()
    if pybind11_dir:
        command.append(f"-Dpybind11_DIR={pybind11_dir}")
    _run(command + extra_args)


def _is_configured(build_dir: Path) -> bool:
    # TargetDirectories.txt is written when CMake has generated the build
    # system; a cache alone may be left by a configure step that failed.
    return ((build_dir / "CMakeCache.txt").exists()
            and (build_dir / "CMakeFiles" / "TargetDirectories.txt").exists())


def check_configured_tree(build_dir: Path) -> None:
    """A kept build folder must be this repository's and build the module."""
    cache = _cache_entries(build_dir)
    home = cache.get("CMAKE_HOME_DIRECTORY", "")
    if not home or Path(home).resolve() != SOURCE_DIR:
        raise BuildError(f"{build_dir} is the build folder of {home or 'another project'}, "
                         f"not of {SOURCE_DIR}")
    if cache.get("VANTREL_BUILD_PYTHON", "OFF").upper() not in ("ON", "1", "TRUE", "YES"):
        raise BuildError(f"{build_dir} does not build the Python module (VANTREL_BUILD_PYTHON)")


def _settings(config_settings: dict | None) -> tuple[str | None, list[str]]:
    """The build folder (None: a temporary one) and the extra configure
    arguments of the config settings."""
    settings = dict(config_settings or {})
    build_dir = settings.pop("build-dir", None)
    if isinstance(build_dir, list):
        raise BuildError("build-dir is given more than once")
    if build_dir is not None and not build_dir.strip():
        raise BuildError("build-dir is empty: name a folder, or leave the setting out")
    cmake_args = settings.pop("cmake-args", [])
    if isinstance(cmake_args, str):
        cmake_args = [cmake_args]
    if settings:
        raise BuildError("unknown config settings: " + ", ".join(sorted(settings))
                         + " (known: build-dir, cmake-args)")
    return build_dir, [arg for text in cmake_args for arg in shlex.split(text)]


def build_and_stage(config_settings: dict | None, staging: Path) -> None:
    kept_dir, extra_args = _settings(config_settings)
    cmake = system_cmake()
    if cmake is None:
        raise BuildError("CMake 3.25 or later is needed on PATH")
    with tempfile.TemporaryDirectory(prefix="vantrel-build-") as temporary:
        build_dir = Path(kept_dir or temporary).resolve()
        if not _is_configured(build_dir):
            configure(cmake, build_dir, extra_args)
        check_configured_tree(build_dir)
        config = _cache_entries(build_dir).get("CMAKE_BUILD_TYPE") or "Release"
        _run([cmake, "--build", str(build_dir), "--target", "vantrel_python",
              "--config", config])
        _run([cmake, "--install", str(build_dir), "--component", "python",
              "--prefix", str(staging), "--config", config])
    check_extension(staging)


def check_extension(staging: Path) -> None:
    """The staged extension must be one that this interpreter loads (a kept
    build folder may build it for another Python)."""
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    found = sorted(path.name for path in (staging / "vantrel").glob("_vantrel.*"))
    if f"_vantrel{suffix}" not in found:
        raise BuildError(f"the build made {', '.join(found) or 'no extension'}, but "
                         f"{sys.executable} loads _vantrel{suffix}: use a build folder "
                         "configured for this interpreter")


# ---------------------------------------------------------------------------
# The wheel


def wheel_text(tag: str) -> str:
    return ("Wheel-Version: 1.0\n"
            "Generator: vantrel_build\n"
            "Root-Is-Purelib: false\n"
            f"Tag: {tag}\n")


def _record_hash(data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _zip_info(name: str, mode: int, date_time: tuple) -> zipfile.ZipInfo:
    info = zipfile.ZipInfo(name, date_time=date_time)
    info.external_attr = (mode & 0xFFFF) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_wheel(wheel_directory: str | os.PathLike, staging: Path, metadata: str,
                tag: str) -> str:
    """Writes the files under staging, with a dist-info folder (METADATA,
    WHEEL, LICENSE, RECORD), as a wheel into wheel_directory; answers its
    file name."""
    name, version = distribution_name(), project_version()
    dist_info = f"{name}-{version}.dist-info"
    wheel_name = f"{name}-{version}-{tag}.whl"
    # Timestamps from SOURCE_DATE_EPOCH, for reproducible wheels.
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())), 315532800)
    date_time = time.gmtime(epoch)[:6]

    entries: list[tuple[str, bytes, int]] = []
    for path in sorted(staging.rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts:
            entries.append((path.relative_to(staging).as_posix(), path.read_bytes(),
                            path.stat().st_mode))
    entries.append((f"{dist_info}/METADATA", metadata.encode("utf-8"), 0o644))
    entries.append((f"{dist_info}/WHEEL", wheel_text(tag).encode("utf-8"), 0o644))
    license_file = SOURCE_DIR / "LICENSE"
    if license_file.exists():
        entries.append((f"{dist_info}/LICENSE", license_file.read_bytes(), 0o644))

    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for path, data, _ in entries:
        writer.writerow([path, _record_hash(data), len(data)])
    writer.writerow([f"{dist_info}/RECORD", "", ""])
    entries.append((f"{dist_info}/RECORD", record.getvalue().encode("utf-8"), 0o644))

    target = Path(wheel_directory) / wheel_name
    partial = target.with_name(target.name + ".part")
    try:
        with zipfile.ZipFile(partial, "w") as wheel:
            for path, data, mode in entries:
                wheel.writestr(_zip_info(path, mode, date_time), data)
        os.replace(partial, target)
    finally:
        partial.unlink(missing_ok=True)
    return wheel_name


# ---------------------------------------------------------------------------
# The PEP 517 hooks


def get_requires_for_build_wheel(config_settings=None):
    requires = []
    if system_cmake() is None:
        requires.append(CMAKE_REQUIREMENT)
    if pybind11_cmake_dir() is None:
        requires.append(PYBIND11_REQUIREMENT)
    return requires


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    # Without this hook pip would build a whole wheel just to read its metadata.
    dist_info = Path(metadata_directory) / f"{distribution_name()}-{project_version()}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(core_metadata(), encoding="utf-8")
    (dist_info / "WHEEL").write_text(wheel_text(wheel_tag()), encoding="utf-8")
    return dist_info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory(prefix="vantrel-wheel-") as staging:
        build_and_stage(config_settings, Path(staging))
        return write_wheel(wheel_directory, Path(staging), core_metadata(), wheel_tag())


def _sdist_files() -> list[Path]:
    files = []
    for root, folders, names in os.walk(SOURCE_DIR):
        relative = Path(root).relative_to(SOURCE_DIR)
        folders[:] = sorted(folder for folder in folders
                            if folder not in SDIST_EXCLUDED
                            and not (relative == Path(".") and folder.startswith("build")))
        files += [relative / name for name in sorted(names)
                  if name not in SDIST_EXCLUDED and not name.endswith(".pyc")]
    return files + SDIST_KEPT


def build_sdist(sdist_directory, config_settings=None):
    base = f"{distribution_name()}-{project_version()}"
    target = Path(sdist_directory) / f"{base}.tar.gz"
    partial = target.with_name(target.name + ".part")
    metadata = core_metadata().encode("utf-8")
    try:
        with tarfile.open(partial, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
            for relative in _sdist_files():
                sdist.add(SOURCE_DIR / relative, arcname=f"{base}/{relative.as_posix()}",
                          recursive=False)
            info = tarfile.TarInfo(f"{base}/PKG-INFO")
            info.size, info.mode, info.mtime = len(metadata), 0o644, int(time.time())
            sdist.addfile(info, io.BytesIO(metadata))
        os.replace(partial, target)
    finally:
        partial.unlink(missing_ok=True)
    return target.name
