// CallArgs: the arguments of one call, matched to parameters and converted on
// request.
#ifndef VESK_PYTHON_BINDING_ARGUMENTS_H_
#define VESK_PYTHON_BINDING_ARGUMENTS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/binding/parameter.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"

namespace vesk::py {

// Matching and conversion are separate steps so that methods can take their
// object's borrow between them: missing or unexpected arguments fail before the
// borrow, a wrongly typed one after it.
//
// The objects are borrowed from the caller, who keeps them alive for the whole
// call; texts handed out by `str` point into the str objects and live as long.
//
// A conversion that fails keeps the interpreter's own exception (TypeError for
// a wrong type, OverflowError for an integer out of range) and adds the note
// "while processing '<parameter>'".
class CallArgs {
 public:
  // Matches positional and keyword arguments (the vectorcall layout: `args`
  // holds `nargs` positional values followed by one value per name in
  // `kwnames`) to `params`. Fails with TypeError for too many positional
  // arguments, an unknown keyword, a parameter given twice or a missing
  // required one; `callable` names the function in those messages.
  static PyResult<CallArgs> bind(const ParamList& params, std::string_view callable,
                                 PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);

  // The object given for parameter `i`, or null when it was left out.
  PyObject* given(size_t i) const { return slots_[i]; }

  // The object for parameter `i`; a left-out parameter gives its default,
  // which for an object parameter can only be None.
  PyObject* object(size_t i) const;

  // A str (or subclass) as UTF-8 text; a str that cannot be encoded (a lone
  // surrogate) fails with the encoder's UnicodeEncodeError.
  PyResult<std::string_view> str(size_t i) const;
  // An int or any object with __index__, from 0 to 2^64-1.
  PyResult<uint64_t> u64(size_t i) const;
  // An int or any object with __index__, from -2^63 to 2^63-1.
  PyResult<int64_t> i64(size_t i) const;
  // As `u64`, from 0 to 2^32-1.
  PyResult<uint32_t> u32(size_t i) const;
  // A list, tuple or other sequence of str (but not a str itself) as UTF-8
  // texts.
  PyResult<std::vector<std::string>> str_sequence(size_t i) const;
  // The items of a list, tuple or other sequence (but not a str), in order.
  PyResult<std::vector<PyRef>> object_sequence(size_t i) const;
  // True or False only (a NumPy bool scalar counts); ints and other objects
  // fail with TypeError.
  PyResult<bool> boolean(size_t i) const;

 private:
  explicit CallArgs(const ParamList& params) : params_(&params) {}

  // Adds the note naming parameter `i` to the current Python exception and
  // takes it.
  DeferredException conversion_failure(size_t i) const;
  // The SystemError for a converter that does not fit the table's default.
  DeferredException table_mismatch(size_t i) const;

  const ParamList* params_;
  std::array<PyObject*, kMaxParams> slots_{};
};

// True or False (a NumPy bool scalar counts); any other object fails with
// TypeError "'<type>' object cannot be converted to 'bool'". For results of
// callbacks that must answer with a bool.
PyResult<bool> to_bool(PyObject* value);

// True for a NumPy bool scalar (numpy.bool_), found by its type's module and
// name so that NumPy need not be imported.
bool is_numpy_bool(PyObject* object);

// The name of `object`'s type, for messages ("int", "NoneType").
std::string type_name(PyObject* object);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_ARGUMENTS_H_
