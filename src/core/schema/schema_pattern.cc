#include "core/schema/schema_pattern.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/scalars/unicode_text.h"

namespace vesk {
namespace {

// Class items (text that can stand between "[" and "]") of the Unicode
// classes RE2 reads as ASCII-only.
constexpr std::string_view kWordItems = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
// White_Space: U+0009..U+000D, U+0085 and the separators (\p{Z}).
constexpr std::string_view kSpaceItems = "\\t\\n\\x{0B}\\f\\r\\x{85}\\p{Z}";
// The complement of White_Space, spelled out so that it also works inside a
// negated class. No character outside White_Space case-folds into it, so
// (?i) leaves the set unchanged.
constexpr std::string_view kNonSpaceItems =
    "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}"
    "\\x{1681}-\\x{1FFF}\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}"
    "\\x{2060}-\\x{2FFF}\\x{3001}-\\x{10FFFF}";
// Items for \p{ASCII} and its negation, chosen in property_piece.
constexpr std::string_view kAsciiItems = "\\x{0}-\\x{7F}";
constexpr std::string_view kNonAsciiItems = "\\x{80}-\\x{10FFFF}";

// What a class escape or property stands for. Usually items to put inside a
// class; \W is the one set RE2 can only write as a negated class of its own
// (`complement`), which no other class can be merged into.
struct ClassPiece {
  // Text valid between "[" and "]", such as "\p{Nd}".
  std::string items;
  // Set only for \W: its items must be written as a "[^...]" class of their own.
  bool complement = false;
};

// General categories by loose name: letters lowered, blanks, "_" and "-"
// removed. Short and long names and the usual aliases.
struct CategoryName {
  // Compared with the output of loose_name.
  std::string_view loose;
  // The name written after \p in the translated pattern.
  std::string_view canonical;
};

// Searched in order: "Uppercase_Letter" loosens to "uppercaseletter" and maps to "Lu". Several
// loose names share one canonical name.
constexpr CategoryName kCategories[] = {
    {"l", "L"},       {"letter", "L"},
    {"lu", "Lu"},     {"uppercaseletter", "Lu"},
    {"ll", "Ll"},     {"lowercaseletter", "Ll"},
    {"lt", "Lt"},     {"titlecaseletter", "Lt"},
    {"lm", "Lm"},     {"modifierletter", "Lm"},
    {"lo", "Lo"},     {"otherletter", "Lo"},
    {"m", "M"},       {"mark", "M"},
    {"combiningmark", "M"},
    {"mn", "Mn"},     {"nonspacingmark", "Mn"},
    {"mc", "Mc"},     {"spacingmark", "Mc"},
    {"me", "Me"},     {"enclosingmark", "Me"},
    {"n", "N"},       {"number", "N"},
    {"nd", "Nd"},     {"decimalnumber", "Nd"},
    {"digit", "Nd"},
    {"nl", "Nl"},     {"letternumber", "Nl"},
    {"no", "No"},     {"othernumber", "No"},
    {"p", "P"},       {"punctuation", "P"},
    {"punct", "P"},
    {"pc", "Pc"},     {"connectorpunctuation", "Pc"},
    {"pd", "Pd"},     {"dashpunctuation", "Pd"},
    {"ps", "Ps"},     {"openpunctuation", "Ps"},
    {"pe", "Pe"},     {"closepunctuation", "Pe"},
    {"pi", "Pi"},     {"initialpunctuation", "Pi"},
    {"pf", "Pf"},     {"finalpunctuation", "Pf"},
    {"po", "Po"},     {"otherpunctuation", "Po"},
    {"s", "S"},       {"symbol", "S"},
    {"sm", "Sm"},     {"mathsymbol", "Sm"},
    {"sc", "Sc"},     {"currencysymbol", "Sc"},
    {"sk", "Sk"},     {"modifiersymbol", "Sk"},
    {"so", "So"},     {"othersymbol", "So"},
    {"z", "Z"},       {"separator", "Z"},
    {"zs", "Zs"},     {"spaceseparator", "Zs"},
    {"zl", "Zl"},     {"lineseparator", "Zl"},
    {"zp", "Zp"},     {"paragraphseparator", "Zp"},
    {"c", "C"},       {"other", "C"},
    {"cc", "Cc"},     {"control", "Cc"},
    {"cntrl", "Cc"},
    {"cf", "Cf"},     {"format", "Cf"},
    {"cs", "Cs"},     {"surrogate", "Cs"},
    {"co", "Co"},     {"privateuse", "Co"},
    {"any", "Any"},
};

// Drops ' ', '_' and '-' and lowers ASCII letters only, keeping every other byte: "Decimal-Number"
// becomes "decimalnumber".
std::string loose_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::optional<std::string_view> category_by_loose_name(std::string_view loose) {
  for (const CategoryName& c : kCategories) {
    if (c.loose == loose) return c.canonical;
  }
  return std::nullopt;
}

// Script names as RE2 spells them: words capitalised and joined by "_"
// ("old italic" -> "Old_Italic").
std::string title_cased_script(std::string_view name) {
  // A run of separators becomes one "_"; leading separators are dropped and a trailing one is
  // kept. Letters after the first of each word are lowered, so "OLD-ITALIC" also gives
  // "Old_Italic".
  std::string out;
  bool word_start = true;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') {
      if (!out.empty() && out.back() != '_') out += '_';
      word_start = true;
      continue;
    }
    if (c >= 'a' && c <= 'z' && word_start) c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z' && !word_start) c = static_cast<char>(c - 'A' + 'a');
    out += c;
    word_start = false;
  }
  return out;
}

// Asks RE2 itself by compiling "\p{name}" with logging off; each call is a full RE2 compile.
bool re2_knows_property(std::string_view name) {
  RE2::Options options;
  options.set_log_errors(false);
  std::string probe = "\\p{";
  probe += name;
  probe += '}';
  return RE2(probe, options).ok();
}

std::string property_item(std::string_view name, bool negated) {
  std::string out = negated ? "\\P{" : "\\p{";
  out += name;
  out += '}';
  return out;
}

// The piece of \p{name} (\P{name} when `negated`), or nothing when no
// spelling of the name is known here (RE2 then judges the original).
std::optional<ClassPiece> property_piece(std::string_view name, bool negated) {
  // A leading "^" flips the sense: "\p{^L}" acts as "\P{L}", and "\P{^L}" as "\p{L}".
  if (!name.empty() && name.front() == '^') {
    negated = !negated;
    name.remove_prefix(1);
  }
  std::string_view value = name;
  enum class Namespace { Any, Category, Script } space = Namespace::Any;
  // A key before "=" or ":" narrows the lookup, gc to categories and sc to scripts. Any other key
  // returns nothing, so RE2 sees the original text.
  if (size_t eq = name.find_first_of("=:"); eq != name.npos) {
    const std::string key = loose_name(name.substr(0, eq));
    value = name.substr(eq + 1);
    if (key == "gc" || key == "generalcategory") {
      space = Namespace::Category;
    } else if (key == "sc" || key == "script") {
      space = Namespace::Script;
    } else {
      return std::nullopt;
    }
  }
  const std::string loose = loose_name(value);
  // Without a key, categories are tried first, so "\p{Sc}" is the currency-symbol category and not
  // a script key.
  if (space != Namespace::Script) {
    if (auto category = category_by_loose_name(loose)) {
      return ClassPiece{property_item(*category, negated), false};
    }
  }
  // White_Space and ASCII are recognised only without a key, and they expand to the item lists
  // above.
  if (space == Namespace::Any) {
    if (loose == "whitespace" || loose == "wspace" || loose == "space") {
      return ClassPiece{std::string(negated ? kNonSpaceItems : kSpaceItems), false};
    }
    if (loose == "ascii") {
      return ClassPiece{std::string(negated ? kNonAsciiItems : kAsciiItems), false};
    }
  }
  if (space == Namespace::Category) return std::nullopt;
  // A script is tried as written and then title-cased, each checked by a probe compile, so "old
  // italic" can be found as "Old_Italic".
  for (const std::string& spelling : {std::string(value), title_cased_script(value)}) {
    if (!spelling.empty() && re2_knows_property(spelling)) {
      return ClassPiece{property_item(spelling, negated), false};
    }
  }
  return std::nullopt;
}

// Spells a code point for RE2 in hex: U+0020 becomes "\x{20}".
std::string hex_item(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(code));
  return buffer;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Makes one pass over p_ and appends to out_. extended_ and group_modes_ track the x flag per
// group, so blanks are dropped only where it is on.
class PatternTranslator {
 public:
  explicit PatternTranslator(std::string_view pattern) : p_(pattern) {}

  Result<std::string, PatternRefusal> run() {
    while (i_ < p_.size() && !refusal_) step();
    if (refusal_) return std::move(*refusal_);
    return std::move(out_);
  }

 private:
  // What one escape sequence stands for: text to copy as it is, or a class
  // piece.
  struct Escape {
    std::string text;
    std::optional<ClassPiece> piece;
  };

  bool at_end() const { return i_ >= p_.size(); }
  bool next_is(std::string_view s) const { return p_.substr(i_).starts_with(s); }

  // Keeps only the first reason. Callers that refuse return without advancing, and run stops at
  // its next check.
  void refuse(std::string reason) {
    if (!refusal_) refusal_ = PatternRefusal{std::move(reason)};
  }

  // Copies the character at i_ (a whole UTF-8 sequence, or one stray byte).
  void copy_char(std::string& sink) {
    // Copying whole UTF-8 sequences keeps multi-byte characters intact; a stray byte is copied
    // alone so the walk still advances.
    const size_t length = decode_utf8_at(p_.substr(i_)).length;
    sink += p_.substr(i_, length);
    i_ += length;
  }

  // In extended mode, steps over blanks and "#" comments.
  void skip_extended_blanks() {
    if (!extended_) return;
    while (!at_end()) {
      // A comment runs to the next newline, or to the end of the pattern when none follows.
      if (p_[i_] == '#') {
        size_t line_end = p_.find('\n', i_);
        i_ = line_end == p_.npos ? p_.size() : line_end + 1;
        continue;
      }
      DecodedChar c = decode_utf8_at(p_.substr(i_));
      // Every White_Space character counts, not only ASCII blanks. An invalid byte ends the skip
      // and is then copied as a character.
      if (c.code == kNotACharacter || !is_unicode_white_space(c.code)) return;
      i_ += c.length;
    }
  }

  void step() {
    skip_extended_blanks();
    if (at_end()) return;
    switch (p_[i_]) {
      case '\\': {
        Escape escape = read_escape(/*in_class=*/false);
        // Outside a class, a piece gets brackets of its own: "\d" becomes "[\p{Nd}]", and "\W"
        // becomes "[^\p{L}\p{M}\p{Nd}\p{Pc}]".
        if (!escape.piece) {
          out_ += escape.text;
        } else {
          out_ += escape.piece->complement ? "[^" : "[";
          out_ += escape.piece->items;
          out_ += ']';
        }
        return;
      }
      case '[': translate_class(); return;
      case '(': open_group(); return;
      case ')':
        out_ += ')';
        ++i_;
        // Restores the mode that was in force before the group opened. An unmatched ")" is copied
        // and leaves the mode alone, for RE2 to report.
        if (!group_modes_.empty()) {
          extended_ = group_modes_.back();
          group_modes_.pop_back();
        }
        return;
      default: copy_char(out_); return;
    }
  }

  // At "\": reads the escape sequence.
  Escape read_escape(bool in_class) {
    if (i_ + 1 >= p_.size()) {  // a trailing "\": RE2 names the failure
      ++i_;
      return {"\\", std::nullopt};
    }
    const char c = p_[i_ + 1];
    switch (c) {
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        i_ += 2;
        return {"", perl_class_piece(c)};
      case 'p': case 'P': return read_property();
      case 'u': case 'U': return read_code_point();
      case 'b': case 'B':
        i_ += 2;
        // \b and \B are kept for RE2; a following "{" is refused only outside a class.
        if (!in_class && next_is("{")) refuse("unsupported word boundary form \\b{...}");
        return {std::string{'\\', c}, std::nullopt};
      case '<': case '>':
        refuse(std::string("unsupported word boundary \\") + c);
        return {};
      case 'Q': case 'E': case 'C':
        refuse(std::string("unsupported escape sequence \\") + c);
        return {};
      default: break;
    }
    // Any digit after the backslash is refused, \0 included, before the generic copy below can
    // pass it on.
    if (c >= '0' && c <= '9') {
      refuse(std::string("backreferences and octal escapes are not supported: \\") + c);
      return {};
    }
    ++i_;
    DecodedChar escaped = decode_utf8_at(p_.substr(i_));
    if (escaped.code != kNotACharacter && is_unicode_white_space(escaped.code)) {
      // An escaped blank is a literal one, in extended mode too.
      i_ += escaped.length;
      return {hex_item(escaped.code), std::nullopt};
    }
    // Any other escape keeps its backslash and the whole next character, so RE2 judges forms such
    // as "\n" or "\x41".
    Escape out{"\\", std::nullopt};
    copy_char(out.text);
    return out;
  }

  // The default case is \W, the only piece that is a complement.
  static ClassPiece perl_class_piece(char c) {
    switch (c) {
      case 'd': return {"\\p{Nd}", false};
      case 'D': return {"\\P{Nd}", false};
      case 's': return {std::string(kSpaceItems), false};
      case 'S': return {std::string(kNonSpaceItems), false};
      case 'w': return {std::string(kWordItems), false};
      default: return {std::string(kWordItems), true};
    }
  }

  // At "\p" or "\P": "\pL" or "\p{name}".
  Escape read_property() {
    const bool negated = p_[i_ + 1] == 'P';
    const size_t start = i_;
    i_ += 2;
    // A "\p" at the very end of the pattern is copied as is, for RE2 to report.
    if (at_end()) return {std::string(p_.substr(start)), std::nullopt};
    std::string_view name;
    if (p_[i_] == '{') {
      const size_t close = p_.find('}', i_);
      if (close == p_.npos) {  // RE2 names the failure
        i_ = p_.size();
        return {std::string(p_.substr(start)), std::nullopt};
      }
      name = p_.substr(i_ + 1, close - i_ - 1);
      i_ = close + 1;
    } else {
      // Without braces the name is one character, taken as a whole UTF-8 sequence: "\pL" names L.
      const size_t length = decode_utf8_at(p_.substr(i_)).length;
      name = p_.substr(i_, length);
      i_ += length;
    }
    if (auto piece = property_piece(name, negated)) return {"", std::move(*piece)};
    // An unknown name passes through unchanged, from the backslash to the end of the name.
    return {std::string(p_.substr(start, i_ - start)), std::nullopt};
  }

  // At "\u" or "\U": four or eight hexadecimal digits, or any number of them
  // in braces.
  Escape read_code_point() {
    const size_t start = i_;
    const size_t fixed_digits = p_[i_ + 1] == 'u' ? 4 : 8;
    i_ += 2;
    std::string_view digits;
    if (!at_end() && p_[i_] == '{') {
      const size_t close = p_.find('}', i_);
      if (close != p_.npos) {
        digits = p_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
      }
    } else if (p_.size() - i_ >= fixed_digits) {
      digits = p_.substr(i_, fixed_digits);
      i_ += fixed_digits;
    }
    bool valid = !digits.empty() && digits.size() <= 8;
    char32_t code = 0;
    for (char d : digits) {
      if (!is_hex_digit(d)) {
        valid = false;
        break;
      }
      code = code * 16 + static_cast<char32_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      refuse("invalid escape sequence " +
             std::string(p_.substr(start, std::max(i_, start + 2) - start)));
      return {};
    }
    return {hex_item(code), std::nullopt};
  }

  // At "[": one class, copied with its escapes rewritten.
  void translate_class() {
    ++i_;
    skip_extended_blanks();
    bool negated = false;
    if (next_is("^")) {
      negated = true;
      ++i_;
      skip_extended_blanks();
    }
    std::string body;
    bool has_non_word = false;
    // Written escaped, so that in "[]a]" the "]" stays a member after translation.
    if (next_is("]")) {  // a "]" first is a literal
      body += "\\]";
      ++i_;
    }
    for (;;) {
      skip_extended_blanks();
      // Written without its "]", so RE2 reports the missing bracket.
      if (at_end()) {  // unclosed: RE2 names the failure
        out_ += negated ? "[^" : "[";
        out_ += body;
        return;
      }
      const char c = p_[i_];
      if (c == ']') {
        ++i_;
        break;
      }
      if (c == '[') {
        // Only POSIX forms such as "[:alpha:]" may appear inside a class; any other "[" is
        // refused.
        if (copy_posix_class(body)) continue;
        refuse("unsupported nested character class");
        return;
      }
      // Doubled "&&", "--" or "~~" is refused; a single "-" is copied and still forms a range.
      if ((c == '&' || c == '-' || c == '~') && i_ + 1 < p_.size() && p_[i_ + 1] == c) {
        refuse(std::string("unsupported character class set operation ") + c + c);
        return;
      }
      if (c != '\\') {
        copy_char(body);
        continue;
      }
      Escape escape = read_escape(/*in_class=*/true);
      // A refusal inside the class ends translation here, and nothing is written for the class.
      if (refusal_) return;
      if (!escape.piece) {
        body += escape.text;
      } else if (escape.piece->complement) {
        // \W cannot join the class body, so it is noted here and added after the class closes.
        has_non_word = true;
      } else {
        body += escape.piece->items;
      }
    }
    if (!has_non_word) {
      out_ += negated ? "[^" : "[";
      out_ += body;
      out_ += ']';
      return;
    }
    if (negated) {
      refuse("unsupported \\W inside a negated character class");
      return;
    }
    // A positive class containing \W becomes an alternation: "[a\W]" turns into
    // "(?:[a]|[^\p{L}\p{M}\p{Nd}\p{Pc}])", and "[\W]" alone becomes the bare complement class.
    const std::string non_word = "[^" + std::string(kWordItems) + "]";
    if (body.empty()) {
      out_ += non_word;
    } else {
      out_ += "(?:[" + body + "]|" + non_word + ")";
    }
  }

  // At "[" inside a class: copies "[:name:]" or "[:^name:]" and says
  // whether there was one.
  bool copy_posix_class(std::string& body) {
    // Accepts only "[:", an optional "^", lowercase ASCII letters and then ":]". The text is
    // copied verbatim, and RE2 judges the name.
    size_t j = i_ + 1;
    if (j >= p_.size() || p_[j] != ':') return false;
    ++j;
    if (j < p_.size() && p_[j] == '^') ++j;
    const size_t name_start = j;
    while (j < p_.size() && p_[j] >= 'a' && p_[j] <= 'z') ++j;
    if (j == name_start || !p_.substr(j).starts_with(":]")) return false;
    body += p_.substr(i_, j + 2 - i_);
    i_ = j + 2;
    return true;
  }

  // At "(": a group, a named group or a flag group.
  void open_group() {
    // Every opening pushes the outer mode, so that the matching ")" restores it.
    if (!next_is("(?")) {
      out_ += '(';
      ++i_;
      group_modes_.push_back(extended_);
      return;
    }
    if (next_is("(?P<")) {
      out_ += "(?P<";
      i_ += 4;
      group_modes_.push_back(extended_);
      return;
    }
    // Named groups "(?<name>" are rewritten to RE2's "(?P<name>". Look-behind openers are excluded
    // here, fail the flags check below and are copied for RE2.
    if (next_is("(?<") && !next_is("(?<=") && !next_is("(?<!")) {
      out_ += "(?P<";
      i_ += 3;
      group_modes_.push_back(extended_);
      return;
    }
    size_t j = i_ + 2;
    while (j < p_.size() && (p_[j] == '-' || is_ascii_letter(p_[j]))) ++j;
    const std::string_view flags = p_.substr(i_ + 2, j - i_ - 2);
    // Well formed means letters with at most one "-", not in last place, closed by ")" or ":".
    // "(?i-s:" passes, while "(?-)" and "(?i--s)" do not.
    const bool well_formed = !flags.empty() && j < p_.size() && (p_[j] == ')' || p_[j] == ':') &&
                             flags.back() != '-' && flags.find('-') == flags.rfind('-');
    if (!well_formed) {
      // Look-around, "(?:", or flags RE2 refuses anyway.
      out_ += "(?";
      i_ += 2;
      group_modes_.push_back(extended_);
      return;
    }
    bool extended = extended_;
    std::string on;
    std::string off;
    bool negative = false;
    // "x" is handled here and removed from RE2's flags, and "u" is accepted and dropped while "-u"
    // is refused. Every other letter goes to RE2, on the same side of the "-" it was on.
    for (char f : flags) {
      switch (f) {
        case '-': negative = true; break;
        case 'x': extended = !negative; break;
        case 'u':
          if (negative) {
            refuse("unsupported flag: ASCII mode (?-u)");
            return;
          }
          break;
        default: (negative ? off : on) += f; break;
      }
    }
    std::string re2_flags = on;
    if (!off.empty()) re2_flags += "-" + off;
    i_ = j + 1;
    // A scoped group pushes the outer mode before the new mode takes effect. A bare "(?x)" changes
    // the mode until the enclosing group closes and, with no other flags, emits nothing: "(?ix)"
    // becomes "(?i)".
    if (p_[j] == ':') {
      out_ += "(?" + re2_flags + ":";
      group_modes_.push_back(extended_);
    } else if (!re2_flags.empty()) {
      out_ += "(?" + re2_flags + ")";
    }
    extended_ = extended;
  }

  std::string_view p_;
  // Index of the next byte of p_ to translate.
  size_t i_ = 0;
  std::string out_;
  // Whether the x flag is on at i_.
  bool extended_ = false;
  // The extended mode in force outside each open group, innermost last.
  std::vector<bool> group_modes_;
  std::optional<PatternRefusal> refusal_;
};

}  // namespace

// Builds a fresh translator for each call, so calls share no state.
Result<std::string, PatternRefusal> translate_schema_pattern(std::string_view pattern) {
  return PatternTranslator(pattern).run();
}

}  // namespace vesk
