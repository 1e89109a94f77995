#include "python/bridge/type_handlers.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "python/binding/exceptions.h"
#include "python/binding/guarded_call.h"
#include "python/errors/load_errors.h"

namespace vesk::py {
namespace {

using Snapshot = std::vector<std::pair<std::string, PyRef>>;

// Process-wide; used with the interpreter lock held, and the mutex is taken
// after it. No handler reference is dropped while the mutex is held: a
// finaliser run by the drop may call back into the registry. Every change
// therefore hands the references it removes back to the caller, which drops
// them after unlocking.
class TypeHandlerRegistry {
 public:
  // Never destroyed: its references would be dropped at exit without the
  // interpreter lock.
  static TypeHandlerRegistry& instance() {
    static auto* registry = new TypeHandlerRegistry();
    return *registry;
  }

  // A new name goes to the end; a known name keeps its place and gets the new
  // handler. Returns the replaced handler, if any.
  PyRef set(std::string name, PyRef handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(name);
    if (found == entries_.end()) {
      entries_.insert({std::move(name), std::move(handler)});
      note_size();
      return PyRef();
    }
    PyRef old = std::move(found.value());
    found.value() = std::move(handler);
    return old;
  }

  // Removes `name`; the last entry moves into its place.
  PyRef take(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(std::string(name));
    if (found == entries_.end()) return PyRef();
    PyRef removed = std::move(found.value());
    entries_.unordered_erase(found);
    note_size();
    return removed;
  }

  Snapshot take_all() {
    Snapshot removed;
    std::lock_guard<std::mutex> lock(mutex_);
    removed.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      removed.emplace_back(it->first, std::move(it.value()));
    }
    entries_.clear();
    note_size();
    return removed;
  }

  // Asked by every safe_load and dump, nearly always of an empty registry:
  // read without the mutex.
  bool empty() const { return empty_.load(std::memory_order_acquire); }

  PyRef find(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(std::string(name));
    return found == entries_.end() ? PyRef() : found->second.share();
  }

  // Every entry with its own reference, newest first.
  Snapshot snapshot() const {
    Snapshot copy;
    std::lock_guard<std::mutex> lock(mutex_);
    copy.reserve(entries_.size());
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      copy.emplace_back(it->first, it->second.share());
    }
    return copy;
  }

 private:
  TypeHandlerRegistry() = default;

  // Under mutex_, after every change of entries_.
  void note_size() { empty_.store(entries_.empty(), std::memory_order_release); }

  mutable std::mutex mutex_;
  tsl::ordered_map<std::string, PyRef> entries_;
  std::atomic<bool> empty_{true};
};

// builtins.isinstance, looked up for each walk; empty when the lookup fails
// (then no handler can claim a value).
PyRef lookup_isinstance() {
  PyRef builtins = PyRef::steal(PyImport_ImportModule("builtins"));
  PyRef isinstance =
      builtins ? PyRef::steal(PyObject_GetAttrString(builtins.get(), "isinstance")) : PyRef();
  if (!isinstance) PyErr_Clear();
  return isinstance;
}

// Whether `handler` claims `value`: its python_type is not None and
// isinstance(value, python_type) is True. Every failure on the way (no
// attribute, isinstance raising or answering with a non-bool) counts as no
// and is discarded.
bool claims(PyObject* isinstance, PyObject* handler, PyObject* value) {
  if (isinstance == nullptr) return false;
  PyRef python_type = PyRef::steal(PyObject_GetAttrString(handler, "python_type"));
  if (!python_type) {
    PyErr_Clear();
    return false;
  }
  if (python_type.get() == Py_None) return false;
  PyRef answer = PyRef::steal(
      PyObject_CallFunctionObjArgs(isinstance, value, python_type.get(), nullptr));
  if (!answer) {
    PyErr_Clear();
    return false;
  }
  return answer.get() == Py_True;
}

// The walk of validate_custom_types.
class Validator {
 public:
  explicit Validator(const Snapshot& snapshot)
      : snapshot_(snapshot), isinstance_(lookup_isinstance()) {}

  // `depth`: the containers around `value`.
  PyStatus walk(PyObject* value, uint64_t depth) {
    const bool is_dict = PyDict_Check(value);
    const bool is_list = PyList_Check(value);
    const bool is_tuple = PyTuple_Check(value);
    const bool is_set = PyAnySet_Check(value);
    if (!is_dict && !is_list && !is_tuple && !is_set) return validate_leaf(value);
    if (depth >= kValidateMaxDepth) return max_depth_error(kValidateMaxDepth);

    if (is_dict) {
      // Keys are never checked. The values are taken first: a handler may
      // change the dict while the walk goes on.
      PyRef values = PyRef::steal(PyDict_Values(value));
      if (!values) return DeferredException::fetch();
      return walk_items(values.get(), depth);
    }
    if (is_list) {
      const Py_ssize_t initial = PyList_Size(value);
      for (Py_ssize_t i = 0; i < initial && i < PyList_Size(value); ++i) {
        PyRef item = PyRef::borrow(PyList_GetItem(value, i));
        if (!item) return DeferredException::fetch();
        VESK_PY_RETURN_IF_ERROR(walk(item.get(), depth + 1));
      }
      return ok_status();
    }
    if (is_tuple) return walk_items(value, depth);

    PyRef iterator = PyRef::steal(PyObject_GetIter(value));
    if (!iterator) return DeferredException::fetch();
    while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
      VESK_PY_RETURN_IF_ERROR(walk(item.get(), depth + 1));
    }
    if (PyErr_Occurred()) return DeferredException::fetch();
    return ok_status();
  }

 private:
  // The items of a list or tuple that nothing else can reach.
  PyStatus walk_items(PyObject* sequence, uint64_t depth) {
    const bool is_list = PyList_Check(sequence);
    const Py_ssize_t size = is_list ? PyList_Size(sequence) : PyTuple_Size(sequence);
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyRef item = PyRef::borrow(is_list ? PyList_GetItem(sequence, i)
                                         : PyTuple_GetItem(sequence, i));
      if (!item) return DeferredException::fetch();
      VESK_PY_RETURN_IF_ERROR(walk(item.get(), depth + 1));
    }
    return ok_status();
  }

  PyStatus validate_leaf(PyObject* value) {
    for (const auto& [name, handler] : snapshot_) {
      if (!claims(isinstance_.get(), handler.get(), value)) continue;
      PyObject* const callee = handler.get();  // lambdas may not name a structured binding
      PyRef verdict = PyRef::steal(
          guarded_call([&] { return PyObject_CallMethod(callee, "validate", "O", value); }));
      if (!verdict) return DeferredException::fetch();
      VESK_PY_ASSIGN_OR_RETURN(bool valid, to_bool(verdict.get()));
      if (valid) return ok_status();
      return DeferredException::pending(
          ExceptionKind::kValueError, "value failed validation for custom type '" +
                                          std::string(without_leading_bangs(name)) + "'");
    }
    return ok_status();
  }

  const Snapshot& snapshot_;
  PyRef isinstance_;
};

}  // namespace

std::string_view without_leading_bangs(std::string_view name) {
  while (name.starts_with('!')) name.remove_prefix(1);
  return name;
}

bool type_registry_is_empty() { return TypeHandlerRegistry::instance().empty(); }

PyRef type_handler_named(std::string_view name) {
  return TypeHandlerRegistry::instance().find(name);
}

CustomTypeMatch custom_type_to_yaml(PyObject* value) {
  TypeHandlerRegistry& registry = TypeHandlerRegistry::instance();
  if (registry.empty()) return CustomTypeNoMatch{};
  const Snapshot snapshot = registry.snapshot();
  PyRef isinstance = lookup_isinstance();
  for (const auto& [name, handler] : snapshot) {
    if (!claims(isinstance.get(), handler.get(), value)) continue;
    // This handler decides; no other is tried.
    PyObject* const callee = handler.get();  // lambdas may not name a structured binding
    PyRef text = PyRef::steal(
        guarded_call([&] { return PyObject_CallMethod(callee, "to_yaml", "O", value); }));
    if (!text) return DeferredException::fetch();
    if (!PyUnicode_Check(text.get())) return CustomTypeNoMatch{};
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (data == nullptr) return DeferredException::fetch();
    return CustomTypeMatched{name, std::string(data, static_cast<size_t>(size))};
  }
  return CustomTypeNoMatch{};
}

PyResult<PyRef> register_type(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view name, args.str(0));
  // Values are written tagged "!" and the name: without one, "!" alone is
  // the tag that makes any text a string, and no load finds the handler.
  // Other names are %-escaped where a tag cannot hold them as they are.
  if (without_leading_bangs(name).empty()) {
    return DeferredException::pending(ExceptionKind::kValueError,
                                      "a type handler's name must hold more than '!'");
  }
  // Dropped here, after the registry's mutex is released.
  PyRef replaced =
      TypeHandlerRegistry::instance().set(std::string(name), PyRef::borrow(args.object(1)));
  return PyRef::none();
}

PyResult<PyRef> remove_type(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view name, args.str(0));
  PyRef removed = TypeHandlerRegistry::instance().take(name);
  return PyRef::none();
}

PyResult<PyRef> clear_type_handlers(PyObject*, const CallArgs&) {
  Snapshot removed = TypeHandlerRegistry::instance().take_all();
  return PyRef::none();
}

PyResult<PyRef> validate_custom_types(PyObject*, const CallArgs& args) {
  PyRef value = PyRef::borrow(args.object(0));
  TypeHandlerRegistry& registry = TypeHandlerRegistry::instance();
  if (registry.empty()) return PyRef::none();
  const Snapshot snapshot = registry.snapshot();
  Validator validator(snapshot);
  VESK_PY_RETURN_IF_ERROR(validator.walk(value.get(), 0));
  return PyRef::none();
}

}  // namespace vesk::py
