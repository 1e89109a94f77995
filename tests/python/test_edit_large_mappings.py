"""Random chains of edits of mappings large enough that removing an entry
leaves a hole among its pairs rather than moving the ones after it: runs of
removals at the front, the back and the middle, renames, sets, new keys, and
`with doc:` blocks that remove entries and raise (the entries go back to
their places). After each edit the document's value, its key order, its
iteration, its paths and the text's reload agree with a plain model, also
once the holes are many enough to be closed up.

VESK_EDIT_CHAINS scales the number of chains (default 400: 8 chains)."""

import os
import random

import pytest

import vesk_yaml

CHAINS = max(2, int(os.environ.get("VESK_EDIT_CHAINS", "400")) // 50)


class RollBack(Exception):
    pass


def entry_value(rng, i):
    return rng.choice([f"value {i}", i, None, [f"a{i}", "b"], {"x": i}])


def written(value):
    """The value as the text writes it after a key (block style)."""
    if value is None:
        return ""
    if isinstance(value, list):
        return "".join(f"\n  - {item}" for item in value)
    if isinstance(value, dict):
        return "".join(f"\n  {k}: {v}" for k, v in value.items())
    return f" {value}"


def check(doc, model, context):
    data = doc.to_dict()
    assert list(data) == [k for k, _ in model], context
    assert data == dict(model), context
    assert list(doc) == [k for k, _ in model], context
    top = [p[0] for p in doc._walk_paths() if len(p) == 1]
    assert top == [k for k, _ in model], context
    reloaded = vesk_yaml.safe_load(doc.source())
    assert reloaded == data and list(reloaded or {}) == list(data), context


def check_chain(seed):
    rng = random.Random(seed)
    size = rng.choice([70, 150, 400])
    model = [(f"k{i}", entry_value(rng, i)) for i in range(size)]
    doc = vesk_yaml.parse("".join(f"{k}:{written(v)}\n" for k, v in model))
    fresh = size
    for step in range(rng.randint(150, 300)):
        context = (seed, step)
        r = rng.random()
        if not model or r < 0.1:
            key, value = f"n{fresh}", entry_value(rng, fresh)
            fresh += 1
            doc._set_path([key], value)
            model.append((key, value))
        elif r < 0.55:
            # Removals come in runs, so that holes stand side by side.
            where = rng.random()
            for _ in range(rng.randint(1, 6)):
                if not model:
                    break
                at = 0 if where < 0.2 else len(model) - 1 if where < 0.4 else \
                    rng.randrange(len(model))
                doc._delete_path([model[at][0]])
                del model[at]
        elif r < 0.7:
            at = rng.randrange(len(model))
            new = f"r{fresh}"
            fresh += 1
            doc._rename_path([model[at][0]], new)
            model[at] = (new, model[at][1])
        elif r < 0.85:
            at = rng.randrange(len(model))
            value = entry_value(rng, at)
            doc._set_path([model[at][0]], value)
            model[at] = (model[at][0], value)
        else:
            with pytest.raises(RollBack):
                with doc:
                    for key, _ in rng.sample(model, min(len(model), rng.randint(1, 4))):
                        doc._delete_path([key])
                    raise RollBack
        check(doc, model, context)


@pytest.mark.parametrize("seed", range(CHAINS))
def test_chains_of_edits_of_a_large_mapping(seed):
    check_chain(seed)
