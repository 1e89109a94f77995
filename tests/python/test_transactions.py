"""`with doc:` blocks: a block that raises leaves the document as it was at
its start (tree, text, revision, pending splice); one that ends normally
keeps its edits; blocks nest."""

import pytest

import vesk_yaml
from edit_ops import apply_edit

TEXT = "a: 1   # one\n\nb:\n  - x\n# end\n"


def state(doc):
    return doc.to_dict(), doc.source(), doc._revision()


def test_a_committed_block_keeps_its_edits():
    doc = vesk_yaml.parse(TEXT)
    with doc as bound:
        assert bound is doc
        doc["a"] = 2
        doc._append_path(["b"], "y")
    assert doc.source() == 'a: 2   # one\n\nb:\n  - x\n  - "y"\n# end\n'
    assert doc._revision() == 2


@pytest.mark.parametrize("flush_inside", [False, True])
def test_a_block_that_raises_leaves_the_document_as_it_was(flush_inside):
    doc = vesk_yaml.parse(TEXT)
    before = state(doc)
    with pytest.raises(ValueError, match="stop"):
        with doc:
            doc["a"] = 2
            doc._rename_path(["b"], "c")
            if flush_inside:
                doc.flush_source()
                doc["z"] = 0
            raise ValueError("stop")
    assert state(doc) == before
    # Unedited again: the next edit is spliced.
    doc._insert_path(["b"], 0, "w")
    assert doc.source() == "a: 1   # one\n\nb:\n  - w\n  - x\n# end\n"


def test_a_roll_back_keeps_the_pending_splice_of_earlier_edits():
    doc = vesk_yaml.parse(TEXT)
    doc["a"] = 5
    with pytest.raises(KeyError):
        with doc:
            doc._append_path(["b"], "y")
            raise KeyError("k")
    assert doc.to_dict() == {"a": 5, "b": ["x"]}
    assert doc._revision() == 1
    assert doc.source() == "a: 5   # one\n\nb:\n  - x\n# end\n"


def test_nested_blocks():
    doc = vesk_yaml.parse(TEXT)
    with doc:
        doc["a"] = 2
        try:
            with doc:
                doc["b"] = "inner"
                raise ValueError
        except ValueError:
            pass
        doc._append_path(["b"], "y")
    assert doc.to_dict() == {"a": 2, "b": ["x", "y"]}
    assert doc._revision() == 2
    # An inner commit is undone when the outer block rolls back.
    with pytest.raises(RuntimeError):
        with doc:
            with doc:
                doc["a"] = 3
            raise RuntimeError
    assert doc.to_dict() == {"a": 2, "b": ["x", "y"]}
    assert doc.source() == 'a: 2   # one\n\nb:\n  - x\n  - "y"\n# end\n'


def test_enter_and_exit_called_directly():
    doc = vesk_yaml.parse(TEXT)
    assert doc.__exit__(None, None, None) is False  # nothing open: nothing happens
    assert doc.__enter__() is doc
    doc["a"] = 2
    assert doc.__exit__(1) is False  # any exc_type but None rolls back
    assert doc["a"] == 1
    doc.__enter__()
    doc["a"] = 3
    assert doc.__exit__(exc_type=None, tb=None) is False
    assert doc["a"] == 3
    with pytest.raises(TypeError):
        doc.__exit__(None, None, None, None)


def test_a_roll_back_keeps_a_schema_changed_inside():
    doc = vesk_yaml.parse("a: yes\n", schema="yaml1.1")
    with pytest.raises(ValueError):
        with doc:
            doc.reparse()
            raise ValueError
    assert doc.source() == "a: yes\n"
    assert doc["a"] == "yes"


def test_lookups_after_a_roll_back_see_the_tree_of_the_snapshot():
    text = "".join(f"k{i}: {i}\n" for i in range(40))
    doc = vesk_yaml.parse(text)
    assert doc["k5"] == 5
    with pytest.raises(ValueError):
        with doc:
            doc._rename_path(["k5"], "renamed")
            assert doc["renamed"] == 5 and "k5" not in doc
            raise ValueError
    assert doc["k5"] == 5
    assert "renamed" not in doc


def test_a_roll_back_leaves_no_style_behind_for_a_later_rewrite():
    # Inside the block a key added to a flow mapping and deleted again wrote
    # the mapping anew. The text is as it was after the roll back, and so
    # must the tree be: a later edit that writes the document from the tree
    # (an anchor moving to its alias) wrote x quoted where the text has it
    # plain.
    text = 'd: {"g": 1, "e": {x: 1}}\ni: &a alpha\nz: *a\n'
    doc, twin = vesk_yaml.parse(text), vesk_yaml.parse(text)
    with pytest.raises(KeyError):
        with doc:
            doc._set_path(["d", "e", "f"], 5)
            doc._delete_path(["d", "e", "f"])
            raise KeyError
    assert state(doc) == state(twin)
    doc._delete_path(["i"])
    twin._delete_path(["i"])
    assert doc.source() == twin.source() == 'd: {"g": 1, "e": {x: 1}}\nz: &a alpha\n'


# Inside the block a string that must be quoted ("yes") joins the outer
# sequence, and the inner flow collection is written again around a
# removal: an entry an earlier edit added there (no bytes of its own) must
# come out of the roll back as it went in, plain. A twin that never ran the
# block gives the text the document must write. Flushed between, a tree
# left with a quoted entry no longer matched its text, and the next edit
# wrote the whole document anew ("b:    1" lost its spacing).
@pytest.mark.parametrize(
    "text, earlier, inside, flush, later, expected",
    [
        ("d: [{x: 1}]\n", [("set", ["d", 0, "f"], {"n": 1})],
         [("append", ["d"], "yes"), ("del", ["d", 0, "f", "n"])], False,
         ("del", ["d", 0, "f", "n"]), "d: [{x: 1, f: {}}]\n"),
        ("l: [[3]]\n", [("append", ["l", 0], "w"), ("append", ["l", 0], "u")],
         [("append", ["l"], "yes"), ("del", ["l", 0, 2])], False,
         ("del", ["l", 0, 2]), "l: [[3, w]]\n"),
        ("l: [[3]]\nb:    1\n", [("append", ["l", 0], "w"), ("append", ["l", 0], "u")],
         [("append", ["l"], "yes"), ("del", ["l", 0, 2])], True,
         ("set", ["b"], 2), "l: [[3, w, u]]\nb:    2\n"),
    ],
)
def test_a_roll_back_leaves_entries_earlier_edits_added_as_they_were(
        text, earlier, inside, flush, later, expected):
    doc, twin = vesk_yaml.parse(text), vesk_yaml.parse(text)
    for edit in earlier:
        apply_edit(doc, edit)
        apply_edit(twin, edit)
    with pytest.raises(KeyError):
        with doc:
            for edit in inside:
                apply_edit(doc, edit)
            raise KeyError
    if flush:
        assert doc.source() == twin.source()
    apply_edit(doc, later)
    apply_edit(twin, later)
    assert doc.source() == twin.source() == expected
