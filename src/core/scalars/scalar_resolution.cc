#include "core/scalars/scalar_resolution.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "core/scalars/number_reading.h"
#include "core/scalars/unicode_text.h"
#include "core/scalars/yaml11_typing.h"
#include "kerval/chars.h"

namespace vesk {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool is_one_of(std::string_view t, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (t == w) return true;
  }
  return false;
}

bool is_null_word(std::string_view t) {
  return t.empty() || is_one_of(t, {"~", "null", "Null", "NULL"});
}
bool is_true_word(std::string_view t) { return is_one_of(t, {"true", "True", "TRUE"}); }
bool is_false_word(std::string_view t) { return is_one_of(t, {"false", "False", "FALSE"}); }

// An ASCII byte that is not White_Space: a text that starts and ends with
// one trims to itself.
bool is_ascii_non_blank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && !is_unicode_white_space(byte);
}

// trim_unicode_white_space, without decoding the ends of the usual text.
std::string_view trimmed(std::string_view text) {
  if (!text.empty() && is_ascii_non_blank(text.front()) && is_ascii_non_blank(text.back())) {
    return text;
  }
  return trim_unicode_white_space(text);
}

bool has_prefix(std::string_view t, char a, char b1, char b2) {
  return t.size() >= 2 && t[0] == a && (t[1] == b1 || t[1] == b2);
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// "0o" or "0x" in either case: an octal or hexadecimal integer, or text.
bool has_integer_prefix(std::string_view t) {
  return has_prefix(t, '0', 'o', 'O') || has_prefix(t, '0', 'x', 'X');
}

bool has_float_marker(std::string_view t) { return t.find_first_of(".eE") != t.npos; }

// Rules 5 and 6 of both the json and the core reading.
ResolvedScalar resolve_decimal_number(std::string_view original, std::string_view t) {
  if (has_float_marker(t)) {
    if (auto value = read_float(t)) return float_scalar(*value);
    return text_scalar(original);
  }
  if (auto value = read_integer(t, 10)) return int_scalar(*value);
  return text_scalar(original);
}

// True when `text` is surely text under the core reading, and so under the
// json one, whose values are a subset: it starts with an ASCII character
// that is neither White_Space nor a possible first character of a typed
// value. Most text values of a document are settled by this one test.
// A text that starts with a letter and is longer than "false", the longest
// word of any reading: no word, and no number either.
bool is_longer_than_any_word(std::string_view t) {
  return t.size() > 5 && kerval::is_ascii_alpha(static_cast<unsigned char>(t[0]));
}

// False for texts neither the yaml1.1 reading nor a YAML 1.1 reader can
// type beyond the core reading, found from their ends: most texts. Typed
// texts start with a digit, a sign, '.', '~', '<', '=' or the first letter
// of a word, or with a blank or a non-ASCII byte (a reading trims Unicode
// white space first); a word is at most five letters, and a longer text
// is one only when it may end in white space.
bool may_be_yaml11_value(std::string_view text) {
  const char first = text.front();
  switch (first) {
    case 'y': case 'Y': case 'n': case 'N': case 'o': case 'O':
    case 't': case 'T': case 'f': case 'F': {
      const auto last = static_cast<unsigned char>(text.back());
      return text.size() <= 5 || last >= 0x80 || last == ' ' || last == '\t';
    }
    case '+': case '-': case '.': case '~': case '<': case '=': case ' ': case '\t':
      return true;
    default:
      return (first >= '0' && first <= '9') || static_cast<unsigned char>(first) >= 0x80;
  }
}

bool is_surely_core_text(std::string_view text) {
  return !text.empty() && is_ascii_non_blank(text[0]) && !can_start_core_value(text[0]);
}

}  // namespace

bool is_special_float_literal(std::string_view text) {
  switch (text.size()) {
    case 3: return is_one_of(text, {"inf", "Inf", "INF", "nan", "NaN", "NAN"});
    case 4:
      return is_one_of(text,
                       {".inf", ".Inf", ".INF", "-inf", "-Inf", "-INF", ".nan", ".NaN", ".NAN"});
    case 5: return is_one_of(text, {"-.inf", "-.Inf", "-.INF"});
    default: return false;
  }
}

ResolvedScalar resolve_json_scalar(std::string_view text) {
  if (is_surely_core_text(text)) return text_scalar(text);
  const std::string_view t = trimmed(text);
  // No word starts with a digit: numbers skip the word tests.
  if (!t.empty() && is_decimal_digit(t[0]) && !has_integer_prefix(t)) {
    return resolve_decimal_number(text, t);
  }
  if (is_null_word(t)) return null_scalar();
  if (is_true_word(t)) return bool_scalar(true);
  if (is_false_word(t)) return bool_scalar(false);
  if (is_special_float_literal(t)) return text_scalar(text);
  if (has_integer_prefix(t)) return text_scalar(text);
  return resolve_decimal_number(text, t);
}

ResolvedScalar resolve_core_scalar(std::string_view text) {
  if (is_surely_core_text(text)) return text_scalar(text);
  const std::string_view t = trimmed(text);
  if (t.empty() || t == "~") return null_scalar();
  if (!can_start_core_value(t[0])) return text_scalar(text);
  if (is_longer_than_any_word(t)) return text_scalar(text);
  // No word starts with a digit: numbers skip the word tests.
  if (is_decimal_digit(t[0]) && !has_integer_prefix(t)) return resolve_decimal_number(text, t);
  if (is_null_word(t)) return null_scalar();
  if (is_true_word(t)) return bool_scalar(true);
  if (is_false_word(t)) return bool_scalar(false);
  if (is_one_of(t, {"inf", "Inf", "INF", ".inf", ".Inf", ".INF"})) return float_scalar(kInfinity);
  if (is_one_of(t, {"-inf", "-Inf", "-INF", "-.inf", "-.Inf", "-.INF"})) {
    return float_scalar(-kInfinity);
  }
  if (is_one_of(t, {"nan", "NaN", "NAN", ".nan", ".NaN", ".NAN"})) {
    return float_scalar(std::numeric_limits<double>::quiet_NaN());
  }
  // A prefixed text is an integer or nothing: "0x1.5" does not fall through
  // to the float reading.
  if (has_prefix(t, '0', 'o', 'O')) {
    if (auto value = read_integer(t.substr(2), 8)) return int_scalar(*value);
    return text_scalar(text);
  }
  if (has_prefix(t, '0', 'x', 'X')) {
    if (auto value = read_integer(t.substr(2), 16)) return int_scalar(*value);
    return text_scalar(text);
  }
  return resolve_decimal_number(text, t);
}

namespace {

// The words the yaml1.1 reading adds to the core one, on a trimmed text.
std::optional<bool> yaml11_word(std::string_view t) {
  if (is_one_of(t, {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
  if (is_one_of(t, {"n", "N", "no", "No", "NO", "off", "Off", "OFF"})) return false;
  return std::nullopt;
}

}  // namespace

ResolvedScalar resolve_yaml11_scalar(std::string_view text) {
  if (is_surely_core_text(text) && !can_start_yaml11_word(text[0])) return text_scalar(text);
  const std::string_view t = trimmed(text);
  // The yaml1.1 words start with letters: a number reads as in core.
  if (!t.empty() && is_decimal_digit(t[0])) return resolve_core_scalar(text);
  if (is_longer_than_any_word(t)) return text_scalar(text);
  if (std::optional<bool> word = yaml11_word(t)) return bool_scalar(*word);
  return resolve_core_scalar(text);
}

bool is_yaml11_word(std::string_view text) {
  if (text.empty() || (is_surely_core_text(text) && !can_start_yaml11_word(text[0]))) {
    return false;
  }
  const std::string_view t = trimmed(text);
  return !is_longer_than_any_word(t) && yaml11_word(t).has_value();
}

std::optional<IntegerText> core_integer_text(std::string_view text) {
  std::string_view t = trimmed(text);
  IntegerText integer;
  if (has_prefix(t, '0', 'o', 'O')) {
    integer.base = 8;
    t.remove_prefix(2);
  } else if (has_prefix(t, '0', 'x', 'X')) {
    integer.base = 16;
    t.remove_prefix(2);
  }
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    integer.negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t) {
    const bool digit = integer.base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                          : c >= '0' && c < '0' + integer.base;
    if (!digit) return std::nullopt;
  }
  integer.digits = t;
  return integer;
}

bool plain_scalar_needs_quotes(std::string_view text) {
  if (!std::holds_alternative<std::string_view>(resolve_core_scalar(text))) return true;
  if (core_integer_text(text)) return true;  // wider than 64 bits
  if (may_be_yaml11_value(text)) {
    // What the core reading types is quoted above: of the yaml1.1 one, its
    // own words are left.
    if (is_yaml11_word(text) || yaml11_reader_types(text)) return true;
  }
  if (text.front() == ' ' || text.back() == ' ') return true;
  // A plain "---" or "..." at the start of a line would end the document.
  if (text.starts_with("---") || text.starts_with("...")) {
    if (text.size() == 3 || text[3] == ' ' || text[3] == '\t') return true;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    DecodedChar c = decode_utf8_at(rest);
    if (c.code == kNotACharacter) return true;
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return true;
    if (c.code == 0xA0 || c.code == kerval::kBom) return true;
    // Line and paragraph separators: a YAML 1.1 reader breaks lines there.
    if (c.code == 0x2028 || c.code == 0x2029) return true;
    if (!kerval::is_printable(c.code)) return true;
    rest.remove_prefix(c.length);
  }
  return false;
}

}  // namespace vesk
