"""The loading functions: inputs, arguments, failures and their messages,
and which loads run the tag handlers."""

import pytest

import vesk_yaml


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


@pytest.mark.parametrize(
    "yaml",
    ["a: 1", b"a: 1", bytearray(b"a: 1"), [97, 58, 32, 49], memoryview(b"a: 1")],
    ids=["str", "bytes", "bytearray", "list", "memoryview"],
)
def test_parse_takes_str_and_bytes_like_input(yaml):
    doc = vesk_yaml.parse(yaml)
    assert doc["a"] == 1


@pytest.mark.parametrize(
    "yaml",
    [123, None, [97, 256], [97, -1], ["a"], {"a": 1}, 1.5],
    ids=["int", "None", "byte-too-big", "negative", "str-items", "dict", "float"],
)
def test_parse_refuses_other_input(yaml):
    with pytest.raises(vesk_yaml.YamlTypeError, match=r"^Expected str or bytes$"):
        vesk_yaml.parse(yaml)


@pytest.mark.parametrize(
    "data, detail",
    [
        (b"\xff", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"a: \xc3", "incomplete utf-8 byte sequence from index 3"),
        (b"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"),
        (b"a\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 1"),
        (b"\xf0\x90\x80A", "invalid utf-8 sequence of 3 bytes from index 0"),
        (b"x\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 1"),  # a surrogate
        (b"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"),  # overlong
        (b"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"),  # > U+10FFFF
    ],
)
def test_bytes_must_be_utf8(data, detail):
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.parse(data)
    assert str(caught.value) == "Invalid UTF-8: " + detail


@pytest.mark.parametrize("fn", ["safe_load", "safe_loads", "parse_all_docs"])
def test_only_parse_takes_bytes(fn):
    with pytest.raises(TypeError) as caught:
        getattr(vesk_yaml, fn)(b"a: 1")
    assert not isinstance(caught.value, vesk_yaml.YamlTypeError)
    assert caught.value.__notes__ == ["while processing 'yaml'"]


@pytest.mark.parametrize(
    "kwargs, exception, argument",
    [
        ({"max_depth": -1}, OverflowError, "max_depth"),
        ({"max_depth": 2**64}, OverflowError, "max_depth"),
        ({"max_depth": "3"}, TypeError, "max_depth"),
        ({"allow_duplicate_keys": 1}, TypeError, "allow_duplicate_keys"),
        ({"schema": None}, TypeError, "schema"),
    ],
)
@pytest.mark.parametrize("fn", ["parse", "parse_all_docs", "safe_load", "safe_loads"])
def test_argument_conversion_failures_name_the_argument(fn, kwargs, exception, argument):
    with pytest.raises(exception) as caught:
        getattr(vesk_yaml, fn)("a: 1", **kwargs)
    assert caught.value.__notes__ == [f"while processing '{argument}'"]


@pytest.mark.parametrize("value", [1, 0, None, "yes"])
def test_resolve_merges_takes_only_bools(value):
    with pytest.raises(TypeError) as caught:
        vesk_yaml.parse("a: 1", resolve_merges=value)
    assert caught.value.__notes__ == ["while processing 'resolve_merges'"]


def test_argument_errors_come_before_input_errors():
    # The input is read only after every argument converted.
    with pytest.raises(OverflowError):
        vesk_yaml.parse(123, max_depth=-1)


def test_max_depth_accepts_objects_with_index():
    class Depth:
        def __index__(self):
            return 2

    with pytest.raises(vesk_yaml.YamlMaxDepthError, match=r"max=2\)"):
        vesk_yaml.safe_load("a: [[1]]", max_depth=Depth())


@pytest.mark.parametrize("fn", ["parse", "parse_all_docs", "safe_load", "safe_loads"])
def test_unknown_schema_is_a_type_error(fn):
    with pytest.raises(vesk_yaml.YamlTypeError, match="no-such-schema"):
        getattr(vesk_yaml, fn)("a: 1", schema="no-such-schema")


# A text that each built-in schema reads differently from every other.
SCHEMA_TEXT = "a: 1\nb: yes\nc: 0o7\ne: null\n"
SCHEMA_READINGS = {
    "core": {"a": 1, "b": "yes", "c": 7, "e": None},
    "json": {"a": 1, "b": "yes", "c": "0o7", "e": None},
    "yaml1.1": {"a": 1, "b": True, "c": 7, "e": None},
    "failsafe": {"a": "1", "b": "yes", "c": "0o7", "e": "null"},
}


@pytest.mark.parametrize(
    "schema, meant",
    [
        ("core", "core"), ("CORE", "core"), ("Core", "core"),
        ("json", "json"), ("JSON", "json"), ("yaml.org,2002:json", "json"),
        ("yaml1.1", "yaml1.1"), ("1.1", "yaml1.1"), ("YAML1.1", "yaml1.1"),
        ("failsafe", "failsafe"), ("Failsafe", "failsafe"),
    ],
)
def test_schema_names_are_resolved(schema, meant):
    assert vesk_yaml.safe_load(SCHEMA_TEXT, schema=schema) == SCHEMA_READINGS[meant]


LOAD_FAILURES = [
    ("a: 1\na: 2\n", vesk_yaml.YamlDuplicateKeyError, "duplicate key: a", "重複したキー：a"),
    ("a: [[[1]]]", vesk_yaml.YamlMaxDepthError, "Maximum YAML depth exceeded (max=3)",
     "YAMLの最大深度を超えました (max=3)"),
]


@pytest.mark.parametrize(
    "max_depth, limit",
    [(None, 256), (1000, 256), (10**6, 256), (200, 200)],
)
@pytest.mark.parametrize("fn", ["parse", "parse_all_docs", "safe_load", "safe_loads"])
def test_depth_refusal_names_the_limit_hit(fn, max_depth, limit):
    # Keys nested in keys stop at a fixed 256 levels whatever max_depth allows.
    kwargs = {} if max_depth is None else {"max_depth": max_depth}
    with pytest.raises(vesk_yaml.YamlMaxDepthError) as caught:
        getattr(vesk_yaml, fn)("? " * 300 + "a", **kwargs)
    assert caught.value.args == (f"Maximum YAML depth exceeded (max={limit})",)


@pytest.mark.parametrize("text, exception, english, japanese", LOAD_FAILURES)
@pytest.mark.parametrize("fn", ["parse", "parse_all_docs", "safe_load", "safe_loads"])
def test_load_failures_map_to_classes_with_translated_messages(fn, text, exception, english, japanese):
    load = getattr(vesk_yaml, fn)
    with pytest.raises(exception) as caught:
        load(text, max_depth=3)
    assert caught.value.args == (english,)
    vesk_yaml.set_language("ja-JP")
    with pytest.raises(exception) as caught:
        load(text, max_depth=3)
    assert caught.value.args == (japanese,)


@pytest.mark.parametrize("language", ["en", "zh-CN", "ja-JP", "ko-KR"])
def test_parser_failures_keep_their_text_in_every_language(language):
    vesk_yaml.set_language(language)
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.safe_load("a: [1, 2")
    assert str(caught.value).startswith("YAML parse error: ")
    assert "line 1" in str(caught.value)


@pytest.mark.parametrize(
    "text", ["", "  \n\n", "# nothing\n"], ids=["empty", "blank", "comment"]
)
def test_empty_texts(text):
    assert vesk_yaml.safe_load(text) is None
    assert vesk_yaml.parse(text).root_type() == "null"


@pytest.mark.parametrize("text", ["", " \n\n", "\ufeff", "\ufeff\n"])
def test_empty_streams(text):
    # A byte-order mark is no content: with white space alone it holds no
    # document, as the empty text does.
    assert vesk_yaml.parse_all_docs(text) == []
    assert vesk_yaml.safe_loads(text) == []
    assert vesk_yaml.safe_load(text) is None


def test_duplicate_keys_may_be_allowed():
    assert vesk_yaml.safe_load("a: 1\nb: 2\na: 3", allow_duplicate_keys=True) == {"a": 3, "b": 2}
    # Different texts are different keys, null-like or not.
    assert vesk_yaml.safe_load("~: 1\nnull: 2") == {"~": 1, "null": 2}


@pytest.mark.parametrize(
    "key", ["~", "null", "NULL", "Null", "nUlL", "''", '""', "nul", "nulls", "~~", "None", "' '"]
)
def test_a_repeated_key_is_refused_null_like_or_not(key):
    with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
        vesk_yaml.safe_load(f"{key}: 1\n{key}: 2")


def test_parse_all_docs_gives_one_document_per_section():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\n- x\n---\n5\n")
    assert [doc.root_type() for doc in docs] == ["mapping", "sequence", "scalar"]
    assert docs[0]["a"] == 1 and docs[1][0] == "x"
    assert vesk_yaml.safe_loads("a: 1\n---\n- x\n---\n5\n") == [{"a": 1}, ["x"], 5]


def test_safe_loads_fails_as_a_whole():
    with pytest.raises(vesk_yaml.YamlParseError):
        vesk_yaml.safe_loads("a: 1\n---\nb: [\n")


def test_schema_of_parse_applies_to_read_access():
    doc = vesk_yaml.parse("a: 1\nb: yes\n", schema="yaml1.1")
    assert doc["a"] == 1 and doc["b"] is True
    assert vesk_yaml.parse("a: 1", schema="failsafe")["a"] == "1"


class TestParseFile:
    def test_reads_the_file(self, tmp_path):
        path = tmp_path / "config.yaml"
        path.write_text("name: demo\nlist: [1, 2]\n", encoding="utf-8")
        doc = vesk_yaml.parse_file(str(path))
        assert doc["name"] == "demo" and doc["list"] == [1, 2]
        assert vesk_yaml.parse_file(str(path), schema="failsafe")["list"] == ["1", "2"]

    def test_missing_file(self, tmp_path):
        with pytest.raises(OSError) as caught:
            vesk_yaml.parse_file(str(tmp_path / "missing.yaml"))
        assert str(caught.value) == "Failed to read file: No such file or directory (os error 2)"

    def test_directory(self, tmp_path):
        with pytest.raises(OSError) as caught:
            vesk_yaml.parse_file(str(tmp_path))
        assert str(caught.value) == "Failed to read file: Is a directory (os error 21)"

    def test_invalid_utf8(self, tmp_path):
        path = tmp_path / "bad.yaml"
        path.write_bytes(b"a: \xff\n")
        with pytest.raises(OSError) as caught:
            vesk_yaml.parse_file(str(path))
        assert str(caught.value) == "Failed to read file: stream did not contain valid UTF-8"

    # Callers catch a missing file as they catch open()'s: the failure is of
    # the OSError subclass open() raises for the same path, message unchanged.
    @pytest.mark.parametrize(
        "call, where, mode",
        [
            (vesk_yaml.parse_file, "missing.yaml", "r"),
            (vesk_yaml.parse_file, ".", "r"),
            (vesk_yaml.parse_file, "file.yaml/inside", "r"),
            (lambda path: vesk_yaml.YAML().parse_file(path), "missing.yaml", "r"),
            (vesk_yaml.read_markdown, "missing.md", "r"),
            (lambda path: vesk_yaml.YAML().load_stream_file(path), "missing.yaml", "r"),
            (lambda path: vesk_yaml.dump_file({"a": 1}, path), "no/such/dir.yaml", "w"),
        ],
    )
    def test_a_file_that_cannot_be_opened_fails_as_open_does(self, tmp_path, call, where, mode):
        (tmp_path / "file.yaml").write_text("a: 1\n")
        path = str(tmp_path / where)
        with pytest.raises(OSError) as opened:
            open(path, mode)
        with pytest.raises(OSError) as caught:
            call(path)
        assert type(caught.value) is type(opened.value) is not OSError
        assert str(caught.value).startswith(("Failed to read file: ", "Failed to write file: "))

    def test_schema_is_checked_before_the_file(self, tmp_path):
        with pytest.raises(vesk_yaml.YamlTypeError):
            vesk_yaml.parse_file(str(tmp_path / "missing.yaml"), schema="nope")

    @pytest.mark.parametrize("kind", ["pathlib", "bytes"])
    def test_only_str_paths(self, tmp_path, kind):
        path = tmp_path / "x.yaml"
        path.write_text("a: 1")
        with pytest.raises(TypeError) as caught:
            vesk_yaml.parse_file(path if kind == "pathlib" else bytes(path))
        assert caught.value.__notes__ == ["while processing 'path'"]

    def test_load_failures(self, tmp_path):
        path = tmp_path / "dup.yaml"
        path.write_text("a: 1\na: 2\n")
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
            vesk_yaml.parse_file(str(path))
        assert vesk_yaml.parse_file(str(path), allow_duplicate_keys=True)["a"] == 2


def env_handler(text):
    return "/opt/" + text


LOADS = {
    "safe_load": lambda text, path: vesk_yaml.safe_load(text),
    "parse": lambda text, path: {"v": vesk_yaml.parse(text)["v"]},
    "parse_bytes": lambda text, path: {"v": vesk_yaml.parse(text.encode())["v"]},
    "parse_file": lambda text, path: {"v": vesk_yaml.parse_file(path)["v"]},
    "safe_loads": lambda text, path: vesk_yaml.safe_loads(text)[0],
    "parse_all_docs": lambda text, path: {"v": vesk_yaml.parse_all_docs(text)[0]["v"]},
}


@pytest.mark.parametrize(
    "load, applies",
    [("safe_load", True), ("parse", True), ("parse_bytes", True), ("parse_file", True),
     ("safe_loads", False), ("parse_all_docs", False)],
)
def test_which_loads_run_the_tag_handlers(load, applies, tmp_path, clean_tag_handlers):
    text = "v: !env home\n"
    path = tmp_path / "tagged.yaml"
    path.write_text(text)
    vesk_yaml.register_tag("!env", env_handler)
    assert LOADS[load](text, str(path)) == {"v": "/opt/home" if applies else "home"}
