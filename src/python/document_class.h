// The class table of YamlDocument: every method and slot with its borrow.
// Rows are sorted by name; the methods of later editing Parts join here.
#ifndef VESK_PYTHON_DOCUMENT_CLASS_H_
#define VESK_PYTHON_DOCUMENT_CLASS_H_

#include "python/binding/class_table.h"
#include "python/binding/parameter.h"
#include "python/document.h"
#include "python/document_conversion.h"
#include "python/document_walks.h"

namespace vesk::py {

// Readers (shared borrow).
PyResult<PyRef> document_contains(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Bound to the kGetItem slot, and its key is typed Any, while the keys of __contains__ and get are
// typed str.
PyResult<PyRef> document_getitem(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Backs the kIter slot; its result is annotated only as Any.
PyResult<PyRef> document_iter(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Backs the kLen slot and is annotated to return int.
PyResult<PyRef> document_len(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Backs `_revision`. A `with` block that raises restores the revision saved at `__enter__`
// (document_transactions.cc), so the count read here can go back down after a roll-back.
PyResult<PyRef> document_revision(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Backs `get`, whose `default` falls back to None through default_none() when the caller leaves it
// out.
PyResult<PyRef> document_get(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
// Answers with one of five kind names, and "alias" is one of them.
PyResult<PyRef> document_root_type(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_version(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

// Type expressions for the generated signatures: each names an attribute of the builtins or typing
// module and is used in the rows' params and returns.
inline constexpr Expr kBuiltinsStr = attribute(kBuiltins, "str");
inline constexpr Expr kBuiltinsInt = attribute(kBuiltins, "int");
inline constexpr Expr kBuiltinsBool = attribute(kBuiltins, "bool");
inline constexpr Expr kTypingAny = attribute(kTyping, "Any");
inline constexpr Expr kBuiltinsList = attribute(kBuiltins, "list");
// list[Any], built by subscripting list with Any; it is the return type of both path-listing
// methods.
inline constexpr Expr kListOfAny = subscript(kBuiltinsList, kTypingAny);

using DocumentMethod = MethodDesc<DocumentRecord>;

// Built at compile time from thirteen rows. Four of them name a MethodSlot, which ties them to
// Python's protocols for in, [], iter() and len(); the rest have none. Every row sets `.read`,
// whose handler takes the record as const. Name order is by byte, so the dunder rows come first,
// then `_revision`, `_scalar_paths` and `_walk_paths`, because '_' sorts before the lowercase
// letters. A row's `.params` give each argument's name, type and default; to_json's indent, for
// example, defaults to 2 through default_int(2).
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
            .name = "_walk_paths",
            .params = {},
            .returns = kListOfAny,
            .doc = "The paths of every node, the root's () first, depth first in document "
                   "order: tuples of keys (str, the text as written) and positions (int). "
                   "Entries with a complex key and the targets of aliases are not entered.",
            .read = document_walk_paths,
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
            .name = "root_type",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The kind of the root node: \"mapping\", \"sequence\", \"scalar\", \"null\" or "
                   "\"alias\".",
            .read = document_root_type,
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

#endif  // VESK_PYTHON_DOCUMENT_CLASS_H_
