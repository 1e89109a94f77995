#include "python/event_dicts.h"

#include <array>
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

// {"line": 0, "column": 0, "type": None, "value": None, "style": None,
//  "anchor": None, "tag": None}: every event dict starts as a copy.
PyObject* make_blank_event() {
  PyObject* texts = get_or_create(texts_cell, &make_texts);
  if (texts == nullptr) return nullptr;
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  PyRef zero = PyRef::steal(PyLong_FromLong(0));
  for (size_t i = 0; i < 7; ++i) {
    PyObject* value = i < 2 ? zero.get() : Py_None;
    if (value == nullptr ||
        PyDict_SetItem(dict, PyTuple_GetItem(texts, static_cast<Py_ssize_t>(i)), value) < 0) {
      Py_DECREF(dict);
      return nullptr;
    }
  }
  return dict;
}

OnceCell blank_cell;

PyObject* text_at(PyObject* texts, size_t i) {
  return PyTuple_GetItem(texts, static_cast<Py_ssize_t>(i));  // borrowed, lives forever
}

PyRef new_str(std::string_view text) {
  return PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace

PyResult<PyRef> stream_event_to_dict(const StreamEvent& event) {
  PyObject* texts = get_or_create(texts_cell, &make_texts);
  if (texts == nullptr) return DeferredException::fetch();
  PyObject* blank = get_or_create(blank_cell, &make_blank_event);
  if (blank == nullptr) return DeferredException::fetch();
  // A copy of the blank event has all seven keys in order and room for
  // them, so the items below only replace values.
  PyRef dict = PyRef::steal(PyDict_Copy(blank));
  if (!dict) return DeferredException::fetch();

  using Kind = StreamEvent::Kind;
  auto set = [&](size_t key, PyObject* value) {
    return value != nullptr && PyDict_SetItem(dict.get(), text_at(texts, key), value) == 0;
  };
  auto set_new = [&](size_t key, PyRef value) { return set(key, value.get()); };
  bool ok = true;
  if (event.line != 0) ok = ok && set_new(0, PyRef::steal(PyLong_FromUnsignedLongLong(event.line)));
  if (event.column != 0) {
    ok = ok && set_new(1, PyRef::steal(PyLong_FromUnsignedLongLong(event.column)));
  }
  ok = ok && set(2, text_at(texts, kKindsAt + static_cast<size_t>(event.kind)));
  switch (event.kind) {
    case Kind::kScalar:
      ok = ok && set_new(3, new_str(event.value)) &&
           set(4, text_at(texts, kStylesAt + static_cast<size_t>(event.style)));
      [[fallthrough]];
    case Kind::kMappingStart:
    case Kind::kSequenceStart:
      if (event.anchor) ok = ok && set_new(5, new_str(*event.anchor));
      if (event.tag) ok = ok && set_new(6, new_str(event.tag->handle + event.tag->suffix));
      break;
    case Kind::kAlias:
      ok = ok && set_new(3, new_str(event.value));
      break;
    case Kind::kComment:
      ok = ok && set_new(3, new_str(event.value)) &&
           set(4, text_at(texts, event.standalone ? kStandalone : kInline));
      break;
    default:
      break;
  }
  if (!ok) return DeferredException::fetch();
  return dict;
}

}  // namespace vesk::py
