// Registered schemas: the schema language and the schemas written in it.
//
// A schema text is a YAML mapping:
//
//     extends: core                 # optional base for unmatched texts
//     rules:                        # optional, tried in order
//       - pattern: "^0x[0-9a-fA-F]+$"
//         type: int                 # null, bool/boolean, int/integer,
//                                   # float/double, str/string
//
// Keys are matched against the scalar's text, case-sensitively, whatever
// its style; other keys ("name" included) are ignored. A rule whose pattern
// is found anywhere in a plain scalar's trimmed text (the pattern's own "^"
// and "$" tie it to the ends) decides that scalar's value through its type,
// even when the type cannot read the text (the text then stays text); a
// text that no rule matches goes to the base, or stays text without one.
//
// register_schema compiles such a text into a CustomSchema and stores it in
// the SchemaRegistry under a name. Patterns are read by RE2 after the
// rewriting of schema_pattern.h.
#ifndef VESK_CORE_SCHEMA_SCHEMA_LANGUAGE_H_
#define VESK_CORE_SCHEMA_SCHEMA_LANGUAGE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "core/scalars/resolved_scalar.h"
#include "core/schema/schema.h"
#include "core/schema/schema_registry.h"

namespace re2 {
class RE2;
}

namespace vesk {

// The readings a rule's type selects. Each takes the scalar's text and its
// trimmed view (Unicode White_Space removed at both ends), examines the
// trimmed view, and gives text (the untrimmed one) when it cannot read it.
//
// Always null.
ResolvedScalar coerce_rule_null(std::string_view text, std::string_view trimmed);
// y/Y/yes/Yes/YES/on/On/ON/true/True/TRUE and the same eleven spellings of
// n/no/off/false.
ResolvedScalar coerce_rule_bool(std::string_view text, std::string_view trimmed);
// Decimal, or after 0x/0X hexadecimal, 0o/0O octal, 0b/0B binary; an
// optional sign (after the prefix, for the prefixed forms); 64-bit range.
ResolvedScalar coerce_rule_int(std::string_view text, std::string_view trimmed);
// Decimal floats and inf/infinity/nan in any letter case with an optional
// sign (not ".inf").
ResolvedScalar coerce_rule_float(std::string_view text, std::string_view trimmed);
// Always text.
ResolvedScalar coerce_rule_str(std::string_view text, std::string_view trimmed);

using RuleCoercion = ResolvedScalar (*)(std::string_view text, std::string_view trimmed);

enum class RuleType { Null, Bool, Int, Float, Str };

// The type named by a rule's "type" text: exactly one of the nine spellings
// null, bool, boolean, int, integer, float, double, str, string.
std::optional<RuleType> rule_type_from_text(std::string_view text);

// One compiled rule. Movable, immutable once built; matching is safe from
// any number of threads at once (RE2 keeps its own per-thread caches).
class SchemaRule {
 public:
  SchemaRule(std::unique_ptr<const re2::RE2> regex, RuleCoercion convert);
  SchemaRule(SchemaRule&&) noexcept;
  SchemaRule& operator=(SchemaRule&&) noexcept;
  ~SchemaRule();

  // True when the pattern is found anywhere in `trimmed` (unanchored).
  bool matches(std::string_view trimmed) const;
  RuleCoercion convert() const { return convert_; }
  const re2::RE2& regex() const { return *regex_; }

 private:
  std::unique_ptr<const re2::RE2> regex_;
  RuleCoercion convert_;
};

// Compiles one rule. The failure text is "invalid schema pattern '" +
// pattern + "': " + the reason (RE2's error text, or why the pattern was
// refused before RE2 saw it).
Result<SchemaRule, std::string> compile_schema_rule(std::string_view pattern, RuleType type);

// A schema of the schema language: rules and an optional base. Immutable
// after construction and shared by every handle that names it; resolve may
// run on any thread.
//
// A Custom base is held by shared reference: the schema it named at
// registration time, whatever the registry holds later. Chains of bases may
// be arbitrarily long (each registration can extend the previous one), so
// both resolving and destruction walk them in a loop, not by recursion.
class CustomSchema final : public ScalarResolver {
 public:
  // `base` empty: unmatched texts stay text.
  CustomSchema(std::optional<SchemaHandle> base, std::vector<SchemaRule> rules);
  ~CustomSchema() override;

  CustomSchema(const CustomSchema&) = delete;
  CustomSchema& operator=(const CustomSchema&) = delete;

  // resolve_custom_scalar(*this, text).
  ResolvedScalar resolve(std::string_view text) const override;

  const std::optional<SchemaHandle>& base() const { return base_; }
  const std::vector<SchemaRule>& rules() const { return rules_; }

 private:
  std::optional<SchemaHandle> base_;
  std::vector<SchemaRule> rules_;
};

// The first rule whose pattern is found in the trimmed text decides;
// otherwise the base reads the untrimmed text (no base or failsafe: text).
ResolvedScalar resolve_custom_scalar(const CustomSchema& schema, std::string_view text);

// Put before SchemaError::reason in the message raised to users.
inline constexpr std::string_view kSchemaErrorPrefix = "Schema parse error: ";

// Why a schema text was refused. `reason` is one of the fixed English texts
// ("schema must be a mapping", "rule missing 'type'", "invalid schema
// pattern '...': ...", a load failure's text, ...); the Python layer raises
// message() as YamlParseError without translation.
struct SchemaError {
  std::string reason;
  std::string message() const;
};

// Compiles a schema text. An "extends" name is lowered (full Unicode case
// mapping) and read as "json", "core", "yaml11"/"yaml1.1" or "failsafe";
// any other name is looked up in `registry` as written and then lowered, and
// a name found in neither way leaves the schema without a base.
Result<std::shared_ptr<const CustomSchema>, SchemaError> compile_schema(
    std::string_view schema_yaml, const SchemaRegistry& registry = SchemaRegistry::process());

// Compiles `schema_yaml` and stores the schema in `registry` under `name`
// exactly as given, replacing any entry of that name (a built-in name
// included: resolve_schema_name still reads the built-in spellings first).
// On failure nothing is stored.
std::optional<SchemaError> register_schema(
    std::string_view name, std::string_view schema_yaml,
    SchemaRegistry& registry = SchemaRegistry::process());

}  // namespace vesk

#endif  // VESK_CORE_SCHEMA_SCHEMA_LANGUAGE_H_
