#include "python/bridge/numpy_arrays.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/scalars/float_text.h"
#include "python/binding/gil.h"
#include "python/binding/py_ref.h"

namespace vesk::py {
namespace {

// numpy.<name> when NumPy is imported (looked up, never imported); empty
// otherwise, with no error set.
PyRef numpy_attribute(const char* name) {
  PyRef module_name = PyRef::steal(PyUnicode_FromString("numpy"));
  PyRef numpy = module_name ? PyRef::steal(PyImport_GetModule(module_name.get())) : PyRef();
  PyRef attribute = numpy ? PyRef::steal(PyObject_GetAttrString(numpy.get(), name)) : PyRef();
  if (!attribute) PyErr_Clear();
  return attribute;
}

bool is_numpy_instance(PyObject* value, const char* type_name) {
  PyRef type = numpy_attribute(type_name);
  if (!type) return false;
  const int answer = PyObject_IsInstance(value, type.get());
  if (answer < 0) PyErr_Clear();
  return answer == 1;
}

// The element types read, by their buffer format.
enum class Element : uint8_t {
  kInt8, kInt16, kInt32, kInt64,
  kUInt8, kUInt16, kUInt32, kUInt64,
  kFloat32, kFloat64, kBool, kComplex64, kComplex128,
  kNone,
};

// The element type of a buffer format with the given item size; kNone for
// formats this reader does not take (float16, long double, objects, strings,
// structured types, a byte order that is not the host's).
Element element_of(std::string_view format, Py_ssize_t itemsize) {
  if (!format.empty()) {
    const char order = format.front();
    constexpr bool little = std::endian::native == std::endian::little;
    if (order == '<' || order == '>' || order == '!') {
      if ((order == '<') != little) return Element::kNone;
      format.remove_prefix(1);
    } else if (order == '@' || order == '=') {
      format.remove_prefix(1);
    }
  }
  auto by_size = [&](Element e1, Element e2, Element e4, Element e8) {
    switch (itemsize) {
      case 1: return e1;
      case 2: return e2;
      case 4: return e4;
      case 8: return e8;
      default: return Element::kNone;
    }
  };
  if (format.size() == 1) {
    switch (format[0]) {
      case 'b': case 'h': case 'i': case 'l': case 'q':
        return by_size(Element::kInt8, Element::kInt16, Element::kInt32, Element::kInt64);
      case 'B': case 'H': case 'I': case 'L': case 'Q':
        return by_size(Element::kUInt8, Element::kUInt16, Element::kUInt32, Element::kUInt64);
      case 'f': return itemsize == 4 ? Element::kFloat32 : Element::kNone;
      case 'd': return itemsize == 8 ? Element::kFloat64 : Element::kNone;
      case '?': return itemsize == 1 ? Element::kBool : Element::kNone;
      default: return Element::kNone;
    }
  }
  if (format == "Zf" && itemsize == 8) return Element::kComplex64;
  if (format == "Zd" && itemsize == 16) return Element::kComplex128;
  return Element::kNone;
}

size_t alignment_of(Element e) {
  switch (e) {
    case Element::kInt16: case Element::kUInt16: return alignof(int16_t);
    case Element::kInt32: case Element::kUInt32: return alignof(int32_t);
    case Element::kInt64: case Element::kUInt64: return alignof(int64_t);
    case Element::kFloat32: case Element::kComplex64: return alignof(float);
    case Element::kFloat64: case Element::kComplex128: return alignof(double);
    default: return 1;
  }
}

template <typename T>
T load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void append_integer(std::string& out, T value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// A complex part as Python's repr of a complex writes it, which complex()
// reads back: "1", "-0", "0.5", "inf", "nan".
template <typename F>
void append_complex_part(std::string& out, F x) {
  if (std::isnan(x)) {
    out += "nan";
  } else if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
  } else {
    append_positional_float(out, x);
  }
}

// "(re+imj)", or "(re-imj)" when the imaginary part carries a minus sign.
template <typename F>
void append_complex(std::string& out, F re, F im) {
  out += '(';
  append_complex_part(out, re);
  if (!std::signbit(im) || std::isnan(im)) out += '+';
  append_complex_part(out, im);
  out += "j)";
}

void append_element(std::string& out, Element e, const char* at) {
  switch (e) {
    case Element::kInt8: append_integer(out, load<int8_t>(at)); return;
    case Element::kInt16: append_integer(out, load<int16_t>(at)); return;
    case Element::kInt32: append_integer(out, load<int32_t>(at)); return;
    case Element::kInt64: append_integer(out, load<int64_t>(at)); return;
    case Element::kUInt8: append_integer(out, load<uint8_t>(at)); return;
    case Element::kUInt16: append_integer(out, load<uint16_t>(at)); return;
    case Element::kUInt32: append_integer(out, load<uint32_t>(at)); return;
    case Element::kUInt64: append_integer(out, load<uint64_t>(at)); return;
    case Element::kFloat32: append_float_text(out, load<float>(at)); return;
    case Element::kFloat64: append_float_text(out, load<double>(at)); return;
    case Element::kBool: out += load<uint8_t>(at) != 0 ? "true" : "false"; return;
    case Element::kComplex64:
      append_complex(out, load<float>(at), load<float>(at + sizeof(float)));
      return;
    case Element::kComplex128:
      append_complex(out, load<double>(at), load<double>(at + sizeof(double)));
      return;
    case Element::kNone: return;
  }
}

Node plain_scalar(std::string_view text) {
  Scalar scalar;
  scalar.value = SharedText(text);
  return Node(std::move(scalar));
}

Node block_sequence(ItemVector<Node> items) {
  Sequence sequence;
  sequence.items = std::move(items);
  return Node(std::move(sequence));
}

// The array's elements in index order (the last index fastest) as nested
// sequences. Touches no Python object: runs with the lock released.
Node read_elements(const char* base, Element e, const std::vector<Py_ssize_t>& shape,
                   const std::vector<Py_ssize_t>& strides) {
  const size_t ndim = shape.size();
  size_t count = 1;
  for (Py_ssize_t n : shape) count *= static_cast<size_t>(n);
  ItemVector<Node> level;
  level.reserve(count);
  std::vector<Py_ssize_t> index(ndim, 0);
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    const char* at = base;
    for (size_t d = 0; d < ndim; ++d) at += index[d] * strides[d];
    text.clear();
    append_element(text, e, at);
    level.push_back(plain_scalar(text));
    for (size_t d = ndim; d-- > 0;) {
      if (++index[d] < shape[d]) break;
      index[d] = 0;
    }
  }
  // Group runs of the last dimension's length, then the one before, up to
  // the second.
  for (size_t d = ndim; d-- > 1;) {
    const size_t run = static_cast<size_t>(shape[d]);
    ItemVector<Node> grouped;
    grouped.reserve(level.size() / run);
    for (size_t start = 0; start < level.size(); start += run) {
      ItemVector<Node> items;
      items.reserve(run);
      for (size_t i = start; i < start + run; ++i) items.push_back(std::move(level[i]));
      grouped.push_back(block_sequence(std::move(items)));
    }
    level = std::move(grouped);
  }
  return block_sequence(std::move(level));
}

// Whether the strides lay the elements out without gaps, in row-major or in
// column-major order.
bool is_contiguous(const std::vector<Py_ssize_t>& shape, const std::vector<Py_ssize_t>& strides,
                   Py_ssize_t itemsize) {
  auto check = [&](bool row_major) {
    Py_ssize_t expected = itemsize;
    const size_t ndim = shape.size();
    for (size_t k = 0; k < ndim; ++k) {
      const size_t d = row_major ? ndim - 1 - k : k;
      if (shape[d] == 1) continue;
      if (strides[d] != expected) return false;
      expected *= shape[d];
    }
    return true;
  };
  return check(true) || check(false);
}

// A buffer view released on every path.
struct BufferView {
  Py_buffer view{};
  bool held = false;
  ~BufferView() {
    if (held) PyBuffer_Release(&view);
  }
};

}  // namespace

bool is_ndarray(PyObject* value) {
  // Built-in kinds are never arrays: spare them the lookup.
  if (PyUnicode_Check(value) || PyLong_Check(value) || PyFloat_Check(value) ||
      PyDict_Check(value) || PyList_Check(value) || PyTuple_Check(value) || value == Py_None) {
    return false;
  }
  return is_numpy_instance(value, "ndarray");
}

bool is_numpy_complex(PyObject* value) { return is_numpy_instance(value, "complexfloating"); }

std::optional<Node> ndarray_to_node(PyObject* value) {
  if (!is_ndarray(value)) return std::nullopt;
  BufferView buffer;
  if (PyObject_GetBuffer(value, &buffer.view, PyBUF_RECORDS_RO) < 0) {
    // datetime64 and other types NumPy cannot export.
    PyErr_Clear();
    return std::nullopt;
  }
  buffer.held = true;
  const Py_buffer& view = buffer.view;
  std::vector<Py_ssize_t> shape(view.shape, view.shape + view.ndim);
  std::vector<Py_ssize_t> strides(view.strides, view.strides + view.ndim);
  for (Py_ssize_t n : shape) {
    if (n == 0) return block_sequence({});
  }
  const Element e = element_of(view.format != nullptr ? view.format : "B", view.itemsize);
  if (e == Element::kNone || view.buf == nullptr) return std::nullopt;
  if (!is_contiguous(shape, strides, view.itemsize)) return std::nullopt;
  const size_t alignment = alignment_of(e);
  if (reinterpret_cast<uintptr_t>(view.buf) % alignment != 0) return std::nullopt;
  for (Py_ssize_t s : strides) {
    if (static_cast<size_t>(s < 0 ? -s : s) % alignment != 0) return std::nullopt;
  }
  if (shape.empty()) {  // zero dimensions: one element
    shape.push_back(1);
    strides.push_back(view.itemsize);
  }
  const char* base = static_cast<const char*>(view.buf);
  // The buffer stays exported (and the array referenced) until `buffer` is
  // released below, with the lock held again.
  return without_gil([&] { return read_elements(base, e, shape, strides); });
}

}  // namespace vesk::py
