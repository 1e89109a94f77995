#include "python/direct_load.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/unicode_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "python/binding/gil.h"
#include "python/str_cache.h"
#include "python/to_python.h"

namespace vesk::py {
namespace {

using kerval::EventKind;

// One node of the tape, in document order; a collection is its start entry,
// its children, and an end entry.
struct TapeEntry {
  enum class Kind : uint8_t { Scalar, Sequence, Mapping, End };
  kerval::ScanText text;  // a scalar's text: borrowed from the input or owned here
  size_t children = 0;    // a collection's items, or keys and values
  Kind kind = Kind::Scalar;
  bool plain = false;  // a plain scalar, which the schema types
};

// What an open collection expects next while the tape is recorded.
enum class Slot : uint8_t { Item, Key, Value };

// Records the tape of `text`; false when the text needs the tree road (see
// direct_load.h). Pure C++: runs with the interpreter lock released.
bool record_tape(std::string_view text, uint64_t max_depth, bool stream,
                 std::vector<TapeEntry>& tape) {
  if (trim_unicode_white_space(text).empty()) return false;
  kerval::TextParser parser(text);
  struct Open {
    size_t start;  // the collection's entry in the tape
    Slot slot;
  };
  std::vector<Open> open;
  bool document_seen = false;
  // A node fills the slot of the collection it is in.
  auto filled = [&] {
    if (open.empty()) return;
    Open& parent = open.back();
    ++tape[parent.start].children;
    if (parent.slot != Slot::Item) parent.slot = parent.slot == Slot::Key ? Slot::Value : Slot::Key;
  };
  for (;;) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) return false;
    switch (event->kind) {
      case EventKind::StreamStart:
      case EventKind::Comment:
      case EventKind::DocumentEnd:
        continue;
      case EventKind::StreamEnd:
        return document_seen;
      case EventKind::DocumentStart:
        if ((document_seen && !stream) || event->version) return false;
        document_seen = true;
        continue;
      case EventKind::Alias:
        return false;
      default:
        break;
    }
    if (event->tag != nullptr || event->anchor_id != 0) return false;
    switch (event->kind) {
      case EventKind::Scalar: {
        if (event->value() == "<<") return false;
        TapeEntry& entry = tape.emplace_back();
        entry.plain = event->style == kerval::ScalarStyle::Plain;
        entry.text = std::move(event->text);
        filled();
        break;
      }
      case EventKind::SequenceStart:
      case EventKind::MappingStart: {
        if (!open.empty() && open.back().slot == Slot::Key) return false;
        if (open.size() >= max_depth) return false;
        const bool mapping = event->kind == EventKind::MappingStart;
        open.push_back(Open{tape.size(), mapping ? Slot::Key : Slot::Item});
        tape.emplace_back().kind = mapping ? TapeEntry::Kind::Mapping : TapeEntry::Kind::Sequence;
        break;
      }
      case EventKind::SequenceEnd:
      case EventKind::MappingEnd:
        if (open.empty()) return false;
        open.pop_back();
        tape.emplace_back().kind = TapeEntry::Kind::End;
        filled();
        break;
      default:
        return false;
    }
  }
}

// Makes the values of a recorded tape. An empty handle (with no exception
// pending) when two keys of a mapping make one str, or when making a value
// failed: the tree road then decides.
class TapeBuilder {
 public:
  explicit TapeBuilder(const SchemaHandle& schema) : schema_(schema) {}

  // The value of each document, in order; empty when the tree road must
  // decide.
  std::vector<PyRef> build(const std::vector<TapeEntry>& tape) {
    std::vector<PyRef> roots;
    PyResult<bool> built = run(tape, roots);
    if (!built.ok()) {
      // Whatever went wrong, the tree road meets it again and reports it.
      PyErr_Clear();
      return {};
    }
    if (!built.value()) return {};
    return roots;
  }

 private:
  struct Frame {
    PyRef container;
    PyRef key;  // a mapping's key waiting for its value
    bool mapping = false;
    Py_ssize_t next = 0;
  };

  // False when a mapping met one of its keys again.
  PyResult<bool> run(const std::vector<TapeEntry>& tape, std::vector<PyRef>& roots) {
    for (const TapeEntry& entry : tape) {
      PyRef value;
      switch (entry.kind) {
        case TapeEntry::Kind::Sequence:
        case TapeEntry::Kind::Mapping: {
          const bool mapping = entry.kind == TapeEntry::Kind::Mapping;
          PyObject* made = mapping ? PyDict_New()
                                   : PyList_New(static_cast<Py_ssize_t>(entry.children));
          if (made == nullptr) return DeferredException::fetch();
          stack_.push_back(Frame{PyRef::steal(made), PyRef(), mapping, 0});
          continue;
        }
        case TapeEntry::Kind::End:
          value = std::move(stack_.back().container);
          stack_.pop_back();
          break;
        case TapeEntry::Kind::Scalar:
          if (!stack_.empty() && stack_.back().mapping && !stack_.back().key) {
            VESK_PY_ASSIGN_OR_RETURN(stack_.back().key, key_strs_.str_for(entry.text.view()));
            continue;
          }
          VESK_PY_ASSIGN_OR_RETURN(value, scalar(entry));
          break;
      }
      if (stack_.empty()) {
        roots.push_back(std::move(value));
        continue;
      }
      VESK_PY_ASSIGN_OR_RETURN(bool stored, attach(stack_.back(), std::move(value)));
      if (!stored) return false;
    }
    return true;
  }

  PyResult<PyRef> scalar(const TapeEntry& entry) {
    const std::string_view text = entry.text.view();
    if (entry.plain) {
      VESK_PY_ASSIGN_OR_RETURN(PyRef typed, typed_plain_value(schema_, text));
      if (typed) return typed;
    }
    if (text.size() > kMostCachedValueLength) {
      PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
      if (str == nullptr) return DeferredException::fetch();
      return PyRef::steal(str);
    }
    return value_strs_.str_for(text);
  }

  // False when the key was there already.
  PyResult<bool> attach(Frame& frame, PyRef value) {
    if (!frame.mapping) {
      PyList_SetItem(frame.container.get(), frame.next++, value.release());  // steals
      return true;
    }
    PyObject* dict = frame.container.get();
    const Py_ssize_t size_before = PyDict_Size(dict);
    if (PyDict_SetItem(dict, frame.key.get(), value.get()) < 0) return DeferredException::fetch();
    frame.key = PyRef();
    return PyDict_Size(dict) != size_before;
  }

  const SchemaHandle& schema_;
  std::vector<Frame> stack_;
  LazyStrCache key_strs_;
  LazyStrCache value_strs_;
};

}  // namespace

bool direct_road_enabled() {
  static const bool enabled = std::getenv("VESK_YAML_TREE_ROAD") == nullptr;
  return enabled;
}

namespace {

// The documents' values of `text`; none when the tree road must decide.
std::vector<PyRef> direct_values(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth, bool stream) {
  std::vector<TapeEntry> tape;
  const bool recorded = without_gil([&] { return record_tape(text, max_depth, stream, tape); });
  if (!recorded) return {};
  std::vector<PyRef> values = TapeBuilder(schema).build(tape);
  // The tape's owned texts go with the lock released: a large text's tape is
  // worth it.
  if (tape.size() > 4096) without_gil([&] { std::vector<TapeEntry>().swap(tape); });
  return values;
}

}  // namespace

PyResult<PyRef> direct_safe_load(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth) {
  std::vector<PyRef> values = direct_values(text, schema, max_depth, false);
  if (values.size() != 1) return PyRef();
  return std::move(values[0]);
}

PyResult<PyRef> direct_safe_loads(std::string_view text, const SchemaHandle& schema,
                                  uint64_t max_depth) {
  std::vector<PyRef> values = direct_values(text, schema, max_depth, true);
  if (values.empty()) return PyRef();
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < values.size(); ++i) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), values[i].release());
  }
  return list;
}

}  // namespace vesk::py
