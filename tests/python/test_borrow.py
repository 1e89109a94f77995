"""The borrow rules of the module's classes, through the binding layer's
probe class: shared borrows nest, an exclusive one excludes everything, a
conflict fails at once, and argument matching fails before the borrow while
argument conversion fails after it."""

import pytest

probe = pytest.importorskip(
    "vesk_binding_probe", reason="the binding probe is built with the tests (VESK_BUILD_TESTS)"
)

ALREADY_BORROWED = r"^Already borrowed$"
ALREADY_MUTABLY_BORROWED = r"^Already mutably borrowed$"


def test_shared_borrows_nest():
    cell = probe.new_cell()
    assert cell.read(lambda: cell.read(lambda: cell.value())) == 0


def test_exclusive_borrow_refuses_while_shared():
    cell = probe.new_cell()

    def inner():
        with pytest.raises(RuntimeError, match=ALREADY_BORROWED):
            cell.write(lambda: None, 5)
        return "done"

    assert cell.read(inner) == "done"
    assert cell.value() == 0


@pytest.mark.parametrize(
    "inner, message",
    [
        (lambda cell: cell.value(), ALREADY_MUTABLY_BORROWED),
        (lambda cell: cell.read(lambda: None), ALREADY_MUTABLY_BORROWED),
        (lambda cell: cell.write(lambda: None), ALREADY_BORROWED),
    ],
)
def test_everything_is_refused_under_the_exclusive_borrow(inner, message):
    cell = probe.new_cell()
    failures = []

    def callback():
        with pytest.raises(RuntimeError, match=message) as caught:
            inner(cell)
        failures.append(caught.value)

    cell.write(callback, 3)
    assert len(failures) == 1
    # The borrow ended with the call: everything works again.
    assert cell.value() == 3
    assert cell.write(lambda: "ok", 4) == "ok" and cell.value() == 4


def test_borrows_end_when_the_call_fails():
    cell = probe.new_cell()

    def fail():
        raise KeyError("inside")

    with pytest.raises(KeyError):
        cell.write(fail, 1)
    with pytest.raises(KeyError):
        cell.read(fail)
    assert cell.write(lambda: "ok", 2) == "ok"
    assert cell.value() == 2


def test_a_conflict_is_reported_before_a_conversion_failure():
    cell = probe.new_cell()

    def inner():
        with pytest.raises(RuntimeError, match=ALREADY_BORROWED):
            cell.write(lambda: None, "not a number")

    cell.read(inner)
    # Without the conflict the same call fails in conversion.
    with pytest.raises(TypeError) as caught:
        cell.write(lambda: None, "not a number")
    assert caught.value.__notes__ == ["while processing 'value'"]
    # The failed conversion released the borrow.
    assert cell.write(lambda: "ok") == "ok"


def test_argument_matching_fails_before_the_borrow():
    cell = probe.new_cell()

    def inner():
        with pytest.raises(TypeError, match="missing 1 required argument: 'callback'"):
            cell.write()
        with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
            cell.write(lambda: None, x=1)

    cell.read(inner)


def test_the_class_is_final_and_has_no_constructor():
    with pytest.raises(TypeError):
        probe.Cell()
    with pytest.raises(TypeError):
        type("Sub", (probe.Cell,), {})
    assert probe.Cell.write.__text_signature__ == "($self, callback, value=0)"
