#include "python/direct/quick_typing.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/scalars/number_reading.h"
#include "core/scalars/scalar_resolution.h"

namespace vesk::py {
namespace {

// What a plain scalar's first byte tells under the json, core or yaml1.1
// reading.
enum class Lead : uint8_t {
  Unsure,  // blanks, control and non-ASCII bytes, signs, points, other letters
  Text,    // no typed value of the reading starts with it
  Digit,   // an int or a float, a prefixed or odd number, or text
  Word,    // t, f, n, i, T, F, N, I, ~: true, false, null, other words, or text
};

using LeadTable = std::array<Lead, 256>;

constexpr LeadTable make_lead_table(bool yaml11) {
  LeadTable table{};
  for (int byte = 0x21; byte < 0x7F; ++byte) {
    const char c = static_cast<char>(byte);
    Lead lead = Lead::Text;
    if (c >= '0' && c <= '9') {
      lead = Lead::Digit;
    } else if (std::string_view("tfniTFNI~").find(c) != std::string_view::npos) {
      lead = Lead::Word;
    } else if (can_start_core_value(c) || (yaml11 && can_start_yaml11_word(c))) {
      lead = Lead::Unsure;
    }
    table[static_cast<size_t>(byte)] = lead;
  }
  return table;
}

constexpr LeadTable kCoreLeads = make_lead_table(false);
constexpr LeadTable kYaml11Leads = make_lead_table(true);

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes of every number text of the readings that starts with a digit:
// decimal, octal and hexadecimal digits, prefixes, points, exponents and
// their signs.
constexpr std::array<bool, 256> make_number_bytes() {
  std::array<bool, 256> bytes{};
  for (char c : std::string_view("0123456789abcdefABCDEFxXoO.+-")) {
    bytes[static_cast<unsigned char>(c)] = true;
  }
  return bytes;
}
constexpr std::array<bool, 256> kNumberBytes = make_number_bytes();

// A printable ASCII byte no number has, which trimming blanks off the ends
// cannot remove either: "8080:80", "100m", "1 week" are text.
bool has_byte_of_no_number(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && !kNumberBytes[byte]) return true;
  }
  return false;
}

// An ASCII byte that is no blank: a text ending in one is its own trimmed
// text.
bool is_ascii_non_blank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F;
}

// Decimal digits, at most this many, never overflow an int64_t.
constexpr size_t kMostQuickDigits = 18;
// Decimal digits, at most this many, make an integer below 2^53, which a
// double holds exactly.
constexpr size_t kMostExactDigits = 15;
constexpr double kPowersOfTen[kMostExactDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

QuickTyping of_kind(QuickTyping::Kind kind) {
  QuickTyping typing;
  typing.kind = kind;
  return typing;
}

// A text that starts with a digit and is no plain int or float.
QuickTyping text_or_unsure(std::string_view text) {
  return has_byte_of_no_number(text) ? of_kind(QuickTyping::Kind::Text) : QuickTyping{};
}

// Digits alone (an int) or digits, one point and maybe more digits (a
// float; beyond 15 digits read by the full reading's own number reader).
QuickTyping number(std::string_view text) {
  size_t i = 0;
  int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (i == kMostQuickDigits) return {};
    value = value * 10 + (text[i] - '0');
  }
  if (i == text.size()) {
    QuickTyping typing = of_kind(QuickTyping::Kind::Int);
    typing.integer = value;
    return typing;
  }
  if (text[i] != '.') return text_or_unsure(text);
  const size_t point = i;
  for (++i; i < text.size(); ++i) {
    if (!is_digit(text[i])) return text_or_unsure(text);
    if (i <= kMostExactDigits) value = value * 10 + (text[i] - '0');
  }
  QuickTyping typing = of_kind(QuickTyping::Kind::Float);
  const size_t fraction_digits = text.size() - point - 1;
  if (text.size() - 1 <= kMostExactDigits) {
    // Both are doubles exactly and the division rounds once: the correctly
    // rounded value of the text, as the number reader gives it.
    typing.real = static_cast<double>(value) / kPowersOfTen[fraction_digits];
    return typing;
  }
  const std::optional<double> real = read_float(text);
  if (!real) return {};
  typing.real = *real;
  return typing;
}

// The other words of t, f, n, i in either case that some reading types.
bool is_other_typed_word(std::string_view text) {
  const auto is_one_of = [text](std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
      if (text == word) return true;
    }
    return false;
  };
  switch (text.size()) {
    case 1: return is_one_of({"n", "N"});
    case 2: return is_one_of({"no", "No", "NO"});
    case 3: return is_one_of({"nan", "NaN", "NAN", "inf", "Inf", "INF"});
    case 4: return is_one_of({"True", "TRUE", "Null", "NULL"});
    case 5: return is_one_of({"False", "FALSE"});
    case 8: return text == "infinity";
    default: return false;
  }
}

QuickTyping word(std::string_view text) {
  if (text == "true") return of_kind(QuickTyping::Kind::True);
  if (text == "false") return of_kind(QuickTyping::Kind::False);
  if (text == "null" || text == "~") return of_kind(QuickTyping::Kind::Null);
  if (is_other_typed_word(text) || !is_ascii_non_blank(text.back())) return {};
  return of_kind(QuickTyping::Kind::Text);
}

}  // namespace

QuickTyping quick_typing(SchemaKind kind, std::string_view text) {
  const LeadTable* leads = nullptr;
  switch (kind) {
    case SchemaKind::Failsafe: return of_kind(QuickTyping::Kind::Text);
    case SchemaKind::Custom: return {};
    case SchemaKind::Json:
    case SchemaKind::Core: leads = &kCoreLeads; break;
    case SchemaKind::Yaml11: leads = &kYaml11Leads; break;
  }
  if (text.empty()) return {};
  switch ((*leads)[static_cast<unsigned char>(text[0])]) {
    case Lead::Unsure: return {};
    case Lead::Text: return of_kind(QuickTyping::Kind::Text);
    case Lead::Digit: return number(text);
    case Lead::Word: return word(text);
  }
  return {};
}

}  // namespace vesk::py
