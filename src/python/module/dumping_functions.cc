/*
 * Implements the module's dumping functions. safe_dump writes a Python value as YAML and returns
 * it as a str. dump_file writes the same text to a path through a SpooledText that touches the
 * target only after the whole dump has succeeded. from_json parses JSON into a node tree and emits
 * it as YAML. Failures are returned as a DeferredException inside the PyResult.
 */
#include "python/module/dumping_functions.h"

#include <optional>
#include <string>
#include <utility>

#include "core/emit/emitter.h"
#include "core/errors/messages.h"
#include "core/load/json_reader.h"
#include "python/binding/exceptions.h"
#include "python/direct/direct_dump.h"
#include "python/errors/emit_errors.h"
#include "python/errors/os_errors.h"
#include "python/stream/spooled_text.h"

namespace vesk::py {
namespace {

PyResult<PyRef> str_result(const std::string& text) {
  PyRef result = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  // PyUnicode_FromStringAndSize fails on invalid UTF-8 or lack of memory; the Python error it set
  // is fetched into the result.
  if (!result) return DeferredException::fetch();
  return result;
}

}  // namespace

PyResult<PyRef> safe_dump(PyObject*, const CallArgs& args) {
  PyRef data = PyRef::borrow(args.object(0));
  VESK_PY_ASSIGN_OR_RETURN(std::string text, direct_dump(data.get(), false));
  return str_result(text);
}

PyResult<PyRef> dump_file(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(1));
  PyRef data = PyRef::borrow(args.object(0));
  // The text is written whole or not at all: a value that cannot be written
  // leaves the file untouched, however much text came before the failure.
  SpooledText text{std::string(path)};
  // Each piece the dump produces is appended to the spool as it comes, so large output need not
  // sit in one string; the sink returns an append failure.
  const DumpPieceSink sink = [&](std::string_view piece) { return text.append(piece); };
  // direct_dump_in_pieces returns the text not yet handed to the sink, which is appended next;
  // each step's failure carries the same note naming the path.
  VESK_PY_ASSIGN_OR_RETURN(std::string rest, with_note(direct_dump_in_pieces(data.get(), false, sink),
                                                       writing_file_note(path)));
  VESK_PY_RETURN_IF_ERROR(with_note(text.append(rest), writing_file_note(path)));
  // Only this step writes the target file.
  VESK_PY_RETURN_IF_ERROR(with_note(text.write_to_target(), writing_file_note(path)));
  return PyRef::none();
}

PyResult<PyRef> from_json(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view json, args.str(0));
  Result<Node, JsonReadError> node = read_json_node(json);
  if (!node.ok()) {
    return DeferredException::pending(
        ExceptionKind::kYamlParseError,
        translate_message("json-parse-error", {{"detail", node.error().text}}));
  }
  Result<std::string, EmitError> text = emit_document(node.value(), EmitOptions{});
  // The error is converted with the default depth limit, the same one the emit used.
  if (!text.ok()) return emit_error_to_pyerr(text.error(), EmitOptions{}.max_depth);
  return str_result(text.value());
}

}  // namespace vesk::py
