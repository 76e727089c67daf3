"""The build backend's own pieces, without a build: config settings, the
wheel tag, the wheel it writes from a staging folder, and its reading of
pyproject.toml where Python has no tomllib."""

import base64
import csv
import hashlib
import importlib.machinery
import io
import pathlib
import re
import sys
import sysconfig
import tomllib
import zipfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "build_backend"))
import vantrel_build  # noqa: E402


@pytest.mark.parametrize("settings, expected", [
    (None, (None, [])),
    ({"build-dir": "out"}, ("out", [])),
    ({"cmake-args": "-DA=1 '-DB=two words'"}, (None, ["-DA=1", "-DB=two words"])),
    ({"cmake-args": ["-DA=1", "-DB=2"]}, (None, ["-DA=1", "-DB=2"])),
])
def test_settings(settings, expected):
    assert vantrel_build._settings(settings) == expected


@pytest.mark.parametrize("settings, message", [
    ({"build-dir": ""}, "build-dir is empty"),
    ({"build-dir": "  "}, "build-dir is empty"),
    ({"build-dir": ["a", "b"]}, "more than once"),
    ({"build_dir": "out"}, "unknown config settings: build_dir"),
])
def test_bad_settings_are_refused(settings, message):
    with pytest.raises(vantrel_build.BuildError, match=message):
        vantrel_build._settings(settings)


@pytest.mark.parametrize("cmake, pybind11, expected", [
    ("/usr/bin/cmake", "/usr/lib/cmake/pybind11", []),
    (None, "/usr/lib/cmake/pybind11", ["cmake>=3.25"]),
    ("/usr/bin/cmake", None, ["pybind11>=2.10"]),
    (None, None, ["cmake>=3.25", "pybind11>=2.10"]),
])
def test_requires_only_what_the_system_lacks(monkeypatch, cmake, pybind11, expected):
    monkeypatch.setattr(vantrel_build, "system_cmake", lambda: cmake)
    monkeypatch.setattr(vantrel_build, "pybind11_cmake_dir", lambda: pybind11)
    assert vantrel_build.get_requires_for_build_wheel() == expected


def test_system_tools_are_found_where_the_module_was_built():
    # CMake built this module with pybind11, so an offline install needs nothing.
    assert vantrel_build.system_cmake() is not None
    assert vantrel_build.pybind11_cmake_dir() is not None


def test_wheel_tag_is_this_interpreters():
    interpreter, abi, platform = vantrel_build.wheel_tag().split("-")
    assert interpreter == f"cp{sys.version_info.major}{sys.version_info.minor}"
    assert abi.startswith(interpreter)
    assert platform == sysconfig.get_platform().replace("-", "_").replace(".", "_")
    # The extension the build names with this interpreter's suffix loads here.
    assert sysconfig.get_config_var("EXT_SUFFIX") in importlib.machinery.EXTENSION_SUFFIXES


def test_wheel_records_every_file_with_its_hash(tmp_path):
    staging = tmp_path / "staging"
    (staging / "vantrel").mkdir(parents=True)
    (staging / "vantrel" / "__init__.py").write_text("x = 1\n")
    (staging / "vantrel" / "_vantrel.so").write_bytes(bytes(range(256)) * 3)
    (staging / "vantrel" / "_vantrel.so").chmod(0o755)
    (staging / "vantrel" / "__pycache__").mkdir()
    (staging / "vantrel" / "__pycache__" / "x.pyc").write_bytes(b"stale")
    out = tmp_path / "out"
    out.mkdir()

    name = vantrel_build.write_wheel(out, staging, "Metadata-Version: 2.1\n", "cp3-cp3-any")
    version = vantrel_build.project_version()
    assert name == f"vantrel-{version}-cp3-cp3-any.whl"
    assert sorted(path.name for path in out.iterdir()) == [name]  # no partial file left
    dist_info = f"vantrel-{version}.dist-info"
    with zipfile.ZipFile(out / name) as wheel:
        files = {info.filename: wheel.read(info) for info in wheel.infolist()}
        mode = wheel.getinfo("vantrel/_vantrel.so").external_attr >> 16
    assert mode & 0o777 == 0o755
    assert set(files) == {"vantrel/__init__.py", "vantrel/_vantrel.so",
                          f"{dist_info}/METADATA", f"{dist_info}/WHEEL",
                          f"{dist_info}/LICENSE", f"{dist_info}/RECORD"}
    assert "Tag: cp3-cp3-any\n" in files[f"{dist_info}/WHEEL"].decode()
    rows = list(csv.reader(io.StringIO(files[f"{dist_info}/RECORD"].decode())))
    assert {row[0] for row in rows} == set(files)
    for path, hash_text, size in rows:
        if path.endswith("/RECORD"):
            assert (hash_text, size) == ("", "")
        else:
            digest = base64.urlsafe_b64encode(hashlib.sha256(files[path]).digest())
            assert hash_text == "sha256=" + digest.rstrip(b"=").decode()
            assert int(size) == len(files[path])


def test_metadata_names_the_project():
    metadata = vantrel_build.core_metadata()
    head, _, body = metadata.partition("\n\n")
    assert "Name: vantrel" in head.splitlines()
    assert f"Version: {vantrel_build.project_version()}" in head.splitlines()
    assert "Requires-Python: >=3.8" in head.splitlines()
    assert body.startswith("# ")  # the README


def test_extension_for_another_python_is_refused(tmp_path):
    (tmp_path / "vantrel").mkdir()
    (tmp_path / "vantrel" / "_vantrel.cpython-20-x86_64-linux-gnu.so").write_bytes(b"")
    with pytest.raises(vantrel_build.BuildError, match=r"_vantrel\.cpython-20.*loads"):
        vantrel_build.check_extension(tmp_path)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    (tmp_path / "vantrel" / f"_vantrel{suffix}").write_bytes(b"")
    vantrel_build.check_extension(tmp_path)


# Python 3.8 to 3.10 have no tomllib: the backend reads pyproject.toml itself
# there, and must read it as tomllib does.
@pytest.mark.parametrize("text", [
    (Path(vantrel_build.SOURCE_DIR) / "pyproject.toml").read_text(encoding="utf-8"),
    'a = "x\\ty\\u00e9\\"q\\"" # comment\n',
    "b = 'C:\\\\no escapes'\n",
    'c = [\n  "one",\n  "two", # second\n]\nd = []\n',
    'license = {text = "MIT", n = 3}\ne = {}\n',
    '[x.y]\nz = true\n\n[x.w]\n"quoted key" = -12_000\nf = false\n',
    "",
    "\n# only a comment\n",
])
def test_plain_toml_is_read_as_tomllib_reads_it(text):
    assert vantrel_build.read_plain_toml(text) == tomllib.loads(text)


@pytest.mark.parametrize("text, message", [
    ("a = 1.5\n", "line 1"),
    ('a = """x"""\n', "line 1"),
    ("a.b = 1\n", "unexpected '.'"),
    ("[[t]]\n", "unexpected '['"),
    ("x = 1\na = 1979-05-27\n", "line 2"),
    ("a = 1\na = 2\n", "a is given twice"),
    ("[t]\n[t]\n", "the table t is given twice"),
    ('a = "x" b\n', "unexpected 'b'"),
    ("a = {b = 1,\n c = 2}\n", "line 1"),
    ('a = "\\x"\n', "unknown escape"),
])
def test_plain_toml_refuses_what_it_does_not_read(text, message):
    with pytest.raises(vantrel_build.BuildError, match=re.escape(message)):
        vantrel_build.read_plain_toml(text)


def test_no_package_is_needed_without_tomllib(monkeypatch):
    monkeypatch.setitem(sys.modules, "tomllib", None)  # import tomllib fails, as before 3.11
    monkeypatch.setattr(vantrel_build, "system_cmake", lambda: "/usr/bin/cmake")
    monkeypatch.setattr(vantrel_build, "pybind11_cmake_dir", lambda: "/usr/lib/cmake/pybind11")
    assert vantrel_build.get_requires_for_build_wheel() == []
    assert vantrel_build.get_requires_for_build_sdist() == []
    assert "Requires-Python: >=3.8" in vantrel_build.core_metadata().splitlines()
    assert vantrel_build.distribution_name() == "vantrel"


def test_the_sdist_holds_every_file_the_module_build_reads_from_the_project():
    cmake = (vantrel_build.SOURCE_DIR / "python" / "CMakeLists.txt").read_text()
    read = {pathlib.Path(name) for name in re.findall(r"\$\{PROJECT_SOURCE_DIR\}/([\w./-]+\.\w+)",
                                                      cmake)}
    assert read, "the pattern finds the files"
    assert read <= set(vantrel_build._sdist_files())
