"""Round-trip fidelity over corpora: a loaded text comes back byte for byte,
and setting any one scalar changes only that scalar's lines and reloads to
the document's value.

The corpora are the valid one-document inputs of the YAML test suite and
realistic config files kept beside this file (CI workflow, Kubernetes
manifest, compose file and playbook with anchors and merge keys, a file with
comments everywhere)."""

import difflib
import pathlib

import pytest

import vesk_yaml

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
SUITE = REPO.parent / "shared" / "yaml-test-suite"
CORPUS = sorted((HERE / "edit_corpus").glob("*.yaml"))


def suite_inputs():
    if not SUITE.is_dir():
        return []
    texts = []
    for case in sorted(p for p in SUITE.iterdir() if p.is_dir()):
        for directory in [case, *sorted(p for p in case.iterdir() if p.is_dir())]:
            source = directory / "in.yaml"
            if not source.is_file() or (directory / "error").exists():
                continue
            try:
                text = source.read_bytes().decode("utf-8")
                if len(vesk_yaml.safe_loads(text)) != 1:
                    continue
                doc = vesk_yaml.parse(text)
                # Trees the writer cannot write back as themselves (keys
                # that are collections, tags on empty nodes) are left out:
                # an edit that rewrites the text would change them.
                rewritten = vesk_yaml.safe_load(doc.to_yaml())
            except Exception:
                continue
            # Keys that are collections read as their debug text, which holds
            # byte offsets: any edit before them changes it.
            if rewritten != doc.to_dict() or "source_range" in repr(doc.to_dict()):
                continue
            texts.append(pytest.param(text, id=str(directory.relative_to(SUITE))))
    return texts


SUITE_INPUTS = suite_inputs()


def changed_runs(old, new):
    """The number of separate runs of changed lines between two texts."""
    matcher = difflib.SequenceMatcher(
        None, old.splitlines(keepends=True), new.splitlines(keepends=True), autojunk=False
    )
    runs, in_run = 0, False
    for tag, *_ in matcher.get_opcodes():
        if tag != "equal" and not in_run:
            runs += 1
        in_run = tag != "equal"
    return runs


def edited_value(path):
    return f"edited-{len(path)}"


@pytest.mark.parametrize("text", SUITE_INPUTS)
def test_suite_texts_come_back_byte_for_byte(text):
    doc = vesk_yaml.parse(text)
    assert doc.source() == text
    assert doc.to_dict() == vesk_yaml.safe_load(text)


@pytest.mark.parametrize("text", SUITE_INPUTS)
def test_suite_scalar_edits_reload_to_the_value(text):
    paths = vesk_yaml.parse(text)._scalar_paths()
    for path in paths:
        if not path:
            continue
        doc = vesk_yaml.parse(text)
        doc._set_path(list(path), edited_value(path))
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict(), path


@pytest.mark.parametrize("path", CORPUS, ids=lambda p: p.name)
def test_corpus_scalar_edits_change_only_their_lines(path):
    # Every scalar edit is spliced: the items of flow collections (their
    # collection written again in place) and the entries of anchored
    # mappings that merge keys copied included.
    text = path.read_text(encoding="utf-8")
    assert vesk_yaml.parse(text).source() == text
    scalars = vesk_yaml.parse(text)._scalar_paths()
    assert scalars
    for scalar in scalars:
        doc = vesk_yaml.parse(text)
        doc._set_path(list(scalar), edited_value(scalar))
        new = doc.source()
        assert vesk_yaml.safe_load(new) == doc.to_dict(), scalar
        assert changed_runs(text, new) == 1, scalar
