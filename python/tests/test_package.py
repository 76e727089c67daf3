"""The package around the module: stubs that match it, documentation."""

import ast
import inspect
import pathlib

import vantrel

PACKAGE = pathlib.Path(vantrel.__file__).parent


def stub_names(node):
    return {item.name for item in node.body if isinstance(item, (ast.FunctionDef, ast.ClassDef))} | {
        target.id for item in node.body if isinstance(item, ast.AnnAssign)
        for target in [item.target] if isinstance(target, ast.Name)}


def test_stubs_name_every_public_object():
    stubs = ast.parse((PACKAGE / "__init__.pyi").read_text())
    errors = {alias.asname for item in stubs.body
              if isinstance(item, ast.ImportFrom) and item.module == "_errors"
              for alias in item.names}
    assert stub_names(stubs) | errors == set(vantrel.__all__)
    for item in stubs.body:
        if isinstance(item, ast.ClassDef):
            public = {name for name in dir(getattr(vantrel, item.name)) if not name.startswith("_")}
            assert stub_names(item) - {"__init__"} == public, item.name
    assert (PACKAGE / "py.typed").exists()


def test_public_objects_are_documented():
    for name in vantrel.__all__:
        obj = getattr(vantrel, name)
        if callable(obj):
            assert inspect.getdoc(obj), name
