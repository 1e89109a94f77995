"""`with doc:` blocks that raise, amid random chains of edits: a rolled-back
block must leave a document that cannot be told from a twin that never ran
it. The twin gets every edit made outside the blocks; the two must agree on
whether each edit is refused, on their values after each block, and, at the
end, on text, value and revision byte for byte: a node given back with a
wrong source range, style or place would send later edits of the document
to other bytes than the twin's.

Blocks hold one to five edits, sometimes an inner block that commits or
one that raises and is caught inside; some blocks follow a flush (the next
edit finds the tree again in the new text), some follow edits still pending.
The same chains run again with, inside the blocks, some edits following a
flush or a reparse of their own, which the roll back takes back too (drawn
apart, so that a seed gives the same chain of edits with them or without).

VESK_EDIT_CHAINS sets the number of chains (default 400) and
VESK_EDIT_CHAINS_FIRST the first seed (default 0), so that a long run can be
split over processes."""

import os
import random

import pytest

import vesk_yaml
from edit_ops import try_edit
from test_edit_chains_random import generate, random_edit

CHAINS = int(os.environ.get("VESK_EDIT_CHAINS", "400"))
FIRST = int(os.environ.get("VESK_EDIT_CHAINS_FIRST", "0"))


class RollBack(Exception):
    pass


def load(text, count, index):
    if count > 1:
        return vesk_yaml.parse_all_docs(text, allow_duplicate_keys=True)[index]
    return vesk_yaml.parse(text, allow_duplicate_keys=True)


def flush_or_reparse(rng, doc):
    r = rng.random()
    if r < 0.3:
        doc.source()
    elif r < 0.5:
        doc.flush_source()
    elif r < 0.7:
        repr(doc)
    else:
        try:
            doc.reparse()
        except ValueError:
            pass  # the text holds a repeated key, which reparse refuses


def edits_in_block(rng, doc, aside):
    for step in range(rng.randint(1, 5)):
        if aside is not None and aside.random() < 0.2:
            flush_or_reparse(aside, doc)
        try_edit(doc, random_edit(rng, doc))
        if step == 0 and rng.random() < 0.3:
            committed = rng.random() < 0.5
            try:
                with doc:
                    try_edit(doc, random_edit(rng, doc))
                    if not committed:
                        raise RollBack
            except RollBack:
                pass


def check_chain(seed, flushes_inside=False):
    rng = random.Random(seed)
    aside = random.Random(-seed - 1) if flushes_inside else None
    text, count = generate(rng)
    index = rng.randrange(count)
    doc, twin = load(text, count, index), load(text, count, index)
    for step in range(rng.randint(2, 14)):
        context = (seed, step)
        if rng.random() < 0.4:
            before = (doc.to_dict(), doc._revision())
            with pytest.raises(RollBack):
                with doc:
                    edits_in_block(rng, doc, aside)
                    raise RollBack
            assert (doc.to_dict(), doc._revision()) == before, context
            continue
        edit = random_edit(rng, doc)
        assert try_edit(doc, edit) == try_edit(twin, edit), (context, edit)
        if rng.random() < 0.25:
            assert doc.source() == twin.source(), (context, edit)
    assert doc.source() == twin.source(), seed
    assert (doc.to_dict(), doc._revision()) == (twin.to_dict(), twin._revision()), seed


@pytest.mark.parametrize("seed", range(FIRST, FIRST + CHAINS))
def test_a_rolled_back_block_leaves_no_trace(seed):
    check_chain(seed)


@pytest.mark.parametrize("seed", range(FIRST, FIRST + CHAINS))
def test_a_rolled_back_block_that_flushes_leaves_no_trace(seed):
    check_chain(seed, flushes_inside=True)
