"""YamlDocument: the class, read access, key lookup by text, aliases in read
values, and re-entrant reads under the shared borrow."""

import pytest

import vesk_yaml


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


@pytest.mark.parametrize(
    "text, kind",
    [("a: 1", "mapping"), ("- 1", "sequence"), ("5", "scalar"), ("", "null")],
)
def test_fresh_document(text, kind):
    doc = vesk_yaml.parse(text)
    assert type(doc) is vesk_yaml.YamlDocument
    assert doc.version() == "1.2"
    assert doc._revision() == 0
    assert doc.root_type() == kind


def test_the_class_is_final_and_cannot_be_called():
    with pytest.raises(TypeError):
        vesk_yaml.YamlDocument()
    with pytest.raises(TypeError):
        type("Sub", (vesk_yaml.YamlDocument,), {})
    assert vesk_yaml.YamlDocument.__module__ == "vesk_yaml"
    assert vesk_yaml.YamlDocument.__name__ == "YamlDocument"


@pytest.mark.parametrize(
    "text",
    [
        "a: 1",
        "'a': 1",
        '"a": 1',
        "&x a: 1",
        "!t a: 1",
        "# note\nb: 0\n# c\na: 1",
        "? a\n: 1",
    ],
)
def test_keys_are_found_by_their_text(text):
    doc = vesk_yaml.parse(text)
    assert doc["a"] == 1
    assert "a" in doc
    assert doc.get("a") == 1
    assert doc.get("a", 7) == 1


def test_keys_are_found_by_their_text_whatever_their_style():
    doc = vesk_yaml.parse("\"a\": 1\n'b': 2\n")
    assert doc["a"] == 1 and doc.get("b") == 2 and "a" in doc
    doc = vesk_yaml.parse('"a": 1\na: 2\n', allow_duplicate_keys=True)
    assert doc["a"] == 2 and len(doc) == 1


# Large mappings are searched through an index, small ones by a scan: both
# find keys of every style and never a complex key's inner text.
@pytest.mark.parametrize("filler", [0, 100])
def test_large_and_small_mappings_find_the_same_keys(filler):
    head = "".join(f"k{i}: {i}\n" for i in range(filler))
    doc = vesk_yaml.parse(head + '"a": 1\n!!str b: 3\n? [c]\n: 4\n\'d\': 5\ne: 6\ne: 7\n',
                          allow_duplicate_keys=True)
    assert len(doc) == filler + 5
    assert doc["a"] == 1 and doc.get("a") == 1 and "a" in doc
    assert doc["b"] == 3 and doc["d"] == 5 and doc["e"] == 7
    assert "c" not in doc and doc.get("c", 9) == 9
    if filler:
        assert doc[f"k{filler - 1}"] == filler - 1


def test_missing_keys():
    doc = vesk_yaml.parse("a: 1")
    with pytest.raises(KeyError) as caught:
        doc["b"]
    assert caught.value.args == ("Key 'b' not found",)
    assert "b" not in doc
    assert doc.get("b") is None
    assert doc.get("b", 7) == 7
    assert doc.get("b", None) is None
    assert doc.get(key="b", default=3) == 3


def test_sequence_access():
    doc = vesk_yaml.parse("- x\n- 2\n")
    assert doc[0] == "x" and doc[1] == 2 and doc[True] == 2
    with pytest.raises(IndexError) as caught:
        doc[2]
    assert caught.value.args == ("Index 2 out of range (len=2)",)
    assert "x" not in doc
    assert doc.get("0", 7) == 7


@pytest.mark.parametrize(
    "text, key, message",
    [
        ("- x", -1, "Index must be an integer"),
        ("- x", "a", "Index must be an integer"),
        ("- x", 1.0, "Index must be an integer"),
        ("- x", 2**64, "Index must be an integer"),
        ("a: 1", 0, "Key must be a string"),
        ("a: 1", "\ud800", "Key must be a string"),
        ("5", "a", "YamlDocument is not subscriptable"),
        ("", 0, "YamlDocument is not subscriptable"),
    ],
)
def test_subscript_type_errors(text, key, message):
    with pytest.raises(vesk_yaml.YamlTypeError) as caught:
        vesk_yaml.parse(text)[key]
    assert caught.value.args == (message,)


def test_messages_follow_the_language():
    vesk_yaml.set_language("zh-CN")
    with pytest.raises(KeyError) as caught:
        vesk_yaml.parse("a: 1")["b"]
    assert caught.value.args == ("键 'b' 未找到",)


@pytest.mark.parametrize("call", [lambda doc: 1 in doc, lambda doc: doc.get(1)])
def test_in_and_get_need_str_keys(call):
    with pytest.raises(TypeError) as caught:
        call(vesk_yaml.parse("a: 1"))
    assert caught.value.__notes__ == ["while processing 'key'"]


@pytest.mark.parametrize(
    "text, length, items",
    [
        # Keys come as to_dict gives them and item access takes them: str.
        ("1: a\nb: c\n", 2, ["1", "b"]),
        ("true: a\n'q': c\n", 2, ["true", "q"]),
        ("- 1\n- x\n", 2, [1, "x"]),
        ("5", 0, []),
        ("", 0, []),
        ("{a: 1}: x\n", 1, [{"a": 1}]),
    ],
)
def test_len_and_iteration(text, length, items):
    doc = vesk_yaml.parse(text)
    assert len(doc) == length
    assert list(doc) == items
    if doc.root_type() == "mapping" and not isinstance(items[0], dict):
        assert {key: doc[key] for key in doc} == doc.to_dict()
    first, second = iter(doc), iter(doc)
    assert first is not second


def test_values_convert_with_the_documents_schema_and_aliases():
    doc = vesk_yaml.parse("a: &x {k: [1, yes]}\nb: *x\nc: [*x, &y 2, *y]\n&z d: *z\n")
    assert doc["b"] == {"k": [1, "yes"]}
    assert doc.get("b") == {"k": [1, "yes"]}
    assert doc["c"] == [{"k": [1, "yes"]}, 2, 2]
    assert doc["d"] == "d"
    assert list(vesk_yaml.parse("- &x 1\n- *x\n")) == [1, 1]
    assert vesk_yaml.parse("- &x 1\n- *x\n")[1] == 1


def test_an_alias_takes_the_anchor_before_it_in_read_values():
    doc = vesk_yaml.parse("a: &x 1\nb: *x\nc: &x 2\nd: *x\n")
    assert [doc[k] for k in "abcd"] == [1, 1, 2, 2]


def test_reads_may_nest_under_the_shared_borrow(clean_type_handlers):
    doc = vesk_yaml.parse("a: !probe x\nb: 2\n")
    seen = []

    class Probe:
        python_type = None

        def can_parse(self, text):
            return True

        def from_yaml(self, text):
            # Called while doc["a"] holds its shared borrow.
            seen.append((doc["b"], "b" in doc, len(doc), doc.get("b")))
            return text.upper()

    vesk_yaml.register_type("!probe", Probe())
    assert doc["a"] == "X"
    assert seen == [(2, True, 2, 2)]
