#include "python/stream/event_dicts.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "python/binding/once_cell.h"

namespace vesk::py {
namespace {

// The texts made once, by their place in one tuple kept for the process.
constexpr std::array<std::string_view, 25> kTexts = {
    // keys
    "line", "column", "type", "value", "style", "anchor", "tag",
    // kinds, in the order of StreamEvent::Kind
    "stream_start", "stream_end", "document_start", "document_end", "scalar", "mapping_start",
    "mapping_end", "sequence_start", "sequence_end", "alias", "comment",
    // scalar styles, in the order of kerval::ScalarStyle
    "plain", "single_quoted", "double_quoted", "literal", "folded",
    // comment styles
    "inline", "standalone"};
constexpr size_t kKindsAt = 7, kStylesAt = 18, kInline = 23, kStandalone = 24;

PyObject* make_texts() {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(kTexts.size()));
  if (tuple == nullptr) return nullptr;
  for (size_t i = 0; i < kTexts.size(); ++i) {
    PyObject* text = PyUnicode_FromStringAndSize(kTexts[i].data(),
                                                 static_cast<Py_ssize_t>(kTexts[i].size()));
    if (text == nullptr) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyUnicode_InternInPlace(&text);
    PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(i), text);
  }
  return tuple;
}

OnceCell texts_cell;

// Every event dict starts as a copy of a template that already holds what
// its shape fixes: all seven keys in order (so the copy has room for them
// and the items set afterwards only replace values), line 0, the kind's
// "type", the style of a scalar or comment, and the column. Each shape has a
// template for every column below kColumns (the columns of nearly every
// event; setting an item costs about as much as copying the template), and
// a larger column is set on the copy of the column 0 template.
//   shape 0 to 10: the kinds other than scalar and comment (style None)
//   shape 11 to 15: a scalar of each style; 16, 17: an inline and a
//   standalone comment
constexpr size_t kScalarShapes = 11, kCommentShapes = 16, kShapes = 18;
constexpr size_t kColumns = 32;

size_t shape_of(const StreamEvent& event) {
  switch (event.kind) {
    case StreamEvent::Kind::kScalar: return kScalarShapes + static_cast<size_t>(event.style);
    case StreamEvent::Kind::kComment: return kCommentShapes + (event.standalone ? 1 : 0);
    default: return static_cast<size_t>(event.kind);
  }
}

PyObject* make_template(PyObject* texts, size_t shape, size_t column) {
  size_t kind = shape;
  PyObject* style = Py_None;
  if (shape >= kCommentShapes) {
    kind = static_cast<size_t>(StreamEvent::Kind::kComment);
    style = PyTuple_GetItem(texts, static_cast<Py_ssize_t>(
                                       shape == kCommentShapes ? kInline : kStandalone));
  } else if (shape >= kScalarShapes) {
    kind = static_cast<size_t>(StreamEvent::Kind::kScalar);
    style = PyTuple_GetItem(texts, static_cast<Py_ssize_t>(kStylesAt + shape - kScalarShapes));
  }
  PyRef zero = PyRef::steal(PyLong_FromLong(0));
  PyRef at = PyRef::steal(PyLong_FromSize_t(column));
  if (!zero || !at) return nullptr;
  PyObject* values[7] = {zero.get(), at.get(),
                         PyTuple_GetItem(texts, static_cast<Py_ssize_t>(kKindsAt + kind)),
                         Py_None, style, Py_None, Py_None};
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  for (size_t i = 0; i < 7; ++i) {
    if (PyDict_SetItem(dict, PyTuple_GetItem(texts, static_cast<Py_ssize_t>(i)), values[i]) < 0) {
      Py_DECREF(dict);
      return nullptr;
    }
  }
  return dict;
}

PyObject* make_templates() {
  PyObject* texts = get_or_create(texts_cell, &make_texts);
  if (texts == nullptr) return nullptr;
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(kShapes * kColumns));
  if (tuple == nullptr) return nullptr;
  for (size_t shape = 0; shape < kShapes; ++shape) {
    for (size_t column = 0; column < kColumns; ++column) {
      PyObject* dict = make_template(texts, shape, column);
      if (dict == nullptr) {
        Py_DECREF(tuple);
        return nullptr;
      }
      PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(shape * kColumns + column), dict);
    }
  }
  return tuple;
}

OnceCell templates_cell;

// The items of the two tuples, looked up once: they live as long as the
// process, and reading a tuple item costs a call each time.
struct MadeOnce {
  std::array<PyObject*, kTexts.size()> texts;
  std::array<PyObject*, kShapes * kColumns> templates;
};
std::atomic<const MadeOnce*> made_once{nullptr};

// Needs the interpreter lock; null with a Python error set.
const MadeOnce* made_once_objects() {
  if (const MadeOnce* made = made_once.load(std::memory_order_acquire)) return made;
  PyObject* texts = get_or_create(texts_cell, &make_texts);
  if (texts == nullptr) return nullptr;
  PyObject* templates = get_or_create(templates_cell, &make_templates);
  if (templates == nullptr) return nullptr;
  auto made = std::make_unique<MadeOnce>();
  for (size_t i = 0; i < made->texts.size(); ++i) {
    made->texts[i] = PyTuple_GetItem(texts, static_cast<Py_ssize_t>(i));
  }
  for (size_t i = 0; i < made->templates.size(); ++i) {
    made->templates[i] = PyTuple_GetItem(templates, static_cast<Py_ssize_t>(i));
  }
  const MadeOnce* first = nullptr;
  if (!made_once.compare_exchange_strong(first, made.get(), std::memory_order_acq_rel)) {
    return first;
  }
  return made.release();  // kept for the process, as the tuples are
}

// The int of the line last asked for: a line's events come one after the
// other and share it. Guarded by the interpreter lock.
PyObject* last_line_int = nullptr;
uint64_t last_line = 0;

PyRef line_int(uint64_t line) {
  if (last_line_int == nullptr || line != last_line) {
    PyObject* made = PyLong_FromUnsignedLongLong(line);
    if (made == nullptr) return PyRef();
    Py_XDECREF(last_line_int);
    last_line_int = made;
    last_line = line;
  }
  return PyRef::borrow(last_line_int);
}

PyRef new_str(std::string_view text) {
  return PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace

PyResult<PyRef> stream_event_to_dict(const StreamEvent& event) {
  const MadeOnce* made = made_once_objects();
  if (made == nullptr) return DeferredException::fetch();
  const bool column_in_template = event.column < kColumns;
  const size_t at = shape_of(event) * kColumns + (column_in_template ? event.column : 0);
  PyRef dict = PyRef::steal(PyDict_Copy(made->templates[at]));
  if (!dict) return DeferredException::fetch();

  using Kind = StreamEvent::Kind;
  auto set = [&](size_t key, PyRef value) {
    return value && PyDict_SetItem(dict.get(), made->texts[key], value.get()) == 0;
  };
  bool ok = true;
  if (event.line != 0) ok = set(0, line_int(event.line));
  if (!column_in_template) {
    ok = ok && set(1, PyRef::steal(PyLong_FromUnsignedLongLong(event.column)));
  }
  switch (event.kind) {
    case Kind::kScalar:
    case Kind::kMappingStart:
    case Kind::kSequenceStart:
      if (event.kind == Kind::kScalar) ok = ok && set(3, new_str(event.value));
      if (event.anchor) ok = ok && set(5, new_str(*event.anchor));
      if (event.tag) ok = ok && set(6, new_str(event.tag->handle + event.tag->suffix));
      break;
    case Kind::kAlias:
    case Kind::kComment:
      ok = ok && set(3, new_str(event.value));
      break;
    default:
      break;
  }
  if (!ok) return DeferredException::fetch();
  return dict;
}

}  // namespace vesk::py
