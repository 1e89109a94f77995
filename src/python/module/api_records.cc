// The exported API description records, written at compile time from the
// same tables the module is built from: the module, its classes, its
// functions, then the methods of each class.
#include <boost/preprocessor/repetition/repeat.hpp>

#include "python/binding/api_record.h"
#include "python/binding/exceptions.h"
#include "python/document/document_class.h"
#include "python/module/module_api.h"
#include "python/module/module_functions.h"
#include "python/module/yaml_class.h"
#include "python/stream/event_collection.h"
#include "python/stream/yaml_stream.h"

namespace vesk::py {
namespace {

struct ModuleRecordWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_module_record(sink, kModuleDoc, kModuleExceptionNames, kModuleClassNames,
                      kModuleFunctions);
  }
};

template <const auto& Class>
struct ClassRecordWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_class_record(sink, Class.name, Class.doc);
  }
};

template <size_t I>
struct FunctionRecordWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_function_record(sink, kModuleFunctions[I]);
  }
};

template <const auto& Class>
struct ConstructorRecordWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_constructor_record(sink, Class.name, Class.doc, Class.constructor.params);
  }
};

// The method records of a class: its constructor's first, when it has one.
template <const auto& Class>
constexpr size_t method_record_count() {
  return Class.methods.size() + (Class.has_constructor() ? 1 : 0);
}

template <const auto& Class, size_t I>
struct MethodRecordWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_method_record(sink, Class.name, Class.methods[I]);
  }
};

// The classes with records, in record order.
template <const auto&... Classes>
struct ClassList {
  static constexpr size_t kCount = sizeof...(Classes);
  static constexpr size_t kMethodCount = (0 + ... + method_record_count<Classes>());
};

using RecordedClasses =
    ClassList<kYamlStreamClass, kDocumentClass, kYamlClass, kStreamIteratorClass>;

template <size_t I, const auto& First, const auto&... Rest>
constexpr auto class_record() {
  if constexpr (I == 0) {
    return make_api_record<ClassRecordWriter<First>>();
  } else {
    return class_record<I - 1, Rest...>();
  }
}

template <size_t I, const auto& First, const auto&... Rest>
constexpr auto method_record() {
  constexpr size_t ctor = First.has_constructor() ? 1 : 0;
  if constexpr (ctor == 1 && I == 0) {
    return make_api_record<ConstructorRecordWriter<First>>();
  } else if constexpr (I < method_record_count<First>()) {
    return make_api_record<MethodRecordWriter<First, I - ctor>>();
  } else {
    return method_record<I - method_record_count<First>(), Rest...>();
  }
}

template <size_t I, const auto&... Classes>
constexpr auto class_record_in(ClassList<Classes...>) {
  return class_record<I, Classes...>();
}

template <size_t I, const auto&... Classes>
constexpr auto method_record_in(ClassList<Classes...>) {
  return method_record<I, Classes...>();
}

}  // namespace

inline constexpr size_t kClassRecordsStart = 1;
inline constexpr size_t kFunctionRecordsStart = kClassRecordsStart + RecordedClasses::kCount;
inline constexpr size_t kMethodRecordsStart = kFunctionRecordsStart + kModuleFunctions.size();
inline constexpr size_t kApiRecordCount = kMethodRecordsStart + RecordedClasses::kMethodCount;

template <size_t I>
constexpr auto api_record() {
  if constexpr (I == 0) {
    return make_api_record<ModuleRecordWriter>();
  } else if constexpr (I < kFunctionRecordsStart) {
    return class_record_in<I - kClassRecordsStart>(RecordedClasses{});
  } else if constexpr (I < kMethodRecordsStart) {
    return make_api_record<FunctionRecordWriter<I - kFunctionRecordsStart>>();
  } else {
    return method_record_in<I - kMethodRecordsStart>(RecordedClasses{});
  }
}

}  // namespace vesk::py

// Each record needs a symbol name of its own, and the preprocessor cannot
// count table rows: keep this number equal to kApiRecordCount (the assertion
// says so when a row is added).
#define VESK_API_RECORD_COUNT 76
static_assert(VESK_API_RECORD_COUNT == vesk::py::kApiRecordCount,
              "set VESK_API_RECORD_COUNT to the number of API description records");

// The single-declaration extern "C" form is the one that gives a const object
// an exported symbol.
#define VESK_EXPORT_API_RECORD(z, index, unused)                       \
  extern "C" __attribute__((visibility("default"), used)) constinit const \
      auto PYO3_INTROSPECTION_1_##index = vesk::py::api_record<index>();

BOOST_PP_REPEAT(VESK_API_RECORD_COUNT, VESK_EXPORT_API_RECORD, ~)
