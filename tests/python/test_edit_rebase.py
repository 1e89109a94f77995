"""After a flush the document splices into the text it flushed.

source(), str(), repr() and flush_source() bring the text up to date; the
tree's nodes are then found again in the new text, so the next edit changes
only its own lines there, whether the flush joined spliced edits or wrote
the root anew. The tree's values stay as they were (a tag handler's result
is not read back from the text)."""

import pytest

import vesk_yaml
from edit_ops import apply_edit

TEXT = "# head\n\na:   1  #  one\n\nb:\n  - x\n  - y\nc: [1, 2]\n"

FLUSHES = {
    "source": lambda doc: doc.source(),
    "str": str,
    "repr": repr,
    "flush_source": lambda doc: doc.flush_source(),
}


@pytest.mark.parametrize("flush", FLUSHES.values(), ids=FLUSHES.keys())
def test_the_edit_after_a_flush_is_spliced(flush):
    doc = vesk_yaml.parse(TEXT)
    doc._append_path(["b"], "z")
    flush(doc)
    doc["d"] = 4
    doc._set_path(["b", 2], "w")
    assert doc.source() == TEXT.replace("  - y\n", "  - y\n  - w\n") + "d: 4\n"
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


CHAINS = [
    # (ops, each followed by a flush; the text after the last)
    # A flow collection written again, then spliced edits of the new text.
    ([("set", ["c", 0], 9), ("set", ["a"], 2), ("append", ["b"], "z")],
     "# head\n\na:   2  #  one\n\nb:\n  - x\n  - y\n  - z\nc: [9, 2]\n"),
    # Entries and items earlier edits added, edited after the flush.
    ([("set", ["n"], {"k": 1}), ("set", ["n", "k"], 2), ("del", ["n", "k"])],
     TEXT + '"n": {}\n'),
    ([("append", ["b"], {"k": 1}), ("set", ["b", 2, "k"], 5), ("set", ["b", 2, "j"], 6)],
     TEXT.replace("  - y\n", "  - y\n  - k: 5\n    j: 6\n")),
    ([("set", ["e"], [1]), ("append", ["e"], 2), ("del", ["e", 0])], TEXT + "e:\n  - 2\n"),
    # Strings that cannot stay plain, quoted by the writer: the flushed text
    # holds them quoted, the tree as plain text.
    ([("set", ["b", 0], "a: b #c"), ("set", ["a"], 2)],
     TEXT.replace("a:   1", "a:   2").replace("- x", '- "a: b #c"')),
    ([("set", ["a"], "x\ny"), ("set", ["b", 1], "z")],
     TEXT.replace("a:   1", 'a:   "x\\ny"').replace("- y", "- z")),
    ([("set", ["c", 0], "a, b"), ("append", ["b"], "z")],
     TEXT.replace("  - y\n", "  - y\n  - z\n").replace("[1, 2]", '["a, b", 2]')),
]


@pytest.mark.parametrize("ops, after", CHAINS)
def test_chains_of_flushed_edits(ops, after):
    doc = vesk_yaml.parse(TEXT)
    for op in ops:
        apply_edit(doc, op)
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
    assert doc.source() == after


@pytest.mark.usefixtures("clean_tag_handlers")
def test_tag_handler_results_stay_after_a_flush():
    vesk_yaml.register_tag("!up", str.upper)
    doc = vesk_yaml.parse("t: !up hello\nn:   1\n")
    doc["n"] = 2
    doc.source()
    doc["m"] = 3
    assert doc["t"] == "HELLO"
    assert doc.source() == "t: !up hello\nn:   2\nm: 3\n"


def test_a_rolled_back_block_keeps_splicing_into_its_text():
    doc = vesk_yaml.parse(TEXT)
    doc["a"] = 2
    doc.source()
    with pytest.raises(ValueError):
        with doc:
            doc["a"] = 3
            doc.source()
            raise ValueError
    doc["d"] = 1
    assert doc.source() == TEXT.replace("a:   1", "a:   2") + "d: 1\n"


def test_a_deleted_entry_takes_the_comment_lines_inside_its_block():
    # Left behind below a block scalar, they would become part of it.
    doc = vesk_yaml.parse("g: |\n  x\ni:\n  d: 1\n  # about e\n\n  e: 2\nk:   0\n")
    doc._delete_path(["i", "e"])
    assert doc.source() == "g: |\n  x\ni:\n  d: 1\n  # about e\n\nk:   0\n"
    doc._delete_path(["i"])
    assert doc.source() == "g: |\n  x\n\nk:   0\n"
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


def test_alias_keys_are_found_again_in_the_flushed_text():
    # The first edit moves every later line; an alias key keeps no stale
    # place, so a new entry still goes after it.
    text = "k: &k key\nm:\n  x:   1\n  *k : v\nz:   0\n"
    doc = vesk_yaml.parse(text)
    doc["k"] = "a much longer key"
    doc.source()
    doc._set_path(["m", "w"], 3)
    doc._delete_path(["m", "x"])
    assert doc.source() == "k: &k a much longer key\nm:\n  *k : v\n  w: 3\nz:   0\n"
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


def test_a_merged_entry_made_own_is_found_again_and_later_edits_splice():
    # The entry a merge brought in, made the mapping's own by a removal inside
    # it, stands after the copies in the tree as in the flushed text, also
    # where the mapping writes no key but "<<": the tree is found again there
    # and the next edit splices, in the text's four columns, merge and all.
    # (The tree kept it first; later edits wrote the document anew.)
    doc = vesk_yaml.parse("server:\n    host: h\ndefaults: &d\n    retries: 3\n    timeout: 10\n"
                          "client:\n    <<: *d\n    timeout: 20\n")
    doc._delete_path(["client", "timeout"])
    doc._set_path(["defaults", "retries"], {"k": 13})
    doc._delete_path(["client", "retries", "k"])
    doc.source()
    doc._set_path(["client", "timeout"], {"k": 16})
    assert doc.source() == ("server:\n    host: h\ndefaults: &d\n    retries:\n        k: 13\n"
                            "    timeout: 10\nclient:\n    <<: *d\n    retries: {}\n    timeout:\n"
                            "        k: 16\n")
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


@pytest.mark.parametrize("merge", ["<<: [1]", "<<: *s", "<<: 5"])
def test_a_document_loaded_without_merges_is_found_again_after_a_flush(merge):
    # A "<<" that merges no mapping, kept as a key: a load that resolves
    # merges refuses the flushed text, one that does not finds the tree in
    # it. (The next edits wrote the whole document anew: "z:   0" lost its
    # spacing.)
    text = f"s: &s 1\nu:\n  {merge}\na:   1\nz:   0\n"
    doc = vesk_yaml.parse(text, resolve_merges=False)
    doc["a"] = 2
    doc.source()
    doc["new"] = 3
    assert doc.source() == text.replace("a:   1", "a:   2") + "new: 3\n"
    assert doc.to_dict() == vesk_yaml.parse(doc.source(), resolve_merges=False).to_dict()
