// Schemas: which typing a document's plain scalars get when they become
// values. Four are built in; others are registered at run time and reached
// through the ScalarResolver interface.
#ifndef VESK_CORE_SCHEMA_SCHEMA_H_
#define VESK_CORE_SCHEMA_SCHEMA_H_

#include <memory>
#include <string_view>
#include <utility>

#include "core/scalars/resolved_scalar.h"

namespace vesk {

// A registered schema. Implementations are immutable once built, shared by
// every handle that names them, and called from any thread at the same time,
// so resolve must be safe to run concurrently.
class ScalarResolver {
 public:
  virtual ~ScalarResolver() = default;
  // Never fails: what the schema does not recognise is text.
  virtual ResolvedScalar resolve(std::string_view text) const = 0;
};

enum class SchemaKind { Failsafe, Json, Core, Yaml11, Custom };

// Failsafe, json, core, yaml1.1, or a registered schema held by shared
// reference. Immutable; copies of a Custom handle share one resolver, which
// lives as long as its last holder (a document keeps the handle it was parsed
// with even after the registry entry is replaced).
class SchemaHandle {
 public:
  static SchemaHandle failsafe() { return SchemaHandle(SchemaKind::Failsafe, nullptr); }
  static SchemaHandle json() { return SchemaHandle(SchemaKind::Json, nullptr); }
  static SchemaHandle core() { return SchemaHandle(SchemaKind::Core, nullptr); }
  static SchemaHandle yaml11() { return SchemaHandle(SchemaKind::Yaml11, nullptr); }
  // `resolver` must not be null.
  static SchemaHandle custom(std::shared_ptr<const ScalarResolver> resolver) {
    return SchemaHandle(SchemaKind::Custom, std::move(resolver));
  }

  SchemaKind kind() const { return kind_; }
  // The shared resolver of a Custom handle; null for the built-in ones.
  const std::shared_ptr<const ScalarResolver>& resolver() const { return resolver_; }

  // Same kind and, for Custom, the very same resolver object.
  friend bool operator==(const SchemaHandle& a, const SchemaHandle& b) {
    return a.kind_ == b.kind_ && a.resolver_ == b.resolver_;
  }

 private:
  SchemaHandle(SchemaKind kind, std::shared_ptr<const ScalarResolver> resolver)
      : kind_(kind), resolver_(std::move(resolver)) {}

  SchemaKind kind_;
  std::shared_ptr<const ScalarResolver> resolver_;
};

// The reading of `text` under `schema`: failsafe keeps it as text, the other
// built-ins apply their reading, Custom asks its resolver. Never fails.
ResolvedScalar resolve_scalar(const SchemaHandle& schema, std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SCHEMA_SCHEMA_H_
