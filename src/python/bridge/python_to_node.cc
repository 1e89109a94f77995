#include "python/bridge/python_to_node.h"

#include <string>
#include <utility>

#include "core/scalars/float_text.h"
#include "core/scalars/scalar_resolution.h"
#include "python/binding/py_ref.h"
#include "python/bridge/numpy_arrays.h"
#include "python/bridge/python_scalars.h"
#include "python/bridge/type_handlers.h"
#include "python/errors/load_errors.h"
#include "python/errors/type_errors.h"

namespace vesk::py {
namespace {

Node plain(std::string_view text) {
  Scalar scalar;
  scalar.value = SharedText(text);
  return Node(std::move(scalar));
}

Node str_scalar(SharedText text) {
  Scalar scalar;
  scalar.style = plain_scalar_needs_quotes(text.view()) ? ScalarNotation::DoubleQuoted
                                                        : ScalarNotation::Plain;
  scalar.value = std::move(text);
  return Node(std::move(scalar));
}

Node tagged_scalar(const CustomTypeMatched& matched) {
  Scalar scalar;
  scalar.value = SharedText(matched.text);
  // A tag with no text after it reads as the tag's reading of nothing, not
  // as the empty text the handler wrote.
  if (matched.text.empty()) scalar.style = ScalarNotation::DoubleQuoted;
  scalar.meta.tag() = Tag{"!", std::string(without_leading_bangs(matched.name))};
  return Node(std::move(scalar));
}

// A type handler's verdict as a node: the tagged scalar, the handler's
// failure, or nothing.
std::optional<PyResult<Node>> custom_node(PyObject* value) {
  CustomTypeMatch match = custom_type_to_yaml(value);
  if (auto* matched = std::get_if<CustomTypeMatched>(&match)) return tagged_scalar(*matched);
  if (auto* failed = std::get_if<DeferredException>(&match)) return std::move(*failed);
  return std::nullopt;
}

DeferredException changed_during_iteration(const char* text) {
  return DeferredException::pending(ExceptionKind::kRuntimeError, text);
}

PyResult<Node> convert_str(PyObject* value) {
  VESK_PY_ASSIGN_OR_RETURN(SharedText text, python_str_to_string(value));
  return str_scalar(std::move(text));
}

// A value that is not a dict or a list, or a dict's key (`role`).
PyResult<Node> convert_leaf(PyObject* value, ValueRole role = ValueRole::kValue) {
  if (value == Py_None) return Node(Null{});
  // An array is never a scalar, whatever its dimensions or element type.
  const bool array = is_ndarray(value);
  if (!array) {
    if (std::optional<bool> truth = python_bool(value)) return plain(*truth ? "true" : "false");
    std::string digits;
    VESK_PY_ASSIGN_OR_RETURN(bool is_int, append_python_int(value, digits));
    if (is_int) return plain(digits);
  }
  if (!type_registry_is_empty()) {
    if (auto custom = custom_node(value)) return std::move(*custom);
  }
  if (!array) {
    if (PyUnicode_Check(value)) return convert_str(value);
    if (std::optional<double> number = python_float(value)) {
      return plain(float_to_yaml_text(*number));
    }
  } else if (std::optional<Node> node = ndarray_to_node(value)) {
    return std::move(*node);
  }
  if (auto custom = custom_node(value)) return std::move(*custom);
  return unsupported_type_error(value, role);
}

bool is_container(PyObject* value) { return PyDict_Check(value) || PyList_Check(value); }

// A dict or list being converted: its place in the walk and what it has
// made so far. Containers nest on an explicit stack of these, so deep
// values use no C stack.
struct Frame {
  PyRef container;
  bool is_dict = false;
  uint64_t depth = 0;
  Py_ssize_t initial = 0;   // the size when the walk began
  Py_ssize_t position = 0;  // a list's next index; a dict's PyDict_Next position
  Py_ssize_t seen = 0;      // the dict items read
  Mapping mapping;
  ItemVector<Node> items;
  Node key;                 // the key of the dict item whose value is converted
};

class Converter {
 public:
  PyResult<Node> convert(PyObject* value) {
    if (!is_container(value)) return convert_leaf(value);
    push(value, 0);
    for (;;) {
      Frame& top = frames_.back();
      PyRef child;
      VESK_PY_ASSIGN_OR_RETURN(bool more, next_child(top, child));
      if (!more) {
        Node done = finish(top);
        frames_.pop_back();
        if (frames_.empty()) return done;
        VESK_PY_RETURN_IF_ERROR(deliver(frames_.back(), std::move(done)));
        continue;
      }
      // The child's depth is one below its container's.
      if (top.depth + 1 >= kMaxConversionDepth) return max_depth_error(kMaxConversionDepth);
      if (is_container(child.get())) {
        push(child.get(), top.depth + 1);
        continue;
      }
      VESK_PY_ASSIGN_OR_RETURN(Node node, convert_leaf(child.get()));
      VESK_PY_RETURN_IF_ERROR(deliver(top, std::move(node)));
    }
  }

 private:
  void push(PyObject* container, uint64_t depth) {
    Frame& frame = frames_.emplace_back();
    frame.container = PyRef::borrow(container);
    frame.is_dict = PyDict_Check(container);
    frame.depth = depth;
    frame.initial = frame.is_dict ? PyDict_Size(container) : PyList_Size(container);
    if (frame.is_dict) {
      frame.mapping.pairs.reserve(static_cast<size_t>(frame.initial));
    } else {
      frame.items.reserve(static_cast<size_t>(frame.initial));
    }
  }

  // The next item of a list, or the next value of a dict after its key is
  // converted; false when the container is done. A list that shrinks ends
  // early and items added are not read.
  static PyResult<bool> next_child(Frame& frame, PyRef& child) {
    PyObject* container = frame.container.get();
    if (!frame.is_dict) {
      if (frame.position >= frame.initial || frame.position >= PyList_Size(container)) {
        return false;
      }
      child = PyRef::borrow(PyList_GetItem(container, frame.position++));
      if (!child) return DeferredException::fetch();
      return true;
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    if (!PyDict_Next(container, &frame.position, &key, &value)) return false;
    if (++frame.seen > frame.initial) {
      return changed_during_iteration("dictionary keys changed during iteration");
    }
    // Held while the key converts: that may run code that changes the dict.
    PyRef held_key = PyRef::borrow(key);
    child = PyRef::borrow(value);
    // Keys are hashable, so never a dict or a list. A None key is the text
    // "null", the key a load of the written text gives.
    if (key == Py_None) {
      frame.key = plain("null");
    } else {
      VESK_PY_ASSIGN_OR_RETURN(frame.key, PyUnicode_Check(key) ? convert_str(key)
                                                                : convert_leaf(key, ValueRole::kKey));
    }
    return true;
  }

  // Takes a converted child into its container. A dict item whose key
  // equals an earlier one's keeps that key and place and takes the value.
  static PyStatus deliver(Frame& frame, Node node) {
    if (!frame.is_dict) {
      frame.items.push_back(std::move(node));
      return ok_status();
    }
    if (PyDict_Size(frame.container.get()) != frame.initial) {
      return changed_during_iteration("dictionary changed size during iteration");
    }
    auto [it, inserted] = frame.mapping.pairs.try_emplace(std::move(frame.key));
    it.value() = std::move(node);
    return ok_status();
  }

  static Node finish(Frame& frame) {
    if (frame.is_dict) return Node(std::move(frame.mapping));
    Sequence sequence;
    sequence.items = std::move(frame.items);
    return Node(std::move(sequence));
  }

  std::vector<Frame> frames_;
};

}  // namespace

PyResult<Node> python_to_node(PyObject* value) { return Converter().convert(value); }

PyResult<std::vector<Node>> python_list_to_nodes(PyObject* list) {
  VESK_PY_ASSIGN_OR_RETURN(Node node, Converter().convert(list));
  ItemVector<Node>& items = node.as_sequence()->items;
  std::vector<Node> nodes;
  nodes.reserve(items.size());
  for (Node& item : items) nodes.push_back(std::move(item));
  return nodes;
}

PyResult<SharedText> python_str_to_string(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return DeferredException::fetch();
  return SharedText(std::string_view(data, static_cast<size_t>(size)));
}

}  // namespace vesk::py
