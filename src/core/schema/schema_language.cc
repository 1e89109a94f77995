/*
 * Compiles schema texts into CustomSchema objects and resolves scalars through them.
 * compile_schema loads the text as YAML and reads 'extends' into a base handle, looked up once at
 * compile time. Each rule mapping becomes a SchemaRule: its pattern is translated, compiled by RE2
 * and paired with a coercion chosen by its type. register_schema compiles against the registry it
 * then writes to, so a schema may extend whatever that registry holds under a name. Resolving
 * walks the base chain in a loop, trying each schema's rules on the trimmed text before moving on
 * to its base.
 */
#include "core/schema/schema_language.h"

#include <re2/re2.h>

#include <initializer_list>
#include <utility>

#include "core/errors/errors.h"
#include "core/load/load.h"
#include "core/scalars/number_reading.h"
#include "core/scalars/unicode_text.h"
#include "core/schema/schema_pattern.h"
#include "core/tree/node.h"

namespace vesk {
namespace {

// Schema texts are loaded with this depth limit, duplicate keys refused
// and merge keys resolved.
constexpr uint64_t kSchemaMaxDepth = 1000;

bool is_one_of(std::string_view t, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (t == w) return true;
  }
  return false;
}

// True for a '0' followed by either letter, as in "0x1F" or "0X1F"; texts shorter than two bytes
// never match.
bool has_prefix(std::string_view t, char lower, char upper) {
  return t.size() >= 2 && t[0] == '0' && (t[1] == lower || t[1] == upper);
}

// Str has no case of its own: it, and any value outside the enumerators, falls through to the
// string coercion.
RuleCoercion coercion_of(RuleType type) {
  switch (type) {
    case RuleType::Null: return coerce_rule_null;
    case RuleType::Bool: return coerce_rule_bool;
    case RuleType::Int: return coerce_rule_int;
    case RuleType::Float: return coerce_rule_float;
    case RuleType::Str: break;
  }
  return coerce_rule_str;
}

// The text of a scalar node; nothing for any other node.
std::optional<std::string_view> scalar_text(const Node& node) {
  if (const Scalar* scalar = node.as_scalar()) return scalar->value.view();
  return std::nullopt;
}

SchemaError fail(std::string reason) { return SchemaError{std::move(reason)}; }

constexpr std::string_view kExpectedScalar = "expected scalar";

// Reads one rule mapping in a single pass and skips unknown keys. A 'type' value is checked as
// soon as it is met, but the pattern is compiled only after the loop, so an invalid type is
// reported before any pattern problem. After the loop, a missing pattern is reported before a
// missing type.
Result<SchemaRule, SchemaError> compile_rule_mapping(const Node& item) {
  const Mapping* rule = item.as_mapping();
  if (rule == nullptr) return fail("each rule must be a mapping with 'pattern' and 'type'");
  std::optional<std::string_view> pattern;
  std::optional<RuleType> type;
  for (const auto& pair : rule->pairs) {
    const PairKey key_node = key_of(pair);
    const Node& value = pair.second;
    std::optional<std::string_view> key = scalar_text(*key_node);
    if (!key) return fail(std::string(kExpectedScalar));
    if (*key == "type") {
      std::optional<std::string_view> text = scalar_text(value);
      if (!text) return fail(std::string(kExpectedScalar));
      type = rule_type_from_text(*text);
      if (!type) {
        return fail("invalid schema type '" + std::string(*text) +
                    "'. Valid: null, bool, int, float, str");
      }
    } else if (*key == "pattern") {
      pattern = scalar_text(value);
      if (!pattern) return fail(std::string(kExpectedScalar));
    }
  }
  if (!pattern) return fail("rule missing 'pattern'");
  if (!type) return fail("rule missing 'type'");
  Result<SchemaRule, std::string> compiled = compile_schema_rule(*pattern, *type);
  if (!compiled) return fail(std::move(compiled).error());
  return std::move(compiled).value();
}

// Built-in names win over the registry, because their spellings are matched after lowering: "JSON"
// or "Yaml1.1" select the built-ins, and a registry entry named "json" is never reached from here.
// Any other name is looked up as written and then lowered, so "MySchema" tries "MySchema" and then
// "myschema". A name found nowhere gives no base.
std::optional<SchemaHandle> base_schema_named(std::string_view name,
                                              const SchemaRegistry& registry) {
  const std::string lowered = lowercase_full(name);
  if (lowered == "json") return SchemaHandle::json();
  if (lowered == "core") return SchemaHandle::core();
  if (lowered == "yaml11" || lowered == "yaml1.1") return SchemaHandle::yaml11();
  if (lowered == "failsafe") return SchemaHandle::failsafe();
  if (auto exact = registry.lookup(name)) return exact;
  return registry.lookup(lowered);
}

}  // namespace

ResolvedScalar coerce_rule_null(std::string_view, std::string_view) { return null_scalar(); }

// Compares the trimmed view, so " yes " becomes true. An unlisted spelling such as "YeS" returns
// the untrimmed text unchanged.
ResolvedScalar coerce_rule_bool(std::string_view text, std::string_view t) {
  if (is_one_of(t, {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "true", "True", "TRUE"})) {
    return bool_scalar(true);
  }
  if (is_one_of(t, {"n", "N", "no", "No", "NO", "off", "Off", "OFF", "false", "False", "FALSE"})) {
    return bool_scalar(false);
  }
  return text_scalar(text);
}

// A prefix, once found, decides the base: "0x1F" reads "1F" in base 16, giving 31. If that reading
// fails, the loop breaks and the whole trimmed text is still tried as decimal before falling back
// to the untrimmed text.
ResolvedScalar coerce_rule_int(std::string_view text, std::string_view t) {
  struct Prefix {
    char lower, upper;
    int base;
  };
  for (Prefix p : {Prefix{'x', 'X', 16}, Prefix{'o', 'O', 8}, Prefix{'b', 'B', 2}}) {
    if (has_prefix(t, p.lower, p.upper)) {
      if (auto value = read_integer(t.substr(2), p.base)) return int_scalar(*value);
      break;
    }
  }
  if (auto value = read_integer(t, 10)) return int_scalar(*value);
  return text_scalar(text);
}

ResolvedScalar coerce_rule_float(std::string_view text, std::string_view t) {
  if (auto value = read_float(t)) return float_scalar(*value);
  return text_scalar(text);
}

ResolvedScalar coerce_rule_str(std::string_view text, std::string_view) {
  return text_scalar(text);
}

// Case-sensitive: "Int" yields nothing, which compile_rule_mapping reports as an invalid schema
// type.
std::optional<RuleType> rule_type_from_text(std::string_view text) {
  if (text == "null") return RuleType::Null;
  if (text == "bool" || text == "boolean") return RuleType::Bool;
  if (text == "int" || text == "integer") return RuleType::Int;
  if (text == "float" || text == "double") return RuleType::Float;
  if (text == "str" || text == "string") return RuleType::Str;
  return std::nullopt;
}

// These members are defined here and not in the header because the header only forward-declares
// re2::RE2, and unique_ptr needs the complete type to delete it.
SchemaRule::SchemaRule(std::unique_ptr<const re2::RE2> regex, RuleCoercion convert)
    : regex_(std::move(regex)), convert_(convert) {}
SchemaRule::SchemaRule(SchemaRule&&) noexcept = default;
SchemaRule& SchemaRule::operator=(SchemaRule&&) noexcept = default;
SchemaRule::~SchemaRule() = default;

// A moved-from rule holds a null regex and must not be matched.
bool SchemaRule::matches(std::string_view trimmed) const {
  // RE2 takes its own StringPiece, which is std::string_view in some RE2
  // releases and absl::string_view (a distinct type) in others; built from
  // pointer and size it works with both.
  return re2::RE2::PartialMatch(re2::StringPiece(trimmed.data(), trimmed.size()), *regex_);
}

// Translation runs first, so a refused pattern never reaches RE2. Error logging is off, so a bad
// pattern shows up only in the returned text, which quotes the pattern as written and not its
// translation.
Result<SchemaRule, std::string> compile_schema_rule(std::string_view pattern, RuleType type) {
  auto failure = [&](std::string_view reason) {
    std::string text = "invalid schema pattern '";
    text += pattern;
    text += "': ";
    text += reason;
    return text;
  };
  Result<std::string, PatternRefusal> translated = translate_schema_pattern(pattern);
  if (!translated) return failure(translated.error().reason);
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto regex = std::make_unique<const re2::RE2>(translated.value(), options);
  if (!regex->ok()) return failure(regex->error());
  return SchemaRule(std::move(regex), coercion_of(type));
}

CustomSchema::CustomSchema(std::optional<SchemaHandle> base, std::vector<SchemaRule> rules)
    : base_(std::move(base)), rules_(std::move(rules)) {}

CustomSchema::~CustomSchema() {
  // Releasing the base here could release its base in turn, and so on down
  // a chain of any length. Instead, take each base that this destructor
  // holds the last reference to apart one by one: its own base is moved out
  // before it is destroyed, so no destructor below recurses.
  if (!base_ || base_->kind() != SchemaKind::Custom) return;
  // `next` keeps the base alive after base_ is reset, so its use count shows whether anyone else
  // still holds it.
  std::shared_ptr<const ScalarResolver> next = base_->resolver();
  base_.reset();
  // The walk stops when another holder shares `next` or when `next` is not a CustomSchema with a
  // base. For a chain A, B, C held only by each other, destroying A resets A's base, then moves C
  // out of B. B is destroyed when `next` moves on to C, and its destructor returns at the early
  // check.
  while (next && next.use_count() == 1) {
    auto* schema = dynamic_cast<const CustomSchema*>(next.get());
    if (schema == nullptr || !schema->base_) break;
    // The sole owner of an object built non-const may change it as it goes.
    std::optional<SchemaHandle>& base = const_cast<CustomSchema*>(schema)->base_;
    std::shared_ptr<const ScalarResolver> after =
        base->kind() == SchemaKind::Custom ? base->resolver() : nullptr;
    base.reset();
    next = std::move(after);
  }
}

ResolvedScalar CustomSchema::resolve(std::string_view text) const {
  return resolve_custom_scalar(*this, text);
}

// Trims once and then walks the chain: each schema's rules are tried in order on the trimmed view.
// The first match decides, even when its coercion gives back text. A built-in base, or a resolver
// that is not a CustomSchema, receives the untrimmed text. `current` can be a plain pointer
// because each schema's base handle keeps the next schema alive.
ResolvedScalar resolve_custom_scalar(const CustomSchema& schema, std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  const CustomSchema* current = &schema;
  for (;;) {
    for (const SchemaRule& rule : current->rules()) {
      if (rule.matches(trimmed)) return rule.convert()(text, trimmed);
    }
    if (!current->base()) return text_scalar(text);
    const SchemaHandle& base = *current->base();
    if (base.kind() != SchemaKind::Custom) return resolve_scalar(base, text);
    current = dynamic_cast<const CustomSchema*>(base.resolver().get());
    if (current == nullptr) return base.resolver()->resolve(text);
  }
}

std::string SchemaError::message() const {
  std::string text(kSchemaErrorPrefix);
  text += reason;
  return text;
}

// Loads with merge keys resolved and duplicate keys refused, and requires a mapping root. Only
// 'rules' and 'extends' are read. The first failing rule ends compilation with its error, while an
// 'extends' name found nowhere leaves the base empty without any error.
Result<std::shared_ptr<const CustomSchema>, SchemaError> compile_schema(
    std::string_view schema_yaml, const SchemaRegistry& registry) {
  Result<Node, LoadError> loaded =
      load_document(schema_yaml, /*resolve_merges=*/true, kSchemaMaxDepth,
                    /*allow_duplicate_keys=*/false);
  if (!loaded) return fail(fmt_load_error(loaded.error()));
  const Mapping* root = loaded.value().as_mapping();
  if (root == nullptr) return fail("schema must be a mapping");

  std::optional<SchemaHandle> base;
  std::vector<SchemaRule> rules;
  for (const auto& pair : root->pairs) {
    const PairKey key_node = key_of(pair);
    const Node& value = pair.second;
    std::optional<std::string_view> key = scalar_text(*key_node);
    if (!key) return fail(std::string(kExpectedScalar));
    if (*key == "rules") {
      const Sequence* items = value.as_sequence();
      if (items == nullptr) return fail("'rules' must be a sequence");
      rules.clear();
      for (const Node& item : items->items) {
        Result<SchemaRule, SchemaError> rule = compile_rule_mapping(item);
        if (!rule) return std::move(rule).error();
        rules.push_back(std::move(rule).value());
      }
    } else if (*key == "extends") {
      std::optional<std::string_view> name = scalar_text(value);
      if (!name) return fail(std::string(kExpectedScalar));
      base = base_schema_named(*name, registry);
    }
  }
  // The object is built non-const and only then handed out as const, which the destructor's
  // const_cast depends on.
  return std::shared_ptr<const CustomSchema>(
      std::make_shared<CustomSchema>(std::move(base), std::move(rules)));
}

// Compiles against the same registry it writes to, so a schema may extend the very entry it
// replaces and keep that old schema as its base. Nothing is inserted on failure.
std::optional<SchemaError> register_schema(std::string_view name, std::string_view schema_yaml,
                                           SchemaRegistry& registry) {
  Result<std::shared_ptr<const CustomSchema>, SchemaError> schema =
      compile_schema(schema_yaml, registry);
  if (!schema) return std::move(schema).error();
  registry.insert(std::string(name), SchemaHandle::custom(std::move(schema).value()));
  return std::nullopt;
}

}  // namespace vesk
