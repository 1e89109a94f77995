#include "python/direct/direct_dump.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/emit/emitter.h"
#include "core/emit/scalar_writers.h"
#include "core/scalars/float_text.h"
#include "core/scalars/scalar_resolution.h"
#include "core/tree/node_properties.h"
#include "python/binding/py_ref.h"
#include "python/bridge/numpy_arrays.h"
#include "python/bridge/python_scalars.h"
#include "python/bridge/python_to_node.h"
#include "python/bridge/type_handlers.h"
#include "python/errors/emit_errors.h"
#include "python/errors/load_errors.h"
#include "python/errors/type_errors.h"

namespace vesk::py {
namespace {

constexpr size_t kIndentStep = 2;
constexpr size_t kLineWidth = 80;

enum class DumpKind : uint8_t { kNone, kScalar, kContainer, kOther };

DeferredException depth_limit_error() { return max_depth_error(kMaxConversionDepth); }

DeferredException runtime_error(const char* text) {
  return DeferredException::pending(ExceptionKind::kRuntimeError, text);
}

// A str's UTF-8 text, borrowed from the str (which the caller keeps alive).
PyResult<std::string_view> str_text(PyObject* value) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return DeferredException::fetch();
  return std::string_view(data, static_cast<size_t>(size));
}

// An empty dict or list: written "{}" or "[]" on its key's or dash's line.
bool is_empty_container(PyObject* value) {
  return (PyDict_Check(value) && PyDict_Size(value) == 0) ||
         (PyList_Check(value) && PyList_Size(value) == 0);
}

bool is_short_alnum(std::string_view text) {
  if (text.empty() || text.size() > 8) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// A text the core schema would not read back as itself: single quotes when
// it holds a backslash and no line feed, double quotes otherwise.
void write_quoted(std::string& out, std::string_view text) {
  if (text.find('\\') != std::string_view::npos && text.find('\n') == std::string_view::npos) {
    write_single_quoted(out, text);
  } else {
    write_double_quoted(out, text);
  }
}

// A type handler's value: its tag and its text as a scalar that reads back
// as that text, plain where it can be (the handler reads it, so a text the
// schema would type may stay plain), quoted otherwise, as the emitter
// writes the same tagged scalar in a tree. `column`: that of the
// collection holding the value.
void write_custom(std::string& out, const CustomTypeMatched& matched, size_t column) {
  write_tag(out, Tag{"!", std::string(without_leading_bangs(matched.name))});
  out += ' ';
  ScalarSlot slot;
  slot.column = column;
  slot.indicator_base = column;
  slot.fold_width = kLineWidth;
  slot.width = kLineWidth;
  write_scalar_auto_style(out, matched.text, slot);
}

// A scalar value as classified: the digits of an int are already written
// to the classifier's scratch text.
enum class ScalarKind : uint8_t { kBool, kInt, kFloat, kOther };
struct ScalarReading {
  ScalarKind kind = ScalarKind::kOther;
  bool truth = false;
  double number = 0;
};

class DirectDumper {
 public:
  explicit DirectDumper(bool sort_keys, const DumpPieceSink* sink = nullptr)
      : sink_(sink), sort_keys_(sort_keys) {
    indents_.emplace_back();
  }

  std::string& output() { return out_; }

  PyStatus dump_root(PyObject* value) {
    VESK_PY_ASSIGN_OR_RETURN(DumpKind kind, classify(value));
    VESK_PY_RETURN_IF_ERROR(dump_value(value, kind, 0, 0, 0));
    return run();
  }

 private:
  // None, scalar, container or other. Fails only when an int's digits cannot
  // be written.
  PyResult<DumpKind> classify(PyObject* value) {
    if (value == Py_None) return DumpKind::kNone;
    if (PyUnicode_Check(value)) return DumpKind::kScalar;
    if (PyDict_Check(value) || PyList_Check(value)) return DumpKind::kContainer;
    VESK_PY_ASSIGN_OR_RETURN(ScalarReading reading, read_scalar(value));
    return reading.kind == ScalarKind::kOther ? DumpKind::kOther : DumpKind::kScalar;
  }

  // Bool, int (digits in digits_), float, or other. Never for None, str,
  // dict or list.
  PyResult<ScalarReading> read_scalar(PyObject* value) {
    ScalarReading reading;
    if (PyFloat_CheckExact(value)) {
      reading.kind = ScalarKind::kFloat;
      reading.number = PyFloat_AsDouble(value);
      return reading;
    }
    if (std::optional<bool> truth = python_bool(value)) {
      reading.kind = ScalarKind::kBool;
      reading.truth = *truth;
      return reading;
    }
    digits_.clear();
    VESK_PY_ASSIGN_OR_RETURN(bool is_int, append_python_int(value, digits_));
    if (is_int) {
      reading.kind = ScalarKind::kInt;
      return reading;
    }
    if (std::optional<double> number = python_float(value)) {
      reading.kind = ScalarKind::kFloat;
      reading.number = *number;
    }
    return reading;
  }

  void write_indent(size_t n) {
    if (indents_.size() <= n) indents_.resize(n + 1);
    std::string& spaces = indents_[n];
    if (spaces.empty() && n > 0) spaces.assign(n, ' ');
    out_ += spaces;
  }

  // `indent`: spaces before the value on its own line (0 when it follows a
  // key or dash). `column`: the column of the collection that holds the
  // value, where a folded string's continuation lines are indented from.
  // A dict or list with entries is not written here: it becomes a frame,
  // written by run().
  PyStatus dump_value(PyObject* value, DumpKind kind, size_t indent, size_t column,
                      uint64_t depth) {
    if (depth >= kMaxConversionDepth) return depth_limit_error();
    switch (kind) {
      case DumpKind::kNone:
        write_indent(indent);
        out_ += "null\n";
        return ok_status();
      case DumpKind::kScalar:
        write_indent(indent);
        VESK_PY_RETURN_IF_ERROR(dump_scalar(value, column));
        out_ += '\n';
        return ok_status();
      case DumpKind::kContainer:
        if (PyDict_Check(value)) return start_mapping(value, indent, depth);
        return start_sequence(value, indent, depth);
      case DumpKind::kOther:
        return dump_other(value, indent, depth);
    }
    return ok_status();
  }

  PyStatus dump_scalar(PyObject* value, size_t column) {
    if (PyUnicode_Check(value)) {
      VESK_PY_ASSIGN_OR_RETURN(std::string_view text, str_text(value));
      if (plain_scalar_needs_quotes(text)) {
        write_quoted(out_, text);
      } else {
        ScalarSlot slot;
        slot.column = column;
        slot.indicator_base = column;
        slot.fold_width = kLineWidth;
        slot.width = kLineWidth;
        write_scalar_auto_style(out_, text, slot);
      }
      return ok_status();
    }
    VESK_PY_ASSIGN_OR_RETURN(ScalarReading reading, read_scalar(value));
    switch (reading.kind) {
      case ScalarKind::kBool:
        out_ += reading.truth ? "true" : "false";
        return ok_status();
      case ScalarKind::kInt:
        out_ += digits_;
        return ok_status();
      case ScalarKind::kFloat:
        if (!type_registry_is_empty()) {
          CustomTypeMatch match = custom_type_to_yaml(value);
          if (auto* matched = std::get_if<CustomTypeMatched>(&match)) {
            write_custom(out_, *matched, column);
            return ok_status();
          }
          if (auto* failed = std::get_if<DeferredException>(&match)) return std::move(*failed);
        }
        out_ += float_to_yaml_text(reading.number);
        return ok_status();
      case ScalarKind::kOther:
        return unsupported_type_error(value, ValueRole::kValue);
    }
    return ok_status();
  }

  // An array (through the emitter), a type handler's value, or the
  // unsupported-type failure.
  PyStatus dump_other(PyObject* value, size_t indent, uint64_t depth) {
    if (std::optional<Node> node = ndarray_to_node(value)) {
      EmitOptions options;
      options.indent_offset = indent;
      options.max_depth = kMaxConversionDepth - depth;
      Result<std::string, EmitError> text = emit_document(*node, options);
      if (!text.ok()) return emit_error_to_pyerr(text.error(), kMaxConversionDepth);
      out_ += text.value();
      return ok_status();
    }
    CustomTypeMatch match = custom_type_to_yaml(value);
    if (auto* matched = std::get_if<CustomTypeMatched>(&match)) {
      write_indent(indent);
      write_custom(out_, *matched, indent);
      out_ += '\n';
      return ok_status();
    }
    if (auto* failed = std::get_if<DeferredException>(&match)) return std::move(*failed);
    return unsupported_type_error(value, ValueRole::kValue);
  }

  PyStatus dump_key(PyObject* key) {
    if (PyUnicode_Check(key)) {
      VESK_PY_ASSIGN_OR_RETURN(std::string_view text, str_text(key));
      if (plain_scalar_needs_quotes(text)) {
        write_quoted(out_, text);
      } else if (is_short_alnum(text)) {
        out_ += text;
      } else {
        ScalarSlot slot;
        slot.context = ScalarContext::BlockKey;
        slot.width = kLineWidth;
        write_scalar_auto_style(out_, text, slot);
      }
      return ok_status();
    }
    if (key == Py_None) {
      out_ += "null";
      return ok_status();
    }
    if (PyDict_Check(key) || PyList_Check(key)) {
      return unsupported_type_error(key, ValueRole::kKey);
    }
    VESK_PY_ASSIGN_OR_RETURN(ScalarReading reading, read_scalar(key));
    switch (reading.kind) {
      case ScalarKind::kBool: out_ += reading.truth ? "true" : "false"; break;
      case ScalarKind::kInt: out_ += digits_; break;
      case ScalarKind::kFloat: out_ += float_to_yaml_text(reading.number); break;
      case ScalarKind::kOther: return unsupported_type_error(key, ValueRole::kKey);
    }
    return ok_status();
  }

  struct SortEntry {
    std::string sort_key;
    PyRef key;
    PyRef value;
  };

  PyResult<std::string> sort_key_of(PyObject* key) {
    if (PyUnicode_Check(key)) {
      VESK_PY_ASSIGN_OR_RETURN(std::string_view text, str_text(key));
      return std::string(text);
    }
    if (key == Py_None) return std::string("null");
    if (PyDict_Check(key) || PyList_Check(key)) return std::string();
    VESK_PY_ASSIGN_OR_RETURN(ScalarReading reading, read_scalar(key));
    switch (reading.kind) {
      case ScalarKind::kBool: return std::string(reading.truth ? "true" : "false");
      case ScalarKind::kInt: return digits_;
      case ScalarKind::kFloat: return float_to_yaml_text(reading.number);
      case ScalarKind::kOther: return std::string();
    }
    return std::string();
  }

  // The dict's items with their own references, checked against changes of
  // the dict while they are read.
  PyResult<std::vector<SortEntry>> collect_entries(PyObject* dict,
                                                                    bool with_sort_keys) {
    const Py_ssize_t initial = PyDict_Size(dict);
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<size_t>(initial));
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) {
      if (static_cast<Py_ssize_t>(entries.size()) >= initial) {
        return runtime_error("dictionary keys changed during iteration");
      }
      entries.push_back(SortEntry{{}, PyRef::borrow(key), PyRef::borrow(value)});
      if (with_sort_keys) {
        VESK_PY_ASSIGN_OR_RETURN(entries.back().sort_key, sort_key_of(entries.back().key.get()));
        if (PyDict_Size(dict) != initial) {
          return runtime_error("dictionary changed size during iteration");
        }
      }
    }
    return entries;
  }

  // Whether a dict in a list is written from the dash line: not empty, every
  // value None, a scalar or an empty container, every key short enough to
  // stay implicit.
  PyResult<bool> is_compact(PyObject* dict) {
    if (PyDict_Size(dict) == 0) return false;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) {
      PyRef held_key = PyRef::borrow(key);
      PyRef held_value = PyRef::borrow(value);
      VESK_PY_ASSIGN_OR_RETURN(DumpKind kind, classify(held_value.get()));
      if (kind == DumpKind::kOther ||
          (kind == DumpKind::kContainer && !is_empty_container(held_value.get()))) {
        return false;
      }
      if (PyUnicode_Check(key)) {
        VESK_PY_ASSIGN_OR_RETURN(std::string_view text, str_text(key));
        // Escapes grow a character at most sixfold; longer keys are measured.
        if (text.size() > kMaxImplicitKeyBytes / 6) {
          const size_t start = out_.size();
          PyStatus written = dump_key(key);
          const size_t length = out_.size() - start;
          out_.resize(start);
          VESK_PY_RETURN_IF_ERROR(std::move(written));
          if (length > kMaxImplicitKeyBytes) return false;
        }
      }
    }
    return true;
  }

  PyStatus dump_compact(PyObject* dict, size_t indent, uint64_t depth) {
    const size_t column = indent + kIndentStep;
    const Py_ssize_t initial = PyDict_Size(dict);
    Py_ssize_t position = 0;
    Py_ssize_t seen = 0;
    PyObject* borrowed_key = nullptr;
    PyObject* borrowed_value = nullptr;
    while (PyDict_Next(dict, &position, &borrowed_key, &borrowed_value)) {
      if (++seen > initial) return runtime_error("dictionary keys changed during iteration");
      PyRef key = PyRef::borrow(borrowed_key);
      PyRef value = PyRef::borrow(borrowed_value);
      if (seen > 1) write_indent(column);
      VESK_PY_RETURN_IF_ERROR(dump_key(key.get()));
      out_ += ": ";
      VESK_PY_ASSIGN_OR_RETURN(DumpKind kind, classify(value.get()));
      VESK_PY_RETURN_IF_ERROR(dump_value(value.get(), kind, 0, column, depth + 1));
      if (PyDict_Size(dict) != initial) {
        return runtime_error("dictionary changed size during iteration");
      }
    }
    return ok_status();
  }

  // A dict or list with entries being written: its place in the walk.
  // Nested containers are frames on an explicit stack, so values of any
  // depth use no C stack.
  struct Frame {
    PyRef container;
    bool is_dict = false;
    size_t indent = 0;        // the column of its entries
    uint64_t depth = 0;       // its own depth
    Py_ssize_t initial = 0;   // its size when the walk began
    Py_ssize_t position = 0;  // a list's next index; a dict's PyDict_Next position
    Py_ssize_t seen = 0;      // dict items read
    bool sorted = false;      // entries taken from `entries` in order
    std::vector<SortEntry> entries;
  };

  PyStatus start_mapping(PyObject* dict, size_t indent, uint64_t depth) {
    const Py_ssize_t size = PyDict_Size(dict);
    if (size == 0) {
      write_indent(indent);
      out_ += "{}\n";
      return ok_status();
    }
    Frame frame;
    frame.container = PyRef::borrow(dict);
    frame.is_dict = true;
    frame.indent = indent;
    frame.depth = depth;
    frame.initial = size;
    if (sort_keys_) {
      VESK_PY_ASSIGN_OR_RETURN(frame.entries, collect_entries(dict, true));
      std::stable_sort(frame.entries.begin(), frame.entries.end(),
                       [](const SortEntry& a, const SortEntry& b) {
                         return a.sort_key < b.sort_key;
                       });
      frame.sorted = true;
    }
    frames_.push_back(std::move(frame));
    return ok_status();
  }

  PyStatus start_sequence(PyObject* list, size_t indent, uint64_t depth) {
    const Py_ssize_t size = PyList_Size(list);
    if (size == 0) {
      write_indent(indent);
      out_ += "[]\n";
      return ok_status();
    }
    if (depth + 1 >= kMaxConversionDepth) return depth_limit_error();
    Frame frame;
    frame.container = PyRef::borrow(list);
    frame.indent = indent;
    frame.depth = depth;
    frame.initial = size;
    frames_.push_back(std::move(frame));
    return ok_status();
  }

  // Writes the entries of the frames until none is left.
  PyStatus run() {
    while (!frames_.empty()) {
      // Between entries the text written is final: a piece may go.
      if (sink_ != nullptr && out_.size() >= kDumpPieceBytes) {
        VESK_PY_RETURN_IF_ERROR(hand_out_piece());
      }
      Frame& top = frames_.back();
      PyRef key;
      PyRef value;
      VESK_PY_ASSIGN_OR_RETURN(bool more, next_entry(top, key, value));
      if (!more) {
        frames_.pop_back();
        continue;
      }
      // Copied: writing the entry may push a frame.
      const size_t indent = top.indent;
      const uint64_t depth = top.depth;
      if (top.is_dict) {
        VESK_PY_RETURN_IF_ERROR(mapping_entry(key.get(), value.get(), indent, depth));
      } else {
        VESK_PY_RETURN_IF_ERROR(sequence_item(value.get(), indent, depth));
      }
    }
    return ok_status();
  }

  // The next item of a list, or key and value of a dict; false when the
  // container is done. A list that shrinks ends early and items added are
  // not read; a dict that changes while it is written fails.
  static PyResult<bool> next_entry(Frame& frame, PyRef& key, PyRef& value) {
    PyObject* container = frame.container.get();
    if (!frame.is_dict) {
      if (frame.position >= frame.initial || frame.position >= PyList_Size(container)) {
        return false;
      }
      value = PyRef::borrow(PyList_GetItem(container, frame.position++));
      if (!value) return DeferredException::fetch();
      return true;
    }
    if (frame.sorted) {
      if (static_cast<size_t>(frame.position) >= frame.entries.size()) return false;
      SortEntry& entry = frame.entries[static_cast<size_t>(frame.position++)];
      key = std::move(entry.key);
      value = std::move(entry.value);
      return true;
    }
    if (frame.seen > 0 && PyDict_Size(container) != frame.initial) {
      return runtime_error("dictionary changed size during iteration");
    }
    PyObject* borrowed_key = nullptr;
    PyObject* borrowed_value = nullptr;
    if (!PyDict_Next(container, &frame.position, &borrowed_key, &borrowed_value)) return false;
    if (++frame.seen > frame.initial) {
      return runtime_error("dictionary keys changed during iteration");
    }
    // Held while written: writing may run code that changes the dict.
    key = PyRef::borrow(borrowed_key);
    value = PyRef::borrow(borrowed_value);
    return true;
  }

  // "key:" at `indent` and the value, on the key's line or below it. A key
  // written longer than a reader takes implicitly becomes "? key" with the
  // ":" on the next line. `depth` is the mapping's.
  PyStatus mapping_entry(PyObject* key, PyObject* value, size_t indent, uint64_t depth) {
    write_indent(indent);
    const size_t key_start = out_.size();
    VESK_PY_RETURN_IF_ERROR(dump_key(key));
    if (out_.size() - key_start > kMaxImplicitKeyBytes) {
      out_.insert(key_start, "? ");
      out_ += '\n';
      write_indent(indent);
    }
    out_ += ':';
    VESK_PY_ASSIGN_OR_RETURN(DumpKind kind, classify(value));
    if (kind == DumpKind::kNone || kind == DumpKind::kScalar || is_empty_container(value)) {
      out_ += ' ';
      return dump_value(value, kind, 0, indent, depth + 1);
    }
    out_ += '\n';
    return dump_value(value, kind, indent + kIndentStep, indent + kIndentStep, depth + 1);
  }

  // "- " at `indent` and the item. `depth` is the list's.
  PyStatus sequence_item(PyObject* item, size_t indent, uint64_t depth) {
    write_indent(indent);
    out_ += "- ";
    if (is_empty_container(item)) {
      return dump_value(item, DumpKind::kContainer, 0, indent, depth + 1);
    }
    if (PyDict_Check(item)) {
      VESK_PY_ASSIGN_OR_RETURN(bool compact, is_compact(item));
      if (compact) return dump_compact(item, indent, depth);
      out_ += '\n';
      return start_mapping(item, indent + kIndentStep, depth + 1);
    }
    if (PyList_Check(item)) {
      out_ += '\n';
      return start_sequence(item, indent + kIndentStep, depth + 1);
    }
    VESK_PY_ASSIGN_OR_RETURN(DumpKind kind, classify(item));
    if (kind == DumpKind::kOther) {
      out_ += '\n';
      return dump_value(item, kind, indent + kIndentStep, indent + kIndentStep, depth + 1);
    }
    return dump_value(item, kind, 0, indent, depth + 1);
  }

  // Hands the text so far to the sink, but for its final line feeds: the
  // caller decides on those once the whole text is there.
  PyStatus hand_out_piece() {
    const size_t last = out_.find_last_not_of('\n');
    if (last == std::string::npos) return ok_status();
    VESK_PY_RETURN_IF_ERROR((*sink_)(std::string_view(out_).substr(0, last + 1)));
    out_.erase(0, last + 1);
    return ok_status();
  }

  const DumpPieceSink* sink_;
  std::vector<Frame> frames_;
  std::string out_;
  std::vector<std::string> indents_;
  // The digits of the int read_scalar read last.
  std::string digits_;
  bool sort_keys_;
};

}  // namespace

PyResult<std::string> direct_dump(PyObject* value, bool sort_keys) {
  DirectDumper dumper(sort_keys);
  VESK_PY_RETURN_IF_ERROR(dumper.dump_root(value));
  return std::move(dumper.output());
}

PyResult<std::string> direct_dump_in_pieces(PyObject* value, bool sort_keys,
                                            const DumpPieceSink& sink) {
  DirectDumper dumper(sort_keys, &sink);
  VESK_PY_RETURN_IF_ERROR(dumper.dump_root(value));
  return std::move(dumper.output());
}

}  // namespace vesk::py
