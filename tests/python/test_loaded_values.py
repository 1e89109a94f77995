"""What loading gives, as tables of text and value: key identity, merge keys,
integers of any size, the core types' tags and alias keys. Every loading road
must give these results (safe_load is the reference; parse and to_dict agree
where the table says so)."""

import math
import re

import pytest

import vesk_yaml

BIG = 123456789012345678901234567890


# Keys are str, so two keys are one key when their texts are equal, whatever
# their style or tag. Each row: text, the value with duplicates allowed (the
# later value wins, at the place of the first key), the key named by the
# failure with duplicates refused (None: no failure).
KEY_IDENTITY = [
    ("a: 1\n'a': 2\n", {"a": 2}, "a"),
    ('a: 1\n"a": 2\n', {"a": 2}, "a"),
    ("'a': 1\n\"a\": 2\n", {"a": 2}, "a"),
    ("a: 1\nb: 0\n'a': 2\n", {"a": 2, "b": 0}, "a"),
    ("x:\n  a: 1\n  'a': 2\n", {"x": {"a": 2}}, "a"),
    ("x:\n  y:\n    \"k\": 1\n    k: 2\n", {"x": {"y": {"k": 2}}}, "k"),
    ('{a: 1, "a": 2}', {"a": 2}, "a"),
    ("x: {'a': 1, a: 2}\n", {"x": {"a": 2}}, "a"),
    ("- {a: 1, 'a': 2}\n", [{"a": 2}], "a"),
    ('1: a\n"1": b\n', {"1": "b"}, "1"),
    ("true: a\n'true': b\n", {"true": "b"}, "true"),
    ("!!str a: 1\na: 2\n", {"a": 2}, "a"),
    ("? |-\n  a\n: 1\na: 2\n", {"a": 2}, "a"),
    # Null-like keys are keys like any other: their texts decide.
    ("null: 1\nnull: 2\n", {"null": 2}, "null"),
    ("Null: 1\nNull: 2\n", {"Null": 2}, "Null"),
    ("~: 1\n~: 2\n", {"~": 2}, "~"),
    ("~: 1\n'~': 2\n", {"~": 2}, "~"),
    ("null: 1\n'null': 2\n", {"null": 2}, "null"),
    ("'': 1\n\"\": 2\n", {"": 2}, ""),
    (": 1\n: 2\n", {"~": 2}, "~"),
    ("? \n: 1\n? \n: 2\n", {"~": 2}, "~"),
    ("x:\n  ? \n  : 1\n  ~: 2\n", {"x": {"~": 2}}, "~"),
    ("{null: 1, null: 2}", {"null": 2}, "null"),
    ("null: 1\n~: 2\n'': 3\nNULL: 4\n", {"null": 1, "~": 2, "": 3, "NULL": 4}, None),
    # Different texts are different keys.
    ("a: 1\n'a ': 2\n'A': 3\n", {"a": 1, "a ": 2, "A": 3}, None),
]


@pytest.mark.parametrize("text, allowed, repeated", KEY_IDENTITY)
def test_keys_are_identified_by_their_text(text, allowed, repeated):
    loaded = vesk_yaml.safe_load(text, allow_duplicate_keys=True)
    assert loaded == allowed
    if isinstance(allowed, dict):
        assert list(loaded) == list(allowed)
    assert vesk_yaml.parse(text, allow_duplicate_keys=True).to_dict() == allowed
    if repeated is None:
        assert vesk_yaml.safe_load(text) == allowed
        return
    for load in (vesk_yaml.safe_load, vesk_yaml.safe_loads, vesk_yaml.parse):
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
            load(text)
        assert str(caught.value) == f"duplicate key: {repeated}"


# An alias used as a key is the key its anchor names. Rows as above.
ALIAS_KEYS = [
    ("&k 1: a\n*k : b\n", {"1": "b"}, "1"),
    ("a: &k 1\nb:\n  *k : x\n  '1': y\n", {"a": 1, "b": {"1": "y"}}, "1"),
    ("a: &k '~'\nb: {*k : x, ~: y}\n", {"a": "~", "b": {"~": "y"}}, "~"),
    ("a: &k null\nb: {*k : x, null: y}\n", {"a": None, "b": {"null": "y"}}, "null"),
    ("&k a: 1\nb:\n  *k : 2\n  a: 3\n", {"a": 1, "b": {"a": 3}}, "a"),
    ("x: &k key\ny:\n  *k : v\n", {"x": "key", "y": {"key": "v"}}, None),
    ("[&k x, {*k : 1}]", ["x", {"x": 1}], None),
    ("a: &k 'quoted'\nb: {*k : 1, quoted: 2}\n", {"a": "quoted", "b": {"quoted": 2}}, "quoted"),
    # The anchor most recently named before the alias.
    ("- &k a\n- &k b\n- {*k : 1}\n", ["a", "b", {"b": 1}], None),
    # The anchored value a repeated key overrode stays the alias key's.
    ("k: &a key\n*a : v\nk: x\n", {"key": "v", "k": "x"}, "k"),
    ("k: &a key\nm:\n  *a : v\nk: x\n", {"m": {"key": "v"}, "k": "x"}, "k"),
    # (Also one inside an anchored value that waits for an alias of its own.)
    ("k: &m\n  z: &a key\n*a : v\nk: x\n", {"key": "v", "k": "x"}, "k"),
    ("k: &m\n  - &a x\nk: 1\nd: {*a : v}\n", {"k": 1, "d": {"x": "v"}}, "k"),
    # (And one on a repeated key kept at its first key's place.)
    ("- b:\n   a: 1\n   &a a: 2\n  b: g\n- {*a : v}\n", [{"b": "g"}, {"a": "v"}], "b"),
    # (And one inside the overridden value that an alias after it takes
    # with it: the alias key in it takes the scalar.)
    ("k:\n  a: &a key\n  g: &m {*a : 1}\nk: {x: *m}\n", {"k": {"x": {"key": 1}}}, "k"),
]


@pytest.mark.parametrize("text, allowed, repeated", ALIAS_KEYS)
def test_alias_keys_are_the_keys_their_anchors_name(text, allowed, repeated):
    assert vesk_yaml.safe_load(text, allow_duplicate_keys=True) == allowed
    if repeated is None:
        assert vesk_yaml.safe_load(text) == allowed
        return
    for load in (vesk_yaml.safe_load, vesk_yaml.safe_loads, vesk_yaml.parse):
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
            load(text)
        assert str(caught.value) == f"duplicate key: {repeated}"
    assert vesk_yaml.parse(text, allow_duplicate_keys=True).to_dict() == allowed


def test_an_alias_key_of_a_collection_is_that_collections_key_text():
    loaded = vesk_yaml.safe_load("- &s [1, 2]\n- ? *s\n  : v\n")
    (key,) = loaded[1]
    assert key.startswith("Sequence { items: [") and "Alias" not in key


def test_a_document_converts_repeated_collection_keys_as_its_load_allowed():
    # The alias key and the collection key its anchor names make one str:
    # refused by every road unless the load allowed repeated keys.
    text = "{&a [1]: x, *a : y}\n"
    with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
        vesk_yaml.safe_load(text)
    for document in (vesk_yaml.parse(text), vesk_yaml.parse_all_docs(text)[0]):
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
            document.to_dict()
    allowed = vesk_yaml.safe_load(text, allow_duplicate_keys=True)
    assert list(allowed.values()) == ["y"]
    assert vesk_yaml.parse(text, allow_duplicate_keys=True).to_dict() == allowed


# Merge keys: a "<<" whose value is a mapping, an alias of one, or a sequence
# of those takes in the pairs the mapping lacks and goes; own keys first, then
# earlier sources over later ones. Each row: text, the key to look at, its
# value (keys in this order).
MERGES = [
    ("b:\n  <<: {y: 2}\n  z: 3\n", "b", {"y": 2, "z": 3}),
    ("a: &a {x: 1}\nb:\n  <<: [*a, {y: 2}]\n", "b", {"x": 1, "y": 2}),
    ("a: &a {x: 1}\nb:\n  <<: [{y: 2}, *a]\n", "b", {"y": 2, "x": 1}),
    ("a: &a {x: 1}\nc:\n  <<: *a\n  x: 0\n", "c", {"x": 0}),
    ("c:\n  <<: {x: 1}\n  x: 0\n", "c", {"x": 0}),
    ("a: &a {x: 1}\nc: {<<: *a, x: 0}\n", "c", {"x": 0}),
    ("c: {<<: {x: 1}, y: 2}\n", "c", {"x": 1, "y": 2}),
    ("c:\n  <<: [{x: 1}, {x: 2, y: 2}]\n", "c", {"x": 1, "y": 2}),
    (
        "a: &a {k: 1, p: 1}\nb: &b {k: 2, q: 2}\nc:\n  <<: [*a, *b]\n  p: 0\n",
        "c",
        {"k": 1, "q": 2, "p": 0},
    ),
    (
        "a: &a {k: 1}\nc:\n  <<: [*a, {k: 2, m: 2}, {m: 3, n: 3}]\n",
        "c",
        {"k": 1, "m": 2, "n": 3},
    ),
    ("c:\n  <<: {<<: {x: 1}, y: 2}\n", "c", {"x": 1, "y": 2}),
    ("c:\n  <<: []\n  a: 1\n", "c", {"a": 1}),
    ("c:\n  - <<: {x: 1}\n    y: 2\n", "c", [{"x": 1, "y": 2}]),
    # A copied pair goes before the mapping's own, also before the anchor its
    # alias names: the alias still stands for that anchor's value.
    ("b:\n  a: &x 1\n  <<: {k: *x}\n", "b", {"k": 1, "a": 1}),
    ("b:\n  a: &x [1, 2]\n  <<: [{k: *x}]\n", "b", {"k": [1, 2], "a": [1, 2]}),
    ("x: &x {q: 1}\nb:\n  <<: {k: *x}\n  a: &x 2\n", "b", {"k": {"q": 1}, "a": 2}),
    # A source written in place may anchor a node no copy took in (the key
    # is the mapping's own): a later alias still stands for it.
    ("b:\n  <<: {p: &v 1}\n  p: 2\nc: *v\n", "c", 1),
    ("b:\n  <<: [{p: &v [1]}]\n  p: 2\nc: *v\nd: *v\n", "d", [1]),
    # A copied alias names what it named where the text wrote it, whatever
    # anchors of its name stand between it and the merge or ahead of it in
    # the merging mapping; copies define no anchors.
    ("a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n", "e", {"b": "k", "k": {"b": "k"}}),
    ("y: &y 0\nbase: &b {x: *y}\nmid: &y 2\nuse: {<<: *b}\n", "use", {"x": 0}),
    ("a: &a 0\nb1: &b1 {x: *a}\nb2: &b2 {<<: *b1}\na2: &a 5\nuse: {<<: *b2}\n", "use", {"x": 0}),
    ("base: &b {x: &y 1}\nmid: &y 2\nuse: {<<: *b}\nlater: *y\n", "later", 2),
    # An alias key is the key its anchored scalar's text is: an own key of
    # that text hides a copied alias key, and an own alias key a copied key
    # of its text (the load takes one pair, so no repeated key either).
    ("b: &m\n  d: &k key\n  *k : [z]\nu:\n  <<: *m\n  key: 2\n", "u", {"d": "key", "key": 2}),
    ("b: &m\n  d: &k key\n  key: [z]\nu:\n  <<: *m\n  *k : 2\n", "u", {"d": "key", "key": 2}),
    ("b: &m\n  d: &k key\nc: &c {*k : 3}\nu:\n  <<: [*m, *c, {key: 4}]\n", "u",
     {"d": "key", "key": 3}),
    # Anything else stays an ordinary pair.
    ("c:\n  <<: 5\n", "c", {"<<": 5}),
    ("s: &s [1]\nc:\n  <<: *s\n", "c", {"<<": [1]}),
    ("c:\n  '<<': {x: 1}\n", "c", {"<<": {"x": 1}}),
    ("c:\n  !!str <<: {x: 1}\n", "c", {"<<": {"x": 1}}),
]


@pytest.mark.parametrize("text, key, value", MERGES)
def test_merge_keys(text, key, value):
    loaded = vesk_yaml.safe_load(text)[key]
    assert loaded == value
    if isinstance(value, dict):
        assert list(loaded) == list(value)
    assert vesk_yaml.parse(text).to_dict()[key] == value


# A "<<" list names mappings only: any other item is refused by name, never
# dropped. A lone scalar is no list and stays an ordinary pair (above).
@pytest.mark.parametrize(
    "text, named",
    [
        ("use:\n  <<: [{x: 1}, 5]\n", 'item 2 of a "<<" list is not a mapping: the scalar "5"'),
        ("m0: &m0 s\nm1: &m1\n  c: 2\nuse:\n  <<: [*m1, *m0]\n", "*m0 names a node"),
    ],
)
def test_merge_list_of_non_mappings_is_refused(text, named):
    for load in (vesk_yaml.safe_load, vesk_yaml.parse):
        with pytest.raises(vesk_yaml.YamlParseError, match=re.escape(named)):
            load(text)
    # Unresolved, the "<<" is an ordinary key.
    assert "<<" in vesk_yaml.parse(text, resolve_merges=False).to_dict()["use"]


@pytest.mark.parametrize("listed", ["[*m1, *m0]", "*m0", "[*m0]"])
def test_deleting_a_merged_anchor_leaves_text_that_loads(listed):
    d = vesk_yaml.parse(f"m0: &m0\n  a: 1\nm1: &m1\n  c: 2\nuse:\n  <<: {listed}\n")
    merged = d.to_dict()["use"]
    del d["m0"]
    assert vesk_yaml.safe_load(d.to_yaml())["use"] == merged
    assert d.to_dict()["use"] == merged


def test_merges_stay_off_when_not_asked():
    assert vesk_yaml.parse("c:\n  <<: {x: 1}\n", resolve_merges=False).to_dict() == {
        "c": {"<<": {"x": 1}}
    }


# Integer texts of any size are ints under the core and yaml1.1 schemas.
BIG_INTS = [
    ("123456789012345678901234567890", BIG),
    ("-123456789012345678901234567890", -BIG),
    ("+123456789012345678901234567890", BIG),
    ("9223372036854775808", 2**63),
    ("-9223372036854775809", -(2**63) - 1),
    ("00000000000000000000000000000000000000000042", 42),
    ("0xFFFFFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFFFFF),
    ("0xffffffffffffffffffff", 0xFFFFFFFFFFFFFFFFFFFF),
    ("0X-FFFFFFFFFFFFFFFFFFFF", -0xFFFFFFFFFFFFFFFFFFFF),
    ("0x+10000000000000000", 2**64),
    ("0o7777777777777777777777777", 0o7777777777777777777777777),
    ("0o-2000000000000000000000", -(2**64)),
    (" 123456789012345678901234567890 ", BIG),
]


@pytest.mark.parametrize("schema", ["core", "yaml1.1"])
@pytest.mark.parametrize("text, value", BIG_INTS)
def test_integers_of_any_size(schema, text, value):
    loaded = vesk_yaml.safe_load(f"a: {text.strip()}\nb: [{text.strip()}]", schema=schema)
    assert loaded == {"a": value, "b": [value]} and type(loaded["a"]) is int


@pytest.mark.parametrize(
    "text",
    [
        "123456789012345678901234567890x",
        "-0x1FFFFFFFFFFFFFFFFFFF",  # a sign goes after the prefix
        "0x1FFFFFFFFFFFFFFFFFFFG",
        "0o8888888888888888888888",
        "1_000_000_000_000_000_000_000",
        "12345678901234567890123456789.",
    ],
)
def test_wide_look_alikes_stay_text_or_float(text):
    value = vesk_yaml.safe_load(f"a: {text}")["a"]
    if text.endswith("."):
        assert value == float(text)
    else:
        assert value == text


@pytest.mark.parametrize("schema", ["json", "failsafe"])
def test_other_schemas_keep_wide_integers_as_text(schema):
    assert vesk_yaml.safe_load(f"a: {BIG}", schema=schema) == {"a": str(BIG)}


def test_quoted_wide_integers_stay_text():
    assert vesk_yaml.safe_load(f"a: '{BIG}'\nb: \"{BIG}\"") == {"a": str(BIG), "b": str(BIG)}


# The core types' tags read their text by that type, whatever its style.
CORE_TAGS_READ = [
    ('!!int "12"', 12),
    ("!!int 0x1F", 31),
    ("!!int '0x1F'", 31),
    ("!!int '0o17'", 15),
    ("!!int -7", -7),
    (f"!!int '{BIG}'", BIG),
    ("!!int 0x-FFFFFFFFFFFFFFFFFFFF", -0xFFFFFFFFFFFFFFFFFFFF),
    ("!!float 1", 1.0),
    ('!!float "2.5"', 2.5),
    ("!!float 1e3", 1000.0),
    ("!!float 0x10", 16.0),
    ("!!float -.inf", -math.inf),
    (f"!!float {BIG}", float(BIG)),
    ("!!bool true", True),
    ('!!bool "False"', False),
    ("!!null ''", None),
    ("!!null ~", None),
    ("!!null", None),
    ("!!null NULL", None),
    ("!!str 12", "12"),
    ("!<tag:yaml.org,2002:int> '5'", 5),
]


@pytest.mark.parametrize("schema", ["core", "json", "yaml1.1", "failsafe"])
@pytest.mark.parametrize("text, value", CORE_TAGS_READ)
def test_core_tags_read_their_text_as_their_type(schema, text, value):
    loaded = vesk_yaml.safe_load(f"x: {text}\n", schema=schema)["x"]
    assert loaded == value and type(loaded) is type(value)


CORE_TAGS_REFUSED = [
    ("!!int", "1.5"),
    ("!!int", "abc"),
    ("!!int", ""),
    ("!!int", "1_000"),
    ("!!int", "true"),
    ("!!float", "abc"),
    ("!!float", "true"),
    ("!!float", "1e400x"),
    ("!!bool", "1"),
    ("!!bool", "yes"),  # a YAML 1.1 word: refused under core
    ("!!bool", ""),
    ("!!null", "0"),
    ("!!null", "none"),
]


@pytest.mark.parametrize("tag, text", CORE_TAGS_REFUSED)
def test_a_text_that_is_not_of_its_tags_type_is_refused(tag, text):
    with pytest.raises(vesk_yaml.YamlTagError) as caught:
        vesk_yaml.safe_load(f"x: {tag} '{text}'\n")
    assert str(caught.value) == f"Cannot read '{text}' as {tag}"


def test_yaml11_reads_its_own_words_under_core_tags():
    loaded = vesk_yaml.safe_load("a: !!bool yes\nb: !!bool off\n", schema="yaml1.1")
    assert loaded == {"a": True, "b": False}


def test_core_tags_on_keys_keep_the_key_text():
    assert vesk_yaml.safe_load("!!int 0x1F: a\n!!null x: b\n") == {"0x1F": "a", "x": "b"}


@pytest.mark.usefixtures("clean_type_handlers")
def test_a_type_handler_for_a_core_tag_comes_first():
    class Upper:
        python_type = str

        def can_parse(self, text):
            return text != "skip"

        def from_yaml(self, text):
            return text.upper()

        def to_yaml(self, value):
            return value

        def validate(self, value):
            return True

    vesk_yaml.register_type("!!int", Upper())
    assert vesk_yaml.safe_load("a: !!int abc\nb: !!int '7'\n") == {"a": "ABC", "b": "7"}
    assert vesk_yaml.safe_load("a: !!int skip_me\n") == {"a": "SKIP_ME"}
    with pytest.raises(vesk_yaml.YamlTagError):
        vesk_yaml.safe_load("a: !!int skip\n")


# With duplicates allowed, an alias names the node its anchor named when the
# alias was read, whatever replaced that node later. Where anchors are
# involved the replacing pair stands at the end, in the text's order. Rows:
# text, the value (keys in this order).
REPLACED_ANCHORS = [
    ("a: &x 1\na: *x\n", {"a": 1}),
    ("a: 1\nb: &x 2\na: *x\n", {"b": 2, "a": 2}),
    ("a: &x 1\nb: *x\na: 2\n", {"b": 1, "a": 2}),
    ("a: &x 1\na: 2\nb: *x\n", {"a": 2, "b": 1}),
    ("&k a: 1\nb: *k\na: 2\n", {"b": "a", "a": 2}),
    ("a: 1\n&x a: 2\nb: *x\n", {"a": 2, "b": "a"}),
    ("x0: &x A\na: 1\nb: *x\na: &x B\nc: *x\n", {"x0": "A", "b": "A", "a": "B", "c": "B"}),
    ("a: [&x 1, &y 2]\nb: *y\na: *x\nc: *x\n", {"b": 2, "a": 1, "c": 1}),
    (
        "a: &x {p: 1}\nb: *x\na: &y 3\nc: *x\nd: *y\n",
        {"b": {"p": 1}, "a": 3, "c": {"p": 1}, "d": 3},
    ),
    ("\n: &a\n: *a\n", {"~": None}),
    ("~: &n [1]\n~: [*n, *n]\n", {"~": [[1], [1]]}),
    # A node moved to an alias's place, dropped again with the value it
    # moved into, moves on to the next alias.
    ("k:\n  e:\n  - &a z\n  p:\n    g: *a\n  e: i\nk:\n  g:\n  - *a\n", {"k": {"g": ["z"]}}),
    # Without anchors, the later value takes the first key's place.
    ("a: 1\nb: 2\na: 3\n", {"a": 3, "b": 2}),
    # An anchored node inside the dropped value, named by an alias inside
    # another one there that moves to an alias's place, goes along with it.
    ("&a k:\n- &m {t: *a}\nk: x\nz: *m\n", {"k": "x", "z": {"t": "k"}}),
    ("k: [&a v, &m {t: *a}]\nk: x\nz: *m\nw: *a\n", {"k": "x", "z": {"t": "v"}, "w": "v"}),
    ("k: [&a v, &m {t: [*a]}]\nz: {<<: *m}\nk: x\n", {"z": {"t": ["v"]}, "k": "x"}),
    # The dropped value moves to an alias of it in the later one: a merge
    # of a node inside it, read before, still merges.
    ("k: &m [&n {t: 2}]\ni: {<<: *n, u: 1}\nk: *m\n", {"i": {"t": 2, "u": 1}, "k": [{"t": 2}]}),
    ("k: &m {e: &n {t: 2}}\ni: [{<<: [*n]}]\nk: [*m]\n", {"i": [{"t": 2}], "k": [{"e": {"t": 2}}]}),
    # A node moved (to an alias's place) before its holder was dropped is
    # still found: inside the dropped value, which waits...
    ("t:\n  g: &m\n    &a z: q\n    e: *a\n    z: 1\n  g:\nal: [*a]\n", {"t": {"g": None}, "al": ["z"]}),
    # ... and inside one that left the wait for an alias's place.
    ("d:\n  i: &m\n    a: &n {c: 1}\n  i: 1\nt:\n  - b: *m\n    b: *n\nu: *n\n",
     {"d": {"i": 1}, "t": [{"b": {"c": 1}}], "u": {"c": 1}}),
    # A copy of a node inside a dropped value that waits, taken by an alias
    # read before the repeat, names the nodes it named there (copies too).
    ("k: &m\n  &a e:\n  - &n\n    k: *a\nd:\n- <<: *n\nk:\n", {"d": [{"k": "e"}], "k": None}),
    # An alias inside a dropped value names the definition before it, also
    # once its name is defined again before the value moves to an alias's
    # place: in a key that waits, in the tree, or in another waiting value.
    ("&a k: [&m {t: *a}]\nk: x\nq: &a o\nz: *m\n", {"k": "x", "q": "o", "z": {"t": "k"}}),
    ("x: &a 1\nk: [&m {t: *a}]\nk: 2\ny: &a 3\nz: *m\n", {"x": 1, "k": 2, "y": 3, "z": {"t": 1}}),
    ("x: &a {p: 1}\nk: [&m {t: *a}]\nk: 2\ny: &a [3]\nz: *m\n",
     {"x": {"p": 1}, "k": 2, "y": [3], "z": {"t": {"p": 1}}}),
    ("k: [&a v, &m {t: *a}]\nk: 2\ny: &a 3\nz: *m\n", {"k": 2, "y": 3, "z": {"t": "v"}}),
    ("k: [&m {t: &a 5, u: *a}]\nk: 2\ny: &a 3\nz: *m\n", {"k": 2, "y": 3, "z": {"t": 5, "u": 5}}),
    # An alias inside the dropped value that names the node enclosing it
    # reads, through an alias of a node inside, as it reads where nothing
    # was dropped (the recursion cut where it meets itself), whether or not
    # its name is defined again before or after that alias.
    ("k: &a [&m {t: *a}]\nk: 2\nz: *m\n", {"k": 2, "z": {"t": [{"t": None}]}}),
    ("k: &a [&m {t: *a}]\nk: 2\ny: &a 3\nz: *m\n", {"k": 2, "y": 3, "z": {"t": [{"t": None}]}}),
    ("k: &a [&m {t: *a}]\nk: 2\nz: *m\ny: &a 3\n", {"k": 2, "z": {"t": [{"t": None}]}, "y": 3}),
    ("k: &a [&m {t: *a}, *a]\nk: 2\ny: &a 3\nz: *m\n",
     {"k": 2, "y": 3, "z": {"t": [{"t": None}, None]}}),
    ("k: &a {p: &m [*a]}\nk: 2\ny: &a 3\nz: *m\nw: *a\n", {"k": 2, "y": 3, "z": [{"p": [None]}], "w": 3}),
]


@pytest.mark.parametrize("text, value", REPLACED_ANCHORS)
def test_aliases_keep_the_node_their_anchor_named(text, value):
    for loaded in (
        vesk_yaml.safe_load(text, allow_duplicate_keys=True),
        vesk_yaml.parse(text, allow_duplicate_keys=True).to_dict(),
    ):
        assert loaded == value and list(loaded) == list(value)
