// ClassDesc: the declarative table of one class of the module.
//
// A class wraps one C++ record in a Python object together with the record's
// borrow counter (borrow.h). Its table lists every method and slot once: name,
// parameters with defaults and annotations, return annotation, doc text, and
// the implementation, which is either a reader (takes the record shared, as
// `const Record&`) or a writer (takes it exclusively, as `Record&`). So the
// borrow a method takes is part of its row and its implementation's type
// cannot disagree with it. From the table come the type object (method table,
// slots, doc strings with text signatures) and the class's API description
// records (api_record.h).
//
// Every class is final (it cannot be subclassed). A class without a
// constructor row cannot be called (TypeError); its objects come only from
// the module's own functions (`new_instance`). A class with one is called
// like a function: the arguments are bound to the constructor's parameters
// and its implementation makes the record of the new object.
#ifndef VESK_PYTHON_BINDING_CLASS_TABLE_H_
#define VESK_PYTHON_BINDING_CLASS_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "python/binding/arguments.h"
#include "python/binding/borrow.h"
#include "python/binding/function_slot.h"
#include "python/binding/callable.h"
#include "python/binding/entry.h"
#include "python/binding/once_cell.h"
#include "python/binding/parameter.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"
#include "python/binding/static_text.h"

namespace vesk::py {

// Which interpreter slot a row fills. kMethod rows are ordinary methods; the
// others are the protocol slots, whose Python-visible wrappers the
// interpreter makes (with its own doc texts, which such rows repeat so the
// records agree with what Python shows).
enum class MethodSlot : uint8_t {
  kMethod,
  kGetItem,   // __getitem__(self, key): mapping subscript
  kContains,  // __contains__(self, key): `in`, the implementation returns a bool
  kLen,       // __len__(self): the implementation returns an int
  kIter,      // __iter__(self)
  kNext,      // __next__(self): an empty result with no exception ends iteration
  kStr,       // __str__(self)
  kRepr,      // __repr__(self)
  // __setitem__(self, key, value) and __delitem__(self, key): mapping
  // assignment and deletion, two rows that share the interpreter's one
  // assignment slot (a class has both or neither).
  kAssSubscript,
  kDelSubscript,
};

template <typename Record>
struct MethodDesc {
  // Runs under a shared borrow of the record.
  using ReadImpl = PyResult<PyRef> (*)(const Record& record, PyObject* self,
                                       const CallArgs& args);
  // Runs under the exclusive borrow of the record.
  using WriteImpl = PyResult<PyRef> (*)(Record& record, PyObject* self, const CallArgs& args);

  std::string_view name;
  ParamList params{};
  Expr returns;
  std::string_view doc;  // the doc text proper; empty for none
  MethodSlot slot = MethodSlot::kMethod;
  FunctionSlot<ReadImpl> read = {};  // exactly one of read and write is set
  FunctionSlot<WriteImpl> write = {};
};

// The constructor of a class (`__new__`): its parameters and the
// implementation that turns the bound arguments into a record. Its doc is
// the class doc, which must begin with the class's text signature.
template <typename Record>
struct ConstructorDesc {
  using Impl = PyResult<Record> (*)(const CallArgs& args);
  ParamList params{};
  FunctionSlot<Impl> impl = {};  // unset: the class has no constructor
};

template <typename Record, size_t N>
struct ClassDesc {
  using RecordType = Record;

  // The class name. The interpreter is given "vesk_yaml." and the name, which
  // sets the class's __module__ (a heap type made under a bare name has no
  // __module__ at all: reading it raises AttributeError, which breaks
  // pickling, help() and inspect).
  std::string_view name;
  std::string_view doc;
  std::array<MethodDesc<Record>, N> methods;
  ConstructorDesc<Record> constructor{};

  constexpr bool has_constructor() const { return constructor.impl.set; }
};

template <typename Record, size_t N>
constexpr ClassDesc<Record, N> make_class(std::string_view name, std::string_view doc,
                                          std::array<MethodDesc<Record>, N> methods) {
  return ClassDesc<Record, N>{name, doc, methods};
}

template <typename Record, size_t N>
constexpr ClassDesc<Record, N> make_class(std::string_view name, std::string_view doc,
                                          ConstructorDesc<Record> constructor,
                                          std::array<MethodDesc<Record>, N> methods) {
  return ClassDesc<Record, N>{name, doc, methods, constructor};
}

// The Python object of a class with record type Record: the object header,
// the borrow counter, then the record. Plain bytes for the two, constructed in
// place by new_instance and destroyed by the type's dealloc, so the layout is
// standard and the interpreter's allocator is used.
template <typename Record>
struct Instance {
  PyObject ob_base;
  alignas(BorrowFlag) unsigned char borrow_bytes[sizeof(BorrowFlag)];
  alignas(Record) unsigned char record_bytes[sizeof(Record)];

  static Instance* of(PyObject* self) { return reinterpret_cast<Instance*>(self); }
  BorrowFlag& borrow() { return *std::launder(reinterpret_cast<BorrowFlag*>(borrow_bytes)); }
  Record& record() { return *std::launder(reinterpret_cast<Record*>(record_bytes)); }
};

namespace class_detail {

constexpr std::string_view slot_name(MethodSlot slot) {
  switch (slot) {
    case MethodSlot::kMethod: return {};
    case MethodSlot::kGetItem: return "__getitem__";
    case MethodSlot::kContains: return "__contains__";
    case MethodSlot::kLen: return "__len__";
    case MethodSlot::kIter: return "__iter__";
    case MethodSlot::kNext: return "__next__";
    case MethodSlot::kStr: return "__str__";
    case MethodSlot::kRepr: return "__repr__";
    case MethodSlot::kAssSubscript: return "__setitem__";
    case MethodSlot::kDelSubscript: return "__delitem__";
  }
  return {};
}

constexpr size_t slot_arity(MethodSlot slot) {
  if (slot == MethodSlot::kAssSubscript) return 2;
  return slot == MethodSlot::kGetItem || slot == MethodSlot::kContains ||
                 slot == MethodSlot::kDelSubscript
             ? 1
             : 0;
}

// The position of the row filling `slot`, or N when there is none.
template <typename Record, size_t N>
constexpr size_t slot_row(const ClassDesc<Record, N>& cls, MethodSlot slot) {
  for (size_t i = 0; i < N; ++i) {
    if (cls.methods[i].slot == slot) return i;
  }
  return N;
}

// Checks a class table at compile time.
template <typename Record, size_t N>
constexpr bool class_well_formed(const ClassDesc<Record, N>& cls) {
  if (cls.has_constructor() && !params_well_formed(cls.constructor.params)) return false;
  if ((slot_row(cls, MethodSlot::kAssSubscript) == N) !=
      (slot_row(cls, MethodSlot::kDelSubscript) == N)) {
    return false;
  }
  for (size_t i = 0; i < N; ++i) {
    const MethodDesc<Record>& row = cls.methods[i];
    if (row.read.set == row.write.set) return false;
    if (!params_well_formed(row.params)) return false;
    if (row.slot != MethodSlot::kMethod) {
      if (row.name != slot_name(row.slot)) return false;
      const size_t arity = slot_arity(row.slot);
      if (param_count(row.params) != arity) return false;
      for (size_t p = 0; p < arity; ++p) {
        if (row.params[p].default_value.kind != DefaultKind::kRequired) return false;
      }
    }
    for (size_t j = 0; j < i; ++j) {
      if (cls.methods[j].name == row.name) return false;
      if (row.slot != MethodSlot::kMethod && cls.methods[j].slot == row.slot) return false;
    }
  }
  return true;
}

// Runs row I of the class on `self` with its borrow held.
template <const auto& Class, size_t I>
PyResult<PyRef> call_row(PyObject* self, const CallArgs& args) {
  using Record = typename std::remove_cvref_t<decltype(Class)>::RecordType;
  constexpr const MethodDesc<Record>& row = Class.methods[I];
  Instance<Record>* instance = Instance<Record>::of(self);
  if constexpr (row.read.set) {
    VESK_PY_ASSIGN_OR_RETURN(SharedBorrow borrow, SharedBorrow::take(instance->borrow()));
    return row.read.call(instance->record(), self, args);
  } else {
    VESK_PY_ASSIGN_OR_RETURN(ExclusiveBorrow borrow, ExclusiveBorrow::take(instance->borrow()));
    return row.write.call(instance->record(), self, args);
  }
}

// Matches the arguments first, so missing or unexpected ones fail before the
// borrow is taken; the implementation converts them under the borrow.
template <const auto& Class, size_t I>
PyResult<PyRef> bind_and_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  constexpr const auto& row = Class.methods[I];
  VESK_PY_ASSIGN_OR_RETURN(CallArgs bound,
                           CallArgs::bind(row.params, row.name, args, nargs, kwnames));
  return call_row<Class, I>(self, bound);
}

template <const auto& Class, size_t I>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) noexcept {
  return run_entry([&] { return bind_and_call<Class, I>(self, args, nargs, kwnames); });
}

template <const auto& Class, size_t I>
PyObject* noargs_method_entry(PyObject* self, PyObject*) noexcept {
  return run_entry([&] { return bind_and_call<Class, I>(self, nullptr, 0, nullptr); });
}

template <const auto& Class, size_t I>
PyObject* unary_slot(PyObject* self) noexcept {
  return run_entry([&] { return bind_and_call<Class, I>(self, nullptr, 0, nullptr); });
}

template <const auto& Class, size_t I>
PyObject* next_slot(PyObject* self) noexcept {
  try {
    PyResult<PyRef> result = bind_and_call<Class, I>(self, nullptr, 0, nullptr);
    if (!result.ok()) {
      std::move(result).error().restore();
      return nullptr;
    }
    return std::move(result).value().release();  // null: the end, no exception
  } catch (...) {
    raise_for_current_cpp_exception();
    return nullptr;
  }
}

template <const auto& Class, size_t I>
PyObject* getitem_slot(PyObject* self, PyObject* key) noexcept {
  return run_entry([&] { return bind_and_call<Class, I>(self, &key, 1, nullptr); });
}

// Assignment (row I) with a value, deletion (the class's __delitem__ row)
// without one: the interpreter passes null.
template <const auto& Class, size_t I>
int ass_subscript_slot(PyObject* self, PyObject* key, PyObject* value) noexcept {
  constexpr size_t kDelete = slot_row(Class, MethodSlot::kDelSubscript);
  return run_status_entry([&]() -> PyResult<int> {
    if (value != nullptr) {
      PyObject* args[2] = {key, value};
      VESK_PY_ASSIGN_OR_RETURN(PyRef ignored, (bind_and_call<Class, I>(self, args, 2, nullptr)));
      return 0;
    }
    VESK_PY_ASSIGN_OR_RETURN(PyRef ignored, (bind_and_call<Class, kDelete>(self, &key, 1, nullptr)));
    return 0;
  });
}

template <const auto& Class, size_t I>
int contains_slot(PyObject* self, PyObject* key) noexcept {
  return run_status_entry([&]() -> PyResult<int> {
    VESK_PY_ASSIGN_OR_RETURN(PyRef answer, (bind_and_call<Class, I>(self, &key, 1, nullptr)));
    const int truth = PyObject_IsTrue(answer.get());
    if (truth < 0) return DeferredException::fetch();
    return truth;
  });
}

template <const auto& Class, size_t I>
Py_ssize_t len_slot(PyObject* self) noexcept {
  try {
    PyResult<PyRef> result = bind_and_call<Class, I>(self, nullptr, 0, nullptr);
    if (!result.ok()) {
      std::move(result).error().restore();
      return -1;
    }
    return PyLong_AsSsize_t(result.value().get());  // -1 with the error set on overflow
  } catch (...) {
    raise_for_current_cpp_exception();
    return -1;
  }
}

// Makes the record of a new object of `type` in place, from what `make()`
// returns, with no borrow taken. `make` must not throw: the object's
// dealloc destroys a record that must be there.
template <typename Stored, typename Make>
PyResult<PyRef> make_record_in(PyTypeObject* type, Make&& make) {
  static_assert(std::is_nothrow_invocable_r_v<Stored, Make>);
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyRef object = PyRef::steal(alloc(type, 0));
  if (!object) return DeferredException::fetch();
  Instance<Stored>* instance = Instance<Stored>::of(object.get());
  new (instance->borrow_bytes) BorrowFlag();
  new (instance->record_bytes) Stored(std::forward<Make>(make)());
  return object;
}

// Constructs the record in a new object of `type`, with no borrow taken.
template <typename Record>
PyResult<PyRef> wrap_record(PyTypeObject* type, Record&& record) {
  using Stored = std::remove_cvref_t<Record>;
  static_assert(std::is_nothrow_move_constructible_v<Stored>);
  return make_record_in<Stored>(
      type, [&]() noexcept { return Stored(std::forward<Record>(record)); });
}

// tp_new: the call's tuple and dict laid out as a vectorcall, bound to the
// constructor's parameters.
template <const auto& Class>
PyObject* new_slot(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return run_entry([&]() -> PyResult<PyRef> {
    const Py_ssize_t nargs = PyTuple_Size(args);
    if (nargs < 0) return DeferredException::fetch();
    std::array<PyObject*, kMaxParams * 2> values{};
    const Py_ssize_t nkw = kwargs != nullptr ? PyDict_Size(kwargs) : 0;
    if (nargs + nkw > static_cast<Py_ssize_t>(values.size())) {
      return DeferredException::pending(
          ExceptionKind::kTypeError,
          std::string(Class.name) + "() takes at most " +
              std::to_string(param_count(Class.constructor.params)) + " arguments");
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) values[static_cast<size_t>(i)] = PyTuple_GetItem(args, i);
    PyRef kwnames;
    if (nkw > 0) {
      kwnames = PyRef::steal(PyTuple_New(nkw));
      if (!kwnames) return DeferredException::fetch();
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      Py_ssize_t position = 0;
      Py_ssize_t k = 0;
      while (PyDict_Next(kwargs, &position, &key, &value)) {
        PyTuple_SetItem(kwnames.get(), k, Py_NewRef(key));
        values[static_cast<size_t>(nargs + k)] = value;
        ++k;
      }
    }
    VESK_PY_ASSIGN_OR_RETURN(
        CallArgs bound, CallArgs::bind(Class.constructor.params, Class.name, values.data(), nargs,
                                       kwnames.get()));
    VESK_PY_ASSIGN_OR_RETURN(auto record, Class.constructor.impl.call(bound));
    return wrap_record(type, std::move(record));
  });
}

// A record with `before_destroy()` has it run first, while the object and
// the record are whole (it must not raise).
template <typename Record>
void dealloc(PyObject* self) noexcept {
  Instance<Record>* instance = Instance<Record>::of(self);
  if constexpr (requires(Record& record) { record.before_destroy(); }) {
    instance->record().before_destroy();
  }
  instance->record().~Record();
  instance->borrow().~BorrowFlag();
  PyTypeObject* type = Py_TYPE(self);
  auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_object(self);
  Py_DECREF(reinterpret_cast<PyObject*>(type));
}

template <const auto& Class, size_t I>
struct MethodNameWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    sink.put(Class.methods[I].name);
  }
};

// "name($self, a, b=1)\n--\n\n" and the doc text.
template <const auto& Class, size_t I>
struct MethodDocWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    const auto& row = Class.methods[I];
    sink.put(row.name);
    sink.put("($self");
    for (size_t i = 0; i < param_count(row.params); ++i) {
      sink.put(", ");
      sink.put(row.params[i].name);
      if (row.params[i].default_value.kind != DefaultKind::kRequired) {
        sink.put('=');
        put_python_default(sink, row.params[i].default_value);
      }
    }
    sink.put(")\n--\n\n");
    sink.put(row.doc);
  }
};

template <const auto& Class>
struct TypeNameWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    sink.put("vesk_yaml.");
    sink.put(Class.name);
  }
};

template <const auto& Class>
struct ClassDocWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    sink.put(Class.doc);
  }
};

// The method-table row of row I; an empty row for a slot.
template <const auto& Class, size_t I>
PyMethodDef method_def() {
  constexpr const auto& row = Class.methods[I];
  PyMethodDef def{};
  if constexpr (row.slot == MethodSlot::kMethod) {
    def.ml_name = kStaticCString<MethodNameWriter<Class, I>>.data();
    def.ml_doc = kStaticCString<MethodDocWriter<Class, I>>.data();
    if constexpr (param_count(row.params) == 0) {
      def.ml_meth = noargs_method_entry<Class, I>;
      def.ml_flags = METH_NOARGS;
    } else {
      // Through a plain function pointer: see function_method_def.
      def.ml_meth = reinterpret_cast<PyCFunction>(
          reinterpret_cast<void (*)()>(method_entry<Class, I>));
      def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    }
  }
  return def;
}

// The interpreter slot of row I; {0, null} for an ordinary method.
template <const auto& Class, size_t I>
PyType_Slot type_slot() {
  constexpr MethodSlot slot = Class.methods[I].slot;
  if constexpr (slot == MethodSlot::kGetItem) {
    return {Py_mp_subscript, reinterpret_cast<void*>(&getitem_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kContains) {
    return {Py_sq_contains, reinterpret_cast<void*>(&contains_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kLen) {
    return {Py_mp_length, reinterpret_cast<void*>(&len_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kIter) {
    return {Py_tp_iter, reinterpret_cast<void*>(&unary_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kNext) {
    return {Py_tp_iternext, reinterpret_cast<void*>(&next_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kStr) {
    return {Py_tp_str, reinterpret_cast<void*>(&unary_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kRepr) {
    return {Py_tp_repr, reinterpret_cast<void*>(&unary_slot<Class, I>)};
  } else if constexpr (slot == MethodSlot::kAssSubscript) {
    return {Py_mp_ass_subscript, reinterpret_cast<void*>(&ass_subscript_slot<Class, I>)};
  } else {
    return {0, nullptr};
  }
}

// The ordinary methods packed to the front, then the empty sentinel row(s).
template <const auto& Class, size_t... I>
std::array<PyMethodDef, sizeof...(I) + 1> method_defs(std::index_sequence<I...>) {
  std::array<PyMethodDef, sizeof...(I) + 1> rows = {method_def<Class, I>()..., PyMethodDef{}};
  std::array<PyMethodDef, sizeof...(I) + 1> packed{};
  size_t n = 0;
  for (const PyMethodDef& row : rows) {
    if (row.ml_name != nullptr) packed[n++] = row;
  }
  return packed;
}

template <const auto& Class>
PyObject* create_type() {
  using Record = typename std::remove_cvref_t<decltype(Class)>::RecordType;
  constexpr size_t n = Class.methods.size();
  // The interpreter keeps pointers to the method table (and, before 3.12, to
  // the name), so both live as long as the process.
  static auto methods = method_defs<Class>(std::make_index_sequence<n>());

  std::array<PyType_Slot, n + 5> slots{};
  size_t count = 0;
  slots[count++] = {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<Record>)};
  if constexpr (Class.has_constructor()) {
    slots[count++] = {Py_tp_new, reinterpret_cast<void*>(&new_slot<Class>)};
  }
  slots[count++] = {Py_tp_doc, const_cast<char*>(kStaticCString<ClassDocWriter<Class>>.data())};
  slots[count++] = {Py_tp_methods, methods.data()};
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((type_slot<Class, I>().slot != 0 ? void(slots[count++] = type_slot<Class, I>()) : void()),
     ...);
  }(std::make_index_sequence<n>());
  slots[count] = {0, nullptr};

  PyType_Spec layout{};
  layout.name = kStaticCString<TypeNameWriter<Class>>.data();
  layout.basicsize = static_cast<int>(sizeof(Instance<Record>));
  layout.itemsize = 0;
  // No Py_TPFLAGS_BASETYPE: final. Without a constructor, no tp_new and
  // DISALLOW_INSTANTIATION: calling the class raises TypeError instead of
  // making an empty object.
  layout.flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
  if constexpr (!Class.has_constructor()) layout.flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  layout.slots = slots.data();
  return PyType_FromSpec(&layout);
}

}  // namespace class_detail

// The class object of `Class` (a borrowed reference kept for the rest of the
// process), made on first use; null with a Python error when the interpreter
// refuses. Needs the interpreter lock.
template <const auto& Class>
PyTypeObject* class_type() {
  static_assert(class_detail::class_well_formed(Class), "malformed class table");
  static OnceCell cell;
  return reinterpret_cast<PyTypeObject*>(get_or_create(cell, &class_detail::create_type<Class>));
}

// A new object of `Class` holding `record`, with no borrow taken. Needs the
// interpreter lock.
template <const auto& Class, typename Record>
PyResult<PyRef> new_instance(Record&& record) {
  using Stored = typename std::remove_cvref_t<decltype(Class)>::RecordType;
  static_assert(std::is_same_v<std::remove_cvref_t<Record>, Stored>);
  PyTypeObject* type = class_type<Class>();
  if (type == nullptr) return DeferredException::fetch();
  return class_detail::wrap_record(type, std::forward<Record>(record));
}

// The same, with the record made in place by `make()`, which must not throw
// (a record is large: this saves moving it).
template <const auto& Class, typename Make>
PyResult<PyRef> new_instance_made(Make&& make) {
  using Stored = typename std::remove_cvref_t<decltype(Class)>::RecordType;
  PyTypeObject* type = class_type<Class>();
  if (type == nullptr) return DeferredException::fetch();
  return class_detail::make_record_in<Stored>(type, std::forward<Make>(make));
}

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_CLASS_TABLE_H_
