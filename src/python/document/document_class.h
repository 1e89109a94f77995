// The class table of YamlDocument: every method and slot with its borrow.
// Rows are sorted by name, so a new method takes its place in the order.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_CLASS_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_CLASS_H_

#include "python/binding/class_table.h"
#include "python/binding/parameter.h"
#include "python/document/document.h"
#include "python/document/document_conversion.h"
#include "python/document/document_edits.h"
#include "python/document/document_source.h"
#include "python/document/document_transactions.h"
#include "python/document/document_walks.h"

namespace vesk::py {

// Readers (shared borrow).
PyResult<PyRef> document_contains(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// For a mapping root, the key must be a str and is matched by its text, with KeyError when it is
// absent. For a sequence root, the key is an int or an __index__ object from 0 to len-1. Other
// roots raise a type error. This is why the row types key as Any, not str.
PyResult<PyRef> document_getitem(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Returns an iterator over a list built at call time: the root mapping's keys as text, or the root
// sequence's items as values. For any other root the iterator is empty.
PyResult<PyRef> document_iter(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Counts the root mapping's pairs or the root sequence's items, and gives 0 for a scalar, null or
// alias root.
PyResult<PyRef> document_len(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Returns the record's revision counter as a Python int; the table exposes it as _revision.
PyResult<PyRef> document_revision(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Uses the same key lookup as __contains__ but returns the converted value. It returns the
// caller's default object when the key is absent or the root is not a mapping.
PyResult<PyRef> document_get(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Maps the root node's kind to one of five strings, with "null" as the fallback for any other kind
// value.
PyResult<PyRef> document_root_type(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Returns the record's version string, which record creation sets to "1.2".
PyResult<PyRef> document_version(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

// These expressions are the type annotations the rows give their parameters and results; attribute
// names a member of a module expression, here the str of builtins.
inline constexpr Expr kBuiltinsStr = attribute(kBuiltins, "str");
inline constexpr Expr kBuiltinsInt = attribute(kBuiltins, "int");
// Used for __contains__, __exit__ and the flag parameters such as create_missing and sort_keys.
inline constexpr Expr kBuiltinsBool = attribute(kBuiltins, "bool");
// Used where the Python type depends on the tree or the caller: keys of __getitem__, values, paths
// and most results.
inline constexpr Expr kTypingAny = attribute(kTyping, "Any");
inline constexpr Expr kBuiltinsList = attribute(kBuiltins, "list");
// Built as list[Any], the result type of _scalar_paths and _walk_paths.
inline constexpr Expr kListOfAny = subscript(kBuiltinsList, kTypingAny);
// Built as int | None with bit_or, for indent_mapping, indent_sequence and indent_offset. Per that
// row's doc, None there means indent_size, or 0 for the offset.
inline constexpr Expr kIntOrNone = bit_or(kBuiltinsInt, kNoneConstant);
// Refers to the class by its own name, since it is being defined by this very table; used as the
// result type of __enter__, which returns the document.
inline constexpr Expr kYamlDocumentRef = class_ref("YamlDocument");

using DocumentMethod = MethodDesc<DocumentRecord>;

// Each row gives a method's name, typed parameters with defaults, result type, docstring and
// optional Python slot. It binds either `read`, a function taking the record as const, or `write`,
// one taking it mutable. Per the record's header, read rows borrow the record shared and write
// rows exclusively. All eight readers declared above are bound through `read`. __repr__, __str__,
// source and both to_yaml rows are bound through `write`.
inline constexpr auto kDocumentClass = make_class<DocumentRecord>(
    "YamlDocument",
    "An editable YAML document: the tree of one document with the text it was loaded from.\n"
    "\n"
    "Made by `parse`, `parse_all_docs` and `parse_file`; the class cannot be called.",
    std::to_array<DocumentMethod>({
        {
            .name = "__contains__",
            .params = {{{"key", kBuiltinsStr}}},
            .returns = kBuiltinsBool,
            .doc = "Return key in self.",
            .slot = MethodSlot::kContains,
            .read = document_contains,
        },
        {
            .name = "__delitem__",
            .params = {{{"key", kBuiltinsStr}}},
            .returns = kNoneConstant,
            .doc = "Delete self[key].",
            .slot = MethodSlot::kDelSubscript,
            .write = document_delitem,
        },
        {
            .name = "__enter__",
            .params = {},
            .returns = kYamlDocumentRef,
            .doc = "Open a transaction and return the document: when the `with` block raises, "
                   "the tree, the source text, `_revision()` and the pending edits are put back "
                   "as they were here and the exception goes on. Blocks nest.",
            .write = document_enter,
        },
        {
            .name = "__exit__",
            .params = {{
                {"exc_type", kTypingAny, default_none()},
                {"exc_value", kTypingAny, default_none()},
                {"tb", kTypingAny, default_none()},
            }},
            .returns = kBuiltinsBool,
            .doc = "",
            .write = document_exit,
        },
        {
            .name = "__getitem__",
            .params = {{{"key", kTypingAny}}},
            .returns = kTypingAny,
            .doc = "Return self[key].",
            .slot = MethodSlot::kGetItem,
            .read = document_getitem,
        },
        {
            .name = "__iter__",
            .params = {},
            .returns = kTypingAny,
            .doc = "Implement iter(self).",
            .slot = MethodSlot::kIter,
            .read = document_iter,
        },
        {
            .name = "__len__",
            .params = {},
            .returns = kBuiltinsInt,
            .doc = "Return len(self).",
            .slot = MethodSlot::kLen,
            .read = document_len,
        },
        {
            .name = "__repr__",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "Return repr(self).",
            .slot = MethodSlot::kRepr,
            .write = document_repr,
        },
        {
            .name = "__setitem__",
            .params = {{{"key", kBuiltinsStr}, {"value", kTypingAny}}},
            .returns = kNoneConstant,
            .doc = "Set self[key] to value.",
            .slot = MethodSlot::kAssSubscript,
            .write = document_setitem,
        },
        {
            .name = "__str__",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "Return str(self).",
            .slot = MethodSlot::kStr,
            .write = document_str,
        },
        {
            .name = "_append_path",
            .params = {{{"segments", kTypingAny}, {"value", kTypingAny}}},
            .returns = kNoneConstant,
            .doc = "Append a value by path (internal, appends to a sequence).",
            .write = document_append_path,
        },
        {
            .name = "_delete_path",
            .params = {{{"segments", kTypingAny}}},
            .returns = kNoneConstant,
            .doc = "Delete a node by path (internal, called by `__delitem__`).",
            .write = document_delete_path,
        },
        {
            .name = "_insert_path",
            .params = {{{"segments", kTypingAny}, {"index", kBuiltinsInt}, {"value", kTypingAny}}},
            .returns = kNoneConstant,
            .doc = "Insert a value by path (internal, inserts at a sequence position).",
            .write = document_insert_path,
        },
        {
            .name = "_rename_path",
            .params = {{{"segments", kTypingAny}, {"new_key", kBuiltinsStr}}},
            .returns = kNoneConstant,
            .doc = "Rename a mapping key by path (internal).",
            .write = document_rename_path,
        },
        {
            .name = "_revision",
            .params = {},
            .returns = kBuiltinsInt,
            .doc = "The number of successful edits of this document.",
            .read = document_revision,
        },
        {
            .name = "_scalar_paths",
            .params = {},
            .returns = kListOfAny,
            .doc = "The paths of the scalar and null nodes, depth first in document order: "
                   "tuples of keys (str, the text as written) and positions (int) from the "
                   "root. Entries with a complex key and the targets of aliases are not "
                   "entered.",
            .read = document_scalar_paths,
        },
        {
            .name = "_set_path",
            .params = {{
                {"segments", kTypingAny},
                {"value", kTypingAny},
                {"create_missing", kBuiltinsBool, default_bool(false)},
            }},
            .returns = kNoneConstant,
            .doc = "Set a value by path (internal, called by `__setitem__`).",
            .write = document_set_path,
        },
        {
            .name = "_walk_paths",
            .params = {},
            .returns = kListOfAny,
            .doc = "The paths of every node, the root's () first, depth first in document "
                   "order: tuples of keys (str, the text as written) and positions (int). "
                   "Entries with a complex key and the targets of aliases are not entered.",
            .read = document_walk_paths,
        },
        {
            .name = "flush_source",
            .params = {},
            .returns = kNoneConstant,
            .doc = "Write the edits made so far into the source text.",
            .write = document_flush_source,
        },
        {
            .name = "get",
            .params = {{
                {"key", kBuiltinsStr},
                {"default", kTypingAny, default_none()},
            }},
            .returns = kTypingAny,
            .doc = "The value of the root mapping's entry `key` (the first whose key has that "
                   "text), or `default` when there is none or the root is not a mapping.",
            .read = document_get,
        },
        {
            .name = "reparse",
            .params = {{
                {"resolve_merges", kBuiltinsBool, default_bool(true)},
                {"schema", kBuiltinsStr, default_str("core")},
            }},
            .returns = kNoneConstant,
            .doc = "Load the tree again from the source text (flushed first), under `schema`.",
            .write = document_reparse,
        },
        {
            .name = "root_type",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The kind of the root node: \"mapping\", \"sequence\", \"scalar\", \"null\" or "
                   "\"alias\".",
            .read = document_root_type,
        },
        {
            .name = "source",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The YAML text of the document, edits included: the loaded text with the "
                   "edited lines spliced in where possible, otherwise the tree written anew.",
            .write = document_source,
        },
        {
            .name = "to_dict",
            .params = {},
            .returns = kTypingAny,
            .doc = "The whole document as Python values (a dict, a list or a scalar value), "
                   "aliases expanded, unflushed edits included.",
            .read = document_to_dict,
        },
        {
            .name = "to_json",
            .params = {{{"indent", kBuiltinsInt, default_int(2)}}},
            .returns = kBuiltinsStr,
            .doc = "The document value as JSON text: `json.dumps(value, indent=indent)`.",
            .read = document_to_json,
        },
        {
            .name = "to_yaml",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The tree written as YAML with the default layout (after a flush).",
            .write = document_to_yaml,
        },
        {
            .name = "to_yaml_with_options",
            .params = {{
                {"indent_size", kBuiltinsInt, default_int(2)},
                {"explicit_start", kBuiltinsBool, default_bool(false)},
                {"explicit_end", kBuiltinsBool, default_bool(false)},
                {"sort_keys", kBuiltinsBool, default_bool(false)},
                {"max_depth", kBuiltinsInt, default_int(1000)},
                {"width", kBuiltinsInt, default_int(80)},
                {"indent_mapping", kIntOrNone, default_none()},
                {"indent_sequence", kIntOrNone, default_none()},
                {"indent_offset", kIntOrNone, default_none()},
            }},
            .returns = kBuiltinsStr,
            .doc = "The tree written as YAML with these settings (after a flush); "
                   "indent_mapping and indent_sequence default to indent_size, indent_offset "
                   "to 0.",
            .write = document_to_yaml_with_options,
        },
        {
            .name = "validate",
            .params = {{{"schema", kTypingAny}}},
            .returns = kNoneConstant,
            .doc = "Check the document value against a JSON Schema (a dict, or a str of JSON) "
                   "with `jsonschema.validate`. Returns None when it is valid; raises "
                   "`YamlValidateError` with the validator's message when it is not.",
            .read = document_validate,
        },
        {
            .name = "version",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The YAML version of the document (\"1.2\").",
            .read = document_version,
        },
    }));

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_CLASS_H_
