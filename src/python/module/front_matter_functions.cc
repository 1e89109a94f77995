/*
 * Implements read_markdown and read_markdown_str, which split Markdown into a tuple of its YAML
 * front matter, as Python values, and its body as a str. Both read their arguments by position and
 * hand the text to split_front_matter. read_markdown first reads the file with the interpreter
 * lock released. It adds a note naming the path to any failure, including parse failures in the
 * front matter. Front matter is loaded with merges resolved and duplicate keys refused.
 */
#include "python/module/front_matter_functions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/load/front_matter.h"
#include "core/load/load.h"
#include "python/binding/gil.h"
#include "python/bridge/to_python.h"
#include "python/errors/load_errors.h"
#include "python/errors/os_errors.h"
#include "python/stream/loading_support.h"

namespace vesk::py {
namespace {

// Parameter positions, as in the rows of module_functions.h.
constexpr size_t kInput = 0, kSchema = 1, kMaxDepth = 2;

PyResult<PyRef> new_str(std::string_view text) {
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) return DeferredException::fetch();
  // steal takes over the new reference, so the PyRef releases it.
  return PyRef::steal(str);
}

PyResult<PyRef> pair(PyRef front_matter, PyRef body) {
  // PyTuple_Pack adds its own references to both items; the PyRefs drop theirs on return, leaving
  // the tuple as owner.
  PyObject* tuple = PyTuple_Pack(2, front_matter.get(), body.get());
  if (tuple == nullptr) return DeferredException::fetch();
  return PyRef::steal(tuple);
}

// Front matter is short: it is loaded with the interpreter lock held.
PyResult<PyRef> split_front_matter(std::string_view text, std::string_view schema_name,
                                   uint64_t max_depth) {
  // Leading white space is skipped before front matter is looked for; without front matter this
  // trimmed text is the body.
  const std::string_view rest = skip_leading_white_space(text);
  // The schema is resolved before the split, so a bad name fails even when the text has no front
  // matter.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(schema_name));
  const std::optional<FrontMatterParts> parts = split_front_matter_text(rest);
  if (!parts) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef body, new_str(rest));
    return pair(PyRef::none(), std::move(body));
  }
  Result<Node, LoadError> loaded = load_document(parts->yaml, /*resolve_merges=*/true, max_depth,
                                                 /*allow_duplicate_keys=*/false);
  if (!loaded.ok()) {
    // The message's positions count from the front matter's first line;
    // the note says where that stands in the text the caller holds.
    DeferredException failure = load_error_to_pyerr(loaded.error());
    // parts->yaml is a view into text, so the pointer difference is its offset there, counting any
    // skipped leading white space.
    const std::string_view before =
        text.substr(0, static_cast<size_t>(parts->yaml.data() - text.data()));
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    failure.add_note("in the front matter, whose first line is line " + std::to_string(line) +
                     " of the text");
    return failure;
  }
  // may_anchor lets the conversion know whether aliases can occur; size and source are those of
  // the front matter alone.
  VESK_PY_ASSIGN_OR_RETURN(PyRef value,
                           root_to_python(loaded.value(), schema, may_anchor(parts->yaml),
                                          {.text_size = parts->yaml.size(),
                                           .allow_duplicate_keys = false,
                                           .source = parts->yaml}));
  VESK_PY_ASSIGN_OR_RETURN(PyRef body, new_str(parts->body));
  return pair(std::move(value), std::move(body));
}

}  // namespace

PyResult<PyRef> read_markdown(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view schema_name, args.str(kSchema));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t max_depth, args.u64(kMaxDepth));
  const std::string path_text(path);
  // The path is copied to an owned string, and the file is read without the interpreter lock.
  auto read = without_gil([&] { return read_text_file(path_text); });
  if (const auto* unread = std::get_if<FileReadFailure>(&read)) {
    DeferredException failure = file_read_error(unread->detail, path, unread->code);
    failure.add_note(reading_file_note(path));
    return failure;
  }
  // On a successful read, every failure of the split, including the front matter's parse and
  // conversion errors, gets the reading note.
  return with_note(split_front_matter(std::get<0>(read), schema_name, max_depth),
                   reading_file_note(path));
}

PyResult<PyRef> read_markdown_str(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view content, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view schema_name, args.str(kSchema));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t max_depth, args.u64(kMaxDepth));
  // No file is involved here, so failures carry no path note.
  return split_front_matter(content, schema_name, max_depth);
}

}  // namespace vesk::py
