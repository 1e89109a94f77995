"""The YAML class: its constructor's checks and the settings its load
methods apply."""

import inspect

import pytest

import vesk_yaml
from vesk_yaml import YAML


@pytest.fixture(autouse=True)
def no_tag_handlers():
    yield
    vesk_yaml.clear_tag_handlers()


def test_defaults_and_signature():
    assert str(inspect.signature(YAML)) == (
        "(typ='rt', schema='core', max_depth=1000, allow_duplicate_keys=False)")
    assert YAML.__doc__ == "Configured YAML parser instance (rt / safe / full)."
    yaml = YAML()
    # Default depth 1000: block nesting 200 deep is within it.
    deep = "".join("  " * i + "k:\n" for i in range(200)) + "  " * 200 + "k: 1\n"
    assert yaml.safe_load(deep) is not None
    with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
        yaml.safe_load("a: 1\na: 2\n")
    assert yaml.safe_load("x: 1.0") == {"x": 1.0}  # core schema


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"typ": "RT"}, "Invalid YAML type: 'RT'. Valid types: rt, safe, full"),
        ({"typ": "fast", "schema": "nope"}, "Invalid YAML type: 'fast'. Valid types: rt, safe, full"),
        ({"schema": "CORE"}, "Invalid schema: 'CORE'. Valid schemas: core, yaml1.1, failsafe, "
                             "json (plus any registered custom schemas)"),
        ({"schema": "1.1"}, "Invalid schema: '1.1'. Valid schemas: core, yaml1.1, failsafe, "
                            "json (plus any registered custom schemas)"),
    ],
)
def test_constructor_refusals_are_english_in_every_language(kwargs, message):
    for language in ("en", "ja-JP"):
        vesk_yaml.set_language(language)
        try:
            with pytest.raises(vesk_yaml.YamlTypeError) as raised:
                YAML(**kwargs)
            assert str(raised.value) == message
        finally:
            vesk_yaml.set_language("en")


@pytest.mark.parametrize(
    "args, kwargs, exception",
    [
        ((1,), {}, TypeError),
        ((), {"max_depth": -1}, OverflowError),
        ((), {"allow_duplicate_keys": 1}, TypeError),
        ((), {"colour": "red"}, TypeError),
        (("rt", "core", 5, False, "extra"), {}, TypeError),
    ],
)
def test_constructor_argument_failures(args, kwargs, exception):
    with pytest.raises(exception):
        YAML(*args, **kwargs)


def test_module_accepts_names_the_constructor_refuses():
    assert vesk_yaml.parse("a: 1", schema="CORE")["a"] == 1
    assert YAML(schema="failsafe").safe_load("a: 1") == {"a": "1"}
    assert YAML(schema="json").safe_load("a: 1") == {"a": 1}


def test_custom_schema_names():
    register = getattr(vesk_yaml, "register_schema", None)
    if register is None:
        pytest.skip("register_schema is not built yet")
    with pytest.raises(vesk_yaml.YamlTypeError):
        YAML(schema="myapp")
    register("myapp", "extends: core\n")
    assert YAML(schema="myapp").safe_load("a: 1") == {"a": 1}


def test_typ_safe_keeps_merge_keys_in_parsed_documents_only():
    text = "base: &b {x: 1}\nchild:\n  <<: *b\n  y: 2\n"
    safe = YAML(typ="safe")
    assert "<<" in safe.parse(text).to_dict()["child"]
    assert safe.safe_load(text)["child"] == {"x": 1, "y": 2}
    assert safe.safe_loads(text)[0]["child"] == {"x": 1, "y": 2}
    for typ in ("rt", "full"):
        assert YAML(typ=typ).parse(text).to_dict()["child"] == {"x": 1, "y": 2}
        assert YAML(typ=typ).parse_all_docs(text)[0].to_dict()["child"] == {"x": 1, "y": 2}
    assert "<<" in safe.parse_all_docs(text)[0].to_dict()["child"]


def test_only_parse_runs_tag_handlers(tmp_path):
    vesk_yaml.register_tag("!up", lambda text: text.upper())
    text = "a: !up hi\n"
    path = tmp_path / "doc.yaml"
    path.write_text(text)
    yaml = YAML()
    assert yaml.parse(text)["a"] == "HI"
    assert yaml.safe_load(text)["a"] != "HI"
    assert yaml.safe_loads(text)[0]["a"] != "HI"
    assert yaml.parse_file(str(path))["a"] != "HI"
    assert yaml.parse_all_docs(text)[0]["a"] != "HI"
    assert vesk_yaml.parse_file(str(path))["a"] == "HI"  # the module function still runs them


def test_settings_govern_loads():
    yaml = YAML(max_depth=2, allow_duplicate_keys=True)
    assert yaml.safe_load("a: 1\na: 2\n") == {"a": 2}
    assert yaml.safe_load("a: [1]") == {"a": [1]}
    for load in (yaml.safe_load, yaml.safe_loads, yaml.parse, yaml.parse_all_docs):
        with pytest.raises(vesk_yaml.YamlMaxDepthError):
            load("a: [[1]]")
    strict = YAML(allow_duplicate_keys=False)
    for load in (strict.safe_load, strict.safe_loads, strict.parse, strict.parse_all_docs):
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError):
            load("a: 1\na: 2\n")


def test_parse_takes_bytes_and_the_others_only_str(tmp_path):
    yaml = YAML()
    # Bytes-like data, as the module's parse takes it.
    for data in (b"a: 1", bytearray(b"a: 1"), memoryview(b"a: 1")):
        assert yaml.parse(data).to_dict() == vesk_yaml.parse(data).to_dict() == {"a": 1}
    for load in (yaml.safe_load, yaml.safe_loads, yaml.parse_all_docs, yaml.parse_file):
        with pytest.raises(TypeError):
            load(b"a: 1")
    with pytest.raises(OSError):
        yaml.parse_file(str(tmp_path / "missing.yaml"))


def test_final_and_shared_between_threads():
    with pytest.raises(TypeError):
        type("Sub", (YAML,), {})
    import threading

    yaml = YAML(typ="safe")
    results = []

    def work():
        results.append(yaml.safe_load("a: [1, 2]"))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [{"a": [1, 2]}] * 8
