"""Argument binding and conversion of the module functions: missing,
unexpected and repeated arguments, conversion failures with the note naming
the argument, and that a refused call changes nothing."""

import subprocess
import sys
import textwrap

import pytest

import vesk_yaml


def handler(text):
    return text


@pytest.mark.parametrize(
    "fn, args, kwargs, message",
    [
        ("register_tag", (), {}, r"register_tag\(\) missing 2 required arguments: 'name', 'handler'"),
        ("register_tag", ("!t",), {}, r"missing 1 required argument: 'handler'"),
        ("register_tag", ("!t", handler, 1, 2), {}, r"takes at most 3 arguments \(4 given\)"),
        ("register_tag", ("!t", handler), {"prio": 1}, r"unexpected keyword argument 'prio'"),
        ("register_tag", ("!t", handler), {"name": "!u"}, r"multiple values for argument 'name'"),
        ("remove_tag", (), {"tag": "!t"}, r"unexpected keyword argument 'tag'"),
        ("clear_tag_handlers", (1,), {}, r"takes no arguments"),
        ("list_languages", (), {"x": 1}, r"takes no keyword arguments"),
    ],
)
def test_argument_matching_errors(fn, args, kwargs, message, clean_tag_handlers):
    with pytest.raises(TypeError, match=message) as caught:
        getattr(vesk_yaml, fn)(*args, **kwargs)
    assert not getattr(caught.value, "__notes__", None)


@pytest.mark.parametrize(
    "call, exception, message, argument",
    [
        (lambda: vesk_yaml.register_tag("!t", handler, -1), OverflowError, "negative", "priority"),
        (lambda: vesk_yaml.register_tag("!t", handler, 2**32), OverflowError,
         "out of range integral type conversion attempted", "priority"),
        (lambda: vesk_yaml.register_tag("!t", handler, 2**64), OverflowError, "too big", "priority"),
        (lambda: vesk_yaml.register_tag("!t", handler, "1"), TypeError, "str", "priority"),
        (lambda: vesk_yaml.register_tag("!t", handler, 1.0), TypeError, "float", "priority"),
        (lambda: vesk_yaml.register_tag(b"!t", handler), TypeError, "bytes", "name"),
        (lambda: vesk_yaml.register_tag("\ud800", handler), UnicodeEncodeError, "surrogate", "name"),
        (lambda: vesk_yaml.remove_tag(None), TypeError, "NoneType", "name"),
        (lambda: vesk_yaml.set_language(1), TypeError, "int", "lang"),
        (lambda: vesk_yaml.negotiate_language("ja"), TypeError, "str", "user_locales"),
        (lambda: vesk_yaml.negotiate_language(3), TypeError, "int", "user_locales"),
        (lambda: vesk_yaml.negotiate_language(["ja", 1]), TypeError, "int", "user_locales"),
        (lambda: vesk_yaml.negotiate_language(["ja"], default=None), TypeError, "NoneType", "default"),
    ],
)
def test_conversion_failure_keeps_its_class_and_names_the_argument(
    call, exception, message, argument, clean_tag_handlers
):
    with pytest.raises(exception, match=message) as caught:
        call()
    assert caught.value.__notes__ == [f"while processing '{argument}'"]


class Index:
    def __index__(self):
        return 7


# Priorities around the edges of 1, 7, 16 and 32 bits.
REFERENCE_PRIORITIES = [0, 1, 6, 7, 8, 65535, 65536, 2**31, 2**32 - 2, 2**32 - 1]


@pytest.mark.parametrize("priority, value", [(0, 0), (4294967295, 4294967295), (True, 1), (Index(), 7)])
@pytest.mark.parametrize("keywords", [False, True])
def test_priority_accepts_unsigned_32_bit_integers(priority, value, keywords, clean_tag_handlers):
    calls = []

    def skipping(name):
        def handler(text):
            calls.append(name)
            raise vesk_yaml.YamlTagSkip()
        return handler

    if keywords:
        assert vesk_yaml.register_tag(priority=priority, handler=skipping("given"), name="!t") is None
    else:
        assert vesk_yaml.register_tag("!t", skipping("given"), priority) is None
    for reference in REFERENCE_PRIORITIES:
        vesk_yaml.register_tag("!t", skipping(reference), reference)
    assert vesk_yaml.safe_load("!t x") == "x"
    # Lower priorities run first and ties in registration order, so the
    # handler registered first runs right before the references of its own
    # priority: only if its priority took effect as exactly `value`.
    assert calls == (
        [r for r in REFERENCE_PRIORITIES if r < value]
        + ["given"]
        + [r for r in REFERENCE_PRIORITIES if r >= value]
    )


def test_registry_holds_handlers_until_removed_or_cleared(clean_tag_handlers):
    def fresh():
        return lambda text: text

    a, b = fresh(), fresh()
    base_a, base_b = sys.getrefcount(a), sys.getrefcount(b)

    with pytest.raises(OverflowError):
        vesk_yaml.register_tag("!a", a, -1)
    assert sys.getrefcount(a) == base_a  # a refused call registers nothing

    vesk_yaml.register_tag("!a", a)
    vesk_yaml.register_tag("!a", a, 5)  # the same handler may be registered twice
    vesk_yaml.register_tag("!b", b)
    assert sys.getrefcount(a) == base_a + 2
    assert sys.getrefcount(b) == base_b + 1

    assert vesk_yaml.remove_tag("!never-registered") is None
    vesk_yaml.remove_tag("!a")
    assert sys.getrefcount(a) == base_a
    assert sys.getrefcount(b) == base_b + 1

    assert vesk_yaml.clear_tag_handlers() is None
    assert sys.getrefcount(b) == base_b


def test_finaliser_calling_back_into_the_registry_does_not_deadlock(module_path):
    # The last reference to a tag or type handler may go while its registry
    # is changed; its finaliser then calls the registry again. Run in a child process so a
    # deadlock shows as a timeout instead of a hung test run.
    script = textwrap.dedent(
        f"""
        import sys
        sys.path.insert(0, {str(module_path.parent)!r})
        import vesk_yaml

        class Handler:
            def __call__(self, text):
                return text
            def __del__(self):
                vesk_yaml.register_tag("!from-finaliser", print)
                vesk_yaml.remove_tag("!other")

        vesk_yaml.register_tag("!a", Handler())
        vesk_yaml.clear_tag_handlers()
        vesk_yaml.register_tag("!b", Handler())
        vesk_yaml.remove_tag("!b")

        class TypeHandler:
            python_type = None
            def __del__(self):
                vesk_yaml.register_type("!from-finaliser", None)
                vesk_yaml.remove_type("!other")

        vesk_yaml.register_type("!a", TypeHandler())
        vesk_yaml.register_type("!a", TypeHandler())  # drops the first
        vesk_yaml.remove_type("!a")
        vesk_yaml.register_type("!b", TypeHandler())
        vesk_yaml.clear_type_handlers()
        print("done")
        """
    )
    result = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "done"
