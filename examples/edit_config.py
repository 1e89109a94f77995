"""Edits examples/service_config.yaml as a YamlDocument and shows that only the
edited lines change: comments, quoting, the anchor and the merge keys stay.
Then writes values and JSON as YAML and streams the file's parse events.

Run with `make run`, or with the module's directory on PYTHONPATH.
"""

import difflib
import io
import pathlib

import vesk_yaml

CONFIG = pathlib.Path(__file__).with_name("service_config.yaml")


def main():
    text = CONFIG.read_text(encoding="utf-8")
    doc = vesk_yaml.parse(text)
    assert doc.source() == text  # loaded and written back: the same bytes

    doc._set_path(["services", "worker", "image"], "registry.example.com/worker:2.1")
    doc._set_path(["defaults", "timeout_ms"], 500)  # the merged copies follow
    doc._set_path(["services", "worker", "enabled"], True)
    doc._set_path(["services", "api", "env", "MODE"], "blue", create_missing=True)
    del doc["release"]

    edited = doc.source()
    print("".join(difflib.unified_diff(text.splitlines(True), edited.splitlines(True),
                                       "before", "after")))
    print("worker timeout through the merge key:", doc["services"]["worker"]["timeout_ms"])
    print("edits:", doc._revision())
    assert vesk_yaml.safe_load(edited) == doc.to_dict()

    print(vesk_yaml.safe_dump({"name": "svc", "ports": [80, 443], "ratio": 0.1, "note": "a: b"}))
    print(vesk_yaml.from_json('{"a": [1, 2.5, null], "b": {"c": "yes"}}'))

    kinds = {}
    for event in vesk_yaml.YAML().load_stream(io.StringIO(text)):
        kinds[event["type"]] = kinds.get(event["type"], 0) + 1
    print("events:", kinds)


if __name__ == "__main__":
    main()
