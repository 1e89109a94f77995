"""A program using the whole surface of vesk_yaml as a typed user would, for
mypy --strict to check against the module's stub (test_type_stub.py).

Each section after the first begins with a line "# needs:" naming the module
items (and Class.method) it uses; while the module is still being completed,
the test leaves out the sections whose items it does not have yet.
"""

import io
from typing import Any

import vesk_yaml

# needs: safe_load safe_loads parse parse_all_docs parse_file
data = vesk_yaml.safe_load("a: 1", schema="core", max_depth=10, allow_duplicate_keys=True)
if isinstance(data, dict):
    first: Any = data.get("a")
documents = vesk_yaml.safe_loads("a: 1\n---\nb: 2")
count: int = len(documents)
document: vesk_yaml.YamlDocument = vesk_yaml.parse(b"a: 1", resolve_merges=False)
all_documents: list[vesk_yaml.YamlDocument] = vesk_yaml.parse_all_docs("a\n---\nb")


def load_config(path: str) -> vesk_yaml.YamlDocument:
    return vesk_yaml.parse_file(path, schema="json")


# needs: YamlDocument.get YamlDocument.root_type YamlDocument.version YamlDocument.to_dict
# needs: YamlDocument.to_json YamlDocument.validate YamlDocument._revision
# needs: YamlDocument._walk_paths YamlDocument._scalar_paths
has_a: bool = "a" in document
value: Any = document["a"]
size: int = len(document)
keys = [key for key in document]
fallback: Any = document.get("missing", 0)
kind: str = document.root_type() + document.version() + document.to_json(indent=4)
plain: Any = document.to_dict()
document.validate({"type": "object"})
revision: int = document._revision()
paths: list[Any] = document._walk_paths() + document._scalar_paths()

# needs: read_markdown read_markdown_str
front, body = vesk_yaml.read_markdown_str("---\ntitle: x\n---\nbody", schema="core")
if front is not None:
    title: Any = front["title"]
text: str = body


def read_page(path: str) -> tuple[dict[str, Any] | None, str]:
    return vesk_yaml.read_markdown(path, max_depth=50)


# needs: register_schema
vesk_yaml.register_schema("typed-sample", "extends: core\nrules: []\n")

# needs: register_tag remove_tag clear_tag_handlers
vesk_yaml.register_tag("!upper", lambda tag, value: value.upper(), priority=1)
vesk_yaml.remove_tag("!upper")
vesk_yaml.clear_tag_handlers()

# needs: register_type remove_type clear_type_handlers validate_custom_types
vesk_yaml.register_type("point", object())
vesk_yaml.validate_custom_types({"a": [1, 2]})
vesk_yaml.remove_type("point")
vesk_yaml.clear_type_handlers()

# needs: get_language set_language list_languages detect_language negotiate_language
vesk_yaml.set_language("en")
languages: list[str] = vesk_yaml.list_languages()
language: str = vesk_yaml.get_language() + vesk_yaml.detect_language()
chosen: str = vesk_yaml.negotiate_language(["ja-JP", "en"], default="en")

# needs: YamlDocument.__setitem__ YamlDocument.__delitem__ YamlDocument.__enter__
# needs: YamlDocument.__exit__ YamlDocument.source YamlDocument.flush_source
# needs: YamlDocument.to_yaml YamlDocument.to_yaml_with_options YamlDocument.reparse
document["a"] = 2
del document["a"]
with document as same_document:
    same_document["b"] = [1, 2]
rolled_back: bool = document.__exit__(None, None, None)
document.flush_source()
written: str = document.source() + document.to_yaml() + str(document) + repr(document)
document.to_yaml_with_options(indent_size=4, sort_keys=True)
document.reparse()

# needs: YamlDocument._set_path YamlDocument._delete_path YamlDocument._append_path
# needs: YamlDocument._insert_path YamlDocument._rename_path
document._set_path(["c"], [1])
document._append_path(["c"], 2)
document._append_path(segments=("c",), value={"k": 3})
document._insert_path(["c"], 0, 0)
document._insert_path(segments=["c"], index=-1, value=None)
document._rename_path(["c"], "d")
document._rename_path(segments=["d"], new_key="e")
document._delete_path(["e"])

# needs: safe_dump from_dict from_json dump_file
dumped: str = vesk_yaml.safe_dump({"a": 1}) + vesk_yaml.from_dict([1, 2])
converted: str = vesk_yaml.from_json('{"a": 1}')


def save(path: str, value: Any) -> None:
    vesk_yaml.dump_file(value, path)


# needs: parse_stream StreamIterator
events = vesk_yaml.parse_stream("a: 1", max_depth=10)
if events is not None:
    for event in events:
        if event is not None:
            event_type: Any = event.get("type")
vesk_yaml.parse_stream("a: 1", on_event=lambda event: True)


def until_first_scalar(event: dict[str, Any]) -> bool:
    return event.get("type") != "scalar"


vesk_yaml.parse_stream(b"a: 1", on_event=until_first_scalar)

# needs: YAML
loader = vesk_yaml.YAML(typ="safe", schema="core", max_depth=100, allow_duplicate_keys=False)
loaded: Any = loader.safe_load("a: 1")
loaded_all: Any = loader.safe_loads("a\n---\nb")
yaml_document: vesk_yaml.YamlDocument = loader.parse("a: 1")
yaml_document = loader.parse(b"a: 1")
yaml_documents: list[vesk_yaml.YamlDocument] = loader.parse_all_docs("a\n---\nb")
stream = loader.load_stream(io.StringIO("a: 1"))
for stream_event in stream:
    pass
stream.close()
loader.dump_stream(io.StringIO(), [{"a": 1}], explicit_start=True)


def stream_file(path: str) -> None:
    loader.parse_file(path)
    loader.load_stream_file(path).close()
    loader.dump_file(path, [1, 2], sort_keys=True)
