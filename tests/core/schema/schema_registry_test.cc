/*
 * Tests name resolution against a SchemaRegistry and the registry's own behaviour.
 * resolve_schema_name tries the built-in spellings first, then registry entries by exact name,
 * then by the lowered name. It returns either a SchemaHandle or an UnknownSchemaName whose message
 * lists the built-ins and every registered name that is not a built-in. The registry starts with
 * four built-in entries, and insert replaces an entry in place. A replaced custom resolver lives
 * on in any handle still holding it. The last tests check the process-wide instance and inserts
 * racing reads on several threads.
 */
#include "core/schema/schema_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/schema/schema.h"

namespace vesk {
namespace {

// A registered schema that reads every text as the same integer, so tests
// can tell which registered object a handle leads to.
class ConstantResolver final : public ScalarResolver {
 public:
  explicit ConstantResolver(int64_t value) : value_(value) {}
  // The text is ignored, so resolve_scalar on any input gives back the constructor's value: a
  // handle from constant_schema(2) reads "x" as 2.
  ResolvedScalar resolve(std::string_view) const override { return int_scalar(value_); }

 private:
  int64_t value_;
};

// Each call makes a new shared resolver, so two calls with the same value still give distinct
// objects.
SchemaHandle constant_schema(int64_t value) {
  return SchemaHandle::custom(std::make_shared<ConstantResolver>(value));
}

// The part of every failure message that follows the quoted name; registered names are appended
// after it as ", 'name'".
const char kSupportedPrefix[] = "'. Supported: core, json, failsafe, yaml1.1";

// Yields "<resolved>" instead of a message when the name resolved, so a wrong success shows up as
// a plain string mismatch in EXPECT_EQ.
std::string failure_of(std::string_view name, const SchemaRegistry& registry) {
  auto result = resolve_schema_name(name, registry);
  const auto* failure = std::get_if<UnknownSchemaName>(&result);
  return failure ? failure->message : "<resolved>";
}

TEST(ResolveSchemaName, EveryBuiltInSpelling) {
  SchemaRegistry registry;
  struct Row {
    std::string name;
    SchemaKind kind;
  };
  // Built-in names match ignoring case. The "yaml.org,2002" forms (also without punctuation) name
  // core on their own, and name another schema when one follows a ":".
  const Row rows[] = {
      {"failsafe", SchemaKind::Failsafe},
      {"FailSafe", SchemaKind::Failsafe},
      {"json", SchemaKind::Json},
      {"JSON", SchemaKind::Json},
      {"core", SchemaKind::Core},
      {"Core", SchemaKind::Core},
      {"CORE", SchemaKind::Core},
      {"yaml1.1", SchemaKind::Yaml11},
      {"YAML1.1", SchemaKind::Yaml11},
      {"1.1", SchemaKind::Yaml11},
      {"yaml.org,2002", SchemaKind::Core},
      {"YAML.ORG,2002", SchemaKind::Core},
      {"yamlorg2002", SchemaKind::Core},
      {"yaml.org,2002:json", SchemaKind::Json},
      {"yaml.org,2002:yaml1.1", SchemaKind::Yaml11},
      {"yaml.org,2002:FAILSAFE", SchemaKind::Failsafe},
  };
  for (const Row& row : rows) {
    auto result = resolve_schema_name(row.name, registry);
    const auto* handle = std::get_if<SchemaHandle>(&result);
    ASSERT_NE(handle, nullptr) << row.name;
    EXPECT_EQ(handle->kind(), row.kind) << row.name;
  }
}

TEST(ResolveSchemaName, UnknownNamesFailWithTheNameAsPassed) {
  SchemaRegistry registry;
  // Spaces are not trimmed, the "tag:" forms fail, and "yaml.org,2002:core" fails although the
  // other suffixes resolve.
  const std::string refused[] = {
      " core", "core ", "", "tag:yaml.org,2002:", "tag:yaml.org,2002", "yaml.org,2002:",
      "yaml.org,2002:core", "yaml11", "yaml1.2", "1.2", "CORE\u0130", "kore",
  };
  for (const std::string& name : refused) {
    // With only the built-ins present, nothing is appended after the supported list.
    EXPECT_EQ(failure_of(name, registry), "Unsupported schema '" + name + kSupportedPrefix)
        << "'" << name << "'";
  }
}

TEST(ResolveSchemaName, FailureListsRegisteredNamesButNotBuiltIns) {
  SchemaRegistry registry;
  registry.insert("myapp", constant_schema(1));
  // Inserting a built-in's name still stores an entry, but the failure message leaves it out.
  registry.insert("core", constant_schema(2));  // a built-in name is never listed
  EXPECT_EQ(failure_of("nope", registry),
            std::string("Unsupported schema 'nope") + kSupportedPrefix + ", 'myapp'");

  registry.insert("other", constant_schema(3));
  // Listing order is the table's and changes between runs: accept either.
  std::string message = failure_of("nope", registry);
  std::string prefix = std::string("Unsupported schema 'nope") + kSupportedPrefix;
  // Both orders of the two registered names are accepted.
  EXPECT_TRUE(message == prefix + ", 'myapp', 'other'" || message == prefix + ", 'other', 'myapp'")
      << message;
}

TEST(ResolveSchemaName, RegisteredNamesAreFoundExactlyThenLowered) {
  SchemaRegistry registry;
  registry.insert("myapp", constant_schema(1));
  registry.insert("MixedCase", constant_schema(2));
  // The registry keeps the empty string as a name like any other.
  registry.insert("", constant_schema(3));
  registry.insert("école", constant_schema(4));
  struct Row {
    std::string name;
    int64_t want;
  };
  const Row rows[] = {
      {"myapp", 1}, {"MYAPP", 1}, {"MyApp", 1},
      {"MixedCase", 2},  // exact match: found although stored with capitals
      {"", 3},           // the empty name is an ordinary registry key
      {"ÉCOLE", 4},      // lowered by Unicode case mapping, not only A-Z
  };
  for (const Row& row : rows) {
    auto result = resolve_schema_name(row.name, registry);
    const auto* handle = std::get_if<SchemaHandle>(&result);
    ASSERT_NE(handle, nullptr) << row.name;
    ASSERT_EQ(handle->kind(), SchemaKind::Custom);
    // The integer read back is the value passed to constant_schema, which identifies the entry
    // that was found.
    EXPECT_EQ(std::get<int64_t>(resolve_scalar(*handle, "x")), row.want) << row.name;
  }
  // Only an exact match finds capitals: another spelling of them does not.
  for (const char* other_spelling : {"mixedcase", "MIXEDCASE"}) {
    // "MixedCase" is stored with capitals, so only the exact spelling finds it; lowering the query
    // gives "mixedcase", which is not a key.
    EXPECT_TRUE(
        std::holds_alternative<UnknownSchemaName>(resolve_schema_name(other_spelling, registry)))
        << other_spelling;
  }
}

TEST(ResolveSchemaName, BuiltInSpellingsWinOverRegistryEntries) {
  SchemaRegistry registry;
  registry.insert("core", constant_schema(7));
  registry.insert("1.1", constant_schema(8));
  for (const char* name : {"core", "Core", "1.1"}) {
    auto result = resolve_schema_name(name, registry);
    ASSERT_TRUE(std::holds_alternative<SchemaHandle>(result)) << name;
    // Resolution returns a built-in kind here, even though "core" and "1.1" now hold custom
    // entries.
    EXPECT_NE(std::get<SchemaHandle>(result).kind(), SchemaKind::Custom) << name;
  }
  // The entry itself is replaced, and exact lookup sees the replacement.
  auto entry = registry.lookup("core");
  ASSERT_TRUE(entry.has_value());
  // Exact lookup skips the built-in spellings and returns the stored replacement.
  EXPECT_EQ(entry->kind(), SchemaKind::Custom);
}

TEST(SchemaRegistry, StartsWithTheFourBuiltInsAndReplacesEntries) {
  SchemaRegistry registry;
  std::vector<std::string> names = registry.names();
  // The order of names() is not fixed, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"core", "failsafe", "json", "yaml1.1"}));
  EXPECT_EQ(registry.lookup("json"), SchemaHandle::json());
  EXPECT_EQ(registry.lookup("JSON"), std::nullopt);  // lookup compares bytes

  auto first = std::make_shared<ConstantResolver>(1);
  // The weak_ptr watches the first resolver without keeping it alive.
  std::weak_ptr<const ScalarResolver> watch_first = first;
  registry.insert("s", SchemaHandle::custom(first));
  SchemaHandle kept = *registry.lookup("s");  // a document parsed with the first schema
  // Dropping the test's own reference leaves the registry entry and kept as the only holders.
  first.reset();
  // Replacing "s" releases the registry's hold on the first resolver; kept still holds it.
  registry.insert("s", constant_schema(2));

  EXPECT_EQ(std::get<int64_t>(resolve_scalar(*registry.lookup("s"), "x")), 2);
  EXPECT_EQ(std::get<int64_t>(resolve_scalar(kept, "x")), 1);  // still alive through its holder
  EXPECT_FALSE(watch_first.expired());
  kept = SchemaHandle::core();
  EXPECT_TRUE(watch_first.expired());  // released with its last holder
  // Four built-ins plus "s", which the second insert replaced rather than duplicated.
  EXPECT_EQ(registry.names().size(), 5u);
}

TEST(SchemaRegistry, ProcessRegistryIsSharedAndHoldsTheBuiltIns) {
  SchemaRegistry& registry = SchemaRegistry::process();
  // process() returns the same object on every call.
  EXPECT_EQ(&registry, &SchemaRegistry::process());
  EXPECT_EQ(lookup_schema("yaml1.1"), SchemaHandle::yaml11());
  EXPECT_EQ(lookup_schema("failsafe"), SchemaHandle::failsafe());
  auto result = resolve_schema_name("Core");
  ASSERT_TRUE(std::holds_alternative<SchemaHandle>(result));
  EXPECT_EQ(std::get<SchemaHandle>(result), SchemaHandle::core());
}

// Registrations racing lookups, listings and resolutions: every reader sees
// either no entry or a complete one, and every registration is stored. Run
// under the sanitizers to catch unguarded access.
TEST(SchemaRegistry, ConcurrentRegistrationAndLookup) {
  SchemaRegistry registry;
  constexpr int kWriters = 3;
  constexpr int kNamesPerWriter = 200;
  std::atomic<bool> writers_done{false};
  std::atomic<int> bad_reads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&registry, w] {
      for (int i = 0; i < kNamesPerWriter; ++i) {
        registry.insert("s" + std::to_string(w) + "_" + std::to_string(i), constant_schema(w));
        // Every writer overwrites "shared", so a reader may see any writer's index, from 0 to
        // kWriters-1; anything else counts as a bad read.
        registry.insert("shared", constant_schema(w));
      }
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      while (!writers_done.load()) {
        if (auto shared = registry.lookup("shared")) {
          int64_t v = std::get<int64_t>(resolve_scalar(*shared, "x"));
          if (v < 0 || v >= kWriters) ++bad_reads;
        }
        // The four built-ins are never removed, so a listing with fewer than four names counts as
        // a bad read.
        if (registry.names().size() < 4) ++bad_reads;
        // Before writer 0's first insert, "s0_0" is unknown. Only a resolved handle of the wrong
        // kind counts against the registry.
        auto core = resolve_schema_name("s0_0", registry);
        if (auto* handle = std::get_if<SchemaHandle>(&core)) {
          if (handle->kind() != SchemaKind::Custom) ++bad_reads;
        }
      }
    });
  }
  // Writers are joined before the flag is set, so readers keep racing until the last insert is
  // done.
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  writers_done = true;
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

  EXPECT_EQ(bad_reads.load(), 0);
  // Four built-ins, one "shared" entry and 3 × 200 = 600 distinct names give 605.
  EXPECT_EQ(registry.names().size(), 4u + 1u + kWriters * kNamesPerWriter);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kNamesPerWriter; ++i) {
      EXPECT_TRUE(registry.lookup("s" + std::to_string(w) + "_" + std::to_string(i)).has_value());
    }
  }
}

}  // namespace
}  // namespace vesk
