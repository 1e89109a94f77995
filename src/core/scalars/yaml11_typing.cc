#include "core/scalars/yaml11_typing.h"

#include <re2/re2.h>

#include <initializer_list>

namespace vesk {
namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// The number and timestamp rules in one pattern, a superset of each
// reader's own (exponents with or without a sign, any digit before a base
// 60 part, one- or two-digit months and days). Readers that take "_" in
// every number (ruamel.yaml in its 1.2 mode) read a sign followed by digits
// and "_" alone ("+_0", or "+_", on which it fails) as an integer and an
// exponent without a point ("0_1e3") as a float.
const RE2& number_or_timestamp() {
  static const RE2* const pattern = [] {
    RE2::Options options;
    options.set_log_errors(false);
    return new RE2(
        "[-+]?(?:0b[01_]+|0o?[0-7_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*(?::[0-5]?[0-9])*)"
        "|[-+][0-9_]+"
        "|[-+]?(?:[0-9][0-9_]*(?::[0-5]?[0-9])*\\.[0-9_]*|\\.[0-9_]+)(?:[eE][-+]?[0-9]+)?"
        "|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
        "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
        "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}"
        "(?:(?:[Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]*)?"
        "(?:[ \\t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?)?",
        options);
  }();
  return *pattern;
}

// The bytes a number or timestamp of the pattern can hold: a text with any
// other byte is refused before the pattern runs.
bool only_number_bytes(std::string_view text) {
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (digit || hex_letter) continue;
    switch (c) {
      case '_': case ':': case '.': case '+': case '-': case ' ': case '\t':
      case 'x': case 'o': case 'T': case 't': case 'Z':
      case 'i': case 'n': case 'I': case 'N':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool yaml11_reader_types(std::string_view text) {
  if (text.empty()) return true;
  switch (text.front()) {
    case '-': case '+': case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return only_number_bytes(text) &&
             RE2::FullMatch(re2::StringPiece(text.data(), text.size()), number_or_timestamp());
    case 'y': case 'Y': return is_one_of(text, {"y", "Y", "yes", "Yes", "YES"});
    case 'n': case 'N': return is_one_of(text, {"n", "N", "no", "No", "NO", "null", "Null", "NULL"});
    case 'o': case 'O': return is_one_of(text, {"on", "On", "ON", "off", "Off", "OFF"});
    case 't': case 'T': return is_one_of(text, {"true", "True", "TRUE"});
    case 'f': case 'F': return is_one_of(text, {"false", "False", "FALSE"});
    case '~': return text.size() == 1;
    case '<': return text == "<<";
    case '=': return text.size() == 1;
    default: return false;
  }
}

}  // namespace vesk
