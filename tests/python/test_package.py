# The package's face: its stubs name what it has, and everything public says what it does.
import ast
import inspect
import os

import valtrune as vt


def stub():
    with open(os.path.join(os.path.dirname(vt.__file__), "__init__.pyi")) as f:
        return ast.parse(f.read())


def test_stubs_name_every_key_and_every_public_name():
    tree = stub()
    names = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    names |= {t.target.id for t in tree.body if isinstance(t, ast.AnnAssign)}
    assert set(vt.__all__) <= names
    setup = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Setup")
    keys = [a.target.id for a in setup.body if isinstance(a, ast.AnnAssign)]
    assert keys == vt.Setup.keys()
    init = next(f for f in setup.body if isinstance(f, ast.FunctionDef) and f.name == "__init__")
    assert [a.arg for a in init.args.kwonlyargs] == vt.Setup.keys()


def test_every_public_name_has_a_docstring():
    for name in vt.__all__:
        thing = getattr(vt, name)
        if inspect.isclass(thing) or inspect.isfunction(thing):
            assert inspect.getdoc(thing), name
            for member, value in vars(thing).items() if inspect.isclass(thing) else []:
                if not member.startswith("_") and (inspect.isfunction(value)
                                                   or isinstance(value, property)):
                    assert inspect.getdoc(value), f"{name}.{member}"
    assert "Setup" in inspect.getdoc(vt.run) and "deflection_voltage_v" in vt.Setup.__doc__
