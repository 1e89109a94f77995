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
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return DeferredException::fetch();

  using Kind = StreamEvent::Kind;
  const bool node = event.kind == Kind::kScalar || event.kind == Kind::kMappingStart ||
                    event.kind == Kind::kSequenceStart;
  const bool has_value =
      event.kind == Kind::kScalar || event.kind == Kind::kAlias || event.kind == Kind::kComment;
  std::array<PyRef, 7> owned;  // values made for this dict
  std::array<PyObject*, 7> values{};
  owned[0] = PyRef::steal(PyLong_FromUnsignedLongLong(event.line));
  owned[1] = PyRef::steal(PyLong_FromUnsignedLongLong(event.column));
  values[2] = text_at(texts, kKindsAt + static_cast<size_t>(event.kind));
  if (has_value) owned[3] = new_str(event.value);
  if (event.kind == Kind::kScalar) {
    values[4] = text_at(texts, kStylesAt + static_cast<size_t>(event.style));
  } else if (event.kind == Kind::kComment) {
    values[4] = text_at(texts, event.standalone ? kStandalone : kInline);
  }
  if (node && event.anchor) owned[5] = new_str(*event.anchor);
  if (node && event.tag) owned[6] = new_str(event.tag->handle + event.tag->suffix);
  for (size_t i = 0; i < values.size(); ++i) {
    if (owned[i]) {
      values[i] = owned[i].get();
    } else if (values[i] == nullptr) {
      if (PyErr_Occurred()) return DeferredException::fetch();
      values[i] = Py_None;
    }
    if (PyDict_SetItem(dict.get(), text_at(texts, i), values[i]) < 0) {
      return DeferredException::fetch();
    }
  }
  return dict;
}

}  // namespace vesk::py
