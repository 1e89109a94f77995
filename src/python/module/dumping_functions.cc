#include "python/module/dumping_functions.h"

#include <optional>
#include <string>
#include <utility>

#include "core/emit/emitter.h"
#include "core/errors/messages.h"
#include "core/load/json_reader.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/direct/direct_dump.h"
#include "python/errors/emit_errors.h"
#include "python/errors/os_errors.h"
#include "python/stream/native_file.h"

namespace vesk::py {
namespace {

PyResult<PyRef> str_result(const std::string& text) {
  PyRef result = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!result) return DeferredException::fetch();
  return result;
}

// Writes `text` to the file at `path`, created or truncated, with the
// interpreter lock released: a FIFO blocks in open until its reader comes,
// and that may be a thread of this process. A write error the file system
// reports only when the file is closed (a full quota, a network file system)
// is a failure too; a signal handler's exception ends the write unchanged.
PyStatus write_text_file(std::string_view path, const std::string& text) {
  const std::string path_text(path);
  std::optional<NativeFileFailure> failure = without_gil([&]() -> std::optional<NativeFileFailure> {
    auto opened = NativeFile::open_for_writing(path_text);
    if (auto* refused = std::get_if<NativeFileFailure>(&opened)) return std::move(*refused);
    NativeFile& file = std::get<NativeFile>(opened);
    if (std::optional<NativeFileFailure> failed = file.write_all(text)) return failed;
    return file.close();
  });
  if (!failure) return ok_status();
  if (failure->interrupt) return std::move(*failure->interrupt);
  return DeferredException::pending(
      ExceptionKind::kOSError,
      translate_message("file-write-error", {{"detail", failure->text()}, {"path", path}}));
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
  // A value that cannot be written leaves the file untouched.
  VESK_PY_ASSIGN_OR_RETURN(std::string text,
                           with_note(direct_dump(data.get(), false), writing_file_note(path)));
  VESK_PY_RETURN_IF_ERROR(with_note(write_text_file(path, text), writing_file_note(path)));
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
  if (!text.ok()) return emit_error_to_pyerr(text.error(), EmitOptions{}.max_depth);
  return str_result(text.value());
}

}  // namespace vesk::py
