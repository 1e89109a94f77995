#include "python/dumping_functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "core/emitter.h"
#include "core/json_reader.h"
#include "core/messages.h"
#include "python/binding/gil.h"
#include "python/direct_dump.h"
#include "python/emit_errors.h"
#include "python/exceptions.h"
#include "python/os_errors.h"

namespace vesk::py {
namespace {

PyResult<PyRef> str_result(const std::string& text) {
  PyRef result = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!result) return DeferredException::fetch();
  return result;
}

// Writes `text` to the file at `path`, created or truncated. The detail of
// the failure, if any. A write error the file system reports only when the
// file is closed (a full quota, a network file system) is a failure too.
// Touches nothing of the interpreter: runs with the lock released.
std::optional<std::string> write_text_file(const std::string& path, const std::string& text) {
  if (std::optional<std::string> refused = unusable_path(path)) return refused;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error_text(errno);
  std::optional<std::string> failure;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = os_error_text(errno);
      break;
    }
    if (n == 0) {
      failure = "failed to write whole buffer";
      break;
    }
    written += static_cast<size_t>(n);
  }
  // close is not retried on EINTR: the descriptor is gone either way.
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = os_error_text(errno);
  return failure;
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
  VESK_PY_ASSIGN_OR_RETURN(std::string text, direct_dump(data.get(), false));
  const std::string path_text(path);
  std::optional<std::string> failure =
      without_gil([&] { return write_text_file(path_text, text); });
  if (failure) {
    return DeferredException::pending(
        ExceptionKind::kOSError,
        translate_message("file-write-error", {{"detail", *failure}, {"path", path}}));
  }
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
