/*
 * Builds Python objects for scalar texts where a schema's own reading falls short: integers wider
 * than 64 bits, and scalars carrying the standard "!!" core tags. Local helpers turn a null
 * CPython result into the pending exception (checked), rebuild an int from parsed digits (int_of),
 * build the YamlTagError for a text that does not fit its tag (unreadable), and pick the yaml1.1
 * or the core reading by schema (read_under). wide_integer and core_tagged_value both return an
 * empty handle, not an error, when they have nothing to say, so the caller falls back to its own
 * reading.
 */
#include "python/bridge/scalar_values.h"

#include <string>
#include <variant>

#include "core/scalars/number_reading.h"
#include "core/scalars/scalar_resolution.h"
#include "python/binding/exceptions.h"

namespace vesk::py {
namespace {

// A null result means CPython has set an exception; it is fetched into the result rather than left
// pending.
PyResult<PyRef> checked(PyObject* new_reference) {
  if (new_reference == nullptr) return DeferredException::fetch();
  return PyRef::steal(new_reference);
}

PyResult<PyRef> int_of(const IntegerText& integer) {
  std::string digits;
  digits.reserve(integer.digits.size() + 1);
  // The sign goes in front of the digits because PyLong_FromString takes them as one string in
  // integer.base, giving an exact int of any size.
  if (integer.negative) digits += '-';
  digits += integer.digits;
  return checked(PyLong_FromString(digits.c_str(), nullptr, integer.base));
}

DeferredException unreadable(const Tag& tag, std::string_view text) {
  return DeferredException::pending(
      ExceptionKind::kYamlTagError,
      "Cannot read '" + std::string(text) + "' as " + fmt_tag(tag));
}

ResolvedScalar read_under(const SchemaHandle& schema, std::string_view text) {
  return schema.kind() == SchemaKind::Yaml11 ? resolve_yaml11_scalar(text)
                                             : resolve_core_scalar(text);
}

}  // namespace

bool reads_wide_integers(const SchemaHandle& schema) {
  return schema.kind() == SchemaKind::Core || schema.kind() == SchemaKind::Yaml11;
}

PyResult<PyRef> wide_integer(std::string_view text) {
  const std::optional<IntegerText> integer = core_integer_text(text);
  if (!integer) return PyRef();
  return int_of(*integer);
}

PyResult<PyRef> core_tagged_value(const Tag& tag, std::string_view text,
                                  const SchemaHandle& schema) {
  // Only the "!!" handle is dealt with; other handles are left to the caller.
  if (tag.handle != "!!") return PyRef();
  const std::string_view type = tag.suffix;
  if (type == "str") {
    return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  }
  // Any other "!!" suffix also gives an empty handle.
  if (type != "int" && type != "float" && type != "bool" && type != "null") return PyRef();
  const ResolvedScalar read = read_under(schema, text);
  if (type == "null") {
    if (std::holds_alternative<ScalarNull>(read)) return PyRef::none();
  } else if (type == "bool") {
    if (const bool* value = std::get_if<bool>(&read)) {
      return PyRef::borrow(*value ? Py_True : Py_False);
    }
  } else if (const int64_t* value = std::get_if<int64_t>(&read)) {
    return checked(type == "int" ? PyLong_FromLongLong(*value)
                                 : PyFloat_FromDouble(static_cast<double>(*value)));
  } else if (const double* value = std::get_if<double>(&read)) {
    if (type == "float") return checked(PyFloat_FromDouble(*value));
  } else if (std::holds_alternative<std::string_view>(read)) {
    if (const std::optional<IntegerText> integer = core_integer_text(text)) {
      VESK_PY_ASSIGN_OR_RETURN(PyRef wide, int_of(*integer));
      if (type == "int") return wide;
      // Beyond the double range an integer has no float: refused like any
      // other text that does not read as one.
      PyRef as_float = PyRef::steal(PyNumber_Float(wide.get()));
      if (as_float) return as_float;
      // PyNumber_Float's OverflowError is dropped; the YamlTagError below replaces it.
      PyErr_Clear();
    }
  }
  return unreadable(tag, text);
}

}  // namespace vesk::py
