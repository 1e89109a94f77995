// The YAML class: a configured loader. The constructor checks and stores a
// typ ("rt", "safe" or "full"), a schema name, a nesting limit and a
// duplicate-key policy; the load methods run the module's loading roads with
// those settings. The streaming methods (load_stream, load_stream_file,
// dump_stream, dump_file) live on the class too but read none of them.
//
// Instances never change after construction, so every method takes the
// record shared and any number of threads may use one instance.
#ifndef VESK_PYTHON_MODULE_YAML_CLASS_H_
#define VESK_PYTHON_MODULE_YAML_CLASS_H_

#include <cstdint>
#include <string>

#include "python/binding/class_table.h"
#include "python/binding/parameter.h"

namespace vesk::py {

// An instance's whole state. construct_yaml sets all four fields from its arguments, so the member
// defaults matter only to a record built some other way; they match the constructor's defaults.
struct YamlRecord {
  // Only these three pass construct_yaml. resolve_merges() tests solely for "safe", so "rt" and
  // "full" both resolve merge keys.
  std::string typ;     // "rt", "safe" or "full"
  std::string schema;  // as given; every load resolves it anew
  // Same default as kMaxDepthParam in module_functions.h.
  uint64_t max_depth = 1000;
  bool allow_duplicate_keys = false;

  // "safe" keeps "<<" as an ordinary key in the documents it parses.
  bool resolve_merges() const { return typ != "safe"; }
};

// Fails with YamlTypeError for a typ outside the three values or a schema name lookup_schema
// doesn't know; in that case no record is made.
PyResult<YamlRecord> construct_yaml(const CallArgs& args);

// Every method takes the record by const reference, so a call can't change the instance, and reads
// its arguments in the order its row in kYamlClass declares them.
PyResult<PyRef> yaml_parse(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_safe_load(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_safe_loads(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_parse_file(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_parse_all_docs(const YamlRecord& yaml, PyObject* self,
                                    const CallArgs& args);
// Streaming methods (yaml_stream.cc and stream_writer.cc).
PyResult<PyRef> yaml_load_stream(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_load_stream_file(const YamlRecord& yaml, PyObject* self,
                                      const CallArgs& args);
PyResult<PyRef> yaml_dump_stream(const YamlRecord& yaml, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_dump_file(const YamlRecord& yaml, PyObject* self, const CallArgs& args);

// The same annotation texts as module_functions.h, declared under their own names for this class's
// table.
inline constexpr Expr kYamlStrAnnotation = annotation("str");
inline constexpr Expr kYamlBoolAnnotation = annotation("bool");
inline constexpr Expr kYamlAnyAnnotation = annotation("Py<PyAny>");

// The flags of the streaming writer, after its sink and iterable.
inline constexpr Param kExplicitStartParam{"explicit_start", kYamlBoolAnnotation,
                                           default_bool(false)};
// dump_stream and dump_file share these flags, so both take them in the same positions after their
// sink and iterable, each defaulting to false.
inline constexpr Param kExplicitEndParam{"explicit_end", kYamlBoolAnnotation,
                                         default_bool(false)};
// Keys keep their given order unless sort_keys is True.
inline constexpr Param kSortKeysParam{"sort_keys", kYamlBoolAnnotation, default_bool(false)};

using YamlMethod = MethodDesc<YamlRecord>;

// The docstring opens with a call line, then "--" and a blank line, which is the form CPython
// reads as the class's text signature. Each load method takes only its input; typ, schema,
// max_depth and allow_duplicate_keys come from the record, not per call. The four streaming
// methods read none of the record.
inline constexpr auto kYamlClass = make_class<YamlRecord>(
    "YAML",
    "YAML(typ=\"rt\", schema=\"core\", max_depth=1000, allow_duplicate_keys=False)\n"
    "--\n"
    "\n"
    "Configured YAML parser instance (rt / safe / full).",
    ConstructorDesc<YamlRecord>{
        .params = {{
            {"typ", kYamlStrAnnotation, default_str("rt")},
            {"schema", kYamlStrAnnotation, default_str("core")},
            {"max_depth", annotation("int"), default_int(1000)},
            {"allow_duplicate_keys", kYamlBoolAnnotation, default_bool(false)},
        }},
        .impl = construct_yaml,
    },
    std::to_array<YamlMethod>({
        {
            .name = "parse",
            .params = {{{"yaml", annotation("str | bytes")}}},
            .returns = annotation("YamlDocument"),
            .doc = "Parse a YAML string and return a `YamlDocument`.",
            .read = yaml_parse,
        },
        {
            .name = "safe_load",
            .params = {{{"yaml", kYamlStrAnnotation}}},
            .returns = annotation("dict[str, Any] | list[Any]"),
            .doc = "Parse YAML into a dict/list (resolves anchors and merges).",
            .read = yaml_safe_load,
        },
        {
            .name = "safe_loads",
            .params = {{{"yaml", kYamlStrAnnotation}}},
            .returns = annotation("list[dict[str, Any] | list[Any]]"),
            .doc = "Parse multi-document YAML into a list of dicts/lists.",
            .read = yaml_safe_loads,
        },
        {
            .name = "parse_file",
            .params = {{{"path", kYamlStrAnnotation}}},
            .returns = annotation("YamlDocument"),
            .doc = "Parse a YAML file and return a `YamlDocument`.",
            .read = yaml_parse_file,
        },
        {
            .name = "parse_all_docs",
            .params = {{{"yaml", kYamlStrAnnotation}}},
            .returns = annotation("list[YamlDocument]"),
            .doc = "Parse multi-document YAML and return a list of `YamlDocument`.",
            .read = yaml_parse_all_docs,
        },
        {
            .name = "load_stream",
            .params = {{{"file_obj", kYamlAnyAnnotation}}},
            .returns = annotation("YamlStream"),
            .doc = "Lazy event iterator: incrementally read from `file_obj` (read() returns str or "
                   "bytes).",
            .read = yaml_load_stream,
        },
        {
            .name = "load_stream_file",
            .params = {{{"path", kYamlStrAnnotation}}},
            .returns = annotation("YamlStream"),
            .doc = "Lazy event iterator: incrementally read from file path (read natively, without "
                   "holding the interpreter lock while reading).",
            .read = yaml_load_stream_file,
        },
        {
            .name = "dump_stream",
            .params = {{
                {"file_obj", kYamlAnyAnnotation},
                {"iterable", kYamlAnyAnnotation},
                kExplicitStartParam,
                kExplicitEndParam,
                kSortKeysParam,
            }},
            .returns = annotation("None"),
            .doc = "Streaming writer: serialize documents to `file_obj` (write(str)), constant "
                   "memory.",
            .read = yaml_dump_stream,
        },
        {
            .name = "dump_file",
            .params = {{
                {"path", kYamlStrAnnotation},
                {"iterable", kYamlAnyAnnotation},
                kExplicitStartParam,
                kExplicitEndParam,
                kSortKeysParam,
            }},
            .returns = annotation("None"),
            .doc = "Streaming writer: serialize documents to `path` (written natively, without "
                   "holding the interpreter lock while writing).",
            .read = yaml_dump_file,
        },
    }));

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_YAML_CLASS_H_
