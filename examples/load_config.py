"""Loads examples/service_config.yaml with vesk_yaml and prints values from it:
once as plain Python values (safe_load) and once as a YamlDocument (parse_file).

Run with `make run`, or with the module's directory on PYTHONPATH.
"""

import os
import pathlib

import vesk_yaml

CONFIG = pathlib.Path(__file__).with_name("service_config.yaml")


def main():
    # `!env NAME` scalars become the value of that environment variable.
    vesk_yaml.register_tag("!env", lambda name: os.environ.get(name, ""))
    try:
        config = vesk_yaml.safe_load(CONFIG.read_text(encoding="utf-8"))
        print("release:", repr(config["release"]))
        for name, service in config["services"].items():
            print(f"{name}: image={service['image']} replicas={service['replicas']} "
                  f"timeout={service['timeout_ms']}ms enabled={service.get('enabled', True)}")
        print("worker home set:", bool(config["services"]["worker"]["home"]))

        doc = vesk_yaml.parse_file(str(CONFIG))
        print("document root:", doc.root_type(), "with keys", list(doc))
        print("api ports:", doc["services"]["api"]["ports"])
        print("defaults (read through the document):", doc.get("defaults"))
    finally:
        vesk_yaml.clear_tag_handlers()

    try:
        vesk_yaml.safe_load("a: 1\na: 2\n")
    except vesk_yaml.YamlDuplicateKeyError as error:
        print("duplicate keys are refused:", error)


if __name__ == "__main__":
    main()
