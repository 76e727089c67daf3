"""The package around the module: stubs that match it, documentation, the
version, and types that scripts cannot change."""

import ast
import doctest
import inspect
import pathlib
import pydoc
import re
import sys

import pytest

import vantrel

PACKAGE = pathlib.Path(vantrel.__file__).parent
REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
CONSTRUCTOR_TYPES = {"_HashConstructor", "_XofConstructor", "_Blake2Constructor",
                     "_Blake3Constructor"}


def stub_names(node):
    return {item.name for item in node.body if isinstance(item, (ast.FunctionDef, ast.ClassDef))
            and not item.name.startswith("_")} | {
        target.id for item in node.body if isinstance(item, ast.AnnAssign)
        for target in [item.target] if isinstance(target, ast.Name)}


def stub_constructors(node):
    return {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)
            and isinstance(item.annotation, ast.Name) and item.annotation.id in CONSTRUCTOR_TYPES}


def test_stubs_name_every_public_object():
    stubs = ast.parse((PACKAGE / "__init__.pyi").read_text())
    errors = {alias.asname for item in stubs.body
              if isinstance(item, ast.ImportFrom) and item.level == 1
              for alias in item.names}
    declared = stub_names(stubs) | errors
    public = set(vantrel.__all__) | {"__version__"}
    assert public - declared == set(), "missing from the stubs"
    # Beyond the module's names, the stubs name only constructors of classes
    # that this build of the library does not register.
    assert declared - public <= stub_constructors(stubs) - vantrel.algorithms_available
    assert stub_constructors(stubs) & vantrel.algorithms_available == vantrel.algorithms_available
    classes = {item.name: item for item in stubs.body
               if isinstance(item, ast.ClassDef) and not item.name.startswith("_")}
    def declared_members_of(item):
        return stub_names(item).union(*(declared_members_of(classes[base.id])
                                        for base in item.bases if base.id in classes))

    for name, item in classes.items():
        declared_members = declared_members_of(item)
        members = {member for member in dir(getattr(vantrel, name)) if not member.startswith("_")}
        assert declared_members - {"__init__"} == members, name
    assert (PACKAGE / "py.typed").exists()


def test_public_objects_are_documented():
    for name in vantrel.__all__:
        obj = getattr(vantrel, name)
        if callable(obj):
            assert inspect.getdoc(obj), name


def test_version_is_the_projects():
    project = re.search(r"project\(Vantrel VERSION ([0-9.]+)",
                        (REPOSITORY / "CMakeLists.txt").read_text()).group(1)
    assert vantrel.__version__ == project


@pytest.mark.skipif(sys.version_info < (3, 10), reason="types are immutable from Python 3.10")
@pytest.mark.parametrize("type_", [vantrel.Hash, vantrel.HashXOF, vantrel.Cipher,
                                   vantrel.TextDecoder, vantrel.TextEncoder])
def test_types_cannot_be_changed(type_):
    with pytest.raises(TypeError, match="immutable type"):
        type_.digest = lambda self: b"forged"
    with pytest.raises(TypeError, match="immutable type"):
        del type_.__repr__


@pytest.mark.parametrize("type_", [vantrel.Hash, vantrel.HashXOF])
def test_hash_types_are_made_by_the_constructors_only(type_):
    # hashlib's wording, as test.support.check_disallow_instantiation expects it.
    with pytest.raises(TypeError, match=re.escape(
            f"cannot create '{type_.__module__}.{type_.__name__}' instances")):
        type_()


def test_signatures_are_readable():
    hash_object = vantrel.md5()
    assert str(inspect.signature(hash_object.update)) == "(data, /)"
    assert str(inspect.signature(vantrel.md5)).startswith("(data")
    assert str(inspect.signature(vantrel.TextDecoder)) == "(format, *, lenient=False)"
    assert "strict_key=False" in str(inspect.signature(vantrel.Cipher))


def test_help_shows_the_compatibility_table_of_the_docs():
    table = (REPOSITORY / "docs" / "compatibility.md").read_text(encoding="utf-8")
    assert (PACKAGE / "compatibility.md").read_text(encoding="utf-8") == table
    shown = pydoc.render_doc(vantrel, renderer=pydoc.plaintext)
    rows = [line for line in table.splitlines() if line.startswith("| `T")]
    assert any("THash_BLAKE3" in row for row in rows)
    for row in rows:
        assert row in shown


def test_the_examples_of_the_documentation_run():
    assert doctest.testmod(vantrel).failed == 0
