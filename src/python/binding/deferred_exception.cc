/*
 * Moves failures between C++ and the interpreter's error indicator. fetch takes the current
 * exception out as a raised DeferredException. restore puts a raised or pending one back, building
 * a pending one from its kind's class and its message. Notes collected on the C++ side are
 * attached afterwards: the now-current exception is fetched, normalised, given each note through
 * add_note and restored, and add_argument_note reuses that path for a single note.
 */
#include "python/binding/deferred_exception.h"

#include <string>
#include <utility>
#include <vector>

namespace vesk::py {

DeferredException DeferredException::fetch() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Nothing was set, so the result becomes a pending SystemError instead of a raised form with a
  // null type.
  if (type == nullptr) {
    return pending(ExceptionKind::kSystemError,
                   "error return without exception set");
  }
  return DeferredException(
      Raised{PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)});
}

namespace {

// Adds `notes` to the interpreter's current exception; keeps the exception
// unannotated when a note cannot be added.
void add_notes(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return;
  // Normalising makes value an exception instance, which add_note needs; the traceback is then
  // attached to that instance.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  for (const std::string& note : notes) {
    if (value == nullptr) break;
    PyRef result = PyRef::steal(PyObject_CallMethod(
        value, "add_note", "s#", note.data(), static_cast<Py_ssize_t>(note.size())));
    // A failed note clears only its own error, so the original exception is restored untouched and
    // the later notes are still tried.
    if (!result) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

}  // namespace

void DeferredException::restore() && {
  restore_without_notes();
  // Runs after the restore because it annotates whatever exception is now current, including a
  // refusal left by a pending failure whose class could not be created.
  add_notes(notes_);
}

void DeferredException::restore_without_notes() {
  if (auto* raised = std::get_if<Raised>(&state_)) {
    PyErr_Restore(raised->type.release(), raised->value.release(),
                  raised->traceback.release());
    return;
  }
  auto& pending = std::get<Pending>(state_);
  PyObject* cls = exception_class(pending.kind);
  if (cls == nullptr) return;  // the refusal is the exception now
  PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(
      pending.message.data(), static_cast<Py_ssize_t>(pending.message.size())));
  if (!text) {
    // Messages hold only our own texts and valid UTF-8 from the input, but a
    // broken byte must not leave the caller without an exception.
    PyErr_Clear();
    text = PyRef::steal(PyUnicode_DecodeUTF8(
        pending.message.data(), static_cast<Py_ssize_t>(pending.message.size()),
        "replace"));
    if (!text) return;
  }
  PyErr_SetObject(cls, text.get());
}

CaughtException take_normalized_exception() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type != nullptr) PyErr_NormalizeException(&type, &value, &traceback);
  return {PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)};
}

void add_argument_note(std::string_view argument_name) {
  std::string note = "while processing '";
  note += argument_name;
  note += "'";
  add_notes({std::move(note)});
}

}  // namespace vesk::py
