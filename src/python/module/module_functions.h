// The module functions: one row per function, in the alphabetical order in
// which the module adds them. Each row is all the interpreter and the API
// description records learn about the function; adding a function is adding
// its row here and its implementation (see binding/callable.h for the
// implementation's signature).
#ifndef VESK_PYTHON_MODULE_MODULE_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_MODULE_FUNCTIONS_H_

#include <array>

#include "python/binding/callable.h"
#include "python/binding/parameter.h"
#include "python/bridge/tag_handlers.h"
#include "python/bridge/type_handlers.h"
#include "python/module/dumping_functions.h"
#include "python/module/front_matter_functions.h"
#include "python/module/language_functions.h"
#include "python/module/loading_functions.h"
#include "python/module/schema_functions.h"
#include "python/stream/event_collection.h"

namespace vesk::py {

// Annotation texts shared by many rows, so a type is spelled once; they are what the API
// description shows for a parameter or return, and the table itself checks nothing against them.
inline constexpr Expr kStrAnnotation = annotation("str");
// "Py<PyAny>" marks the parameters that take any Python object, such as the handlers of
// register_tag and register_type and the obj of validate_custom_types.
inline constexpr Expr kAnyObjectAnnotation = annotation("Py<PyAny>");
// Shared by the boolean settings below, resolve_merges and allow_duplicate_keys.
inline constexpr Expr kBoolAnnotation = annotation("bool");

// The loading settings shared by the loading functions, after their input.
inline constexpr Param kSchemaParam{"schema", kStrAnnotation, default_str("core")};
// 1000 is also the default of the YAML class constructor and of YamlRecord::max_depth, so module
// functions and a default YAML instance apply the same nesting limit.
inline constexpr Param kMaxDepthParam{"max_depth", annotation("int"), default_int(1000)};
// Duplicate keys are refused unless the caller passes True; the YAML constructor has the same
// default.
inline constexpr Param kAllowDuplicateKeysParam{"allow_duplicate_keys", kBoolAnnotation,
                                                default_bool(false)};
// Only parse and parse_all_docs list this parameter, ahead of schema, so for them a third
// positional argument is the schema; parse_file, safe_load and safe_loads take no resolve_merges
// at all.
inline constexpr Param kResolveMergesParam{"resolve_merges", kBoolAnnotation, default_bool(true)};

// std::to_array sizes the table from its rows. In each row the params order is the positional
// order Python callers use, defaults make a parameter optional, and impl is the C++ body that
// runs. Two names may share one body: from_dict and safe_dump both run safe_dump, so they behave
// alike. Input types differ by row: parse and parse_stream accept str or bytes, while
// parse_all_docs, safe_load and safe_loads declare only str. parse_stream, read_markdown and
// read_markdown_str reuse kMaxDepthParam, so they share its default of 1000.
inline constexpr auto kModuleFunctions = std::to_array<FunctionDesc>({
    {
        .name = "clear_tag_handlers",
        .params = {},
        .returns = kNoneConstant,
        .doc = "Clear all tag handlers.",
        .impl = clear_tag_handlers,
    },
    {
        .name = "clear_type_handlers",
        .params = {},
        .returns = kNoneConstant,
        .doc = "Clear all custom type handlers.",
        .impl = clear_type_handlers,
    },
    {
        .name = "detect_language",
        .params = {},
        .returns = kStrAnnotation,
        .doc = "Detect the system default language.",
        .impl = detect_language,
    },
    {
        .name = "dump_file",
        .params = {{
            {"data", annotation("Any")},
            {"path", kStrAnnotation},
        }},
        .returns = annotation("None"),
        .doc = "Serialize a Python object to YAML and write to a file.",
        .impl = dump_file,
    },
    {
        .name = "from_dict",
        .params = {{{"data", annotation("dict[str, Any] | list[Any]")}}},
        .returns = kStrAnnotation,
        .doc = "Convert a Python dict/list to a YAML string (auto-selects block/flow style).",
        .impl = safe_dump,
    },
    {
        .name = "from_json",
        .params = {{{"json_str", kStrAnnotation}}},
        .returns = kStrAnnotation,
        .doc = "Convert a JSON string to a YAML string.",
        .impl = from_json,
    },
    {
        .name = "get_language",
        .params = {},
        .returns = kStrAnnotation,
        .doc = "Return the current error message language.",
        .impl = get_language,
    },
    {
        .name = "list_languages",
        .params = {},
        .returns = annotation("list[str]"),
        .doc = "List supported language codes.",
        .impl = list_languages,
    },
    {
        .name = "negotiate_language",
        .params = {{
            {"user_locales", annotation("list[str]")},
            {"default", kStrAnnotation, default_str("en")},
        }},
        .returns = kStrAnnotation,
        .doc = "Negotiate a language from user locale list and default.",
        .impl = negotiate_language,
    },
    {
        .name = "parse",
        .params = {{
            {"yaml", annotation("str | bytes")},
            kResolveMergesParam,
            kSchemaParam,
            kMaxDepthParam,
            kAllowDuplicateKeysParam,
        }},
        .returns = annotation("YamlDocument"),
        .doc = "Parse a YAML string (str or bytes) and return an editable `YamlDocument`.",
        .impl = parse,
    },
    {
        .name = "parse_all_docs",
        .params = {{
            {"yaml", kStrAnnotation},
            kResolveMergesParam,
            kSchemaParam,
            kMaxDepthParam,
            kAllowDuplicateKeysParam,
        }},
        .returns = annotation("list[YamlDocument]"),
        .doc = "Parse a multi-document YAML stream and return all `YamlDocument` objects.",
        .impl = parse_all_docs,
    },
    {
        .name = "parse_file",
        .params = {{
            {"path", kStrAnnotation},
            kSchemaParam,
            kMaxDepthParam,
            kAllowDuplicateKeysParam,
        }},
        .returns = annotation("YamlDocument"),
        .doc = "Parse a YAML file and return an editable `YamlDocument`.",
        .impl = parse_file,
    },
    {
        .name = "parse_stream",
        .params = {{
            {"yaml", annotation("str | bytes")},
            {"on_event", annotation("Callable[[dict[str, Any]], bool] | None"), default_none()},
            kMaxDepthParam,
        }},
        .returns = annotation("StreamIterator | None"),
        .doc = "Event-stream parsing. With `on_event` callback, consumes events and returns "
               "`None`. Otherwise returns a lazy `StreamIterator`.",
        .impl = parse_stream,
    },
    {
        .name = "read_markdown",
        .params = {{
            {"path", kStrAnnotation},
            kSchemaParam,
            kMaxDepthParam,
        }},
        .returns = annotation("tuple[dict[str, Any] | None, str]"),
        .doc = "Read a Markdown file and extract YAML front matter, returning "
               "`(frontmatter, body)`.",
        .impl = read_markdown,
    },
    {
        .name = "read_markdown_str",
        .params = {{
            {"content", kStrAnnotation},
            kSchemaParam,
            kMaxDepthParam,
        }},
        .returns = annotation("tuple[dict[str, Any] | None, str]"),
        .doc = "Extract YAML front matter from a Markdown string, returning "
               "`(frontmatter, body)`.",
        .impl = read_markdown_str,
    },
    {
        .name = "register_schema",
        .params = {{
            {"name", kStrAnnotation},
            {"schema_yaml", kStrAnnotation},
        }},
        .returns = kNoneConstant,
        .doc = "Register a YAML Schema Language schema under a name.\n"
               "\n"
               "`schema_yaml` is a schema definition in YAML format:\n"
               "```yaml\n"
               "name: myapp\n"
               "extends: core\n"
               "rules:\n"
               "  - pattern: \"^0x[0-9a-fA-F]+$\"\n"
               "    type: int\n"
               "```\n"
               "\n"
               "Once registered, the schema can be used as `YAML(schema=\"myapp\")`.",
        .impl = register_schema,
    },
    {
        .name = "register_tag",
        .params = {{
            {"name", kStrAnnotation},
            {"handler", kAnyObjectAnnotation},
            {"priority", annotation("u32"), default_int(0)},
        }},
        .returns = kNoneConstant,
        .doc = "Register a custom tag handler.",
        .impl = register_tag,
    },
    {
        .name = "register_type",
        .params = {{
            {"name", kStrAnnotation},
            {"handler", kAnyObjectAnnotation},
        }},
        .returns = kNoneConstant,
        .doc = "Register a custom type handler (CustomType protocol).",
        .impl = register_type,
    },
    {
        .name = "remove_tag",
        .params = {{{"name", kStrAnnotation}}},
        .returns = kNoneConstant,
        .doc = "Remove a specific tag handler.",
        .impl = remove_tag,
    },
    {
        .name = "remove_type",
        .params = {{{"name", kStrAnnotation}}},
        .returns = kNoneConstant,
        .doc = "Remove a specific custom type handler.",
        .impl = remove_type,
    },
    {
        .name = "safe_dump",
        .params = {{{"data", annotation("dict[str, Any] | list[Any]")}}},
        .returns = kStrAnnotation,
        .doc = "Serialize a Python dict/list to a YAML string.",
        .impl = safe_dump,
    },
    {
        .name = "safe_load",
        .params = {{
            {"yaml", kStrAnnotation},
            kSchemaParam,
            kMaxDepthParam,
            kAllowDuplicateKeysParam,
        }},
        .returns = annotation("dict[str, Any] | list[Any]"),
        .doc = "Parse YAML into a Python dict/list, resolving anchors and merges.",
        .impl = safe_load,
    },
    {
        .name = "safe_loads",
        .params = {{
            {"yaml", kStrAnnotation},
            kSchemaParam,
            kMaxDepthParam,
            kAllowDuplicateKeysParam,
        }},
        .returns = annotation("list[dict[str, Any] | list[Any]]"),
        .doc = "Parse a multi-document YAML stream into a list of dicts/lists.",
        .impl = safe_loads,
    },
    {
        .name = "set_language",
        .params = {{{"lang", kStrAnnotation}}},
        .returns = annotation("None"),
        .doc = "Set the error message language.",
        .impl = set_language,
    },
    {
        .name = "validate_custom_types",
        .params = {{{"obj", kAnyObjectAnnotation}}},
        .returns = kNoneConstant,
        .doc = "Validate a Python object against all registered CustomType validators.\n"
               "\n"
               "Recursively walks dicts and lists. For each value that matches a\n"
               "registered type's `python_type`, calls the handler's `validate` method.\n"
               "Raises `ValueError` if any value fails validation.",
        .impl = validate_custom_types,
    },
});

// Runs at compile time over any table whose rows have a name. It asks that each name be strictly
// less than the next, so a repeated name fails just as a misplaced one does.
constexpr bool names_in_order(const auto& table) {
  // Starting at 1 lets an empty or one-row table pass; checking neighbouring pairs suffices,
  // because a strict order carries across the whole table.
  for (size_t i = 1; i < table.size(); ++i) {
    // Written with < alone, so the name type needs only operator<. Example: "clear_tag_handlers"
    // comes before "clear_type_handlers" because, after the shared "clear_t", 'a' is less than
    // 'y'; "parse" comes before "parse_all_docs" because a prefix sorts first.
    if (!(table[i - 1].name < table[i].name)) return false;
  }
  return true;
}
// module.cc makes the function objects in row order and appends each name to __all__ as it goes,
// so this assertion is what keeps __all__ sorted; a misplaced row stops the build.
static_assert(names_in_order(kModuleFunctions),
              "module functions are added in alphabetical order; keep the rows sorted");

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_MODULE_FUNCTIONS_H_
