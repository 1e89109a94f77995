"""Conversion of loaded trees to Python values: schemas, styles, tags,
mapping keys, anchors and aliases, merges, deep trees and the alias budget."""

import math

import pytest

import vesk_yaml


@pytest.mark.parametrize(
    "schema, text, expected",
    [
        ("core", "a: 1", {"a": 1}),
        ("failsafe", "a: 1", {"a": "1"}),
        ("json", "a: 1", {"a": 1}),
        ("yaml1.1", "a: yes", {"a": True}),
        ("core", "a: yes", {"a": "yes"}),
        ("core", "[0x1f, 0o17, 1.5, .inf, ~, null, true, False, '', x]",
         [31, 15, 1.5, math.inf, None, None, True, False, "", "x"]),
        ("json", "[0x1f, .inf, yes, null]", ["0x1f", ".inf", "yes", None]),
        ("failsafe", "[~, true, 2]", ["~", "true", "2"]),
        ("core", "9223372036854775807", 9223372036854775807),
        ("core", "a:\nb: ''", {"a": None, "b": ""}),
    ],
)
def test_plain_scalars_follow_the_schema(schema, text, expected):
    assert vesk_yaml.safe_load(text, schema=schema) == expected


@pytest.mark.parametrize("schema", ["core", "json", "yaml1.1", "failsafe"])
@pytest.mark.parametrize(
    "text", ['a: "1"', "a: '1'", "a: |\n  1", "a: >-\n  1", "a: !!str 1"]
)
def test_quoted_block_and_str_tagged_scalars_stay_text(schema, text):
    value = vesk_yaml.safe_load(text, schema=schema)["a"]
    assert isinstance(value, str) and value.strip() == "1"


@pytest.mark.parametrize("schema", ["core", "json", "yaml1.1", "failsafe"])
def test_str_tag_keeps_the_written_text(schema):
    text = "v: !!str 1.10\nw: !<tag:yaml.org,2002:str> true\nx: !!str\ny: !!int '7'\nz: !!set 7"
    loaded = vesk_yaml.safe_load(text, schema=schema)
    assert loaded["v"] == "1.10"
    assert loaded["w"] == "true"
    assert loaded["x"] == ""
    # The core types' tags are honoured under every schema, as !!str is.
    assert loaded["y"] == 7
    # Other tags without a handler do nothing.
    assert loaded["z"] == ("7" if schema == "failsafe" else 7)


def test_mapping_keys_become_their_text():
    loaded = vesk_yaml.safe_load('1: a\ntrue: b\n"q": c\n~: d\n')
    assert loaded == {"1": "a", "true": "b", "q": "c", "~": "d"}


def test_keys_of_the_same_text_keep_the_first_place_and_the_last_value():
    loaded = vesk_yaml.safe_load('a: 1\nb: 2\n"a": 3\n', allow_duplicate_keys=True)
    assert list(loaded.items()) == [("a", 3), ("b", 2)]


def test_repeated_keys_across_many_records_keep_their_own_texts():
    # Records whose keys come back again and again, many distinct keys
    # (more than a small cache of recent keys holds), keys equal but for
    # their last byte, long keys and keys beyond ASCII.
    names = [f"key{i}" for i in range(600)] + ["k" * 60, "k" * 59 + "j", "clé", "ключ", "鍵"]
    records = [{name: n for name in names[n % 7::7]} for n in range(40)]
    text = "".join(
        "- " + "\n  ".join(f'"{key}": {value}' for key, value in record.items()) + "\n"
        for record in records
    )
    assert vesk_yaml.safe_load(text) == records


def test_repeated_short_values_keep_their_own_texts_and_types():
    # Short text values come back again and again among typed look-alikes,
    # quoted and plain, with more distinct texts than a small cache holds.
    words = [f"w{i}" for i in range(600)] + ["ä", "ab", "ba", "x" * 15, "x" * 16]
    items = []
    for n in range(3000):
        word = words[(n * 7) % len(words)]
        items.append((f"'{word}'" if n % 3 == 0 else word, word))
        items.append(("'12'", "12") if n % 5 == 0 else ("12", 12))
    text = "[" + ", ".join(written for written, _ in items) + "]"
    assert vesk_yaml.safe_load(text) == [value for _, value in items]


def test_a_collection_key_becomes_its_debug_text():
    loaded = vesk_yaml.safe_load("? [a]\n: 1\n")
    (key,) = loaded
    assert key.startswith("Sequence { items: [Scalar { value: \"a\"")
    assert loaded[key] == 1


def test_empty_values_and_collections():
    assert vesk_yaml.safe_load("a:\nb: []\nc: {}\n") == {"a": None, "b": [], "c": {}}
    assert vesk_yaml.safe_load("") is None
    assert vesk_yaml.safe_load("# only a comment\n") is None


def test_every_alias_gives_a_fresh_copy_of_its_anchor():
    loaded = vesk_yaml.safe_load("a: &x {k: [1]}\nb: *x\nc: *x\n")
    assert loaded["a"] == loaded["b"] == loaded["c"] == {"k": [1]}
    assert loaded["b"] is not loaded["c"] and loaded["a"] is not loaded["b"]
    loaded["b"]["k"].append(2)
    assert loaded["c"] == {"k": [1]}


@pytest.mark.parametrize(
    "text, expected",
    [
        # A reused name: each alias takes the most recent anchor before it.
        ("- &x 1\n- *x\n- &x 2\n- *x\n", [1, 1, 2, 2]),
        # Inside an expansion, aliases keep the anchor they had in the text,
        # even when the name was taken again before the expanded alias.
        ("- &y [&x 2, *x]\n- &x 3\n- *y\n- *x\n", [[2, 2], 3, [2, 2], 3]),
        # An anchor on a key counts too.
        ("&k a: *k\n", {"a": "a"}),
        # An alias inside its own anchor's expansion is None.
        ("k: &x [1, *x]\n", {"k": [1, [1, None]]}),
    ],
)
def test_aliases_resolve_to_the_most_recent_preceding_anchor(text, expected):
    assert vesk_yaml.safe_load(text) == expected


@pytest.mark.parametrize("text", ["- *x\n", "- *x\n- &x 1\n", "a: &x 1\n---\nb: *x\n"])
def test_an_alias_of_a_name_not_anchored_before_it_fails_to_parse(text):
    # Never anchored, anchored only later, or anchored in another document.
    with pytest.raises(vesk_yaml.YamlParseError, match="unknown anchor"):
        vesk_yaml.safe_loads(text)


def test_aliases_of_several_documents_are_resolved_per_document():
    assert vesk_yaml.safe_loads("a: &x 1\nb: *x\n---\n- &x 2\n- *x\n") == [
        {"a": 1, "b": 1},
        [2, 2],
    ]


def test_merge_keys_take_in_anchored_pairs():
    text = "base: &b {x: 1, y: 2}\nchild:\n  <<: *b\n  y: 3\n"
    assert vesk_yaml.safe_load(text)["child"] == {"x": 1, "y": 3}
    assert vesk_yaml.parse(text)["child"] == {"x": 1, "y": 3}
    unmerged = vesk_yaml.parse(text, resolve_merges=False)
    assert unmerged["child"] == {"<<": {"x": 1, "y": 2}, "y": 3}


def billion_laughs(levels, fanout=9):
    lines = ["l0: &l0 [lol]"]
    for level in range(1, levels + 1):
        refs = ", ".join([f"*l{level - 1}"] * fanout)
        lines.append(f"l{level}: &l{level} [{refs}]")
    return "\n".join(lines) + "\n"


def test_nested_aliases_stop_at_the_expansion_budget():
    with pytest.raises(vesk_yaml.YamlParseError, match=r"alias expansion exceeds its limit of 1000000 values"):
        vesk_yaml.safe_load(billion_laughs(9))
    # The message is fixed English, whatever the message language.
    vesk_yaml.set_language("ja-JP")
    try:
        with pytest.raises(vesk_yaml.YamlParseError, match=r"^YAML alias expansion exceeds its limit of 1000000 values"):
            vesk_yaml.safe_load(billion_laughs(9))
    finally:
        vesk_yaml.set_language("en")
    with pytest.raises(vesk_yaml.YamlParseError, match="1000000"):
        vesk_yaml.safe_loads("a: 1\n---\n" + billion_laughs(9))


def test_expansions_below_the_budget_convert():
    # 9**5 = 59049 copies of the innermost list: well inside the budget.
    loaded = vesk_yaml.safe_load(billion_laughs(5))
    value = loaded["l5"]
    for _ in range(5):
        assert len(value) == 9
        value = value[0]
    assert value == ["lol"]


def test_the_budget_grows_with_the_document():
    # 100 times the tree's size: a large document may expand more than a
    # million values.
    # The expansions of this text make about 2.35 million values; the filler
    # brings the tree to about 30,000 nodes, so a budget of about 3 million.
    filler = "".join(f"k{i}: [a, b, c, d, e, f, g, h]\n" for i in range(3000))
    big = billion_laughs(6, fanout=10) + filler
    loaded = vesk_yaml.safe_load(big)
    assert len(loaded["l6"]) == 10
    with pytest.raises(vesk_yaml.YamlParseError):
        vesk_yaml.safe_load(billion_laughs(6, fanout=10))


def test_deep_trees_convert_without_exhausting_the_stack():
    depth = 200_000
    loaded = vesk_yaml.safe_load("- " * depth + "x", max_depth=depth)
    for _ in range(depth):
        (loaded,) = loaded
    assert loaded == "x"
    # The same through alias expansion.
    loaded = vesk_yaml.safe_load(
        "a: &d\n  " + "- " * depth + "x\nb: *d\n", max_depth=depth + 1
    )
    value = loaded["b"]
    for _ in range(depth):
        (value,) = value
    assert value == "x"


def aliased_complex_key(levels, key_items):
    key = "[" + ", ".join(f"i{n}" for n in range(key_items)) + "]"
    lines = [f"l0: &l0 {{? {key} : 1}}"]
    for level in range(1, levels + 1):
        lines.append(f"l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * 9) + "]")
    return "\n".join(lines) + "\n"


def test_collection_keys_in_expansions_count_against_the_budget():
    # Each copy of l0 writes the key's debug text anew: a text that grows with
    # the key's 200 items. 9**4 copies would make 6561 such texts.
    with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds its limit"):
        vesk_yaml.safe_load(aliased_complex_key(4, 200))
    loaded = vesk_yaml.safe_load(aliased_complex_key(2, 200))
    (key,) = loaded["l2"][8][8]
    assert key.startswith("Sequence") and loaded["l2"][8][8][key] == 1


def test_iteration_of_a_document_shares_one_budget():
    # Each item alone expands 9**5 = 59049 values, well inside the budget;
    # the 30 items of one iteration together pass it.
    anchors = "\n  ".join(billion_laughs(5).splitlines())
    doc = vesk_yaml.parse("- " + anchors + "\n" + "- *l5\n" * 30)
    assert len(doc[1]) == 9 and len(doc[30]) == 9
    with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds its limit"):
        list(doc)
    with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds its limit"):
        doc.to_dict()


def test_the_documents_of_a_stream_share_one_budget():
    # Each document alone expands 9**5 = 59049 values; 20 of them together
    # pass the budget of the stream.
    stream = "---\n" + billion_laughs(5)
    assert len(vesk_yaml.safe_loads(stream * 2)) == 2
    with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds its limit of 1000000"):
        vesk_yaml.safe_loads(stream * 20)


def test_converting_a_tree_keeps_the_garbage_collector_paused():
    import gc

    # An anchor name used twice sends safe_load down the tree road; the
    # records make thousands of containers, which with so low a threshold
    # would start collection after collection (76 for one load). Once the
    # pause ends the collector catches up, once per load.
    text = "a: &x 1\nb: &x 2\n" + "".join(f"k{i}: [{i}, {{v: {i}}}]\n" for i in range(2000))
    started = []

    def note(phase, info):
        if phase == "start":
            started.append(info["generation"])

    threshold = gc.get_threshold()
    gc.collect()
    gc.callbacks.append(note)
    gc.set_threshold(50)
    try:
        loaded = vesk_yaml.safe_load(text)
        listed = vesk_yaml.safe_loads(text + "---\nz: 1\n")
        assert len(started) <= 2
        assert gc.isenabled()
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(note)
    assert loaded["b"] == 2 and loaded["k1999"] == [1999, {"v": 1999}]
    assert listed[0] == loaded and listed[1] == {"z": 1}


@pytest.mark.parametrize("enabled", [True, False])
def test_a_failed_conversion_leaves_the_garbage_collector_as_it_was(enabled):
    import gc

    (gc.enable if enabled else gc.disable)()
    try:
        with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds"):
            vesk_yaml.safe_load(billion_laughs(9))
        assert gc.isenabled() == enabled
    finally:
        gc.enable()
