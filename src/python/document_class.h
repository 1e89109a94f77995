// The class table of YamlDocument: every method and slot with its borrow.
// Rows are sorted by name; the methods of later editing Parts join here.
#ifndef VESK_PYTHON_DOCUMENT_CLASS_H_
#define VESK_PYTHON_DOCUMENT_CLASS_H_

#include "python/binding/class_table.h"
#include "python/binding/parameter.h"
#include "python/document.h"

namespace vesk::py {

// Readers (shared borrow).
PyResult<PyRef> document_contains(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_getitem(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_iter(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_len(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_revision(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_get(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_root_type(const DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_version(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

inline constexpr Expr kBuiltinsStr = attribute(kBuiltins, "str");
inline constexpr Expr kBuiltinsInt = attribute(kBuiltins, "int");
inline constexpr Expr kBuiltinsBool = attribute(kBuiltins, "bool");
inline constexpr Expr kTypingAny = attribute(kTyping, "Any");

using DocumentMethod = MethodDesc<DocumentRecord>;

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
            .name = "version",
            .params = {},
            .returns = kBuiltinsStr,
            .doc = "The YAML version of the document (\"1.2\").",
            .read = document_version,
        },
    }));

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_CLASS_H_
