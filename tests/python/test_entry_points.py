"""Every entry point is safe on hostile input: C++ exceptions never reach the
interpreter, argument matching of the loading functions, and a sweep of
wrong, huge and undecodable values over every function and document method
that raises ordinary Python exceptions only."""

import inspect
import itertools

import pytest

import vesk_yaml


class TestCppExceptions:
    probe = pytest.importorskip(
        "vesk_binding_probe", reason="the binding probe is built with the tests (VESK_BUILD_TESTS)"
    )

    @pytest.mark.parametrize(
        "kind, exception, message",
        [
            ("bad_alloc", MemoryError, ""),
            ("runtime_error", SystemError, "internal error: probe failure"),
            ("other", SystemError, "internal error: unknown C++ exception"),
        ],
    )
    @pytest.mark.parametrize("released", [False, True])
    def test_become_python_exceptions(self, kind, exception, message, released):
        with pytest.raises(exception) as caught:
            self.probe.throw_cpp(kind, released)
        assert str(caught.value) == message
        # The interpreter is intact afterwards, also after a throw with the
        # lock released.
        assert vesk_yaml.safe_load("a: 1") == {"a": 1}

    def test_a_method_that_throws_ends_its_borrow(self):
        cell = self.probe.new_cell()
        with pytest.raises(SystemError, match="probe failure"):
            cell.fail("runtime_error")
        assert cell.write(lambda: "ok", 9) == "ok" and cell.value() == 9


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: vesk_yaml.parse(), r"parse\(\) missing 1 required argument: 'yaml'"),
        (lambda: vesk_yaml.safe_load(schema="core"), r"missing 1 required argument: 'yaml'"),
        (lambda: vesk_yaml.safe_loads("a", "core", 10, False, 1), r"takes at most 4 arguments \(5 given\)"),
        (lambda: vesk_yaml.parse_all_docs("a", text="b"), r"unexpected keyword argument 'text'"),
        (lambda: vesk_yaml.parse("a", yaml="b"), r"multiple values for argument 'yaml'"),
        (lambda: vesk_yaml.parse_file("p", resolve_merges=True), r"unexpected keyword argument 'resolve_merges'"),
    ],
)
def test_loading_functions_argument_matching(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize(
    "call, exception, argument",
    [
        (lambda: vesk_yaml.safe_load("a: \ud800"), UnicodeEncodeError, "yaml"),
        (lambda: vesk_yaml.safe_loads("\udfff"), UnicodeEncodeError, "yaml"),
        (lambda: vesk_yaml.parse_all_docs("\ud800"), UnicodeEncodeError, "yaml"),
        (lambda: vesk_yaml.safe_load("a", schema="\ud800"), UnicodeEncodeError, "schema"),
        (lambda: vesk_yaml.parse_file("\ud800"), UnicodeEncodeError, "path"),
        (lambda: vesk_yaml.parse_file(b"x.yaml"), TypeError, "path"),
        (lambda: vesk_yaml.parse_file("x", max_depth=2**100), OverflowError, "max_depth"),
        (lambda: vesk_yaml.parse_file("x", allow_duplicate_keys=None), TypeError, "allow_duplicate_keys"),
    ],
)
def test_loading_functions_conversion_failures(call, exception, argument):
    with pytest.raises(exception) as caught:
        call()
    assert caught.value.__notes__ == [f"while processing '{argument}'"]


class Claims:
    """A sequence whose length is only a claim."""

    def __init__(self, length, items=(), fail=None):
        self.length, self.items, self.fail = length, list(items), fail

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, index):
        if self.fail is not None:
            raise self.fail
        return self.items[index]


@pytest.mark.parametrize(
    "yaml",
    [
        Claims(2**62, [97, 98]),
        Claims(2**31, []),
        Claims(RuntimeError("no length"), [97]),
        Claims(1, [97], fail=RuntimeError("no item")),
    ],
    ids=["huge", "large-empty", "len-raises", "item-raises"],
)
def test_parse_of_sequences_that_misreport(yaml):
    with pytest.raises(vesk_yaml.YamlTypeError, match=r"^Expected str or bytes$"):
        vesk_yaml.parse(yaml)


class Weird(str):
    def __str__(self):
        raise RuntimeError("str subclass that refuses")

    def __eq__(self, other):
        raise RuntimeError("no comparing")

    __hash__ = str.__hash__


class HugeIndex:
    def __index__(self):
        return 2**200


HOSTILE = [
    None,
    2**200,
    -(2**200),
    HugeIndex(),
    float("nan"),
    b"\xff\xfe\x00",
    bytearray(b"\xc3"),
    "\ud800",
    "a: \udcff",
    Weird("a: 1"),
    object(),
    [1, [2]],
    {1: 2, "\ud800": 3},
    (b"x",),
]


def module_functions():
    names = [n for n in vesk_yaml.__all__ if callable(getattr(vesk_yaml, n))
             and not isinstance(getattr(vesk_yaml, n), type)]
    assert names
    return names


def no_internal_error(call):
    try:
        call()
    except SystemError as error:  # an internal fault, never an answer to input
        pytest.fail(f"SystemError: {error}")
    except Exception:
        pass


@pytest.mark.parametrize("name", module_functions())
def test_module_functions_on_hostile_values(name, clean_tag_handlers, clean_type_handlers,
                                           tmp_path, monkeypatch):
    # Functions that write files write them here.
    monkeypatch.chdir(tmp_path)
    fn = getattr(vesk_yaml, name)
    parameters = list(inspect.signature(fn).parameters)
    try:
        for position in range(len(parameters)):
            for value in HOSTILE:
                args = ["a: 1"] * position + [value]
                no_internal_error(lambda: fn(*args))
                no_internal_error(lambda: fn(**{parameters[position]: value}, **(
                    {parameters[0]: "a: 1"} if position else {})))
    finally:
        vesk_yaml.set_language("en")


DOCUMENTS = ["a: 1\nb: [x]\n", "- 1\n- &x {k: *x}\n", "5", ""]


@pytest.mark.parametrize("text", DOCUMENTS)
def test_document_methods_on_hostile_values(text):
    doc = vesk_yaml.parse(text)
    calls = [
        lambda v: doc[v],
        lambda v: v in doc,
        lambda v: doc.get(v),
        lambda v: doc.get("a", v),
        lambda v: doc.to_json(v),
        lambda v: doc.validate(v),
    ]
    for call, value in itertools.product(calls, HOSTILE):
        no_internal_error(lambda: call(value))
    # Nothing above changed the document.
    assert vesk_yaml.parse(text).to_dict() == doc.to_dict()
    assert doc._revision() == 0


@pytest.mark.parametrize(
    "locales, exception",
    [
        (Claims(2**62, ["ja"]), IndexError),
        (Claims(RuntimeError("no length"), ["ja"]), RuntimeError),
        (Claims(1, ["ja"], fail=KeyError("no item")), KeyError),
    ],
    ids=["huge", "len-raises", "item-raises"],
)
def test_locale_sequences_that_misreport(locales, exception):
    with pytest.raises(exception) as caught:
        vesk_yaml.negotiate_language(locales)
    assert caught.value.__notes__ == ["while processing 'user_locales'"]
