// The process-wide table of schemas by name, and the translation of a
// user-supplied schema name into a SchemaHandle.
#ifndef VESK_CORE_SCHEMA_SCHEMA_REGISTRY_H_
#define VESK_CORE_SCHEMA_SCHEMA_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/schema/schema.h"
#include "core/tree/keyed_hasher.h"

namespace vesk {

// Hashes names with secret keys drawn for each registry, so the table's
// layout (and the order in which names are listed) cannot be predicted or
// forced from outside and differs between runs.
class KeyedNameHash {
 public:
  explicit KeyedNameHash(HashKeys keys) : keys_(keys) {}
  std::size_t operator()(std::string_view name) const;

 private:
  HashKeys keys_;
};

// Schemas by name: the four built-ins under "failsafe", "json", "core" and
// "yaml1.1", plus every schema registered since. Names are compared byte for
// byte. Entries are added or replaced, never removed.
//
// Thread-safe: lookups and listings share a reader lock, insertions take it
// exclusively; every lock is a scoped guard, so nothing that goes wrong while
// it is held leaves the registry locked or half-changed.
class SchemaRegistry {
 public:
  // A registry holding only the four built-in entries.
  SchemaRegistry();

  SchemaRegistry(const SchemaRegistry&) = delete;
  SchemaRegistry& operator=(const SchemaRegistry&) = delete;

  // The registry every entry point uses, created with its built-in entries on
  // first use (safe when threads race) and kept until the process ends.
  static SchemaRegistry& process();

  // The entry stored under exactly `name`; a Custom entry comes back as a new
  // shared reference to the same resolver.
  std::optional<SchemaHandle> lookup(std::string_view name) const;

  // Every stored name, in the table's (unsorted) order.
  std::vector<std::string> names() const;

  // Stores `schema` under `name` exactly as given, replacing any entry of that
  // name, a built-in one included. Always stores; the replaced schema is
  // released after the lock is given up.
  void insert(std::string name, SchemaHandle schema);

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, SchemaHandle, KeyedNameHash> entries_;
};

// SchemaRegistry::process().lookup(name).
std::optional<SchemaHandle> lookup_schema(std::string_view name);

// Why resolve_schema_name refused a name; `message` is the complete fixed
// English text ("Unsupported schema '...'. Supported: ..."), which the Python
// layer raises as YamlTypeError without translation.
struct UnknownSchemaName {
  std::string message;
};

// The schema a user's name stands for. Built-in spellings come first and are
// matched with A-Z lowered: "failsafe", "json", "core", "yaml1.1", "1.1", the
// YAML tag-prefix forms "yaml.org,2002" and "yamlorg2002" (core) and
// "yaml.org,2002:" followed by "json", "yaml1.1" or "failsafe". Then the
// registry is asked for the name exactly as given and, failing that, with
// every letter lowered (so a schema registered as "MySchema" is found under
// that name, and one registered as "myschema" under any letter case).
// A name found nowhere yields UnknownSchemaName, whose message lists the
// registered names other than the four built-in ones.
std::variant<SchemaHandle, UnknownSchemaName> resolve_schema_name(
    std::string_view name, const SchemaRegistry& registry = SchemaRegistry::process());

}  // namespace vesk

#endif  // VESK_CORE_SCHEMA_SCHEMA_REGISTRY_H_
