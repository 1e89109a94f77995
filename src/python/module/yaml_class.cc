/*
 * Builds YAML instances and runs their load methods. construct_yaml reads the four constructor
 * arguments, rejects an unknown typ or schema, and stores the rest in a YamlRecord. Each load
 * method reads its one input from argument 0 and passes the record's settings to a shared loading
 * body from loading_functions.h, so the class and the module functions load text the same way.
 */
#include "python/module/yaml_class.h"

#include <string_view>

#include "core/schema/schema_registry.h"
#include "python/binding/exceptions.h"
#include "python/module/loading_functions.h"

namespace vesk::py {
namespace {

namespace ctor_params {
// Positions of the constructor parameters, in the order kYamlClass declares them; reordering that
// list means changing these too.
constexpr size_t kTyp = 0, kSchema = 1, kMaxDepth = 2, kAllowDuplicateKeys = 3;
}

// Copies only the schema name into a view over the record's string, so the settings stay valid
// only while the record lives.
LoadSettings settings_of(const YamlRecord& yaml) {
  return LoadSettings{yaml.schema, yaml.max_depth, yaml.allow_duplicate_keys};
}

}  // namespace

PyResult<YamlRecord> construct_yaml(const CallArgs& args) {
  using namespace ctor_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view typ, args.str(kTyp));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view schema, args.str(kSchema));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t max_depth, args.u64(kMaxDepth));
  VESK_PY_ASSIGN_OR_RETURN(bool allow_duplicates, args.boolean(kAllowDuplicateKeys));
  // Both checks run after all four arguments are read, so a wrongly typed argument is reported
  // before a bad typ or schema.
  if (typ != "rt" && typ != "safe" && typ != "full") {
    return DeferredException::pending(
        ExceptionKind::kYamlTypeError,
        "Invalid YAML type: '" + std::string(typ) + "'. Valid types: rt, safe, full");
  }
  // The schema must exist when the instance is built; later loads still look the name up again.
  if (!lookup_schema(schema)) {
    return DeferredException::pending(
        ExceptionKind::kYamlTypeError,
        "Invalid schema: '" + std::string(schema) +
            "'. Valid schemas: core, yaml1.1, failsafe, json (plus any registered custom "
            "schemas)");
  }
  return YamlRecord{std::string(typ), std::string(schema), max_depth, allow_duplicates};
}

// Takes the raw object rather than args.str, so str and bytes both reach parse_to_document, which
// runs the tag handlers.
PyResult<PyRef> yaml_parse(const YamlRecord& yaml, PyObject*, const CallArgs& args) {
  return parse_to_document(args.object(0), yaml.resolve_merges(), yaml.schema, yaml.max_depth,
                           yaml.allow_duplicate_keys);
}

PyResult<PyRef> yaml_safe_load(const YamlRecord& yaml, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view text, args.str(0));
  // false: tag handlers don't run for the class's safe_load, unlike parse.
  return safe_load_text(text, settings_of(yaml), false);
}

PyResult<PyRef> yaml_safe_loads(const YamlRecord& yaml, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view text, args.str(0));
  return safe_loads_text(text, settings_of(yaml));
}

PyResult<PyRef> yaml_parse_file(const YamlRecord& yaml, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(0));
  // Also false here, so this class's parse_file returns the tree without running tag handlers.
  return parse_file_path(path, yaml.resolve_merges(), settings_of(yaml), false);
}

PyResult<PyRef> yaml_parse_all_docs(const YamlRecord& yaml, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view text, args.str(0));
  return parse_all_docs_text(text, yaml.resolve_merges(), settings_of(yaml));
}

}  // namespace vesk::py
