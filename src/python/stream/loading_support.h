// The pieces every road that reads YAML text into the module shares: taking
// the text out of a Python argument, naming the schema, loading with the
// interpreter lock released, and reading a file natively.
//
// The loading functions, the YAML class, the front-matter readers and the
// event streams all use them, so that an input, a schema name or a file
// fails the same way everywhere.
#ifndef VESK_PYTHON_STREAM_LOADING_SUPPORT_H_
#define VESK_PYTHON_STREAM_LOADING_SUPPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/load/document_places.h"
#include "core/schema/schema_registry.h"
#include "core/tree/node.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"
#include "python/errors/os_errors.h"

namespace vesk::py {

// YamlTypeError "expected-str-or-bytes": the input is neither text nor bytes.
DeferredException expected_str_or_bytes();

// The bytes of `yaml`: a str's UTF-8 (`from_str` set), or the bytes of
// bytes, a bytearray (copied, so nobody resizes it once the lock is
// released) or a sequence of integers 0 to 255. Bytes are not checked for
// UTF-8 here; `utf8_error` does that.
PyResult<std::string> input_bytes(PyObject* yaml, bool& from_str);

// Why `bytes` is not UTF-8, in the words the "invalid-utf8" message uses:
// "invalid utf-8 sequence of N bytes from index I", or "incomplete utf-8 byte
// sequence from index I" when the data ends inside a character. Nothing for
// valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);

// The schema a load uses, or YamlTypeError with the registry's refusal.
PyResult<SchemaHandle> schema_named(std::string_view name);

// load_document / load_all_documents with the interpreter lock released
// (for a text long enough that this pays: without_gil_for_text); a failure
// is made ready for Python before the lock comes back. `hold`: as for
// load_document, a kept text the tree's texts may point into.
PyResult<Node> load_one(std::string_view text, bool resolve_merges, uint64_t max_depth,
                        bool allow_duplicate_keys, SourceHold hold = SourceHold());
// With `places`, where each document stands in the text too.
PyResult<std::vector<Node>> load_all(std::string_view text, bool resolve_merges,
                                     uint64_t max_depth, bool allow_duplicate_keys,
                                     std::vector<DocumentPlace>* places = nullptr);

// Whether the text can hold an anchor at all: aliases can have targets only
// then, so conversion may skip its alias bookkeeping otherwise.
bool may_anchor(std::string_view text);

// OSError "file-read-error" with the reason and the path as the caller gave
// it; of the subclass open() raises for the system's error `code`, if any.
DeferredException file_read_error(std::string_view detail, std::string_view path, int code = 0);

// Why a file could not be read: the system's error, or a refusal of ours
// (a path no file can have, bytes that are not UTF-8).
struct FileReadFailure {
  std::string detail;
  int code = 0;  // the system's error; 0 for a refusal
};

// The whole file at `path` as UTF-8 text, or why it could not be read.
// Touches nothing of the interpreter, so it runs with the lock released.
std::variant<std::string, FileReadFailure> read_text_file(const std::string& path);

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_LOADING_SUPPORT_H_
