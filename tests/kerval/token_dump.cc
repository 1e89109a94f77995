/*
 * Runs a scanner over a whole input and turns what it yields into text that tests can compare.
 * scan_text and scan_ring each build a scanner and pass it to scan_all, which collects tokens into
 * a ScanResult until StreamEnd or the first failure. describe, kinds and failure_at then render
 * those tokens and the failure. scan_text also stores its source in the result, so token texts
 * that borrow from it stay valid as long as the result does.
 */
#include "token_dump.h"

namespace kerval::testing {
namespace {

// Only newline, tab and carriage return are escaped, so each described token fits on one line;
// every other byte, backslash included, is copied unchanged.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

const char* style_name(ScalarStyle s) {
  switch (s) {
    case ScalarStyle::Plain: return "plain";
    case ScalarStyle::SingleQuoted: return "single";
    case ScalarStyle::DoubleQuoted: return "double";
    case ScalarStyle::Literal: return "literal";
    case ScalarStyle::Folded: return "folded";
  }
  // Reached only when `s` holds a value that none of the cases above name.
  return "?";
}

// Works with any scanner type that has next_token. On failure it returns the tokens taken so far
// along with the failure. The StreamEnd token is pushed before returning, so it is always the last
// token of a successful scan.
template <class S>
ScanResult scan_all(S& scanner, std::shared_ptr<const std::string> source) {
  ScanResult r;
  r.source = std::move(source);
  for (;;) {
    Expected<Token> t = scanner.next_token();
    if (!t.ok()) {
      r.failure = t.failure();
      return r;
    }
    const bool end = t->kind == TokenKind::StreamEnd;
    r.tokens.push_back(std::move(t).value());
    if (end) return r;
  }
}

}  // namespace

std::string describe(const Token& t) {
  std::string out(token_kind_name(t.kind));
  if (t.kind == TokenKind::Scalar) {
    out += ' ';
    out += style_name(t.style);
  }
  if (t.kind == TokenKind::Comment) {
    out += t.placement == CommentPlacement::Trailing ? " trailing" : " own-line";
  }
  if (t.kind == TokenKind::VersionDirective) {
    out += ' ' + std::to_string(t.major()) + '.' + std::to_string(t.minor());
  }
  // Scalars and comments show their text even when it is empty, so an empty scalar appears as ''
  // rather than having no text at all.
  if (!t.text.empty() || t.kind == TokenKind::Scalar || t.kind == TokenKind::Comment) {
    out += " '" + escaped(t.text.view()) + "'";
  }
  if (!t.suffix().empty()) out += " [" + escaped(t.suffix()) + "]";
  for (const std::string& p : t.parameters()) out += " <" + p + ">";
  // Only the token's start is shown, as line:column+char_index.
  out += " @" + std::to_string(t.span.start.line) + ":" + std::to_string(t.span.start.column) +
         "+" + std::to_string(t.span.start.char_index);
  return out;
}

std::vector<std::string> ScanResult::lines() const {
  std::vector<std::string> out;
  for (const Token& t : tokens) out.push_back(describe(t));
  if (failure) out.push_back("FAIL " + display_parse_failure(*failure));
  return out;
}

std::string ScanResult::dump() const {
  std::string out;
  for (const std::string& l : lines()) out += l + "\n";
  return out;
}

ScanResult scan_text(const std::string& text) {
  // The text is copied into a shared string that the result keeps, because TextScanner's tokens
  // may view that string after this function returns.
  auto source = std::make_shared<const std::string>(text);
  TextScanner s(TextInput(*source), TextScanner::text_may_hold_comments(*source));
  return scan_all(s, std::move(source));
}

ScanResult scan_ring(const std::string& text) {
  StreamScanner s(StreamInput(std::make_unique<StringBlockSource>(text)), true);
  // The block source owns its own copy of the text, so the result keeps no source.
  return scan_all(s, nullptr);
}

std::string kinds(const ScanResult& r) {
  std::string out;
  for (const Token& t : r.tokens) {
    if (t.kind == TokenKind::StreamStart || t.kind == TokenKind::StreamEnd) continue;
    if (!out.empty()) out += ' ';
    out += token_kind_name(t.kind);
    if (t.kind == TokenKind::Scalar || t.kind == TokenKind::Alias || t.kind == TokenKind::Anchor) {
      out += "(" + escaped(t.text.view()) + ")";
    }
  }
  return out;
}

std::string failure_at(const ScanResult& r) {
  if (!r.failure) return "ok";
  // The failure kind is printed as its enum number, giving for example "3@2:5".
  return std::to_string(static_cast<int>(r.failure->kind)) + "@" +
         std::to_string(r.failure->position.line) + ":" +
         std::to_string(r.failure->position.column);
}

}  // namespace kerval::testing
