"""Prints the exception classes of vesk_yaml as a tree under Python's own
classes, and what else the module offers so far.

Run with `make run`, or with the module's directory on PYTHONPATH.
"""

import vesk_yaml


def module_exceptions():
    return [
        getattr(vesk_yaml, name)
        for name in vesk_yaml.__all__
        if isinstance(getattr(vesk_yaml, name), type)
        and issubclass(getattr(vesk_yaml, name), BaseException)
    ]


def print_tree(classes):
    ours = set(classes)
    children = {}
    for cls in classes:
        parent = cls.__bases__[0]
        children.setdefault(parent, []).append(cls)

    def show(cls, depth):
        label = cls.__qualname__ if cls in ours else f"({cls.__name__})"
        module = f"{cls.__module__}." if cls in ours else ""
        print("    " * depth + module + label)
        for child in children.get(cls, []):
            show(child, depth + 1)

    for root in [parent for parent in children if parent not in ours]:
        show(root, 0)


def main():
    print(vesk_yaml.__doc__)
    print()
    print("Exception classes:")
    print_tree(module_exceptions())
    print()
    print("Functions:")
    for name in vesk_yaml.__all__:
        value = getattr(vesk_yaml, name)
        if callable(value) and not isinstance(value, type):
            print(f"  {name}{value.__text_signature__}  {value.__doc__.splitlines()[0]}")
    print()
    print("Message languages:", ", ".join(vesk_yaml.list_languages()))
    try:
        vesk_yaml.set_language("ja")
    except ValueError as error:
        print("set_language('ja') fails:", error)


if __name__ == "__main__":
    main()
