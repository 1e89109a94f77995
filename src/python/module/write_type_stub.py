"""Writes the type stub of the vesk_yaml module from its API description records.

    python write_type_stub.py LIBRARY OUTPUT

Run by the build on the freshly linked library. The records are the JSON
texts that the library exports, written at compile time from the same tables
that make the module's method tables, so the stub describes exactly what the
module binds: every function, class and method with its parameters, defaults,
annotations and doc text. Only the exception classes' bases are not in the
records; they are read from the module itself, and so are the doc texts of
slots that the interpreter documents (they changed between its versions).

Annotations are written as the records hold them, with two adjustments that a
type checker needs: the two native type texts "Py<PyAny>" and "u32" become Any
and int, and a bare generic class (builtins.dict, builtins.list) gets Any for
its parameters. A parameter without an annotation is Any.
"""

import ast
import ctypes
import importlib.machinery
import importlib.util
import json
import re
import struct
import sys

MODULE = "vesk_yaml"
SYMBOL = "PYO3_INTROSPECTION_1_{}"

# Native type texts in string annotations, and what they mean in Python.
NATIVE_TYPES = {"Py<PyAny>": "Any", "u32": "int", "u64": "int"}
# Generic classes that a checker in strict mode wants parameterised.
GENERIC_PARAMETERS = {"dict": 2, "list": 1, "set": 1, "frozenset": 1}


def read_records(library_path):
    """The records in symbol order. The library numbers its records from 0
    without gaps, so the first missing number ends the list."""
    library = ctypes.CDLL(library_path)
    records = []
    while True:
        name = SYMBOL.format(len(records))
        try:
            head = (ctypes.c_ubyte * 4).in_dll(library, name)
        except ValueError:
            return records
        (length,) = struct.unpack("<I", bytes(head))
        raw = bytes((ctypes.c_ubyte * (4 + length)).in_dll(library, name))[4:]
        records.append(json.loads(raw.decode("utf-8")))


def load_module(library_path):
    loader = importlib.machinery.ExtensionFileLoader(MODULE, library_path)
    spec = importlib.util.spec_from_file_location(MODULE, library_path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class Renderer:
    def __init__(self, records):
        self.class_names = {r["id"]: r["name"] for r in records if r["type"] == "class"}

    def annotation(self, expr, parameterise=True):
        kind = expr["type"]
        if kind == "constant":
            if expr["kind"] == "none":
                return "None"
            if expr["kind"] == "str":
                return self.type_text(expr["value"])
            return repr(expr["value"])
        if kind == "name":
            text = expr["id"]
            name = text
        elif kind == "attribute":
            text = self.annotation(expr["value"], parameterise=False) + "." + expr["attr"]
            name = expr["attr"] if text.startswith("builtins.") else None
        elif kind == "id":
            return self.class_names[expr["id"]]
        elif kind == "subscript":
            value = self.annotation(expr["value"], parameterise=False)
            return f"{value}[{self.annotation(expr['slice'])}]"
        elif kind == "binop":
            assert expr["op"] == "bitor", expr
            return f"{self.annotation(expr['left'])} | {self.annotation(expr['right'])}"
        else:
            raise ValueError(f"unknown expression {expr!r}")
        if parameterise and name in GENERIC_PARAMETERS:
            text += "[" + ", ".join(["Any"] * GENERIC_PARAMETERS[name]) + "]"
        return text

    @staticmethod
    def type_text(text):
        for native, python in NATIVE_TYPES.items():
            text = re.sub(rf"(?<![\w<]){re.escape(native)}(?![\w>])", python, text)
        ast.parse(text, mode="eval")  # a text that is no Python expression fails here
        return text

    def parameters(self, arguments):
        rendered = [entry["name"] for entry in arguments.get("posonlyargs", [])]
        for entry in arguments["args"]:
            annotation = self.annotation(entry["annotation"]) if "annotation" in entry else "Any"
            text = f"{entry['name']}: {annotation}"
            if "default" in entry:
                default = entry["default"]
                value = None if default["kind"] == "none" else default["value"]
                if default["kind"] == "int":
                    value = int(value)
                text += f" = {value!r}"
            rendered.append(text)
        return ", ".join(rendered)

    def function(self, record, indent):
        lines = [f"{indent}def {record['name']}({self.parameters(record['arguments'])})"
                 f" -> {self.annotation(record['returns'])}:"]
        if record.get("doc"):
            lines.append(docstring(record["doc"], indent + "    "))
        else:
            lines[-1] += " ..."
        return lines


def docstring(text, indent):
    text = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if text.endswith('"'):
        text = text[:-1] + '\\"'
    body = "\n".join(indent + line if line else "" for line in text.split("\n"))
    return f'{body[:len(indent)]}"""{body[len(indent):]}"""'


def class_doc(record):
    """A class's doc text without the text signature that a class with a
    constructor carries at its head ("Name(...)", "--", an empty line)."""
    doc = record.get("doc", "")
    head, separator, rest = doc.partition("\n--\n\n")
    if separator and head.startswith(record["name"] + "(") and "\n" not in head:
        return rest
    return doc


def with_interpreter_slot_docs(method_records, live_class):
    """The method records, with the doc of each slot that the interpreter
    documents itself (a slot wrapper such as __contains__) taken from the
    running interpreter: the texts differ between versions ("Return key in
    self." until 3.12, "Return bool(key in self)." from 3.13), and one abi3
    library serves them all."""
    if live_class is None:
        return method_records
    adjusted = []
    for record in method_records:
        live = vars(live_class).get(record["name"])
        if (record.get("doc") and type(live).__name__ == "wrapper_descriptor"
                and live.__doc__):
            record = dict(record, doc=live.__doc__)
        adjusted.append(record)
    return adjusted


def render(records, module):
    (module_record,) = [r for r in records if r["type"] == "module"]
    renderer = Renderer(records)
    by_id = {r["id"]: r for r in records if "id" in r}
    methods = {}
    for record in records:
        if "parent" in record:
            methods.setdefault(record["parent"], []).append(record)

    exceptions = [m[len(MODULE):] for m in module_record["members"] if m not in by_id]
    members = [by_id[m]["name"] for m in module_record["members"] if m in by_id]

    out = [
        "# The types of the vesk_yaml module, written by the build from the API",
        "# description records of the library (src/python/module/write_type_stub.py).",
        "# Do not edit: rebuild.",
        docstring(module_record["doc"], ""),
        "",
        "import builtins",
        "import typing",
        "from collections.abc import Callable",
        "from typing import Any, final",
        "",
        "__all__ = [",
        *(f"    {name!r}," for name in exceptions + members),
        "]",
        "",
    ]
    for name in exceptions:
        (base,) = getattr(module, name).__bases__
        out += ["", f"class {name}({base.__name__}): ..."]
    for record in records:
        if record["type"] != "class":
            continue
        out += ["", ""]
        for decorator in record["decorators"]:
            out.append("@" + ("final" if decorator.get("attr") == "final"
                              else renderer.annotation(decorator, parameterise=False)))
        out.append(f"class {record['name']}:")
        doc = class_doc(record)
        if doc:
            out.append(docstring(doc, "    "))
        live_class = getattr(module, record["name"], None)
        for method in with_interpreter_slot_docs(methods.get(record["id"], []), live_class):
            out += renderer.function(method, "    ")
        if not doc and not methods.get(record["id"]):
            out[-1] += " ..."
    for record in records:
        if record["type"] == "function" and "parent" not in record:
            out += ["", ""]
            out += renderer.function(record, "")
    return "\n".join(out) + "\n"


def main(library_path, output_path):
    records = read_records(library_path)
    if not records:
        sys.exit(f"{library_path}: no API description records")
    text = render(records, load_module(library_path))
    ast.parse(text)
    with open(output_path, "w", encoding="utf-8") as stub:
        stub.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    main(sys.argv[1], sys.argv[2])
