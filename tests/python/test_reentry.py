"""Python code the module calls back (type and tag handlers, validators,
event callbacks): a handler that calls the module again on its own value
ends in RecursionError, never a crash, and the exceptions that are no data
error reach the caller as they were raised."""

import subprocess
import sys
import textwrap

import pytest

import vesk_yaml

pytestmark = pytest.mark.usefixtures("clean_type_handlers", "clean_tag_handlers")


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y


def run_child(module_path, body):
    """Runs `body` in a child interpreter (a crash there fails the test, not
    the run) and returns what it printed."""
    script = textwrap.dedent(
        f"""
        import sys, threading
        sys.path.insert(0, {str(module_path.parent)!r})
        import vesk_yaml
        """
    ) + textwrap.dedent(body)
    done = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.split()


# Each body defines `call()`, which must end in RecursionError: handlers that
# call the module again with what they were given, without end.
SELF_CALLS = {
    "to_yaml dumps its own value": """
        class Point:
            pass

        class PointType:
            python_type = Point

            def to_yaml(self, value):
                return vesk_yaml.safe_dump({"p": value})

        vesk_yaml.register_type("!point", PointType())

        def call():
            vesk_yaml.safe_dump([Point()])
    """,
    "from_yaml loads its own text": """
        class PointType:
            python_type = int

            def can_parse(self, text):
                return True

            def from_yaml(self, text):
                return vesk_yaml.safe_load("!point " + text)

        vesk_yaml.register_type("!point", PointType())

        def call():
            vesk_yaml.safe_load("a: !point 1")
    """,
    "a tag handler loads its own tag": """
        def again(text):
            return str(vesk_yaml.safe_load("!t " + text))

        vesk_yaml.register_tag("!t", again)

        def call():
            vesk_yaml.safe_load("a: !t 1")
    """,
    "a stream dumps in its write": """
        class Sink:
            def write(self, text):
                vesk_yaml.YAML().dump_stream(self, [{"a": 1}])

        def call():
            vesk_yaml.YAML().dump_stream(Sink(), [{"a": 1}])
    """,
}


@pytest.mark.parametrize("body", SELF_CALLS.values(), ids=SELF_CALLS.keys())
@pytest.mark.parametrize("stack", [0, 512 << 10, 2 << 20])
def test_a_handler_that_calls_the_module_again_ends_in_recursion_error(module_path, body, stack):
    # `stack` 0: the main thread; otherwise a thread with that much stack.
    out = run_child(
        module_path,
        body
        + f"""
        outcome = []

        def guarded():
            try:
                call()
                outcome.append("returned")
            except RecursionError:
                outcome.append("RecursionError")

        if {stack}:
            threading.stack_size({stack})
            thread = threading.Thread(target=guarded)
            thread.start()
            thread.join()
        else:
            guarded()
        print(outcome[0])
        # The module works on afterwards.
        print(vesk_yaml.safe_load("a: 1")["a"])
        """,
    )
    assert out == ["RecursionError", "1"]


def test_nesting_that_ends_is_not_refused():
    # A handler that dumps a smaller value of its own type each time: deep
    # enough to matter, not so deep that Python itself would refuse it.
    class Chain:
        def __init__(self, rest):
            self.rest = rest

    class ChainType:
        python_type = Chain

        def to_yaml(self, value):
            # The inner text's last word: a text that stays plain, so the
            # written text does not grow with quotes at every level.
            return "c" + vesk_yaml.safe_dump(value.rest).split()[-1]

    vesk_yaml.register_type("!chain", ChainType())
    value = 0
    for _ in range(50):
        value = Chain(value)
    assert vesk_yaml.safe_dump(value) == "!chain " + "c" * 50 + "0\n"


def raiser(exception):
    def call(*args):
        raise exception()

    return call


# Roads into handler code: each registers `handler`, which raises, and runs
# the call that reaches it.
def through_to_yaml(handler):
    vesk_yaml.register_type("!point", type("T", (), {"python_type": Point, "to_yaml": handler})())
    vesk_yaml.safe_dump({"p": Point(1, 2)})


def through_from_yaml(handler):
    handler_type = type("T", (), {"can_parse": lambda self, text: True, "from_yaml": handler})
    vesk_yaml.register_type("!point", handler_type())
    vesk_yaml.safe_load("p: !point 1,2\n")


def through_can_parse(handler):
    handler_type = type("T", (), {"can_parse": handler, "from_yaml": lambda self, text: 0})
    vesk_yaml.register_type("!point", handler_type())
    vesk_yaml.safe_load("p: !point 1,2\n")


def through_validate(handler):
    vesk_yaml.register_type("!point", type("T", (), {"python_type": Point, "validate": handler})())
    vesk_yaml.validate_custom_types([Point(1, 2)])


def through_tag_handler(handler):
    vesk_yaml.register_tag("!t", handler)
    vesk_yaml.safe_load("a: !t x\n")


def through_stream_dump(handler):
    vesk_yaml.register_type("!point", type("T", (), {"python_type": Point, "to_yaml": handler})())
    vesk_yaml.YAML().dump_stream(type("Sink", (), {"write": lambda self, t: None})(), [Point(1, 2)])


def through_event_callback(handler):
    vesk_yaml.parse_stream("a: 1\n", on_event=handler)


ROADS = [
    through_to_yaml,
    through_from_yaml,
    through_can_parse,
    through_validate,
    through_tag_handler,
    through_stream_dump,
    through_event_callback,
]


@pytest.mark.parametrize("exception", [MemoryError, KeyboardInterrupt, RecursionError])
@pytest.mark.parametrize("road", ROADS, ids=[road.__name__ for road in ROADS])
def test_exceptions_that_are_no_data_error_reach_the_caller_unchanged(road, exception):
    with pytest.raises(exception) as raised:
        road(raiser(exception))
    assert type(raised.value) is exception
