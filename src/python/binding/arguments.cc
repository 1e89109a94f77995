/*
 * Binds the arguments of one vectorcall-style call to a parameter table, then converts each slot
 * when asked, failing with TypeError messages in the interpreter's own wording. `bind` fills a
 * fixed array of borrowed pointers: positional values first, then keyword values placed by a name
 * search, with null marking a parameter that was left out. Each converter reads its slot or falls
 * back to the table's default, and a default of the wrong kind becomes a SystemError. A failure
 * raised by the interpreter goes through `conversion_failure`, which must run while that exception
 * is still set.
 */
#include "python/binding/arguments.h"

#include <algorithm>
#include <string>

#include "python/binding/py_ref.h"

namespace vesk::py {
namespace {

DeferredException type_error(std::string message) {
  return DeferredException::pending(ExceptionKind::kTypeError, std::move(message));
}

std::string quoted(std::string_view name) {
  std::string out = "'";
  out += name;
  out += "'";
  return out;
}

// The UTF-8 text of a keyword name; empty when it has none (such a name
// matches no parameter).
std::string_view keyword_text(PyObject* name) {
  // A name that cannot be encoded has its error cleared and gives empty text, so `bind` reports it
  // through its repr as an unexpected keyword.
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(name, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return {};
  }
  return {data, static_cast<size_t>(size)};
}

}  // namespace

bool is_numpy_bool(PyObject* object) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  // A type without `__module__` counts as not NumPy; the lookup error is cleared so no exception
  // is left pending.
  PyRef module = PyRef::steal(PyObject_GetAttrString(type, "__module__"));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  if (!PyUnicode_Check(module.get()) ||
      PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) {
    return false;
  }
  // Both spellings are accepted: NumPy's bool scalar type is reported as "bool" or as "bool_".
  std::string name = type_name(object);
  return name == "bool" || name == "bool_";
}

std::string type_name(PyObject* object) {
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
  if (name) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(name.get(), &size)) {
      return std::string(data, static_cast<size_t>(size));
    }
  }
  // Also reached when the name exists but cannot be encoded; either way a pending error is cleared
  // and the generic name is used.
  PyErr_Clear();
  return "object";
}

PyResult<CallArgs> CallArgs::bind(const ParamList& params, std::string_view callable,
                                  PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  const size_t count = param_count(params);
  CallArgs bound(params);
  // Named only in a failure: most calls bind without making the text.
  auto who = [callable] { return std::string(callable) + "()"; };

  // For example, with 2 parameters and 3 positional values the message is "f() takes at most 2
  // arguments (3 given)".
  if (nargs < 0 || static_cast<size_t>(nargs) > count) {
    return type_error(who() + " takes at most " + std::to_string(count) + " argument" +
                      (count == 1 ? "" : "s") + " (" + std::to_string(nargs) + " given)");
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) bound.slots_[static_cast<size_t>(i)] = args[i];

  // In the vectorcall layout, the value for keyword k sits at args[nargs + k], after all
  // positional values.
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* name = PyTuple_GetItem(kwnames, k);
    if (name == nullptr) return DeferredException::fetch();
    std::string_view text = keyword_text(name);
    size_t index = 0;
    while (index < count && (text.empty() || params[index].name != text)) ++index;
    if (index == count) {
      PyRef repr = PyRef::steal(PyObject_Repr(name));
      if (!repr) return DeferredException::fetch();
      Py_ssize_t size = 0;
      const char* shown = PyUnicode_AsUTF8AndSize(repr.get(), &size);
      if (shown == nullptr) return DeferredException::fetch();
      return type_error(who() + " got an unexpected keyword argument " +
                        std::string(shown, static_cast<size_t>(size)));
    }
    // The slot may already be filled by a positional value or by an earlier keyword of the same
    // name.
    if (bound.slots_[index] != nullptr) {
      return type_error(who() + " got multiple values for argument " +
                        quoted(params[index].name));
    }
    bound.slots_[index] = args[nargs + k];
  }

  // All missing parameters are gathered before failing, e.g. "f() missing 2 required arguments:
  // 'a', 'b'".
  std::string missing;
  size_t missing_count = 0;
  for (size_t i = 0; i < count; ++i) {
    // A null slot whose parameter has a default is left null; the converters supply the default
    // later.
    if (bound.slots_[i] != nullptr || params[i].default_value.kind != DefaultKind::kRequired) {
      continue;
    }
    if (missing_count > 0) missing += ", ";
    missing += quoted(params[i].name);
    ++missing_count;
  }
  if (missing_count > 0) {
    return type_error(who() + " missing " + std::to_string(missing_count) + " required argument" +
                      (missing_count == 1 ? "" : "s") + ": " + missing);
  }
  return bound;
}

PyObject* CallArgs::object(size_t i) const {
  return slots_[i] != nullptr ? slots_[i] : Py_None;
}

DeferredException CallArgs::conversion_failure(size_t i) const {
  // The Python exception must already be set here: the note is attached to it, then it is taken.
  add_argument_note((*params_)[i].name);
  return DeferredException::fetch();
}

DeferredException CallArgs::table_mismatch(size_t i) const {
  return DeferredException::pending(
      ExceptionKind::kSystemError,
      "internal error: the default of parameter '" + std::string((*params_)[i].name) +
          "' does not fit its conversion");
}

PyResult<std::string_view> CallArgs::str(size_t i) const {
  PyObject* value = slots_[i];
  if (value == nullptr) {
    const Default& fallback = (*params_)[i].default_value;
    // Defaults are not converted; a str parameter whose default is not a str default points to a
    // wrong table.
    if (fallback.kind != DefaultKind::kStr) return table_mismatch(i);
    return fallback.text;
  }
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'str'",
                 type_name(value).c_str());
    return conversion_failure(i);
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return conversion_failure(i);
  return std::string_view(data, static_cast<size_t>(size));
}

PyResult<uint64_t> CallArgs::u64(size_t i) const {
  PyObject* value = slots_[i];
  if (value == nullptr) {
    const Default& fallback = (*params_)[i].default_value;
    // A negative int default cannot be returned as unsigned, so it counts as a table mismatch.
    if (fallback.kind != DefaultKind::kInt || fallback.number < 0) return table_mismatch(i);
    return static_cast<uint64_t>(fallback.number);
  }
  // PyNumber_Index accepts int and objects with `__index__`; a float fails here with TypeError.
  PyRef index = PyRef::steal(PyNumber_Index(value));
  if (!index) return conversion_failure(i);
  unsigned long long number = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones value is both the error sentinel and the valid 2^64-1, so only PyErr_Occurred
  // tells them apart.
  if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    return conversion_failure(i);
  }
  return static_cast<uint64_t>(number);
}

PyResult<int64_t> CallArgs::i64(size_t i) const {
  PyObject* value = slots_[i];
  if (value == nullptr) {
    const Default& fallback = (*params_)[i].default_value;
    if (fallback.kind != DefaultKind::kInt) return table_mismatch(i);
    return static_cast<int64_t>(fallback.number);
  }
  PyRef index = PyRef::steal(PyNumber_Index(value));
  if (!index) return conversion_failure(i);
  const long long number = PyLong_AsLongLong(index.get());
  // As above: -1 is a valid value unless an exception is pending.
  if (number == -1 && PyErr_Occurred()) return conversion_failure(i);
  return static_cast<int64_t>(number);
}

PyResult<uint32_t> CallArgs::u32(size_t i) const {
  VESK_PY_ASSIGN_OR_RETURN(uint64_t number, u64(i));
  // For example, 4294967296 passes `u64` but exceeds UINT32_MAX and fails with OverflowError.
  if (number > UINT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return conversion_failure(i);
  }
  return static_cast<uint32_t>(number);
}

PyResult<std::vector<PyRef>> CallArgs::object_sequence(size_t i) const {
  PyObject* value = slots_[i];
  // Sequence parameters have no usable default, so a left-out slot means the table and converter
  // disagree.
  if (value == nullptr) return table_mismatch(i);
  // A str is itself a sequence of str; it is rejected here so that it is not split into
  // characters.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                 type_name(value).c_str());
    return conversion_failure(i);
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return conversion_failure(i);
  std::vector<PyRef> items;
  // The length is only the object's claim (see str_sequence).
  items.reserve(static_cast<size_t>(std::min<Py_ssize_t>(size, 4096)));
  for (Py_ssize_t k = 0; k < size; ++k) {
    PyRef item = PyRef::steal(PySequence_GetItem(value, k));
    // A sequence that yields fewer items than it claimed fails here with its own error, with the
    // note added.
    if (!item) return conversion_failure(i);
    items.push_back(std::move(item));
  }
  return items;
}

PyResult<std::vector<std::string>> CallArgs::str_sequence(size_t i) const {
  PyObject* value = slots_[i];
  if (value == nullptr) return table_mismatch(i);
  // Checked before the sequence test so that a single str gets its own clearer message.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "expected a sequence of str, got a single str");
    return conversion_failure(i);
  }
  if (!PySequence_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                 type_name(value).c_str());
    return conversion_failure(i);
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return conversion_failure(i);
  std::vector<std::string> texts;
  // The length is only the object's claim: a sequence may report far more
  // items than it yields.
  texts.reserve(static_cast<size_t>(std::min<Py_ssize_t>(size, 4096)));
  for (Py_ssize_t k = 0; k < size; ++k) {
    PyRef item = PyRef::steal(PySequence_GetItem(value, k));
    if (!item) return conversion_failure(i);
    if (!PyUnicode_Check(item.get())) {
      PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'str'",
                   type_name(item.get()).c_str());
      return conversion_failure(i);
    }
    Py_ssize_t length = 0;
    const char* data = PyUnicode_AsUTF8AndSize(item.get(), &length);
    if (data == nullptr) return conversion_failure(i);
    texts.emplace_back(data, static_cast<size_t>(length));
  }
  return texts;
}

PyResult<bool> CallArgs::boolean(size_t i) const {
  PyObject* value = slots_[i];
  if (value == nullptr) {
    const Default& fallback = (*params_)[i].default_value;
    if (fallback.kind != DefaultKind::kBool) return table_mismatch(i);
    return fallback.number != 0;
  }
  PyResult<bool> converted = to_bool(value);
  if (!converted.ok()) {
    // `to_bool` returns its error deferred; it is restored first so that `conversion_failure` can
    // add the note and take it back.
    std::move(converted).error().restore();
    return conversion_failure(i);
  }
  return converted.value();
}

PyResult<bool> to_bool(PyObject* value) {
  // Identity checks against the singletons, so ints such as 1 or 0 fall through to the TypeError.
  if (value == Py_True) return true;
  if (value == Py_False) return false;
  if (is_numpy_bool(value)) {
    // A NumPy bool's truth value comes from PyObject_IsTrue; a negative result means an exception
    // was raised.
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return DeferredException::fetch();
    return truth != 0;
  }
  return type_error("'" + type_name(value) + "' object cannot be converted to 'bool'");
}

}  // namespace vesk::py
