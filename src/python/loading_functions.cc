#include "python/loading_functions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/load.h"
#include "core/messages.h"
#include "core/schema_registry.h"
#include "kerval/chars.h"
#include "python/binding/gil.h"
#include "python/direct_load.h"
#include "python/exceptions.h"
#include "python/load_errors.h"
#include "python/tag_handlers.h"
#include "python/to_python.h"

namespace vesk::py {
namespace {

// Parameter positions, as in the rows of module_functions.h.
namespace parse_params {
constexpr size_t kYaml = 0, kResolveMerges = 1, kSchema = 2;
}
namespace load_params {  // safe_load, safe_loads and parse_file (whose first is the path)
constexpr size_t kInput = 0, kSchema = 1;
}

// The settings every loading function takes: schema, max_depth and
// allow_duplicate_keys, three parameters in a row from `schema_position` on.
struct LoadSettings {
  std::string_view schema_name;
  uint64_t max_depth = 0;
  bool allow_duplicates = false;
};

PyResult<LoadSettings> load_settings(const CallArgs& args, size_t schema_position) {
  LoadSettings settings;
  VESK_PY_ASSIGN_OR_RETURN(settings.schema_name, args.str(schema_position));
  VESK_PY_ASSIGN_OR_RETURN(settings.max_depth, args.u64(schema_position + 1));
  VESK_PY_ASSIGN_OR_RETURN(settings.allow_duplicates, args.boolean(schema_position + 2));
  return settings;
}

DeferredException expected_str_or_bytes() {
  return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                    translate_message("expected-str-or-bytes"));
}

// The text of `yaml` for parse: a str's UTF-8, or the bytes of bytes-like
// data (checked for UTF-8 afterwards).
PyResult<std::string> input_bytes(PyObject* yaml, bool& from_str) {
  from_str = false;
  if (PyUnicode_Check(yaml)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(yaml, &size);
    if (data == nullptr) {  // lone surrogates: not a text at all
      PyErr_Clear();
      return expected_str_or_bytes();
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
  auto resolved = resolve_schema_name(name);
  if (auto* refused = std::get_if<UnknownSchemaName>(&resolved)) {
    return DeferredException::pending(ExceptionKind::kYamlTypeError, std::move(refused->message));
  }
  return std::get<SchemaHandle>(std::move(resolved));
}

// load_document with the interpreter lock released; the failure is made
// ready for Python before the lock comes back.
PyResult<Node> load_one(std::string_view text, bool resolve_merges, uint64_t max_depth,
                        bool allow_duplicate_keys) {
  return without_gil([&]() -> PyResult<Node> {
    Result<Node, LoadError> loaded =
        load_document(text, resolve_merges, max_depth, allow_duplicate_keys);
    if (!loaded.ok()) return load_error_to_pyerr(loaded.error(), max_depth);
    return std::move(loaded).value();
  });
}

PyResult<std::vector<Node>> load_all(std::string_view text, bool resolve_merges,
                                     uint64_t max_depth, bool allow_duplicate_keys) {
  return without_gil([&]() -> PyResult<std::vector<Node>> {
    Result<std::vector<Node>, LoadError> loaded =
        load_all_documents(text, resolve_merges, max_depth, allow_duplicate_keys);
    if (!loaded.ok()) return load_error_to_pyerr(loaded.error(), max_depth);
    return std::move(loaded).value();
  });
}

// Aliases can have targets only when the text anchors something.
bool may_anchor(std::string_view text) { return text.find('&') != std::string_view::npos; }

DeferredException file_read_error(std::string_view detail, std::string_view path) {
  return DeferredException::pending(
      ExceptionKind::kOSError,
      translate_message("file-read-error", {{"detail", detail}, {"path", path}}));
}

// The operating system's text for `code`, as "<message> (os error <code>)".
std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// The whole file as UTF-8 text, or the detail of why it could not be read.
// Touches nothing of the interpreter: runs with the lock released.
std::variant<std::string, std::string> read_text_file(const std::string& path) {
  using Outcome = std::variant<std::string, std::string>;
  auto failure = [](std::string detail) { return Outcome(std::in_place_index<1>, std::move(detail)); };
  if (path.find('\0') != std::string::npos) {
    return failure("file name contained an unexpected NUL byte");
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(os_error_text(errno));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  if (utf8_error(text)) return failure("stream did not contain valid UTF-8");
  return Outcome(std::in_place_index<0>, std::move(text));
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  const kerval::Utf8Stop stop = kerval::find_utf8_stop(bytes);
  if (stop.valid == bytes.size()) return std::nullopt;
  if (stop.bad_bytes == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(stop.valid);
  }
  return "invalid utf-8 sequence of " + std::to_string(stop.bad_bytes) + " bytes from index " +
         std::to_string(stop.valid);
}

PyResult<DocumentRecord> parse_to_document(PyObject* yaml, bool resolve_merges,
                                           std::string_view schema_name, uint64_t max_depth,
                                           bool allow_duplicate_keys) {
  bool from_str = false;
  VESK_PY_ASSIGN_OR_RETURN(std::string text, input_bytes(yaml, from_str));
  if (!from_str) {
    if (std::optional<std::string> detail = utf8_error(text)) {
      return DeferredException::pending(ExceptionKind::kYamlParseError,
                                        translate_message("invalid-utf8", {{"detail", *detail}}));
    }
  }
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(schema_name));
  VESK_PY_ASSIGN_OR_RETURN(Node root,
                           load_one(text, resolve_merges, max_depth, allow_duplicate_keys));
  VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  return new_document_record(std::move(root), std::move(schema),
                             std::make_shared<const std::string>(std::move(text)));
}

PyResult<PyRef> parse(PyObject*, const CallArgs& args) {
  using namespace parse_params;
  VESK_PY_ASSIGN_OR_RETURN(bool resolve_merges, args.boolean(kResolveMerges));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  VESK_PY_ASSIGN_OR_RETURN(DocumentRecord record,
                           parse_to_document(args.object(kYaml), resolve_merges,
                                             settings.schema_name, settings.max_depth,
                                             settings.allow_duplicates));
  return new_document(std::move(record));
}

PyResult<PyRef> parse_all_docs(PyObject*, const CallArgs& args) {
  using namespace parse_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kYaml));
  VESK_PY_ASSIGN_OR_RETURN(bool resolve_merges, args.boolean(kResolveMerges));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  VESK_PY_ASSIGN_OR_RETURN(
      std::vector<Node> roots,
      load_all(yaml, resolve_merges, settings.max_depth, settings.allow_duplicates));
  // One copy of the whole text, shared by every document as its source.
  auto source = std::make_shared<const std::string>(yaml);
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(roots.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < roots.size(); ++i) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef document,
                             new_document(new_document_record(std::move(roots[i]), schema, source)));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), document.release());
  }
  return list;
}

PyResult<PyRef> parse_file(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  // A refused schema name fails before the file is touched.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  const std::string path_text(path);
  auto read = without_gil([&] { return read_text_file(path_text); });
  if (read.index() == 1) return file_read_error(std::get<1>(read), path);
  std::string& text = std::get<0>(read);
  VESK_PY_ASSIGN_OR_RETURN(Node root,
                           load_one(text, true, settings.max_depth, settings.allow_duplicates));
  VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  return new_document(new_document_record(std::move(root), std::move(schema),
                                          std::make_shared<const std::string>(std::move(text))));
}

PyResult<PyRef> safe_load(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  // `yaml` points into the str, which the caller keeps alive and nobody can
  // change: it may be read with the lock released.
  // A text with anchors goes to the tree road at once: the direct road would
  // step aside at the first one, after parsing for nothing.
  if (direct_road_enabled() && !may_anchor(yaml)) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef direct, direct_safe_load(yaml, schema, settings.max_depth));
    if (direct) return direct;
  }
  VESK_PY_ASSIGN_OR_RETURN(Node root,
                           load_one(yaml, true, settings.max_depth, settings.allow_duplicates));
  VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  return root_to_python(root, schema, may_anchor(yaml),
                        {.text_size = yaml.size(),
                         .allow_duplicate_keys = settings.allow_duplicates});
}

PyResult<PyRef> safe_loads(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  if (direct_road_enabled() && !may_anchor(yaml)) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef direct, direct_safe_loads(yaml, schema, settings.max_depth));
    if (direct) return direct;
  }
  VESK_PY_ASSIGN_OR_RETURN(std::vector<Node> roots,
                           load_all(yaml, true, settings.max_depth, settings.allow_duplicates));
  const bool anchors = may_anchor(yaml);
  // The documents share one expansion budget: many small documents must not
  // multiply it.
  ExpansionBudget budget =
      anchors ? stream_expansion_budget(roots, yaml.size()) : ExpansionBudget{};
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(roots.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < roots.size(); ++i) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef value, root_to_python(roots[i], schema, anchors,
                                                            {.shared_budget = &budget,
                                                             .allow_duplicate_keys =
                                                                 settings.allow_duplicates}));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), value.release());
  }
  return list;
}

}  // namespace vesk::py
