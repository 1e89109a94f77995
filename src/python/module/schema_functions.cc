#include "python/module/schema_functions.h"

#include <optional>
#include <string_view>

#include "core/schema/schema_language.h"
#include "python/binding/exceptions.h"

namespace vesk::py {

PyResult<PyRef> register_schema(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view name, args.str(0));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view schema_yaml, args.str(1));
  // Schema texts are short and registered rarely: compiled with the lock
  // held.
  if (std::optional<SchemaError> refused = vesk::register_schema(name, schema_yaml)) {
    return DeferredException::pending(ExceptionKind::kYamlParseError, refused->message());
  }
  return PyRef::none();
}

}  // namespace vesk::py
