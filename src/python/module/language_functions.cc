/*
 * Exposes the message-language functions of core/errors/language.h to Python. Each function reads
 * its arguments by position, calls the core function of the same name and returns a str, a list of
 * str or None.
 */
#include "python/module/language_functions.h"

#include <optional>
#include <string>
#include <vector>

#include "core/errors/language.h"

namespace vesk::py {
namespace {

PyResult<PyRef> new_str(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  // A failed conversion leaves a Python error set; fetch moves it into the result.
  if (!str) return DeferredException::fetch();
  return str;
}

}  // namespace

PyResult<PyRef> detect_language(PyObject*, const CallArgs&) {
  return new_str(vesk::detect_language());
}

PyResult<PyRef> get_language(PyObject*, const CallArgs&) {
  return new_str(vesk::get_language());
}

PyResult<PyRef> list_languages(PyObject*, const CallArgs&) {
  const std::vector<std::string> languages = vesk::list_languages();
  // The list grows by append, so it has no unset slots; on an early return its PyRef frees the
  // partial list.
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return DeferredException::fetch();
  for (const std::string& language : languages) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef item, new_str(language));
    // PyList_Append adds its own reference; item's reference is dropped at the end of each
    // iteration.
    if (PyList_Append(list.get(), item.get()) < 0) return DeferredException::fetch();
  }
  return list;
}

PyResult<PyRef> negotiate_language(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<std::string> user_locales, args.str_sequence(0));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view fallback, args.str(1));
  return new_str(vesk::negotiate_language(user_locales, fallback));
}

PyResult<PyRef> set_language(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view language, args.str(0));
  // A refused language becomes a ValueError carrying the core's message; an accepted one returns
  // None.
  if (std::optional<UnsupportedLanguage> refused = vesk::set_language(language)) {
    return DeferredException::pending(ExceptionKind::kValueError, std::move(refused->message));
  }
  return PyRef::none();
}

}  // namespace vesk::py
