/*
 * Picks a scalar's reading by schema kind: built-in kinds call fixed readers, and a Custom handle
 * asks its shared resolver.
 */
#include "core/schema/schema.h"

#include "core/scalars/scalar_resolution.h"

namespace vesk {

ResolvedScalar resolve_scalar(const SchemaHandle& schema, std::string_view text) {
  switch (schema.kind()) {
    case SchemaKind::Failsafe: return text_scalar(text);
    case SchemaKind::Json: return resolve_json_scalar(text);
    case SchemaKind::Core: return resolve_core_scalar(text);
    case SchemaKind::Yaml11: return resolve_yaml11_scalar(text);
    case SchemaKind::Custom: return schema.resolver()->resolve(text);
  }
  // Only a kind outside the enumerators gets here, and it reads as text.
  return text_scalar(text);
}

}  // namespace vesk
