#include "python/document/document_conversion.h"

#include <string>

#include "python/binding/guarded_call.h"
#include "python/bridge/to_python.h"
#include "python/errors/validator_errors.h"

namespace vesk::py {
namespace {

PyResult<PyRef> checked(PyObject* new_reference) {
  if (new_reference == nullptr) return DeferredException::fetch();
  return PyRef::steal(new_reference);
}

// An alias can only have a target when its text has an anchor, so a source
// without any "&" spares the conversion the anchor walk. Edits never add
// anchors that their source did not have, so an older source still answers
// for the tree.
bool may_hold_anchors(const DocumentRecord& doc) {
  return doc.source == nullptr || doc.source->find('&') != std::string::npos;
}

// `for_json`: the value is written out whole, so every place a shared str
// stands counts against the expansion budget.
PyResult<PyRef> document_value(const DocumentRecord& doc, bool for_json = false) {
  return root_to_python(doc.root, doc.schema, may_hold_anchors(doc),
                        {.text_size = doc.source != nullptr ? doc.source->size() : 0,
                         .allow_duplicate_keys = doc.allow_duplicate_keys,
                         .charge_shared_text = for_json});
}

PyResult<PyRef> module_attribute(const char* module_name, const char* attribute) {
  VESK_PY_ASSIGN_OR_RETURN(PyRef module, checked(PyImport_ImportModule(module_name)));
  return checked(PyObject_GetAttrString(module.get(), attribute));
}

PyStatus set_keyword(PyObject* keywords, const char* name, PyObject* value) {
  if (PyDict_SetItemString(keywords, name, value) < 0) return DeferredException::fetch();
  return ok_status();
}

// A plain str with the text of `result`, which json.dumps must have given.
PyResult<PyRef> exact_str(PyObject* result) {
  if (!PyUnicode_Check(result)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'str'",
                 type_name(result).c_str());
    return DeferredException::fetch();
  }
  if (PyUnicode_CheckExact(result)) return PyRef::borrow(result);
  return checked(PyUnicode_FromObject(result));
}

// The validator's exception becomes YamlValidateError. Interrupts and exits
// are not verdicts on the document: they pass through unchanged.
DeferredException validation_failure() {
  if (exception_must_propagate()) return DeferredException::fetch();
  CaughtException caught = take_normalized_exception();
  if (!caught.value) return DeferredException::pending(ExceptionKind::kYamlValidateError, "");
  return validator_error_to_pyerr(caught.value.get());
}

}  // namespace

PyResult<PyRef> document_to_dict(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  return document_value(doc);
}

PyResult<PyRef> document_to_json(const DocumentRecord& doc, PyObject*, const CallArgs& args) {
  // The document converts before the argument is looked at: a document that
  // does not convert fails first.
  VESK_PY_ASSIGN_OR_RETURN(PyRef value, document_value(doc, /*for_json=*/true));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t indent, args.u64(0));
  VESK_PY_ASSIGN_OR_RETURN(PyRef indent_int, checked(PyLong_FromUnsignedLongLong(indent)));
  VESK_PY_ASSIGN_OR_RETURN(PyRef dumps, module_attribute("json", "dumps"));
  VESK_PY_ASSIGN_OR_RETURN(PyRef positional, checked(PyTuple_Pack(1, value.get())));
  VESK_PY_ASSIGN_OR_RETURN(PyRef keywords, checked(PyDict_New()));
  VESK_PY_RETURN_IF_ERROR(set_keyword(keywords.get(), "indent", indent_int.get()));
  VESK_PY_ASSIGN_OR_RETURN(PyRef text,
                           checked(PyObject_Call(dumps.get(), positional.get(), keywords.get())));
  return exact_str(text.get());
}

PyResult<PyRef> document_validate(const DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(PyRef instance, document_value(doc));
  PyObject* given = args.object(0);
  PyRef schema = PyRef::borrow(given);
  if (PyUnicode_Check(given)) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef loads, module_attribute("json", "loads"));
    VESK_PY_ASSIGN_OR_RETURN(schema, checked(PyObject_CallFunctionObjArgs(loads.get(), given, nullptr)));
  }
  VESK_PY_ASSIGN_OR_RETURN(PyRef validate, module_attribute("jsonschema", "validate"));
  VESK_PY_ASSIGN_OR_RETURN(PyRef keywords, checked(PyDict_New()));
  VESK_PY_RETURN_IF_ERROR(set_keyword(keywords.get(), "instance", instance.get()));
  VESK_PY_RETURN_IF_ERROR(set_keyword(keywords.get(), "schema", schema.get()));
  VESK_PY_ASSIGN_OR_RETURN(PyRef no_arguments, checked(PyTuple_New(0)));
  PyRef verdict = PyRef::steal(guarded_call(
      [&] { return PyObject_Call(validate.get(), no_arguments.get(), keywords.get()); }));
  if (!verdict) return validation_failure();
  return PyRef::none();  // whatever the validator returned
}

}  // namespace vesk::py
