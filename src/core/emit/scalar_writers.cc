#include "core/emit/scalar_writers.h"

#include <algorithm>

#include "core/scalars/scalar_resolution.h"
#include "core/scalars/unicode_text.h"

namespace vesk {
namespace {

// What one pass over a text learns for choosing its form.
struct TextFacts {
  bool line_feed = false;
  bool carriage_return = false;
  // A character no unescaped form may hold: a C0 control other than tab,
  // line feed and carriage return; U+007F..U+009F; U+FEFF (read as a
  // byte-order mark); U+FFFE and U+FFFF; a byte that is not UTF-8.
  bool unprintable = false;
  // U+2028 or U+2029: a YAML 1.1 reader breaks lines there, so only the
  // escapes of double quotes carry them.
  bool separator = false;
  bool colon = false;
  // A ':' followed by a blank or ending the text, which would end a plain
  // scalar as a mapping indicator; a '#' after a blank, which would start
  // a comment. Inside a word ("https://x", "a#b") neither ends a plain
  // scalar.
  bool value_indicator = false;
  bool comment_start = false;
  bool backslash = false;
  bool flow_indicator = false;
};

bool is_unprintable_code(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
  return (c >= 0x7F && c <= 0x9F) || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF ||
         c == kNotACharacter;
}

TextFacts scan_text(std::string_view text) {
  TextFacts facts;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\n': facts.line_feed = true; break;
        case '\r': facts.carriage_return = true; break;
        case ':':
          facts.colon = true;
          if (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t') {
            facts.value_indicator = true;
          }
          break;
        case '#':
          if (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) facts.comment_start = true;
          break;
        case '\\': facts.backslash = true; break;
        // A YAML 1.1 reader also ends a plain scalar of a flow collection at '?'.
        case ',': case '?': case '[': case ']': case '{': case '}':
          facts.flow_indicator = true;
          break;
        default:
          if (is_unprintable_code(b)) facts.unprintable = true;
      }
      ++i;
      continue;
    }
    DecodedChar d = decode_utf8_at(text.substr(i));
    if (is_unprintable_code(d.code)) facts.unprintable = true;
    if (d.code == 0x2028 || d.code == 0x2029) facts.separator = true;
    i += d.length;
  }
  return facts;
}

// The characters that begin something other than a plain scalar.
bool is_leading_indicator(char c) {
  switch (c) {
    case '!': case '"': case '%': case '&': case '\'': case '*': case ',': case '-':
    case '>': case '?': case '@': case '[': case ']': case '`': case '{': case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_short_alnum(std::string_view text) {
  return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), is_ascii_alnum);
}

// An optional "-" and decimal digits: plain whatever its size, so integers
// beyond 64 bits keep their form and read back as digits.
bool is_decimal_integer(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool core_types(std::string_view text) {
  return !std::holds_alternative<std::string_view>(resolve_core_scalar(text));
}

bool single_quotes_carry(const TextFacts& facts) {
  return !facts.line_feed && !facts.carriage_return && !facts.unprintable && !facts.separator;
}

bool plain_allowed(std::string_view text, const TextFacts& facts, ScalarContext context) {
  if (text.empty()) return false;
  if (facts.line_feed || facts.carriage_return || facts.unprintable || facts.separator) {
    return false;
  }
  const char first = text.front();
  const char last = text.back();
  if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return false;
  // A document of white space alone (U+3000, U+2028 ...) loads as blank.
  if (trim_unicode_white_space(text).empty()) return false;
  if (is_short_alnum(text) || is_decimal_integer(text) || core_types(text)) return true;
  if (facts.value_indicator || facts.comment_start || is_leading_indicator(first) ||
      first == '#' || first == ':') {
    return false;
  }
  if (text.starts_with("...")) return false;  // "---" starts with an indicator
  const bool flow = context == ScalarContext::Flow || context == ScalarContext::FlowKey;
  if (!flow) return true;
  // Readers differ on a ':' inside a plain scalar of a flow collection (a
  // YAML 1.1 reader may take it for an indicator): there it is quoted.
  if (facts.flow_indicator || facts.colon) return false;
  // A word "-" right before the "," or bracket that follows the scalar
  // reads as a misplaced indicator.
  return !(text.size() >= 2 && last == '-' && (text[text.size() - 2] == ' ' ||
                                               text[text.size() - 2] == '\t'));
}

ScalarNotation quoted_notation(const TextFacts& facts) {
  return facts.backslash && single_quotes_carry(facts) ? ScalarNotation::SingleQuoted
                                                       : ScalarNotation::DoubleQuoted;
}

ScalarNotation written_notation(std::string_view text, const TextFacts& facts,
                                ScalarNotation wanted, ScalarContext context) {
  switch (wanted) {
    case ScalarNotation::Plain:
      return plain_allowed(text, facts, context) ? ScalarNotation::Plain : quoted_notation(facts);
    case ScalarNotation::SingleQuoted:
      return single_quotes_carry(facts) ? ScalarNotation::SingleQuoted
                                        : ScalarNotation::DoubleQuoted;
    case ScalarNotation::DoubleQuoted:
      return ScalarNotation::DoubleQuoted;
    case ScalarNotation::Literal:
    case ScalarNotation::Folded:
      if (context != ScalarContext::Block || facts.carriage_return || facts.unprintable ||
          facts.separator) {
        return ScalarNotation::DoubleQuoted;
      }
      return wanted;
  }
  return ScalarNotation::DoubleQuoted;
}

// The start of the character that holds byte `at` (or `at` itself at the
// end of the text).
size_t char_start(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
    --at;
  }
  return at;
}

bool is_white_or_invalid(char32_t c) { return c == kNotACharacter || is_unicode_white_space(c); }

// A plain scalar may be folded at byte `at` when it is a single space
// between two characters that are not white space: the line break then
// reads back as exactly that space, and no run of blanks is trimmed. The
// next line must not start with an indicator either, so that it reads as
// the scalar's continuation whatever parser meets it.
bool is_fold_point(std::string_view text, size_t at) {
  if (at == 0 || at + 1 >= text.size() || text[at] != ' ') return false;
  if (is_white_or_invalid(decode_utf8_last(text.substr(0, at)).code)) return false;
  const char next = text[at + 1];
  if (is_leading_indicator(next) || next == '#' || next == ':') return false;
  return !is_white_or_invalid(decode_utf8_at(text.substr(at + 1)).code);
}

// The last fold point in [from, limit), or npos.
size_t last_fold_point(std::string_view text, size_t from, size_t limit) {
  for (size_t at = limit; at > from;) {
    --at;
    if (is_fold_point(text, at)) return at;
  }
  return std::string_view::npos;
}

void append_spaces(std::string& out, size_t n) { out.append(n, ' '); }

void write_plain(std::string& out, std::string_view text, const ScalarSlot& slot) {
  const size_t first_limit = slot.fold_width;
  if (first_limit == 0 || text.size() <= first_limit) {
    out += text;
    return;
  }
  size_t fold = last_fold_point(text, 0, char_start(text, first_limit));
  if (fold == std::string_view::npos) {
    out += text;
    return;
  }
  out += text.substr(0, fold);
  size_t rest = fold + 1;
  const size_t line_limit = slot.width > 2 ? slot.width - 2 : 0;
  for (;;) {
    out += '\n';
    append_spaces(out, slot.column + 2);
    if (slot.width <= 2 || text.size() - rest <= line_limit) {
      out += text.substr(rest);
      return;
    }
    fold = last_fold_point(text, rest, char_start(text, rest + line_limit));
    if (fold == std::string_view::npos) {
      out += text.substr(rest);
      return;
    }
    out += text.substr(rest, fold - rest);
    rest = fold + 1;
  }
}

void append_hex4(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
}

}  // namespace

ScalarNotation written_notation(std::string_view text, ScalarNotation wanted,
                                ScalarContext context) {
  return written_notation(text, scan_text(text), wanted, context);
}

bool plain_allowed(std::string_view text, ScalarContext context) {
  return plain_allowed(text, scan_text(text), context);
}

void write_scalar_in_style(std::string& out, std::string_view text, ScalarNotation style,
                           ChompingMode chomping, const ScalarSlot& slot) {
  switch (written_notation(text, style, slot.context)) {
    case ScalarNotation::Plain:
      write_plain(out, text, slot);
      return;
    case ScalarNotation::SingleQuoted:
      write_single_quoted(out, text);
      return;
    case ScalarNotation::DoubleQuoted:
      write_double_quoted(out, text);
      return;
    case ScalarNotation::Literal:
    case ScalarNotation::Folded:
      write_block_scalar(out, text, style, chomping, slot);
      return;
  }
}

void write_scalar_auto_style(std::string& out, std::string_view text, const ScalarSlot& slot) {
  write_scalar_in_style(out, text, ScalarNotation::Plain, ChompingMode::Clip, slot);
}

void write_scalar_auto_style(std::string& out, std::string_view text, size_t fold_width,
                             size_t width) {
  ScalarSlot slot;
  slot.fold_width = fold_width;
  slot.width = width;
  write_scalar_auto_style(out, text, slot);
}

void write_single_quoted(std::string& out, std::string_view text) {
  if (!single_quotes_carry(scan_text(text))) {
    write_double_quoted(out, text);
    return;
  }
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

void write_double_quoted(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    if (b < 0x80) {
      switch (b) {
        case 0x00: out += "\\0"; break;
        case 0x08: out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        default: append_hex4(out, b);
      }
      ++i;
      continue;
    }
    DecodedChar d = decode_utf8_at(text.substr(i));
    if (d.code == 0x2028) {
      out += "\\L";
    } else if (d.code == 0x2029) {
      out += "\\P";
    } else if (d.code != kNotACharacter && is_unprintable_code(d.code)) {
      append_hex4(out, d.code);
    } else {
      out += text.substr(i, d.length);
    }
    i += d.length;
  }
  out += '"';
}

void write_comment_text(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (is_unprintable_code(b) || b == '\n' || b == '\r') {
        append_hex4(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    DecodedChar d = decode_utf8_at(text.substr(i));
    if (d.code == kNotACharacter) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      for (size_t k = 0; k < d.length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
      }
    } else if (is_unprintable_code(d.code) || d.code == 0x2028 || d.code == 0x2029) {
      append_hex4(out, d.code);
    } else {
      out += text.substr(i, d.length);
    }
    i += d.length;
  }
}

void write_block_scalar(std::string& out, std::string_view text, ScalarNotation style,
                        ChompingMode chomping, const ScalarSlot& slot,
                        std::string_view header_comment) {
  // The chomping that reads back the text's own final line feeds: none is
  // Strip, one is Clip (or Keep, which reads the same), more is Keep. A
  // text of line feeds alone has no content line, and only Keep keeps them.
  const size_t body_end = text.find_last_not_of('\n');
  const size_t final_breaks = body_end == std::string_view::npos ? text.size()
                                                                 : text.size() - body_end - 1;
  if (!text.empty()) {
    if (body_end == std::string_view::npos || final_breaks >= 2) {
      chomping = ChompingMode::Keep;
    } else if (final_breaks == 0) {
      chomping = ChompingMode::Strip;
    } else if (chomping != ChompingMode::Keep) {
      chomping = ChompingMode::Clip;
    }
  }

  // Without an indicator a reader takes the body's indentation from the
  // first non-empty line, so a line that starts with white space there
  // needs the indentation spelled out.
  bool needs_indicator = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) {
      needs_indicator = text[at] == ' ' || text[at] == '\t';
      break;
    }
    at = end + 1;
  }
  size_t body_column = slot.column + std::max<size_t>(1, slot.indent);
  out += style == ScalarNotation::Folded ? '>' : '|';
  if (needs_indicator) {
    size_t digit = body_column - slot.indicator_base;
    if (digit > 9) {
      digit = 9;
      body_column = slot.indicator_base + 9;
    }
    out += static_cast<char>('0' + digit);
  }
  if (chomping == ChompingMode::Strip) out += '-';
  if (chomping == ChompingMode::Keep) out += '+';
  out += header_comment;
  // The caller's line feed ends the header line; one more would be an
  // empty body line, which Keep reads as a line feed of the text.
  if (text.empty()) return;
  out += '\n';

  // One body line per text line; a final line feed starts no empty last
  // line. Folded text reads a single line break between two lines that
  // start without white space as a space, so such a break is written as an
  // empty line, which reads back as the line feed.
  bool first = true;
  bool previous_folds = false;  // the last non-empty line started without white space
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    const bool folds = !line.empty() && line[0] != ' ' && line[0] != '\t';
    if (!first) {
      if (style == ScalarNotation::Folded && folds && previous_folds) out += '\n';
      out += '\n';
    }
    if (!line.empty()) {
      append_spaces(out, body_column);
      out += line;
      previous_folds = folds;
    }
    first = false;
    if (last) break;
    at = end + 1;
  }
}

}  // namespace vesk
