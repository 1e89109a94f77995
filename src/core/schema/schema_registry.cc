#include "core/schema/schema_registry.h"

#include <mutex>
#include <utility>

#include "core/scalars/unicode_text.h"

namespace vesk {
namespace {

constexpr std::string_view kBuiltInNames[] = {"failsafe", "json", "core", "yaml1.1"};

bool is_built_in_name(std::string_view name) {
  for (std::string_view n : kBuiltInNames) {
    if (name == n) return true;
  }
  return false;
}

// The spellings the user may give for a built-in schema, A-Z lowered. The
// YAML standard's tag prefix appears without its "tag:" and final ":", and
// that form with its punctuation removed.
struct BuiltInSpelling {
  std::string_view spelling;
  SchemaKind kind;
};

constexpr BuiltInSpelling kBuiltInSpellings[] = {
    {"failsafe", SchemaKind::Failsafe},
    {"json", SchemaKind::Json},
    {"core", SchemaKind::Core},
    {"yaml1.1", SchemaKind::Yaml11},
    {"1.1", SchemaKind::Yaml11},
    {"yaml.org,2002", SchemaKind::Core},
    {"yamlorg2002", SchemaKind::Core},
    {"yaml.org,2002:json", SchemaKind::Json},
    {"yaml.org,2002:yaml1.1", SchemaKind::Yaml11},
    {"yaml.org,2002:failsafe", SchemaKind::Failsafe},
};

SchemaHandle built_in_handle(SchemaKind kind) {
  switch (kind) {
    case SchemaKind::Failsafe: return SchemaHandle::failsafe();
    case SchemaKind::Json: return SchemaHandle::json();
    case SchemaKind::Yaml11: return SchemaHandle::yaml11();
    case SchemaKind::Core:
    case SchemaKind::Custom: break;
  }
  return SchemaHandle::core();
}

// Whether `name` is `spelling` with A-Z in either case. Compared in place:
// a schema is named on every load, and the name is nearly always one of
// these.
bool spelled_as(std::string_view name, std::string_view spelling) {
  if (name.size() != spelling.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != spelling[i]) return false;
  }
  return true;
}

std::optional<SchemaHandle> match_built_in_spelling(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const BuiltInSpelling& s : kBuiltInSpellings) {
    if (spelled_as(name, s.spelling)) return built_in_handle(s.kind);
  }
  return std::nullopt;
}

std::string unknown_schema_message(std::string_view name, const SchemaRegistry& registry) {
  std::string message = "Unsupported schema '";
  message += name;
  message += "'. Supported: core, json, failsafe, yaml1.1";
  for (const std::string& registered : registry.names()) {
    if (is_built_in_name(registered)) continue;
    message += ", '";
    message += registered;
    message += '\'';
  }
  return message;
}

}  // namespace

std::size_t KeyedNameHash::operator()(std::string_view name) const {
  KeyedHasher hasher(keys_);
  hasher.write_bytes(name);
  return static_cast<std::size_t>(hasher.finish());
}

SchemaRegistry::SchemaRegistry() : entries_(8, KeyedNameHash(fresh_hash_keys())) {
  entries_.emplace("failsafe", SchemaHandle::failsafe());
  entries_.emplace("json", SchemaHandle::json());
  entries_.emplace("core", SchemaHandle::core());
  entries_.emplace("yaml1.1", SchemaHandle::yaml11());
}

SchemaRegistry& SchemaRegistry::process() {
  // Never destroyed: documents and other threads may still use it while the
  // process shuts down.
  static SchemaRegistry* const registry = new SchemaRegistry();
  return *registry;
}

std::optional<SchemaHandle> SchemaRegistry::lookup(std::string_view name) const {
  std::shared_lock guard(mutex_);
  auto found = entries_.find(std::string(name));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> SchemaRegistry::names() const {
  std::shared_lock guard(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}

void SchemaRegistry::insert(std::string name, SchemaHandle schema) {
  std::unique_lock guard(mutex_);
  auto [entry, inserted] = entries_.try_emplace(std::move(name), schema);
  if (inserted) return;
  // Swap the old handle out so its resolver is released after the guard is
  // gone, not while every reader waits.
  std::swap(entry->second, schema);
  guard.unlock();
}

std::optional<SchemaHandle> lookup_schema(std::string_view name) {
  return SchemaRegistry::process().lookup(name);
}

std::variant<SchemaHandle, UnknownSchemaName> resolve_schema_name(
    std::string_view name, const SchemaRegistry& registry) {
  if (auto built_in = match_built_in_spelling(name)) return *std::move(built_in);
  if (auto exact = registry.lookup(name)) return *std::move(exact);
  const std::string lowered = lowercase_full(name);
  if (lowered != name) {
    if (auto found = registry.lookup(lowered)) return *std::move(found);
  }
  return UnknownSchemaName{unknown_schema_message(name, registry)};
}

}  // namespace vesk
