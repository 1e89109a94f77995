// DeferredException: a failure on its way to Python.
#ifndef VESK_PYTHON_BINDING_DEFERRED_EXCEPTION_H_
#define VESK_PYTHON_BINDING_DEFERRED_EXCEPTION_H_

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "python/binding/exceptions.h"
#include "python/binding/py_ref.h"
#include "python/binding/python.h"

namespace vesk::py {

// Every user-visible failure travels up to its entry point as one of these and
// becomes a Python exception only when it gets there (`restore`).
//
// Two forms:
//  - pending: an exception kind and its message. Holds nothing of the
//    interpreter, so the C++ layers can build, move and drop it while the
//    interpreter lock is released.
//  - raised: an exception that Python code raised (a handler, a conversion, a
//    method of a caller's object), taken out of the interpreter unchanged with
//    its type, value and traceback. It owns Python references: move it and
//    drop it only with the interpreter lock held.
class DeferredException {
 public:
  static DeferredException pending(ExceptionKind kind, std::string message) {
    return DeferredException(Pending{kind, std::move(message)});
  }

  // Takes the interpreter's current exception. When none is set (a C API
  // call broke its contract), the result is a SystemError saying so. Needs the
  // interpreter lock.
  static DeferredException fetch();

  bool is_pending() const { return std::holds_alternative<Pending>(state_); }
  // For a pending failure: its kind and message.
  ExceptionKind kind() const { return std::get<Pending>(state_).kind; }
  const std::string& message() const { return std::get<Pending>(state_).message; }

  // Adds a note (an English line of context: which file, which path) that
  // the exception shows below its message when it reaches Python, through
  // the exception's add_note. The message itself stays as it is. Needs no
  // interpreter lock.
  void add_note(std::string note) { notes_.push_back(std::move(note)); }

  // Makes this the interpreter's current exception; a pending failure becomes
  // an instance of its class with the message as its single argument. Needs
  // the interpreter lock.
  void restore() &&;

 private:
  struct Pending {
    ExceptionKind kind;
    std::string message;
  };
  struct Raised {
    PyRef type;
    PyRef value;
    PyRef traceback;
  };

  void restore_without_notes();

  explicit DeferredException(Pending pending) : state_(std::move(pending)) {}
  explicit DeferredException(Raised raised) : state_(std::move(raised)) {}

  std::variant<Pending, Raised> state_;
  std::vector<std::string> notes_;
};

// `result`, with `note` added to its failure.
template <typename Result>
Result with_note(Result result, std::string note) {
  if (!result.ok()) result.error().add_note(std::move(note));
  return result;
}

// Adds the note "while processing '<name>'" to the interpreter's current
// exception (normalising it first), so a failed argument conversion keeps its
// class and text and says which argument it was. Needs the interpreter lock
// and an exception set; keeps the original exception when the note cannot be
// added.
void add_argument_note(std::string_view argument_name);

// The interpreter's current exception, taken out of it (the error indicator
// is cleared) and normalised, so `value` is an exception instance; every
// member is empty when no exception was set.
struct CaughtException {
  PyRef type;
  PyRef value;
  PyRef traceback;
};
CaughtException take_normalized_exception();

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_DEFERRED_EXCEPTION_H_
