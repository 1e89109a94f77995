"""Failures say where they happened: the file, the edit path, the line and
column of a repeated key, the name of an unknown alias. These come as
exception notes; the messages stay as they are."""

import io

import pytest

import vesk_yaml


def notes(exception):
    return getattr(exception, "__notes__", [])


# --- the file roads name the file -----------------------------------------

def file_roads(tmp_path):
    bad = tmp_path / "bad.yaml"
    bad.write_text("a: [1,\n", encoding="utf-8")
    bad_md = tmp_path / "bad.md"
    bad_md.write_text("---\na: [1,\n---\nbody\n", encoding="utf-8")
    missing = tmp_path / "missing.yaml"
    return [
        # (what, call, path, exception class)
        ("parse_file, bad YAML", lambda: vesk_yaml.parse_file(str(bad)), bad,
         vesk_yaml.YamlParseError),
        ("parse_file, missing", lambda: vesk_yaml.parse_file(str(missing)), missing, OSError),
        ("YAML.parse_file, bad YAML", lambda: vesk_yaml.YAML().parse_file(str(bad)), bad,
         vesk_yaml.YamlParseError),
        ("YAML.parse_file, missing", lambda: vesk_yaml.YAML().parse_file(str(missing)), missing,
         OSError),
        ("read_markdown, bad front matter", lambda: vesk_yaml.read_markdown(str(bad_md)), bad_md,
         vesk_yaml.YamlParseError),
        ("read_markdown, missing", lambda: vesk_yaml.read_markdown(str(missing)), missing,
         OSError),
        ("load_stream_file, bad YAML",
         lambda: list(vesk_yaml.YAML().load_stream_file(str(bad))), bad, vesk_yaml.YamlParseError),
        ("load_stream_file, missing", lambda: vesk_yaml.YAML().load_stream_file(str(missing)),
         missing, OSError),
    ]


def test_file_roads_name_the_file_they_read(tmp_path):
    for what, call, path, exception in file_roads(tmp_path):
        with pytest.raises(exception) as caught:
            call()
        # A front matter's failure first says where the front matter starts.
        before = ["in the front matter, whose first line is line 2 of the text"] if (
            "front matter" in what) else []
        assert notes(caught.value) == before + [f"in file '{path}'"], what
        # The message is the road's own, unchanged by the note.
        assert str(path) not in str(caught.value), what


def test_file_writers_name_the_file_they_write(tmp_path):
    target = tmp_path / "out.yaml"
    unwritable = tmp_path / "no_such_folder" / "out.yaml"
    # A refused value's own note (its type) comes before the file's.
    refused = ["a value is of type 'object'; register_type can give a type its YAML form"]
    rows = [
        (lambda: vesk_yaml.dump_file({"a": object()}, str(target)), target,
         vesk_yaml.YamlTypeError, refused),
        (lambda: vesk_yaml.dump_file({"a": 1}, str(unwritable)), unwritable, OSError, []),
        (lambda: vesk_yaml.YAML().dump_file(str(target), [{"a": object()}]), target,
         vesk_yaml.YamlTypeError, refused),
        (lambda: vesk_yaml.YAML().dump_file(str(unwritable), [{"a": 1}]), unwritable, OSError,
         []),
    ]
    for call, path, exception, before in rows:
        with pytest.raises(exception) as caught:
            call()
        assert notes(caught.value) == before + [f"while writing file '{path}'"]


def test_roads_without_a_file_add_no_file_note():
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.parse("a: [1,\n")
    assert notes(caught.value) == []
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        list(vesk_yaml.YAML().load_stream(io.StringIO("a: [1,\n")))
    assert notes(caught.value) == []


# --- edits name the whole path ---------------------------------------------

EDIT_FAILURES = [
    # (edit, message, notes)
    (lambda d: d._set_path(["items", 5], 1), "edit failed: index-out-of-range-edit:5",
     ["while editing the path ['items', 5]", "the sequence holds 3 items"]),
    (lambda d: d._set_path(["items", -4], 1), "edit failed: index-out-of-range-edit:-4",
     ["while editing the path ['items', -4]", "the sequence holds 3 items"]),
    (lambda d: d._delete_path(["nested", "one", 1]), "edit failed: index-out-of-range-edit",
     ["while editing the path ['nested', 'one', 1]", "the sequence holds 1 item"]),
    (lambda d: d._insert_path(["items"], 7, 1), "edit failed: index-out-of-range-edit",
     ["while editing the path ['items']", "the sequence holds 3 items"]),
    (lambda d: d._set_path(["nested", "missing", "x"], 1), "edit failed: missing-path:missing",
     ["while editing the path ['nested', 'missing', 'x']"]),
    (lambda d: d._rename_path(["it's", "a\\b"], "c"), "edit failed: missing-path:it's",
     ["while editing the path ['it\\'s', 'a\\\\b']"]),
    (lambda d: d.__delitem__("absent"), "edit failed: missing-path",
     ["while editing the path ['absent']"]),
]


def test_edit_failures_name_the_whole_path():
    text = "items: [a, b, c]\nnested:\n  one: [x]\n"
    for edit, message, expected in EDIT_FAILURES:
        document = vesk_yaml.parse(text)
        with pytest.raises(vesk_yaml.YamlEditError) as caught:
            edit(document)
        assert str(caught.value) == message
        assert notes(caught.value) == expected, message
        assert document.source() == text


# --- load failures say where -----------------------------------------------

DUPLICATE_KEYS = [
    # (text, key in the message, place of the repeated key)
    ("a: 1\nb: 2\na: 3\n", "a", "line 3, column 1"),
    ("top:\n  ключ: 1\n  ключ: 2\n", "ключ", "line 3, column 3"),
    ("a: 1\r\nb:\r\n  c: 1\r\n  c: 2\r\n", "c", "line 4, column 3"),
    ("{x: 1, y: 2, x: 3}\n", "x", "line 1, column 14"),
    # Two keys that are one Python key: found while converting.
    ('1: a\n"1": b\n', "1", "line 2, column 1"),
    # An alias key and the key its anchor names.
    ("&k a: 1\n*k : 2\n", "a", "line 2, column 1"),
]


def test_repeated_keys_are_placed_by_line_and_column():
    loaders = [
        ("safe_load", vesk_yaml.safe_load),
        ("safe_loads", vesk_yaml.safe_loads),
        ("parse", vesk_yaml.parse),
        ("YAML.safe_load", vesk_yaml.YAML(typ="safe").safe_load),
    ]
    for text, key, place in DUPLICATE_KEYS:
        for name, load in loaders:
            with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
                value = load(text)
                # A document finds keys that make one Python key when it
                # converts.
                if isinstance(value, vesk_yaml.YamlDocument):
                    value.to_dict()
            assert str(caught.value) == f"duplicate key: {key}", (text, name)
            if name == "parse" and key == "1":
                continue  # a document's tree may have moved from its text
            assert notes(caught.value) == [f"the repeated key is at {place}"], (text, name)


def test_front_matter_repeated_keys_are_placed():
    with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
        vesk_yaml.read_markdown_str("---\ntitle: a\ntitle: b\n---\nbody\n")
    assert notes(caught.value) == ["the repeated key is at line 2, column 1",
                                   "in the front matter, whose first line is line 2 of the text"]


def test_unknown_aliases_are_named():
    rows = [
        ("a: *x\n", "x", "at char 3 line 1 column 4"),
        ("list: [1, *nope]\n", "nope", "at char 10 line 1 column 11"),
        ("- &a 1\n---\n- *a\n", "a", "line 3 column 3"),
    ]
    for text, name, position in rows:
        for load in (vesk_yaml.safe_load, vesk_yaml.safe_loads, vesk_yaml.parse,
                     vesk_yaml.parse_all_docs):
            with pytest.raises(vesk_yaml.YamlParseError) as caught:
                load(text)
            assert "unknown anchor" in str(caught.value) and position in str(caught.value)
            assert notes(caught.value) == [f"the alias is '*{name}'"], (text, load)
    # The streaming roads too.
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        list(vesk_yaml.parse_stream("a: *x\n"))
    assert notes(caught.value) == ["the alias is '*x'"]
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        list(vesk_yaml.YAML().load_stream(io.StringIO("a: *x\n")))
    assert notes(caught.value) == ["the alias is '*x'"]


def test_a_stream_file_notes_the_alias_then_the_file(tmp_path):
    path = tmp_path / "alias.yaml"
    path.write_text("a: 1\nb: *x\n", encoding="utf-8")
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        list(vesk_yaml.YAML().load_stream_file(str(path)))
    assert notes(caught.value) == ["the alias is '*x'", f"in file '{path}'"]
