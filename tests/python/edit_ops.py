"""Edits as the edit tests write them: (kind, path, *arguments), where kind is
"set", "del", "append", "insert" or "rename" and the arguments follow the
path as the document's method takes them."""

import vesk_yaml


def apply_edit(doc, op):
    kind, *args = op
    {
        "append": doc._append_path,
        "insert": doc._insert_path,
        "rename": doc._rename_path,
        "set": doc._set_path,
        "del": doc._delete_path,
    }[kind](*args)


def try_edit(doc, op):
    """Applies `op`; False when the document refuses it."""
    try:
        apply_edit(doc, op)
    except vesk_yaml.YamlEditError:
        return False
    return True
