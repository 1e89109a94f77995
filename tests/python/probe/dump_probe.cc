// vesk_dump_probe: a test-only module that reaches the converters of Python
// values that have no public function of their own yet: python_to_node
// (shown as the emitter writes the tree, or as its debug text) and
// direct_dump with sort_keys. It is built from the same sources as
// vesk_yaml, so it has registries and exception classes of its own: it
// offers register_type and clear_type_handlers for its own registry. Built
// with the tests, never installed.
#include <string>

#include "core/emit/emitter.h"
#include "python/binding/callable.h"
#include "python/binding/entry.h"
#include "python/binding/py_ref.h"
#include "python/bridge/python_to_node.h"
#include "python/bridge/type_handlers.h"
#include "python/direct/direct_dump.h"

namespace vesk::py {
namespace {

// Wraps the text as a new Python str. If PyUnicode_FromStringAndSize fails, for example on bytes
// that are not valid UTF-8, the Python error it set is fetched and returned as the failure, so no
// null reference is ever returned.
PyResult<PyRef> text_result(const std::string& text) {
  PyRef result = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!result) return DeferredException::fetch();
  return result;
}

// Converts args.object(0) with python_to_node, and the macro returns early on its failure. The
// node is then emitted as a single document with default EmitOptions. An emitter error becomes a
// pending kYamlSerializeError carrying fmt_emit_error's text.
PyResult<PyRef> node_yaml(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(Node node, python_to_node(args.object(0)));
  Result<std::string, EmitError> text = emit_document(node, EmitOptions{});
  if (!text.ok()) {
    return DeferredException::pending(ExceptionKind::kYamlSerializeError,
                                      fmt_emit_error(text.error()));
  }
  return text_result(text.value());
}

// Uses the same conversion as node_yaml but returns node_debug_text, so the tree's shape can be
// checked without the emitter in the way.
PyResult<PyRef> node_debug(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(Node node, python_to_node(args.object(0)));
  return text_result(node_debug_text(node));
}

// The list check comes first, so a non-list argument fails with TypeError before
// python_list_to_nodes sees it. Each node is emitted as its own document, and the texts are joined
// in list order. The first emitter failure discards everything emitted so far, and an empty list
// gives the empty string.
PyResult<PyRef> list_nodes_yaml(PyObject*, const CallArgs& args) {
  PyObject* list = args.object(0);
  if (!PyList_Check(list)) {
    return DeferredException::pending(ExceptionKind::kTypeError, "expected a list");
  }
  VESK_PY_ASSIGN_OR_RETURN(std::vector<Node> nodes, python_list_to_nodes(list));
  std::string text;
  for (const Node& node : nodes) {
    Result<std::string, EmitError> one = emit_document(node, EmitOptions{});
    if (!one.ok()) {
      return DeferredException::pending(ExceptionKind::kYamlSerializeError,
                                        fmt_emit_error(one.error()));
    }
    text += one.value();
  }
  return text_result(text);
}

// sort_keys is read with args.boolean(1), and the table below gives it a default of false. A
// failure from either that read or direct_dump returns early.
PyResult<PyRef> dump(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(bool sort_keys, args.boolean(1));
  VESK_PY_ASSIGN_OR_RETURN(std::string text, direct_dump(args.object(0), sort_keys));
  return text_result(text);
}

// These entries are turned into method definitions when the module executes. clear_type_handlers
// and register_type serve directly as implementations, acting on the registry linked into this
// module.
inline constexpr auto kProbeFunctions = std::to_array<FunctionDesc>({
    {.name = "clear_type_handlers",
     .params = {},
     .returns = kNoneConstant,
     .doc = "Clear the probe's type handlers.",
     .impl = clear_type_handlers},
    {.name = "direct_dump",
     .params = {{{"data", annotation("Any")},
                 {"sort_keys", annotation("bool"), default_bool(false)}}},
     .returns = annotation("str"),
     .doc = "The direct dumper's text for `data`.",
     .impl = dump},
    {.name = "list_nodes_yaml",
     .params = {{{"items", annotation("list")}}},
     .returns = annotation("str"),
     .doc = "Each item of `items` through python_list_to_nodes, emitted one after another.",
     .impl = list_nodes_yaml},
    {.name = "node_debug",
     .params = {{{"value", annotation("Any")}}},
     .returns = annotation("str"),
     .doc = "The debug text of python_to_node(value).",
     .impl = node_debug},
    {.name = "node_yaml",
     .params = {{{"value", annotation("Any")}}},
     .returns = annotation("str"),
     .doc = "python_to_node(value) as the emitter writes it.",
     .impl = node_yaml},
    {.name = "register_type",
     .params = {{{"name", annotation("str")}, {"handler", annotation("Any")}}},
     .returns = kNoneConstant,
     .doc = "Register a type handler in the probe's registry.",
     .impl = register_type},
});

// run_status_entry turns the PyResult into the int status the exec slot returns. defs is static so
// the method definition array outlives this call, because the function objects
// PyModule_AddFunctions creates keep pointers into it.
int exec_probe(PyObject* module) {
  return run_status_entry([&]() -> PyResult<int> {
    static auto defs = function_method_defs<kProbeFunctions>();
    if (PyModule_AddFunctions(module, defs.data()) < 0) return DeferredException::fetch();
    return 0;
  });
}

// This is multi-phase initialisation with exec_probe as its only slot. The {0, nullptr} entry ends
// the array.
PyModuleDef_Slot probe_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_probe)},
    {0, nullptr},
};

// An m_size of 0 means the module keeps no per-module state. No methods are listed here because
// exec_probe adds them.
PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "vesk_dump_probe", nullptr, 0, nullptr, probe_slots,
    nullptr,               nullptr,           nullptr,
};

}  // namespace
}  // namespace vesk::py

// Returns the definition rather than a finished module. The interpreter then creates the module
// and runs the exec slot.
PyMODINIT_FUNC PyInit_vesk_dump_probe(void) { return PyModuleDef_Init(&vesk::py::probe_def); }
