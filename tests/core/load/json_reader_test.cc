/*
 * Checks read_json_node, which turns JSON text into a Node tree or a JsonReadError, by emitting
 * each tree as YAML with default EmitOptions and comparing the text. The read helper folds both
 * outcomes into one string, so each case is a single row of input and expected output. A success
 * gives the YAML; a failure gives "ERR " plus the failure text with its line and column. Rows
 * cover number ranges, key order, nesting limits and the quoting of strings that YAML would read
 * as another type.
 */
#include "core/load/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/emit/emitter.h"

namespace vesk {
namespace {

// The tree as YAML text, or "ERR " and the failure text.
std::string read(const std::string& json) {
  Result<Node, JsonReadError> node = read_json_node(json);
  // A read failure returns here, before anything is emitted.
  if (!node.ok()) return "ERR " + node.error().text;
  // "EMIT FAILED" keeps an emitter failure apart from a read failure, which always begins with
  // "ERR ".
  Result<std::string, EmitError> text = emit_document(node.value(), EmitOptions{});
  return text.ok() ? text.value() : "EMIT FAILED";
}

// For depth 2 this is "[[]]": depth nested sequences, the innermost empty.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// For depth 2 this gives {"a":{"a":1}}; each level adds the five characters {"a": before the next
// brace.
std::string nested_objects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  return text + std::string(depth, '}');
}

// Shared by both row tables: name labels a failing row, json is the input and result is the
// expected output of read.
struct Row {
  const char* name;
  std::string json;
  std::string result;
};

// The reference results of a JSON reader at its default settings, one row
// per case; values as the YAML they are written as.
TEST(JsonReader, ReferenceRows) {
  // Columns count bytes from 1, with 0 for an end met on empty input or right after a line break.
  // In "utf8 before error", '[' and '"' take one byte each, é two and 日 three, then '"', ',' and a
  // space, so x sits at byte 11. Keys come out in byte order ("B", "a", "b", "é"), and a repeated
  // key keeps its last value. Integers past 64 bits keep their digits, while 1e-400 becomes 0 and
  // -1e-400 becomes -0.0.
  const Row rows[] = {
      {"empty", "", "ERR EOF while parsing a value at line 1 column 0"},
      {"obj then letter", "{} a", "ERR trailing characters at line 1 column 4"},
      {"array with blanks+LF", "  [1, 2]\n", "- 1\n- 2\n"},
      {"key order b,a", "{\"b\":1,\"a\":2,\"B\":3,\"\xc3\xa9\":4}", "B: 3\na: 2\nb: 1\n\xc3\xa9: 4\n"},
      {"duplicate key", "{\"a\":1,\"b\":0,\"a\":2}", "a: 2\nb: 0\n"},
      {"u64 max", "18446744073709551615", "18446744073709551615\n"},
      {"u64 max+1", "18446744073709551616", "18446744073709551616\n"},
      {"i64 min", "-9223372036854775808", "-9223372036854775808\n"},
      {"i64 min-1", "-9223372036854775809", "-9223372036854775809\n"},
      {"i64 max+1", "9223372036854775808", "9223372036854775808\n"},
      {"1.0", "1.0", "1\n"},
      {"1e2", "1e2", "100\n"},
      {"0.5", "0.5", "0.5\n"},
      {"-0", "-0", "-0.0\n"},
      {"-0.0", "-0.0", "-0.0\n"},
      {"thirty digits", "123456789012345678901234567890", "123456789012345678901234567890\n"},
      {"-1e-400", "-1e-400", "-0.0\n"},
      {"long fraction", "0.1000000000000000055511151231257827", "0.1\n"},
      {"1e400", "1e400", "ERR number out of range at line 1 column 5"},
      {"1e-400", "1e-400", "0\n"},
      {"trailing comma arr", "[1,]", "ERR trailing comma at line 1 column 4"},
      {"trailing comma obj", "{\"a\":1,}", "ERR trailing comma at line 1 column 8"},
      {"missing colon", "{\"a\" 1}", "ERR expected `:` at line 1 column 6"},
      {"non-string key", "{1:2}", "ERR key must be a string at line 1 column 2"},
      {"unterminated string", "\"abc", "ERR EOF while parsing a string at line 1 column 4"},
      {"unterminated list multiline", "[\n 1,\n 2\n", "ERR EOF while parsing a list at line 4 column 0"},
      {"control char in string", "\"a\x01" "b\"",
       "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"lone surrogate", "\"\\ud800\"", "ERR unexpected end of hex escape at line 1 column 8"},
      {"bad escape", "\"\\x\"", "ERR invalid escape at line 1 column 3"},
      {"truncated literal", "tru", "ERR EOF while parsing a value at line 1 column 3"},
      {"literal then junk", "nul x", "ERR expected ident at line 1 column 4"},
      {"leading zero", "01", "ERR invalid number at line 1 column 2"},
      {"NaN", "NaN", "ERR expected value at line 1 column 1"},
      {"1.5e", "1.5e", "ERR EOF while parsing a value at line 1 column 4"},
      {"minus only", "-", "ERR EOF while parsing a value at line 1 column 1"},
      {".5", ".5", "ERR expected value at line 1 column 1"},
      {"1.", "1.", "ERR EOF while parsing a value at line 1 column 2"},
      {"+1", "+1", "ERR expected value at line 1 column 1"},
      {"BOM", "\xef\xbb\xbf{}", "ERR expected value at line 1 column 1"},
      {"two values", "{\"a\":1}{\"b\":2}", "ERR trailing characters at line 1 column 8"},
      {"error line 3", "{\n  \"a\": 1,\n  \"b\": x\n}", "ERR expected value at line 3 column 8"},
      {"utf8 before error", "[\"\xc3\xa9\xe6\x97\xa5\", x]", "ERR expected value at line 1 column 11"},
      {"tab before error", "[\t\tx]", "ERR expected value at line 1 column 4"},
      {"nesting 128", nested_arrays(128), "ERR recursion limit exceeded at line 1 column 128"},
      {"nested obj 128", nested_objects(128), "ERR recursion limit exceeded at line 1 column 636"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.json), row.result) << row.name;
  // The nesting rows fail at the 128th opening bracket: column 128 for arrays, and 127 × 5 + 1 =
  // 636 for objects, where the 128th '{' starts. One level less still reads: 127 arrays end in an
  // innermost "[]", and 127 objects begin with a key "a" whose value is indented below it.
  const std::string deepest = read(nested_arrays(127));
  EXPECT_EQ(deepest.rfind("[]\n"), deepest.size() - 3);
  EXPECT_EQ(read(nested_objects(127)).substr(0, 4), "a:\n ");
}

// The column is that of the byte where reading stopped; in "[1 22]" it is 4, the first '2', which
// follows 1 without a comma.
TEST(JsonReader, MoreFailurePositions) {
  const Row rows[] = {
      {"open list", "[", "ERR EOF while parsing a list at line 1 column 1"},
      {"open object", "{", "ERR EOF while parsing an object at line 1 column 1"},
      {"after key", "{\"a\"", "ERR EOF while parsing an object at line 1 column 4"},
      {"after colon", "{\"a\":", "ERR EOF while parsing a value at line 1 column 5"},
      {"missing comma", "[1 22]", "ERR expected `,` or `]` at line 1 column 4"},
      {"missing comma obj", "{\"a\":1 \"b\":2}", "ERR expected `,` or `}` at line 1 column 8"},
      {"leading zero in list", "[01]", "ERR invalid number at line 1 column 3"},
      {"leading comma", "[,1]", "ERR expected value at line 1 column 2"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.json), row.result) << row.name;
}

// A string is quoted when its plain form would read as a number, boolean, null or empty value, as
// "1", "true", "null" and "" show, while "abc" stays plain. "a: b" is quoted because plain it
// would read as a mapping, and keys such as "123" follow the same rule.
TEST(JsonReader, StringsThatWouldReadAsOtherTypesAreQuoted) {
  EXPECT_EQ(read("[\"1\", \"true\", \"null\", \"\", \"abc\", \"a: b\"]"),
            "- \"1\"\n- \"true\"\n- \"null\"\n- \"\"\n- abc\n- \"a: b\"\n");
  EXPECT_EQ(read("{\"123\": null, \"x\": [], \"z\": {}}"), "\"123\": null\nx: []\nz: {}\n");
  // Texts a YAML 1.1 reader types, and a merge key.
  EXPECT_EQ(read("{\"<<\": {\"a\": \"yes\"}, \"d\": [\"2024-01-15\", \"1_000\", \"off\"]}"),
            "\"<<\":\n  a: \"yes\"\nd:\n  - \"2024-01-15\"\n  - \"1_000\"\n  - \"off\"\n");
  // Integers stay as written, while 1e20 is emitted with ".0" so the YAML still reads as a float;
  // true and false stay plain.
  EXPECT_EQ(read("[9223372036854775807, 1e20, -1e20, true, false]"),
            "- 9223372036854775807\n- 100000000000000000000.0\n- -100000000000000000000.0\n"
            "- true\n- false\n");
}

}  // namespace
}  // namespace vesk
