"""The type stub the build writes beside the module: it lists what the module
has, mypy --strict accepts it and a program using the whole surface, and the
installed layout is where mypy finds it."""

import ast
import importlib.util
import inspect
import io
import os
import pathlib
import shutil
import subprocess
import sys
import types

import pytest

import vesk_yaml

MODULE_DIR = pathlib.Path(vesk_yaml.__file__).parent
STUB = MODULE_DIR / "vesk_yaml.pyi"
SAMPLE = pathlib.Path(__file__).with_name("typed_usage_sample.py")

FUNCTION_COUNT = 25
FUNCTIONS = [
    name for name in vesk_yaml.__all__
    if callable(getattr(vesk_yaml, name)) and not isinstance(getattr(vesk_yaml, name), type)
]
# While the module is still being completed, the sample's sections that need
# what is not there yet are left out; once it has all its functions, every
# section is checked.
COMPLETE = len(FUNCTIONS) >= FUNCTION_COUNT


# Doc texts the interpreter gives slot wrappers that changed between the
# supported versions (3.11 on).
SLOT_WRAPPER_DOCS = {
    "__contains__": {"Return key in self.", "Return bool(key in self)."},  # 3.11-3.12, 3.13-
}


def live_class(name):
    """YamlStream is no module attribute: it is reached through a stream."""
    if name == "YamlStream":
        return type(vesk_yaml.YAML().load_stream(io.StringIO("")))
    return getattr(vesk_yaml, name)


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def stub_all(tree):
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["__all__"]:
            return ast.literal_eval(node.value)
    raise AssertionError("the stub has no __all__")


def stub_parameters(function, drop_receiver):
    arguments = function.args
    assert not arguments.vararg and not arguments.kwarg and not arguments.kwonlyargs
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + [
        ast.literal_eval(d) for d in arguments.defaults]
    rows = list(zip([a.arg for a in positional], defaults))
    return rows[1:] if drop_receiver else rows


def live_parameters(callable_object, drop_receiver):
    parameters = list(inspect.signature(callable_object).parameters.values())
    if drop_receiver:
        parameters = parameters[1:]
    return [(p.name, None if p.default is inspect.Parameter.empty else p.default)
            for p in parameters]


def test_the_stub_lists_what_the_module_has():
    tree = stub_tree()
    assert stub_all(tree) == vesk_yaml.__all__
    assert ast.get_docstring(tree, clean=False) == vesk_yaml.__doc__
    defined = {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            defined[node.name] = node
    # Every module item, and besides them only the stream class, which the
    # module's methods return but does not hold.
    assert set(vesk_yaml.__all__) <= set(defined)
    assert set(defined) - set(vesk_yaml.__all__) <= {"YamlStream"}
    for name, node in defined.items():
        live = live_class(name) if isinstance(node, ast.ClassDef) else getattr(vesk_yaml, name)
        if isinstance(node, ast.FunctionDef):
            assert stub_parameters(node, False) == live_parameters(live, False), name
            assert ast.get_docstring(node) == inspect.cleandoc(live.__doc__), name
        elif issubclass(live, Exception):
            (base,) = live.__bases__
            assert [b.id for b in node.bases] == [base.__name__], name
        else:
            assert [d.id for d in node.decorator_list] == ["final"], name
            assert ast.get_docstring(node) == inspect.cleandoc(live.__doc__), name
            methods = {m.name: m for m in node.body if isinstance(m, ast.FunctionDef)}
            assert set(methods) == {n for n in vars(live) if n not in ("__doc__", "__module__")}
            for method_name, method in methods.items():
                live_method = getattr(live, method_name)
                if method_name == "__new__":
                    # The constructor: the interpreter's __new__ takes
                    # (*args, **kwargs); the parameters are the class's, and
                    # the doc is the class doc.
                    assert stub_parameters(method, True) == live_parameters(live, False), name
                    assert ast.get_docstring(method) == inspect.cleandoc(live.__doc__), name
                    continue
                assert stub_parameters(method, True) == live_parameters(live_method, True), (
                    name, method_name)
                doc = ast.get_docstring(method)
                if doc is None:
                    # A slot without a doc text of its own: the interpreter's
                    # wrapper documents it.
                    assert method_name.startswith("__"), (name, method_name)
                elif (type(live_method).__name__ == "wrapper_descriptor"
                      and method_name in SLOT_WRAPPER_DOCS):
                    # A stub written by another interpreter version holds
                    # that version's text.
                    accepted = SLOT_WRAPPER_DOCS[method_name]
                    assert doc in accepted and live_method.__doc__ in accepted, (name, method_name)
                else:
                    assert doc == inspect.cleandoc(live_method.__doc__), (name, method_name)


def test_the_stub_is_rewritten_when_the_module_changes():
    assert STUB.stat().st_mtime >= pathlib.Path(vesk_yaml.__file__).stat().st_mtime


def sample_sections():
    """The sample's sections as (needed names, text); the first needs nothing."""
    sections = [([], [])]
    previous_needs = False
    for line in SAMPLE.read_text(encoding="utf-8").splitlines():
        needs = line.startswith("# needs:")
        if needs and not previous_needs:
            sections.append(([], []))
        if needs:
            sections[-1][0].extend(line.removeprefix("# needs:").split())
        sections[-1][1].append(line)
        previous_needs = needs
    return [(names, "\n".join(lines)) for names, lines in sections]


def present(name):
    owner, _, attribute = name.rpartition(".")
    if owner:
        return hasattr(vesk_yaml, owner) and hasattr(live_class(owner), attribute)
    return hasattr(vesk_yaml, name)


def run_mypy(arguments, tmp_path, **environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ("MYPYPATH", "PYTHONPATH")}
    env.update(environment)
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
         "--no-color-output", *arguments],
        capture_output=True, text=True, env=env, cwd=tmp_path, check=False,
    )


def test_mypy_strict_accepts_the_stub_and_a_program_using_the_whole_surface(tmp_path):
    kept = [text for names, text in sample_sections()
            if COMPLETE or all(present(name) for name in names)]
    assert len(kept) > 1
    program = tmp_path / "uses_vesk_yaml.py"
    program.write_text("\n\n".join(kept) + "\n", encoding="utf-8")
    result = run_mypy([str(STUB), str(program)], tmp_path, MYPYPATH=str(MODULE_DIR))
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.startswith("Success: no issues found in 2 source files")


def test_mypy_strict_refuses_wrong_uses(tmp_path):
    """Each line misuses the module once, and the stub says so."""
    wrong = [
        'vesk_yaml.parse_stream("a: 1", on_event=42)',
        'vesk_yaml.parse_stream("a: 1", on_event=lambda: True)',
        'vesk_yaml.parse_stream("a: 1", on_event=lambda event: event.no_such_method())',
        'vesk_yaml.YAML().parse(1)',
    ]
    program = tmp_path / "wrong_uses.py"
    program.write_text("import vesk_yaml\n\n" + "\n".join(wrong) + "\n", encoding="utf-8")
    result = run_mypy([str(STUB), str(program)], tmp_path, MYPYPATH=str(MODULE_DIR))
    flagged = {int(line.split(":")[1]) for line in result.stdout.splitlines()
               if line.startswith(program.name + ":") and ": error:" in line}
    assert flagged == set(range(3, 3 + len(wrong))), result.stdout


def cmake_build_root():
    for directory in MODULE_DIR.parents:
        if (directory / "CMakeCache.txt").is_file():
            return directory
    return None


def test_the_installed_stub_is_what_mypy_finds(tmp_path):
    root = cmake_build_root()
    cmake = shutil.which("cmake")
    if root is None or cmake is None:
        pytest.skip("needs the module's CMake build tree and cmake")
    site = tmp_path / "site"
    subprocess.run([cmake, "--install", str(root), "--prefix", str(site)],
                   capture_output=True, check=True)
    assert (site / "vesk_yaml-stubs" / "__init__.pyi").read_bytes() == STUB.read_bytes()
    assert (site / "vesk_yaml.pyi").read_bytes() == STUB.read_bytes()
    program = tmp_path / "wrong.py"
    program.write_text("import vesk_yaml\n\ncount: int = vesk_yaml.get_language()\n",
                       encoding="utf-8")
    result = run_mypy([str(program)], tmp_path, PYTHONPATH=str(site))
    # Found and typed: the one error is the wrong assignment, not a missing
    # module or an Any.
    assert "import-not-found" not in result.stdout
    assert 'Incompatible types in assignment (expression has type "str", variable has type "int")' \
        in result.stdout, result.stdout
    assert result.stdout.count("error:") == 1


def stub_writer():
    spec = importlib.util.spec_from_file_location(
        "write_type_stub", pathlib.Path(__file__).parents[2] / "src" / "python" / "module" / "write_type_stub.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_annotations_are_written_for_a_strict_checker():
    writer = stub_writer()
    renderer = writer.Renderer([{"type": "class", "id": "7", "name": "Thing"}])
    builtins_name = {"type": "name", "id": "builtins"}
    dict_attr = {"type": "attribute", "value": builtins_name, "attr": "dict"}
    rows = [
        # Native type texts become their Python types.
        ({"type": "constant", "kind": "str", "value": "Py<PyAny>"}, "Any"),
        ({"type": "constant", "kind": "str", "value": "list[u32]"}, "list[int]"),
        # A bare generic class gets Any parameters; a subscripted one keeps its own.
        ({"type": "binop", "left": dict_attr, "op": "bitor", "right": {"type": "constant", "kind": "none"}},
         "builtins.dict[Any, Any] | None"),
        ({"type": "subscript", "value": {"type": "attribute", "value": builtins_name, "attr": "list"},
          "slice": {"type": "attribute", "value": {"type": "name", "id": "typing"}, "attr": "Any"}},
         "builtins.list[typing.Any]"),
        ({"type": "id", "id": "7"}, "Thing"),
    ]
    for expr, text in rows:
        assert renderer.annotation(expr) == text
    # A text that is no Python expression stops the build.
    with pytest.raises(SyntaxError):
        renderer.annotation({"type": "constant", "kind": "str", "value": "Vec<u8>"})


def test_parameters_and_class_docs_are_written_as_python():
    writer = stub_writer()
    renderer = writer.Renderer([])
    arguments = {
        "posonlyargs": [{"name": "cls"}],
        "args": [
            {"name": "a"},
            {"annotation": {"type": "constant", "kind": "str", "value": "str"},
             "default": {"type": "constant", "kind": "str", "value": "x\"y"}, "name": "b"},
            {"default": {"type": "constant", "kind": "int", "value": "1000"}, "name": "c"},
            {"default": {"type": "constant", "kind": "bool", "value": False}, "name": "d"},
            {"default": {"type": "constant", "kind": "none"}, "name": "e"},
        ],
    }
    assert renderer.parameters(arguments) == (
        "cls, a: Any, b: str = 'x\"y', c: Any = 1000, d: Any = False, e: Any = None")
    record = {"name": "Thing", "doc": 'Thing(a=1)\n--\n\nMakes "things".'}
    assert writer.class_doc(record) == 'Makes "things".'
    assert writer.class_doc({"name": "Other", "doc": "Thing(a)\n--\n\nx"}) == "Thing(a)\n--\n\nx"
    # Doc texts with quotes and backslashes stay intact inside the stub.
    text = 'Ends with a quote: "\\d"'
    assert ast.literal_eval(writer.docstring(text, "")) == text


def test_slot_docs_come_from_the_running_interpreter():
    """A slot that the interpreter documents gets the running interpreter's
    text in the stub, whatever text the records hold."""
    writer = stub_writer()
    records = [
        {"type": "module", "doc": "", "id": "1", "incomplete": False, "members": ["2"],
         "name": "vesk_yaml"},
        {"type": "class", "decorators": [], "doc": "", "id": "2", "name": "str"},
        {"type": "function", "name": "__contains__", "parent": "2",
         "doc": "Return key in self, as another interpreter said it.",
         "arguments": {"posonlyargs": [{"name": "self"}], "args": [{"name": "key"}]},
         "returns": {"type": "constant", "kind": "str", "value": "bool"}},
        {"type": "function", "name": "upper", "parent": "2", "doc": "Our own text.",
         "arguments": {"posonlyargs": [{"name": "self"}], "args": []},
         "returns": {"type": "constant", "kind": "str", "value": "str"}},
    ]
    stub = ast.parse(writer.render(records, types.SimpleNamespace(str=str)))
    (cls,) = [node for node in stub.body if isinstance(node, ast.ClassDef)]
    docs = {m.name: ast.get_docstring(m) for m in cls.body if isinstance(m, ast.FunctionDef)}
    assert docs == {"__contains__": str.__contains__.__doc__, "upper": "Our own text."}
