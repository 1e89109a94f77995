/*
 * Turns Python values into document nodes. A Converter walks dicts and lists recursively, counting
 * the depth, and turns each leaf into a plain, double-quoted or tagged scalar by a fixed order of
 * checks, with registered type handlers asked before str and float. While walking a dict or list
 * it checks that the Python code a conversion may run hasn't changed it. python_to_node and
 * python_list_to_nodes each start a fresh Converter at depth 0.
 */
#include "python/python_to_node.h"

#include <string>
#include <utility>

#include "core/float_text.h"
#include "core/messages.h"
#include "core/scalar_resolution.h"
#include "python/binding/py_ref.h"
#include "python/load_errors.h"
#include "python/numpy_arrays.h"
#include "python/python_scalars.h"
#include "python/type_handlers.h"

namespace vesk::py {
namespace {

// Untagged scalar in the default style, used for bool, int and float text.
Node plain(std::string_view text) {
  Scalar scalar;
  scalar.value = SharedText(text);
  return Node(std::move(scalar));
}

// Plain when plain_scalar_needs_quotes allows it, double-quoted otherwise; str values and str dict
// keys both come through here.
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
  scalar.meta.tag = Tag{"!", std::string(without_leading_bangs(matched.name))};
  return Node(std::move(scalar));
}

DeferredException unsupported_type() {
  return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                    translate_message("unsupported-type"));
}

// A type handler's verdict as a node: the tagged scalar, the handler's
// failure, or nothing.
std::optional<PyResult<Node>> custom_node(PyObject* value) {
  // Three outcomes: a match becomes a tagged scalar, a handler failure is returned as the error,
  // and anything else gives nullopt so the caller keeps trying other kinds.
  CustomTypeMatch match = custom_type_to_yaml(value);
  if (auto* matched = std::get_if<CustomTypeMatched>(&match)) return tagged_scalar(*matched);
  if (auto* failed = std::get_if<DeferredException>(&match)) return std::move(*failed);
  return std::nullopt;
}

class Converter {
 public:
  // Order matters: bool is tested before int because Python bool is an int subclass, so the other
  // order would write True as 1.
  PyResult<Node> convert(PyObject* value, uint64_t depth) {
    if (value == Py_None) return Node(Null{});
    if (PyDict_Check(value)) return convert_dict(value, depth);
    if (PyList_Check(value)) {
      VESK_PY_ASSIGN_OR_RETURN(std::vector<Node> items, convert_list(value, depth));
      Sequence sequence;
      sequence.items = std::move(items);
      return Node(std::move(sequence));
    }
    // An array is never a scalar, whatever its dimensions or element type.
    const bool array = is_ndarray(value);
    if (!array) {
      if (std::optional<bool> truth = python_bool(value)) return plain(*truth ? "true" : "false");
      std::string digits;
      // An error from the int check propagates; false only means the value isn't an int.
      VESK_PY_ASSIGN_OR_RETURN(bool is_int, append_python_int(value, digits));
      if (is_int) return plain(digits);
    }
    // Handlers come before str and float, so a handler can claim a str or float subclass. The call
    // is skipped while no handler is registered.
    if (!type_registry_is_empty()) {
      if (auto custom = custom_node(value)) return std::move(*custom);
    }
    if (!array) {
      if (PyUnicode_Check(value)) {
        VESK_PY_ASSIGN_OR_RETURN(SharedText text, python_str_to_string(value));
        return str_scalar(std::move(text));
      }
      if (std::optional<double> number = python_float(value)) {
        return plain(float_to_yaml_text(*number));
      }
    } else if (std::optional<Node> node = ndarray_to_node(value)) {
      return std::move(*node);
    }
    // Last try for whatever is left, including arrays ndarray_to_node declined; with no handler
    // match the result is a YamlTypeError.
    if (auto custom = custom_node(value)) return std::move(*custom);
    return unsupported_type();
  }

  PyResult<std::vector<Node>> convert_list(PyObject* list, uint64_t depth) {
    const Py_ssize_t initial = PyList_Size(list);
    std::vector<Node> items;
    // Only non-empty containers count toward the limit: with limit L, a non-empty list at depth
    // L-1 fails because L-1+1 >= L, while an empty one at any depth passes.
    if (initial > 0 && depth + 1 >= kMaxConversionDepth) {
      return max_depth_error(kMaxConversionDepth);
    }
    items.reserve(static_cast<size_t>(initial));
    // Re-reading the size each step stops the loop if a conversion shrinks the list, and the
    // initial bound means items appended meanwhile are not converted.
    for (Py_ssize_t i = 0; i < initial && i < PyList_Size(list); ++i) {
      // Held while converting: the conversion may run code that changes the list.
      PyRef item = PyRef::borrow(PyList_GetItem(list, i));
      if (!item) return DeferredException::fetch();
      VESK_PY_ASSIGN_OR_RETURN(Node node, convert(item.get(), depth + 1));
      items.push_back(std::move(node));
    }
    return items;
  }

 private:
  // Insertion-ordered walk of the dict with the same depth rule as lists.
  PyResult<Node> convert_dict(PyObject* dict, uint64_t depth) {
    Mapping mapping;
    const Py_ssize_t initial = PyDict_Size(dict);
    if (initial > 0 && depth + 1 >= kMaxConversionDepth) {
      return max_depth_error(kMaxConversionDepth);
    }
    mapping.pairs.reserve(static_cast<size_t>(initial));
    Py_ssize_t position = 0;
    Py_ssize_t seen = 0;
    PyObject* borrowed_key = nullptr;
    PyObject* borrowed_value = nullptr;
    while (PyDict_Next(dict, &position, &borrowed_key, &borrowed_value)) {
      // More entries than the starting size means keys were replaced or added while the walk ran.
      if (++seen > initial) return changed_during_iteration("dictionary keys changed during iteration");
      PyRef key = PyRef::borrow(borrowed_key);
      PyRef value = PyRef::borrow(borrowed_value);
      Node key_node;
      // str keys skip handlers and the depth check; other keys go through convert, so an int key
      // becomes a plain scalar and a key type no check or handler accepts fails.
      if (PyUnicode_Check(key.get())) {
        VESK_PY_ASSIGN_OR_RETURN(SharedText text, python_str_to_string(key.get()));
        key_node = str_scalar(std::move(text));
      } else {
        VESK_PY_ASSIGN_OR_RETURN(key_node, convert(key.get(), depth + 1));
      }
      VESK_PY_ASSIGN_OR_RETURN(Node value_node, convert(value.get(), depth + 1));
      // Checked after each value, since converting a key or value can run Python code that resizes
      // the dict.
      if (PyDict_Size(dict) != initial) return changed_during_iteration("dictionary changed size during iteration");
      // If an equal key node already exists, try_emplace keeps its first position and the
      // assignment replaces its value, so the later value wins.
      auto [it, inserted] = mapping.pairs.try_emplace(std::move(key_node));
      it.value() = std::move(value_node);
    }
    return Node(std::move(mapping));
  }

  static DeferredException changed_during_iteration(const char* text) {
    return DeferredException::pending(ExceptionKind::kRuntimeError, text);
  }
};

}  // namespace

PyResult<Node> python_to_node(PyObject* value) { return Converter().convert(value, 0); }

// Gives the converted items without wrapping them in a Sequence.
PyResult<std::vector<Node>> python_list_to_nodes(PyObject* list) {
  return Converter().convert_list(list, 0);
}

// Uses the explicit size, so embedded NUL characters are kept; a str CPython can't encode as
// UTF-8, such as one holding a lone surrogate, returns its error.
PyResult<SharedText> python_str_to_string(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return DeferredException::fetch();
  return SharedText(std::string_view(data, static_cast<size_t>(size)));
}

}  // namespace vesk::py
