"""Fuzz target over the module's loading functions (atheris).

Whatever the input, every loading function returns or raises one of the
module's own exceptions, and the functions agree with each other:
  - safe_load equals parse(...).to_dict(), and the last of safe_loads;
  - parse_all_docs gives as many documents as safe_loads values, and the
    source() of each is the whole text;
  - bytes and str of the same text load alike;
  - a failure is the same exception with the same message everywhere;
  - to_json of a loaded document either gives JSON text or raises.
Dumping and editing functions join as checks in `check_input` once they
exist (dump -> load gives equal values; a failed edit changes nothing).

Run as a script it fuzzes (libFuzzer flags as arguments, see
fuzz/run_fuzzers.sh); tests/python/test_fuzz_regressions.py replays the
regression corpus fuzz/regressions/module_fuzz/ through `check_input`
without atheris.
"""

import json
import math
import sys

if __name__ == "__main__":
    # A module built with coverage instrumentation (the fuzz build) needs
    # libFuzzer's coverage symbols when it loads, so it is imported on the
    # first input, once atheris has loaded its libFuzzer (symbols global).
    import os

    sys.setdlopenflags(sys.getdlopenflags() | os.RTLD_GLOBAL)
    import atheris

vesk_yaml = None
# Exceptions a loading function may raise for bad input (set on import).
EXPECTED = ()


def import_module():
    global vesk_yaml, EXPECTED
    import vesk_yaml as module

    vesk_yaml = module
    EXPECTED = (
        module.YamlParseError,
        module.YamlDuplicateKeyError,
        module.YamlMaxDepthError,
        module.YamlTypeError,
        module.YamlTagError,
    )


# (schema, max_depth, allow_duplicate_keys): shallow enough that Python's
# own comparisons of the results cannot recurse too deep.
SETTINGS = [
    ("core", 60, False),
    ("yaml1.1", 60, True),
    ("json", 8, False),
    ("failsafe", 60, True),
]


class BrokenRule(AssertionError):
    pass


def same_value(a, b):
    """Equality in which NaN equals NaN and types must agree."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    if isinstance(a, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        if list(a) != list(b):
            return False
        return all(same_value(a[k], b[k]) for k in a)
    return a == b


def outcome(call):
    """('ok', value) or ('error', class, message)."""
    try:
        return ("ok", call())
    except EXPECTED as error:
        return ("error", type(error), str(error))


def same_outcome(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "ok":
        return same_value(a[1], b[1])
    return a[1:] == b[1:]


def require(condition, rule, text, *detail):
    if not condition:
        raise BrokenRule(f"{rule}\ninput: {text!r}\n" + "\n".join(repr(d) for d in detail))


def fails_in_conversion(failure):
    """Whether `failure` is one that only making Python values finds: the
    documents of a stream share one alias expansion budget, a core tag's text
    is read as its type, and an alias key repeats its anchor's collection key
    only once both are made keys."""
    _, kind, message = failure
    return ("alias expansion" in message or kind is vesk_yaml.YamlTagError
            or kind is vesk_yaml.YamlDuplicateKeyError)


def check_text(text, schema, max_depth, duplicates):
    options = {"schema": schema, "max_depth": max_depth, "allow_duplicate_keys": duplicates}
    loaded = outcome(lambda: vesk_yaml.safe_load(text, **options))
    document = outcome(lambda: vesk_yaml.parse(text, **options))
    as_dict = outcome(document[1].to_dict) if document[0] == "ok" else document
    require(same_outcome(loaded, as_dict), "safe_load equals parse().to_dict()", text, loaded,
            as_dict)
    from_bytes = outcome(lambda: vesk_yaml.parse(text.encode("utf-8"), **options).to_dict())
    require(same_outcome(as_dict, from_bytes), "bytes and str load alike", text, as_dict,
            from_bytes)
    values = outcome(lambda: vesk_yaml.safe_loads(text, **options))
    documents = outcome(lambda: vesk_yaml.parse_all_docs(text, **options))
    if documents[0] == "ok" and values[0] == "error":
        # Only conversion can fail after a successful parse.
        require(fails_in_conversion(values), "safe_loads fails only where parse_all_docs does",
                text, values)
    elif values[0] == "ok":
        require(documents[0] == "ok", "parse_all_docs loads where safe_loads does", text,
                documents)
        require(len(values[1]) == len(documents[1]), "as many documents as values", text)
        for value, each in zip(values[1], documents[1]):
            # Each document alone has a budget of its own size: one may
            # exceed it where the stream's shared budget sufficed.
            converted = outcome(each.to_dict)
            if converted[0] == "ok":
                require(same_value(value, converted[1]),
                        "parse_all_docs documents hold safe_loads values", text, value,
                        converted[1])
            else:
                require(fails_in_conversion(converted), "a document converts", text, converted)
        if values[1] and loaded[0] == "ok":
            require(same_value(values[1][-1], loaded[1]), "safe_load is the last of safe_loads",
                    text, values[1][-1], loaded[1])
    else:
        require(values[1:] == documents[1:], "safe_loads and parse_all_docs fail alike", text,
                values, documents)
    if documents[0] == "ok":
        for each in documents[1]:
            require(each.source() == text, "a document's source() is its whole stream", text)
    if document[0] == "ok":
        try:
            json.loads(document[1].to_json())
        except (ValueError, TypeError, vesk_yaml.YamlSerializeError) + EXPECTED:
            pass


def check_input(data):
    """The rules for one fuzz input: its UTF-8 text (bad bytes replaced)
    under every setting, and the raw bytes, which must load or fail cleanly."""
    if vesk_yaml is None:
        import_module()
    text = data.decode("utf-8", errors="replace")
    for schema, max_depth, duplicates in SETTINGS:
        check_text(text, schema, max_depth, duplicates)
    try:
        vesk_yaml.parse(data, max_depth=60).to_dict()
    except EXPECTED:
        pass


if __name__ == "__main__":
    atheris.Setup(sys.argv, check_input)
    atheris.Fuzz()
