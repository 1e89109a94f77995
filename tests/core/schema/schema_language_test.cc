// The schema language: rule coercions, compiling schema texts, resolving
// through rules and bases, failures, and registration.
#include "core/schema/schema_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/scalars/unicode_text.h"
#include "resolved_scalar_matchers.h"

namespace vesk {
namespace {

using testing::B;
using testing::F;
using testing::I;
using testing::kNull;
using testing::kText;
using testing::Reads;
using testing::Want;

// Positive infinity, expected from the float coercion for overflowing and infinity spellings.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compiles text or records a non-fatal failure with the refusal reason, then returns an empty
// schema with no base and no rules, so the test can keep running; that fallback resolves every
// text as a string.
std::shared_ptr<const CustomSchema> compile_ok(std::string_view text,
                                               const SchemaRegistry& registry) {
  auto schema = compile_schema(text, registry);
  if (!schema.ok()) {
    ADD_FAILURE() << "schema refused: " << schema.error().reason << "\nfor: " << text;
    return std::make_shared<CustomSchema>(std::nullopt, std::vector<SchemaRule>{});
  }
  return std::move(schema).value();
}

// Returns the refusal reason, or the fixed "<compiled>" marker when the text compiles, so that
// EXPECT_EQ shows an unexpected success as a plain string mismatch.
std::string refusal_of(std::string_view text, const SchemaRegistry& registry) {
  auto schema = compile_schema(text, registry);
  return schema.ok() ? "<compiled>" : schema.error().reason;
}

// One coercion case: the coercion function under test, the raw input text and the expected result.
struct CoercionRow {
  RuleCoercion coerce;
  std::string text;
  Want want;
};

// Each coercion is given both the raw text and its trimmed form, and Reads is given the raw text
// too, so the result can be checked against the input as written.
TEST(SchemaCoercions, ReadTheTrimmedTextAndKeepTheUntrimmedOne) {
  const CoercionRow rows[] = {
      {coerce_rule_null, "anything at all", kNull},
      {coerce_rule_null, "", kNull},
      {coerce_rule_str, " 42 ", kText},
      {coerce_rule_bool, "yes", B(true)},
      {coerce_rule_bool, " Off ", B(false)},
      {coerce_rule_bool, "Y", B(true)},
      {coerce_rule_bool, "FALSE", B(false)},
      {coerce_rule_bool, "yEs", kText},
      {coerce_rule_bool, "1", kText},
      {coerce_rule_int, "42", I(42)},
      {coerce_rule_int, "\xe3\x80\x80-7\t", I(-7)},
      {coerce_rule_int, "+7", I(7)},
      {coerce_rule_int, "007", I(7)},
      {coerce_rule_int, "0x1F", I(31)},
      {coerce_rule_int, "0X-1f", I(-31)},
      {coerce_rule_int, "0o17", I(15)},
      {coerce_rule_int, "0b101", I(5)},
      {coerce_rule_int, "0B-1", I(-1)},
      {coerce_rule_int, "0x", kText},
      {coerce_rule_int, "0b2", kText},
      {coerce_rule_int, "0", I(0)},
      {coerce_rule_int, "-9223372036854775808", I(std::numeric_limits<int64_t>::min())},
      {coerce_rule_int, "9223372036854775808", kText},
      {coerce_rule_int, "1_000", kText},
      {coerce_rule_int, "1.5", kText},
      {coerce_rule_float, "1.5", F(1.5)},
      {coerce_rule_float, " 1 ", F(1.0)},
      {coerce_rule_float, "1e400", F(kInf)},
      {coerce_rule_float, "-inf", F(-kInf)},
      {coerce_rule_float, "Infinity", F(kInf)},
      {coerce_rule_float, "NaN", F(std::numeric_limits<double>::quiet_NaN())},
      {coerce_rule_float, ".inf", kText},
      {coerce_rule_float, "1,5", kText},
      {coerce_rule_float, "0x10", kText},
  };
  // Notable rows: "0X-1f" gives -31 because the sign follows the prefix, "-9223372036854775808"
  // reaches the int64 minimum while one more than the maximum falls back to text, and "1e400"
  // overflows to infinity rather than being refused.
  for (const CoercionRow& row : rows) {
    const std::string_view text = row.text;
    // The trim is done here with the same helper the schema uses, so padded rows such as " Off "
    // or " 1 " are read from their trimmed text.
    EXPECT_TRUE(Reads(text, row.coerce(text, trim_unicode_white_space(text)), row.want))
        << "'" << row.text << "'";
  }
}

// Nine spellings are accepted exactly as written; any change of case, padding or synonym such as
// "number" is refused.
TEST(SchemaCoercions, TypeSpellingsAreExact) {
  for (const char* t : {"null", "bool", "boolean", "int", "integer", "float", "double", "str",
                        "string"}) {
    EXPECT_TRUE(rule_type_from_text(t).has_value()) << t;
  }
  for (const char* t : {"Int", "INT", "none", " int", "number", "", "~"}) {
    EXPECT_FALSE(rule_type_from_text(t).has_value()) << t;
  }
}

// A schema without extends resolves every text, even "42" and the empty one, as a string; with a
// core base the base reads them, and an empty rules list behaves the same as no rules.
TEST(SchemaLanguage, UnmatchedTextsGoToTheBase) {
  SchemaRegistry registry;
  auto no_base = compile_ok("name: plain\n", registry);
  auto core = compile_ok("extends: core\n", registry);
  auto empty_rules = compile_ok("extends: core\nrules: []\n", registry);
  EXPECT_TRUE(Reads("42", no_base->resolve("42"), kText));
  EXPECT_TRUE(Reads("", no_base->resolve(""), kText));
  EXPECT_TRUE(Reads("42", core->resolve("42"), I(42)));
  EXPECT_TRUE(Reads(" 42 ", empty_rules->resolve(" 42 "), I(42)));
  EXPECT_TRUE(Reads("~", empty_rules->resolve("~"), kNull));

  // Each extends value is compiled on its own; rows with no kind expect the schema to compile but
  // to have no base.
  struct Row {
    std::string extends;
    std::optional<SchemaKind> kind;
  };
  // Built-in names match in any letter case and "YAML1.1" also selects Yaml11, while unknown
  // names, "1.1" and a quoted name that keeps its leading space leave the schema without a base.
  const Row rows[] = {
      {"core", SchemaKind::Core},         {"CORE", SchemaKind::Core},
      {"json", SchemaKind::Json},         {"Json", SchemaKind::Json},
      {"yaml11", SchemaKind::Yaml11},     {"Yaml11", SchemaKind::Yaml11},
      {"YAML1.1", SchemaKind::Yaml11},    {"failsafe", SchemaKind::Failsafe},
      {"not-registered", std::nullopt},   {"1.1", std::nullopt},
      {"' core'", std::nullopt},
  };
  for (const Row& row : rows) {
    auto schema = compile_ok("extends: " + row.extends + "\n", registry);
    ASSERT_EQ(schema->base().has_value(), row.kind.has_value()) << row.extends;
    if (row.kind) {
      EXPECT_EQ(schema->base()->kind(), *row.kind) << row.extends;
    }
  }
  // The yaml1.1 base reads the words core does not know.
  auto yaml11 = compile_ok("extends: yaml1.1\n", registry);
  // "on" is read as true by the yaml1.1 base and would stay text under core.
  EXPECT_TRUE(Reads("on", yaml11->resolve("on"), B(true)));
}

// Rules are tried top to bottom against the trimmed text; the first pattern that matches chooses
// the type, and the base is asked only when no pattern matches.
TEST(SchemaLanguage, FirstMatchingRuleDecides) {
  SchemaRegistry registry;
  auto schema = compile_ok(R"(
extends: core
rules:
  - pattern: '^\d'
    type: int
  - pattern: '^1'
    type: float
  - pattern: x
    type: bool
  - pattern: '^(?i)nothing$'
    type: null
  - pattern: '^on$'
    type: boolean
)",
                           registry);
  // "1.5" shows that a matching rule whose type cannot read the text yields a string; it is not
  // passed to the later float rule or to the base.
  const struct {
    std::string text;
    Want want;
  } rows[] = {
      {"12", I(12)},
      {"1.5", kText},  // the int rule matches and cannot read it: later rules are not asked
      {"box", kText},  // "x" is found inside; "box" is no bool word
      {"NOTHING", kNull},
      {" on ", B(true)},  // matched against the trimmed text
      {"on ", B(true)},
      {"o n", kText},     // core base
      {"true", B(true)},  // core base
      {"-5", I(-5)},      // no rule matches a leading "-": core reads it
  };
  // Each row resolves through the compiled rules and then the core base, quoting the text in the
  // failure message so blanks stay visible.
  for (const auto& row : rows) {
    EXPECT_TRUE(Reads(row.text, schema->resolve(row.text), row.want)) << "'" << row.text << "'";
  }
}

// Schema texts are full YAML: keys may be quoted or tagged, rules may pull fields in through a
// merge key and anchors, values may be block scalars, and unknown keys such as name and
// description are ignored.
TEST(SchemaLanguage, SchemaTextsUseYamlFreely) {
  SchemaRegistry registry;
  // Quoted and tagged keys, a merge key and anchors inside rules, ignored
  // keys, and block scalars for values.
  auto schema = compile_ok(R"(
name: ignored
description: [any, thing]
shared: &int_rule {type: int, note: ignored}
"rules":
  - <<: *int_rule
    pattern: "^\\d+$"
  - !!str pattern: |-
      ^yes$
    type: 'str'
)",
                           registry);
  // The first rule gets its type from the merged anchor and the second reads its pattern from a
  // block scalar, so both must be kept as rules.
  ASSERT_EQ(schema->rules().size(), 2u);
  EXPECT_TRUE(Reads("42", schema->resolve("42"), I(42)));
  // The second rule's type is str, so "yes" stays text instead of becoming a bool.
  EXPECT_TRUE(Reads("yes", schema->resolve("yes"), kText));
  // No extends key was given, so the schema has no base.
  EXPECT_FALSE(schema->base().has_value());
}

// Each refused text must give its exact reason string; the first problem met ends the walk, so the
// order of keys decides which reason is reported.
TEST(SchemaLanguage, RefusedSchemaTexts) {
  SchemaRegistry registry;
  // Block nesting: flow nesting meets the parser's own, lower limit first.
  std::string deep;
  // 1001 nested block sequences go one past the limit of 1000, producing the depth error.
  for (int i = 0; i < 1001; ++i) deep += "- ";
  deep += "x";
  const struct {
    std::string text;
    std::string reason;
  } rows[] = {
      {"", "schema must be a mapping"},
      {" \n\t\xe3\x80\x80", "schema must be a mapping"},
      {"# only a comment\n", "schema must be a mapping"},
      {"- rules\n", "schema must be a mapping"},
      {"rules\n", "schema must be a mapping"},
      {"? [a]\n: 1\n", "expected scalar"},
      {"extends: [core]\n", "expected scalar"},
      {"extends: {a: b}\n", "expected scalar"},
      {"rules: {}\n", "'rules' must be a sequence"},
      {"rules: x\n", "'rules' must be a sequence"},
      {"rules:\n", "'rules' must be a sequence"},
      {"rules: [x]\n", "each rule must be a mapping with 'pattern' and 'type'"},
      {"rules: [[]]\n", "each rule must be a mapping with 'pattern' and 'type'"},
      {"rules:\n  - &r {pattern: a, type: int}\n  - *r\n",
       "each rule must be a mapping with 'pattern' and 'type'"},
      {"rules: [{}]\n", "rule missing 'pattern'"},
      {"rules: [{type: int}]\n", "rule missing 'pattern'"},
      {"rules: [{pattern: a}]\n", "rule missing 'type'"},
      {"rules: [{pattern: a, type: Int}]\n",
       "invalid schema type 'Int'. Valid: null, bool, int, float, str"},
      {"rules: [{type: ' int'}]\n",  // fails at once, before the missing pattern
       "invalid schema type ' int'. Valid: null, bool, int, float, str"},
      {"rules: [{pattern: [a], type: int}]\n", "expected scalar"},
      {"rules: [{pattern: a, type: [int]}]\n", "expected scalar"},
      {"rules: [{? [k] : v, pattern: a, type: int}]\n", "expected scalar"},
      {"rules: [{pattern: '[a', type: int}]\n", "invalid schema pattern '[a': missing ]: [a"},
      {"rules: [{pattern: '[a[b]]', type: int}]\n",
       "invalid schema pattern '[a[b]]': unsupported nested character class"},
      // The first failure ends the walk.
      {"rules: [{pattern: '(', type: int}]\nextends: [core]\n",
       "invalid schema pattern '(': missing ): ("},
      {"extends: [core]\nrules: [{pattern: '(', type: int}]\n", "expected scalar"},
      {"rules: [{pattern: a, type: int}, x]\n",
       "each rule must be a mapping with 'pattern' and 'type'"},
      // Load failures.
      {"rules: x\nrules: y\n", "duplicate key: rules"},
      {"rules: [{pattern: a, pattern: b, type: int}]\n", "duplicate key: pattern"},
      {"rules:\n" + deep + "\n", "max depth exceeded (max=1000)"},
  };
  // refusal_of returns "<compiled>" for a text that compiles, so any row that is accepted fails
  // here.
  for (const auto& row : rows) {
    EXPECT_EQ(refusal_of(row.text, registry), row.reason) << row.text;
  }
  // The unclosed flow sequence is a YAML syntax error, whose text varies, so only its fixed prefix
  // is checked; rfind starting at position 0 returns 0 only when the prefix begins the string.
  const std::string syntax = refusal_of("rules: [1, 2\n", registry);
  EXPECT_EQ(syntax.rfind("YAML parse error: ", 0), 0u) << syntax;
}

// register_schema returns no value on success and a SchemaError on failure; message() puts a fixed
// prefix before the compile reason.
TEST(SchemaLanguage, ErrorMessageCarriesTheFixedPrefix) {
  SchemaRegistry registry;
  std::optional<SchemaError> error =
      register_schema("s", "rules: [{pattern: a, type: Int}]\n", registry);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(),
            "Schema parse error: invalid schema type 'Int'. Valid: null, bool, int, float, str");
}

// Names are stored exactly as given, spaces and case included, so " My Schema " is found only
// under that exact spelling.
TEST(SchemaLanguage, RegistrationStoresUnderTheExactName) {
  SchemaRegistry registry;
  const char* text = "rules: [{pattern: '^a$', type: null}]\n";
  ASSERT_FALSE(register_schema(" My Schema ", text, registry));
  auto stored = registry.lookup(" My Schema ");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(Reads("a", resolve_scalar(*stored, "a"), kNull));
  EXPECT_FALSE(registry.lookup("my schema").has_value());

  // A second registration replaces the first; a failed one changes nothing.
  ASSERT_FALSE(register_schema(" My Schema ", "extends: core\n", registry));
  EXPECT_TRUE(Reads("a", resolve_scalar(*registry.lookup(" My Schema "), "a"), kText));
  // Snapshots of the entry and the name list, to show that a failed registration, whether it would
  // replace an entry or add one, leaves the registry unchanged.
  const std::vector<std::string> names_before = registry.names();
  const SchemaHandle before = *registry.lookup(" My Schema ");
  ASSERT_TRUE(register_schema(" My Schema ", "rules: [{pattern: '[', type: int}]", registry));
  ASSERT_TRUE(register_schema("new name", "rules: [{pattern: '[', type: int}]", registry));
  EXPECT_EQ(registry.lookup(" My Schema "), before);
  EXPECT_EQ(registry.names(), names_before);

  // A built-in name can be replaced in the table, but the built-in
  // spellings are still read first.
  ASSERT_FALSE(register_schema("core", text, registry));
  EXPECT_EQ(registry.lookup("core")->kind(), SchemaKind::Custom);
  auto resolved = resolve_schema_name("core", registry);
  ASSERT_TRUE(std::holds_alternative<SchemaHandle>(resolved));
  EXPECT_EQ(std::get<SchemaHandle>(resolved), SchemaHandle::core());
}

// extends is resolved once, at registration, and the base handle is stored in the new schema;
// later changes to the registry do not reach schemas already registered.
TEST(SchemaLanguage, RegisteredBasesAreTakenAtRegistration) {
  SchemaRegistry registry;
  ASSERT_FALSE(register_schema("binary", R"(
extends: core
rules: [{pattern: '^0b', type: int}]
)",
                               registry));
  ASSERT_FALSE(register_schema("app", R"(
extends: binary
rules: [{pattern: '^off$', type: bool}]
)",
                               registry));
  // No entry is named "BINARY", yet it resolves to "binary", so a lowered name is tried when the
  // exact spelling is not found.
  ASSERT_FALSE(register_schema("lower", "extends: BINARY\n", registry));  // found lowered
  // The same handle is inserted under a mixed-case name to show that an exact-spelling lookup also
  // finds it.
  registry.insert("MixedCase", *registry.lookup("binary"));
  ASSERT_FALSE(register_schema("exact", "extends: MixedCase\n", registry));

  const SchemaHandle binary = *registry.lookup("binary");
  for (const char* name : {"app", "lower", "exact"}) {
    // The resolver is cast to CustomSchema to inspect its base; a null result means the stored
    // handle is not a custom schema.
    const auto* schema = dynamic_cast<const CustomSchema*>(registry.lookup(name)->resolver().get());
    ASSERT_NE(schema, nullptr);
    ASSERT_TRUE(schema->base().has_value()) << name;
    // Comparing handles checks that all three point at the one stored binary object, not at
    // copies.
    EXPECT_EQ(*schema->base(), binary) << name;  // the very same object
  }

  const SchemaHandle app = *registry.lookup("app");
  EXPECT_TRUE(Reads("off", resolve_scalar(app, "off"), B(false)));
  // Core alone would leave "0b11" as text; the rule inherited from binary reads it as 3.
  EXPECT_TRUE(Reads("0b11", resolve_scalar(app, "0b11"), I(3)));  // core alone: text
  EXPECT_TRUE(Reads("null", resolve_scalar(app, "null"), kNull));  // binary's core base

  // Replacing "binary" later does not change what "app" extends.
  ASSERT_FALSE(register_schema("binary", "name: replaced\n", registry));
  EXPECT_TRUE(Reads("0b11", resolve_scalar(app, "0b11"), I(3)));
  EXPECT_TRUE(Reads("0b11", resolve_scalar(*registry.lookup("binary"), "0b11"), kText));
}

// Every registration may extend the previous one, so chains of bases can be
// far longer than the C stack could follow by recursion.
TEST(SchemaLanguage, LongChainsOfBasesResolveAndReleaseWithoutRecursion) {
  std::optional<SchemaHandle> base = SchemaHandle::core();
  // A weak pointer to the first schema built, used to observe when the whole chain has been freed.
  std::weak_ptr<const ScalarResolver> bottom;
  for (int i = 0; i < 300000; ++i) {
    // Moving base into the new schema hands ownership down the chain, so only the last handle
    // keeps the chain alive.
    auto schema = std::make_shared<CustomSchema>(std::move(base), std::vector<SchemaRule>{});
    if (i == 0) bottom = schema;
    base = SchemaHandle::custom(std::move(schema));
  }
  EXPECT_TRUE(Reads("42", resolve_scalar(*base, "42"), I(42)));
  EXPECT_FALSE(bottom.expired());
  base.reset();
  // Dropping the last handle frees every level down to the first schema.
  EXPECT_TRUE(bottom.expired());
}

// A chain whose lower part is still held elsewhere is released only down to
// the shared part.
TEST(SchemaLanguage, ReleasingAChainKeepsSharedBases) {
  SchemaRegistry registry;
  ASSERT_FALSE(register_schema("a", "extends: core\n", registry));
  ASSERT_FALSE(register_schema("b", "extends: a\n", registry));
  ASSERT_FALSE(register_schema("c", "extends: b\n", registry));
  const SchemaHandle a = *registry.lookup("a");
  // A weak pointer to b's resolver, to observe when it is freed without keeping it alive.
  std::weak_ptr<const ScalarResolver> b = registry.lookup("b")->resolver();
  ASSERT_FALSE(register_schema("b", "name: other\n", registry));
  // Replacing "b" in the registry does not free it, since "c" still holds it as its base.
  EXPECT_FALSE(b.expired());  // "c" still extends it
  ASSERT_FALSE(register_schema("c", "name: other\n", registry));
  // Once "c" is replaced too, nothing holds the old "b", so it is freed.
  EXPECT_TRUE(b.expired());
  // "a" is still held by the local handle, so it keeps resolving after the schemas built on it are
  // freed.
  EXPECT_TRUE(Reads("7", resolve_scalar(a, "7"), I(7)));
}

// Four threads resolve through the same schema at once; each counts its own wrong results in its
// own slot, so no two threads write to the same counter.
TEST(SchemaLanguage, ConcurrentResolution) {
  SchemaRegistry registry;
  ASSERT_FALSE(register_schema("s", R"(
extends: core
rules:
  - {pattern: '^\p{Greek}+$', type: str}
  - {pattern: '^\w+-\d+$', type: null}
)",
                               registry));
  const SchemaHandle schema = *registry.lookup("s");
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string text = "item-" + std::to_string(i);
        // "item-N" matches the second rule, whose type is null.
        if (!std::holds_alternative<ScalarNull>(resolve_scalar(schema, text))) ++wrong[t];
        // "αβ" is all Greek, so the first rule keeps it as text, seen here as a string_view.
        if (!std::holds_alternative<std::string_view>(resolve_scalar(schema, "αβ"))) ++wrong[t];
        // "12" matches neither pattern, so the core base reads it as an int.
        if (!std::holds_alternative<int64_t>(resolve_scalar(schema, "12"))) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Every slot must still be zero after all threads have been joined.
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vesk
