"""check_pip_install.py SOURCE_DIR BUILD_DIR: pip install of the repository
without a package index, reusing the build folder BUILD_DIR so that nothing
is compiled twice.

Checks the wheel that the build backend writes (tag, METADATA, a RECORD whose
hashes and sizes match every file), then installs the repository with pip
into a temporary folder and imports vantrel from there in a fresh
interpreter. Run with the interpreter that BUILD_DIR builds the module for;
a BUILD_DIR not configured yet is configured by the backend for the running
interpreter (with the arguments in VANTREL_PIP_CMAKE_ARGS), which lets any
interpreter the package allows be checked. Runs on Python 3.8 and later.
"""

import base64
import csv
import hashlib
import io
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

ABC_MD5 = "900150983cd24fb0d6963f7d28e17f72"


def check_wheel(source: Path, build: Path, out: Path) -> None:
    sys.path.insert(0, str(source / "python" / "build_backend"))
    import vantrel_build

    settings = {"build-dir": str(build)}
    if os.environ.get("VANTREL_PIP_CMAKE_ARGS"):
        settings["cmake-args"] = os.environ["VANTREL_PIP_CMAKE_ARGS"]
    name = vantrel_build.build_wheel(str(out), settings)
    tag = vantrel_build.wheel_tag()
    version = vantrel_build.project_version()
    assert name == f"vantrel-{version}-{tag}.whl", name
    with zipfile.ZipFile(out / name) as wheel:
        files = {info.filename: wheel.read(info) for info in wheel.infolist()}
    dist_info = f"vantrel-{version}.dist-info"
    record = list(csv.reader(io.StringIO(files[f"{dist_info}/RECORD"].decode())))
    listed = {row[0] for row in record}
    assert listed == set(files), listed ^ set(files)
    for path, hash_text, size in record:
        if path == f"{dist_info}/RECORD":
            assert (hash_text, size) == ("", ""), (hash_text, size)
            continue
        digest = base64.urlsafe_b64encode(hashlib.sha256(files[path]).digest()).rstrip(b"=")
        assert hash_text == "sha256=" + digest.decode(), path
        assert int(size) == len(files[path]), path
    wheel_text = files[f"{dist_info}/WHEEL"].decode()
    assert f"Tag: {tag}\n" in wheel_text and "Root-Is-Purelib: false\n" in wheel_text
    metadata = files[f"{dist_info}/METADATA"].decode()
    assert "Name: vantrel\n" in metadata and f"Version: {version}\n" in metadata
    for package_file in ("__init__.py", "__init__.pyi", "_errors.py", "py.typed"):
        assert f"vantrel/{package_file}" in files, package_file
    assert any(path.startswith("vantrel/_vantrel.") for path in files), sorted(files)


def check_pip_install(source: Path, build: Path, target: Path) -> None:
    # Build isolation stays on: the backend needs no package, so pip fetches none.
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-deps", "--no-index",
                    "--disable-pip-version-check", "--no-cache-dir", "--target", str(target),
                    f"--config-settings=build-dir={build}", str(source)],
                   check=True, cwd=target)
    probe = ("import sys; sys.path.insert(0, sys.argv[1]); import vantrel; "
             "print(vantrel.__file__); print(vantrel.new('md5', b'abc').hexdigest())")
    # -I: neither PYTHONPATH nor the current folder nor user site-packages.
    output = subprocess.run([sys.executable, "-I", "-c", probe, str(target)], check=True,
                            capture_output=True, text=True, cwd=target).stdout.split()
    installed, target = Path(output[0]).resolve(), target.resolve()
    assert target == installed or target in installed.parents, output
    assert output[1] == ABC_MD5, output


def main() -> int:
    source, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    os.environ.pop("PYTHONPATH", None)  # the build tree's package must not stand in
    with tempfile.TemporaryDirectory(prefix="vantrel-pip-") as temporary:
        out, target = Path(temporary) / "wheel", Path(temporary) / "target"
        out.mkdir()
        target.mkdir()
        check_wheel(source, build, out)
        check_pip_install(source, build, target)
    print("pip install: vantrel imported from the installed wheel")
    return 0


if __name__ == "__main__":
    sys.exit(main())
