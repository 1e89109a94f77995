"""The tag-handler pass: which scalars it rewrites, the order of a chain,
YamlTagSkip, failures, and changes of the registry while it runs."""

import gc

import pytest

import vesk_yaml
from edit_ops import apply_edit

pytestmark = pytest.mark.usefixtures("clean_tag_handlers")


def constant(text):
    return lambda _: text


def test_tagged_values_are_rewritten_everywhere_but_keys():
    vesk_yaml.register_tag("!up", str.upper)
    text = "!up key: !up value\nlist:\n  - {inner: !up deep}\n  - !up 'quoted'\n  - plain\n"
    assert vesk_yaml.safe_load(text) == {
        "key": "VALUE",
        "list": [{"inner": "DEEP"}, "QUOTED", "plain"],
    }


def test_a_rewritten_plain_scalar_is_then_typed_by_the_schema():
    vesk_yaml.register_tag("!n", constant("42"))
    assert vesk_yaml.safe_load("a: !n x\nb: !n 'x'\n") == {"a": 42, "b": "42"}


def test_aliases_see_the_rewritten_anchor():
    vesk_yaml.register_tag("!up", str.upper)
    assert vesk_yaml.safe_load("a: !up &x v\nb: *x\n") == {"a": "V", "b": "V"}


# Text written from a document's tree holds what the document wrote under
# the tag, not the handler's result: it reads back, through the handler, as
# the document does, and a secret the handler fetched never reaches a file.
@pytest.mark.parametrize("text, edit, written", [
    ("pw: !env DB_PASS\nl: [!env A, b]\n", None, "pw: !env DB_PASS\nl: [!env A, b]\n"),
    # A document whose layout is written anew as a whole.
    ("? - a\n: x\npw: !env P\n", ("set", ["z"], 1), "?\n  - a\n: x\npw: !env P\nz: 1\n"),
    # A merge that follows an edit of its base reloads the tree.
    ("b: &b {pw: !env P}\nu:\n  <<: *b\n", ("set", ["b", "q"], 2),
     "b: &b {pw: !env P, q: 2}\nu:\n  <<: *b\n"),
])
def test_writers_write_the_text_a_handler_replaced(text, edit, written):
    vesk_yaml.register_tag("!env", lambda name: "secret-" + name.lower())
    doc = vesk_yaml.parse(text)
    if edit is None:
        out = doc.to_yaml()
    else:
        apply_edit(doc, edit)
        out = doc.source()
        assert doc.to_yaml() == out
    assert out == written
    assert vesk_yaml.parse(out).to_dict() == doc.to_dict()
    assert "secret" not in out


def test_lower_priority_runs_first_and_ties_keep_registration_order():
    calls = []

    def skipping(name):
        def handler(text):
            calls.append(name)
            raise vesk_yaml.YamlTagSkip()
        return handler

    def answering(name):
        def handler(text):
            calls.append(name)
            return name
        return handler

    vesk_yaml.register_tag("!t", answering("p10"), 10)
    vesk_yaml.register_tag("!t", skipping("p5-first"), 5)
    vesk_yaml.register_tag("!t", skipping("p5-second"), priority=5)
    vesk_yaml.register_tag("!t", answering("p20"), 20)
    assert vesk_yaml.safe_load("a: !t x") == {"a": "p10"}
    assert calls == ["p5-first", "p5-second", "p10"]


def test_a_subclass_of_skip_also_skips_and_all_skipping_keeps_the_text():
    class Pass(vesk_yaml.YamlTagSkip):
        pass

    def skip(text):
        raise Pass("no")

    vesk_yaml.register_tag("!t", skip)
    vesk_yaml.register_tag("!t", skip)
    assert vesk_yaml.safe_load("a: !t x") == {"a": "x"}


@pytest.mark.parametrize(
    "handler, message",
    [
        (lambda text: int(text), "Tag handler '!t' failed: ValueError: invalid literal for int() with base 10: 'x'"),
        (lambda text: None, "Tag handler '!t' must return a string"),
        (lambda text: b"x", "Tag handler '!t' must return a string"),
        (lambda: "takes no argument", "Tag handler '!t' failed: TypeError: "),
        ("not callable", "Tag handler '!t' failed: TypeError: 'str' object is not callable"),
    ],
)
@pytest.mark.parametrize("load", [vesk_yaml.safe_load, vesk_yaml.parse])
def test_handler_failures_are_tag_errors(handler, message, load):
    vesk_yaml.register_tag("!t", handler)
    with pytest.raises(vesk_yaml.YamlTagError) as caught:
        load("a: [ok, !t x]")
    assert str(caught.value).startswith(message)
    assert type(caught.value) is vesk_yaml.YamlTagError


def test_tags_are_matched_by_their_written_text():
    vesk_yaml.register_tag("!!str", str.upper)
    vesk_yaml.register_tag("tag:example.com,2000:x", str.lower)
    text = "%TAG !e! tag:example.com,2000:\n---\na: !!str v\nb: !e!x W\nc: !<tag:yaml.org,2002:str> z\n"
    assert vesk_yaml.safe_load(text) == {"a": "V", "b": "w", "c": "Z"}


@pytest.mark.parametrize(
    "text",
    [
        "--- !!str 1\n",
        "--- !<tag:yaml.org,2002:str> 1\n",
        "%TAG !e! tag:yaml.org,2002:s\n--- !e!tr 1\n",
        "%TAG !e! tag:yaml.org,2002:\n--- !e!str 1\n",
        "%TAG !! tag:yaml.org,2002:s\n--- !!tr 1\n",
    ],
)
def test_a_standard_tag_is_one_tag_however_spelled(text):
    assert vesk_yaml.safe_load(text) == "1"
    vesk_yaml.register_tag("!!str", lambda s: "handled " + s)
    assert vesk_yaml.safe_load(text) == "handled 1"


def test_remove_and_clear():
    vesk_yaml.register_tag("!a", constant("A"))
    vesk_yaml.register_tag("!b", constant("B"))
    assert vesk_yaml.remove_tag("!never-registered") is None
    vesk_yaml.remove_tag("!a")
    assert vesk_yaml.safe_load("[!a x, !b y]") == ["x", "B"]
    vesk_yaml.clear_tag_handlers()
    assert vesk_yaml.safe_load("[!a x, !b y]") == ["x", "y"]


def test_a_handler_may_change_the_registry_while_it_runs():
    def first(text):
        vesk_yaml.clear_tag_handlers()
        vesk_yaml.register_tag("!t", constant("later"))
        return "first"

    vesk_yaml.register_tag("!t", first)
    # The change takes effect for the next tagged scalar.
    assert vesk_yaml.safe_load("[!t a, !t b]") == ["first", "later"]


def test_a_handler_finaliser_may_call_the_registry():
    # Dropping the last reference to a handler runs its finaliser; removal and
    # clearing drop it after the registry's lock is released, so the
    # finaliser's own registry call does not wait for ever.
    seen = []

    class Handler:
        def __call__(self, text):
            return text

        def __del__(self):
            vesk_yaml.register_tag("!after", constant("x"))
            seen.append("finalised")

    vesk_yaml.register_tag("!t", Handler())
    vesk_yaml.remove_tag("!t")
    gc.collect()
    vesk_yaml.register_tag("!t", Handler())
    vesk_yaml.clear_tag_handlers()
    gc.collect()
    assert seen == ["finalised", "finalised"]
