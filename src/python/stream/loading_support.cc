/*
 * Turns Python arguments and files into text for the loaders, and wraps the core loaders for
 * Python. input_bytes copies the bytes out of a str, bytes, bytearray or sequence of integers, and
 * utf8_error reports where those bytes stop being UTF-8. read_text_file reads a path with plain
 * system calls and applies the same UTF-8 check. load_one and load_all run the core loaders inside
 * the lambda given to without_gil_for_text, and turn a LoadError into a Python error inside that
 * lambda. Failures come back as DeferredException values rather than raised exceptions.
 */
#include "python/stream/loading_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/errors/messages.h"
#include "core/load/load.h"
#include "kerval/chars.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/binding/py_ref.h"
#include "python/errors/load_errors.h"
#include "python/errors/os_errors.h"

namespace vesk::py {

std::optional<std::string> utf8_error(std::string_view bytes) {
  // stop.valid counts the leading bytes that form whole characters, so reaching the size means the
  // text is valid. A zero bad_bytes means the data ended inside a character rather than meeting a
  // bad byte.
  const kerval::Utf8Stop stop = kerval::find_utf8_stop(bytes);
  if (stop.valid == bytes.size()) return std::nullopt;
  if (stop.bad_bytes == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(stop.valid);
  }
  return "invalid utf-8 sequence of " + std::to_string(stop.bad_bytes) + " bytes from index " +
         std::to_string(stop.valid);
}

DeferredException expected_str_or_bytes() {
  return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                    translate_message("expected-str-or-bytes"));
}

PyResult<std::string> input_bytes(PyObject* yaml, bool& from_str) {
  // Reset first, so every failure path leaves it false.
  from_str = false;
  if (PyUnicode_Check(yaml)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(yaml, &size);
    // A str with lone surrogates has no UTF-8: the encoder's
    // UnicodeEncodeError with the argument's note, as every other loading
    // function raises it.
    if (data == nullptr) {
      add_argument_note("yaml");
      return DeferredException::fetch();
    }
    from_str = true;
    return std::string(data, static_cast<size_t>(size));
  }
  if (PyBytes_Check(yaml)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(yaml, &data, &size) < 0) return DeferredException::fetch();
    return std::string(data, static_cast<size_t>(size));
  }
  if (PyByteArray_Check(yaml)) {
    // Copied now: nobody may resize it under us once the lock is released.
    return std::string(PyByteArray_AsString(yaml), static_cast<size_t>(PyByteArray_Size(yaml)));
  }
  // Any other sequence must yield integers from 0 to 255. A length that Python cannot report is
  // treated as the wrong type, not raised.
  if (!PySequence_Check(yaml)) return expected_str_or_bytes();
  const Py_ssize_t size = PySequence_Size(yaml);
  if (size < 0) {
    PyErr_Clear();
    return expected_str_or_bytes();
  }
  std::string bytes;
  // The length is only the object's claim: a sequence may report far more
  // items than it yields.
  bytes.reserve(static_cast<size_t>(std::min<Py_ssize_t>(size, Py_ssize_t{1} << 20)));
  // Each item goes through PyNumber_Index, so a bool or an object with __index__ counts as an
  // integer. A failed fetch, a non-integer, an overflow (PyLong_AsLong gives -1) or a value
  // outside 0..255 clears the error and reports expected_str_or_bytes. For example, [104, 105]
  // gives "hi" and [256] is refused.
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyRef item = PyRef::steal(PySequence_GetItem(yaml, i));
    PyRef index = item ? PyRef::steal(PyNumber_Index(item.get())) : PyRef();
    const long value = index ? PyLong_AsLong(index.get()) : -1;
    if (value < 0 || value > 255) {
      PyErr_Clear();
      return expected_str_or_bytes();
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

PyResult<SchemaHandle> schema_named(std::string_view name) {
  // The default of every load, settled without the registry: the built-in
  // spellings come before registered names, so none can stand for another
  // schema.
  if (name == "core") return SchemaHandle::core();
  // Any other name goes to the registry. Its UnknownSchemaName refusal becomes YamlTypeError
  // carrying the registry's own message.
  auto resolved = resolve_schema_name(name);
  if (auto* refused = std::get_if<UnknownSchemaName>(&resolved)) {
    return DeferredException::pending(ExceptionKind::kYamlTypeError, std::move(refused->message));
  }
  return std::get<SchemaHandle>(std::move(resolved));
}

PyResult<Node> load_one(std::string_view text, bool resolve_merges, uint64_t max_depth,
                        bool allow_duplicate_keys, SourceHold hold) {
  // `hold` is moved into load_document. A LoadError is converted inside the lambda, so only a
  // finished PyResult leaves without_gil_for_text.
  return without_gil_for_text(text.size(), [&]() -> PyResult<Node> {
    Result<Node, LoadError> loaded =
        load_document(text, resolve_merges, max_depth, allow_duplicate_keys, std::move(hold));
    if (!loaded.ok()) return load_error_to_pyerr(loaded.error());
    return std::move(loaded).value();
  });
}

PyResult<std::vector<Node>> load_all(std::string_view text, bool resolve_merges,
                                     uint64_t max_depth, bool allow_duplicate_keys,
                                     std::vector<DocumentPlace>* places) {
  return without_gil_for_text(text.size(), [&]() -> PyResult<std::vector<Node>> {
    // A null `places` picks the overload that records no document positions.
    Result<std::vector<Node>, LoadError> loaded =
        places != nullptr
            ? load_all_documents(text, resolve_merges, max_depth, allow_duplicate_keys, *places)
            : load_all_documents(text, resolve_merges, max_depth, allow_duplicate_keys);
    if (!loaded.ok()) return load_error_to_pyerr(loaded.error());
    return std::move(loaded).value();
  });
}

// This is a quick filter only: any '&', even inside a comment or quoted text, gives true. False is
// certain because an anchor needs '&'.
bool may_anchor(std::string_view text) { return text.find('&') != std::string_view::npos; }

DeferredException file_read_error(std::string_view detail, std::string_view path, int code) {
  return DeferredException::pending(
      os_error_kind(code),
      translate_message("file-read-error", {{"detail", detail}, {"path", path}}));
}

std::variant<std::string, FileReadFailure> read_text_file(const std::string& path) {
  using Outcome = std::variant<std::string, FileReadFailure>;
  auto failure = [](std::string detail, int code = 0) {
    return Outcome(FileReadFailure{std::move(detail), code});
  };
  // unusable_path refuses before any system call, and that failure carries code 0.
  if (std::optional<std::string> refused = unusable_path(path)) return failure(*refused);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(os_error_text(errno), errno);
  // From here on, Closer closes the descriptor on every return.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  std::string text;
  struct stat info {};
  // fstat's size only presizes the buffer. Reading until read returns 0 finds the real length, so
  // a file that grows or reports size 0 is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(os_error_text(errno), errno);
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  // The UTF-8 check runs after the whole file is read. Its failure carries code 0 and gives no
  // position.
  if (utf8_error(text)) return failure("stream did not contain valid UTF-8");
  return Outcome(std::move(text));
}

}  // namespace vesk::py
