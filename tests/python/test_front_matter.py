"""read_markdown and read_markdown_str: YAML front matter and the body."""

import pathlib

import pytest

import vesk_yaml


@pytest.mark.parametrize(
    "text, expected",
    [
        ("---\ntitle: x\n---\nhello\n", ({"title": "x"}, "hello")),
        ("---\r\ntitle: x\r\n---\r\nhello\r\n", ({"title": "x"}, "hello")),
        ("\n\n  \t---\ntitle: x\n---\n\n  hello  \n\n", ({"title": "x"}, "hello")),
        # The closing line may carry trailing blanks, and may end the text.
        ("---\ntitle: x\n---  \t\nhello", ({"title": "x"}, "hello")),
        ("---\ntitle: x\n---", ({"title": "x"}, "")),
        # Only a line of its own closes: a marker inside a value, or an
        # indented line of a block scalar, is part of the front matter.
        ("---\ntitle: a---b\n---\nrest", ({"title": "a---b"}, "rest")),
        ("---\ntext: |\n  ---\n  more\n---\nbody", ({"text": "---\nmore\n"}, "body")),
        ("---\ntitle: x ---\n---\nrest", ({"title": "x ---"}, "rest")),
        # The front text keeps its end: a kept block scalar keeps its lines.
        ("---\nnote: |+\n  x\n\n---\nb", ({"note": "x\n\n"}, "b")),
        # Four dashes: the opening marker, then a dash starting the front text.
        ("----\n- a\n---\nb", ([None, "a"], "b")),
        # Aliases are expanded, merge keys resolved.
        ("---\na: &x 1\nb: *x\n---\n", ({"a": 1, "b": 1}, "")),
        ("---\nbase: &b {x: 1}\nc:\n  <<: *b\n  y: 2\n---\n",
         ({"base": {"x": 1}, "c": {"x": 1, "y": 2}}, "")),
        # Any value, not only a mapping; a null front matter is None, but the
        # body is still trimmed.
        ("---\n[1, 2]\n---\nb", ([1, 2], "b")),
        ("---\n~\n---\n  body  \n", (None, "body")),
        ("---\ntitle: x\n---\nbody\n---\nmore\n", ({"title": "x"}, "body\n---\nmore")),
    ],
)
def test_front_matter_and_body(text, expected):
    assert vesk_yaml.read_markdown_str(text) == expected


@pytest.mark.parametrize(
    "text, rest",
    [
        ("# Title\n\n---\na: 1\n---\n", "# Title\n\n---\na: 1\n---\n"),
        ("\ufeff---\na: 1\n---\nb\n", "\ufeff---\na: 1\n---\nb\n"),
        ("\n  ---\na: 1\nno closing line\n", "---\na: 1\nno closing line\n"),
        ("---\na: 1 ---\n", "---\na: 1 ---\n"),
        ("---\n  \n---\nbody \n", "---\n  \n---\nbody \n"),
        ("---\n---\n", "---\n---\n"),
        ("  \n\t", ""),
        ("", ""),
    ],
)
def test_without_front_matter_the_rest_is_returned_as_it_ends(text, rest):
    assert vesk_yaml.read_markdown_str(text) == (None, rest)


def test_alias_expansion_keeps_its_budget():
    lines = ["l0: &l0 [lol]"] + [
        f"l{n}: &l{n} [" + ", ".join([f"*l{n - 1}"] * 9) + "]" for n in range(1, 10)]
    text = "---\n" + "\n".join(lines) + "\n---\nbody"
    with pytest.raises(vesk_yaml.YamlParseError, match="limit of 1000000 values"):
        vesk_yaml.read_markdown_str(text)


def test_the_schema_applies_to_the_front_matter():
    text = "---\nn: 0x10\nb: yes\n---\n"
    assert vesk_yaml.read_markdown_str(text) == ({"n": 16, "b": "yes"}, "")
    assert vesk_yaml.read_markdown_str(text, schema="failsafe") == ({"n": "0x10", "b": "yes"}, "")
    assert vesk_yaml.read_markdown_str(text, schema="yaml1.1") == ({"n": 16, "b": True}, "")


@pytest.mark.parametrize("text", ["no front matter", "---\na: 1\n---\n"])
def test_an_unknown_schema_is_refused_with_or_without_front_matter(text):
    with pytest.raises(vesk_yaml.YamlTypeError, match="^Unsupported schema 'nope'"):
        vesk_yaml.read_markdown_str(text, schema="nope")


def test_duplicate_keys_are_refused():
    with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
        vesk_yaml.read_markdown_str("---\na: 1\na: 2\n---\n")
    assert str(caught.value) == "duplicate key: a"


def test_depth_is_limited():
    with pytest.raises(vesk_yaml.YamlMaxDepthError, match=r"\(max=2\)"):
        vesk_yaml.read_markdown_str("---\na: {b: {c: 1}}\n---\n", max_depth=2)
    assert vesk_yaml.read_markdown_str("---\na: {b: 1}\n---\n", max_depth=3)[0] == {"a": {"b": 1}}


def test_positions_count_from_the_start_of_the_front_text():
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.read_markdown_str("\n\n---\n\n\nok: 1\nbad: [\n---\nbody")
    # The front text starts at "ok: 1" (its leading line breaks trimmed): the
    # unclosed bracket is on its line 2, not on line 7 of the whole input.
    assert str(caught.value) == "YAML parse error: unclosed bracket '[' at char 11 line 2 column 6"
    # A note says where the front text starts in the whole input.
    assert caught.value.__notes__ == ["in the front matter, whose first line is line 6 of the text"]


def test_read_markdown_reads_a_file(tmp_path):
    page = tmp_path / "page.md"
    page.write_text("---\ntitle: Notes\ntags: [a, b]\n---\n\n# Notes\n", encoding="utf-8")
    assert vesk_yaml.read_markdown(str(page)) == ({"title": "Notes", "tags": ["a", "b"]}, "# Notes")
    assert vesk_yaml.read_markdown(path=str(page), schema="failsafe", max_depth=5)[0] == {
        "title": "Notes", "tags": ["a", "b"]}


def test_read_markdown_failures(tmp_path):
    missing = tmp_path / "missing.md"
    with pytest.raises(OSError, match="^Failed to read file: "):
        vesk_yaml.read_markdown(str(missing))
    # The file is read before the schema name is checked.
    with pytest.raises(OSError):
        vesk_yaml.read_markdown(str(missing), schema="nope")
    page = tmp_path / "page.md"
    page.write_text("plain", encoding="utf-8")
    with pytest.raises(vesk_yaml.YamlTypeError):
        vesk_yaml.read_markdown(str(page), schema="nope")
    page.write_bytes(b"---\na: \xff\n---\n")
    with pytest.raises(OSError, match="valid UTF-8"):
        vesk_yaml.read_markdown(str(page))


@pytest.mark.parametrize(
    "call",
    [
        lambda: vesk_yaml.read_markdown(pathlib.Path("page.md")),
        lambda: vesk_yaml.read_markdown(b"page.md"),
        lambda: vesk_yaml.read_markdown_str(b"---\na: 1\n---\n"),
        lambda: vesk_yaml.read_markdown_str("", schema=None),
        lambda: vesk_yaml.read_markdown_str("", max_depth="1"),
    ],
)
def test_argument_types(call):
    with pytest.raises(TypeError):
        call()


def test_max_depth_out_of_range():
    with pytest.raises(OverflowError):
        vesk_yaml.read_markdown_str("", max_depth=-1)
