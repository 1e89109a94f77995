// Directives (%YAML, %TAG and reserved ones), tags, anchors and aliases.
// The scanner only reads and checks them: resolving tag handles, judging
// the version and numbering anchors is the parser's work.
#include "kerval/scanner.h"
#include "kerval/text_run.h"

namespace kerval {

namespace {

// Only ASCII counts: letters, digits, '-' and the listed punctuation. Any character at or above
// 0x80 is refused, so non-ASCII text in a URI must come as '%' escapes.
bool is_uri_char(char32_t c) {
  if (c >= 0x80) return false;
  if (is_digit(c) || is_ascii_alpha(c) || c == '-') return true;
  for (char d : std::string_view("#;/?:@&=+$,_.!~*'()[]%")) {
    if (c == static_cast<char32_t>(d)) return true;
  }
  return false;
}

// Leaves out '!' and the flow indicators ',' '[' ']', so a tag suffix stops before them, as in
// "[!x,y]".
bool is_tag_char(char32_t c) {
  return is_uri_char(c) && c != '!' && c != ',' && c != '[' && c != ']';
}

// Handle names are ASCII letters, digits, '-' and '_' only. Any other character ends the handle.
bool is_handle_name_char(char32_t c) {
  return is_digit(c) || is_ascii_alpha(c) || c == '-' || c == '_';
}

// Unlike URI characters, non-ASCII printable characters are allowed here, and so is ':'.
bool is_anchor_char(char32_t c) {
  return is_printable(c) && !is_blankz(c) && !is_flow_indicator(c) && c != kBom;
}

// is_anchor_char for an ASCII byte.
bool is_ascii_anchor_byte(char b) {
  // A byte at or above 0x80 fails one of the two bounds whether char is signed or unsigned, so
  // only printable ASCII other than space passes.
  return b > ' ' && b < 0x7F && !is_flow_indicator(static_cast<char32_t>(b));
}

}  // namespace

template <class Input>
Status Scanner<Input>::read_directive() {
  // The directive token goes at the queue place recorded below, after whatever closing the block
  // indents queued.
  close_block_indents(-1);
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = false;
  const size_t insert_at = tokens_.size();
  const Position mark = position_;
  // Steps over the '%'. Name errors are then reported at the name's first character.
  skip_non_blank();
  const Position after_percent = position_;

  std::string name;
  // An empty run means a blank, break or end came right after the '%'.
  move_by_chars(input_.take_nonblank_run(name));
  if (name.empty()) return ParseFailure(ParseFailureKind::DirectiveMissingName, after_percent);
  input_.look_ahead(1);
  // Whatever ended the name run has to be a blank, a break or the end.
  if (!input_.is_exhausted() && !is_blankz(peek())) {
    return ParseFailure(ParseFailureKind::DirectiveNameBadChar, after_percent);
  }

  Token t;
  // Example: "%YAML 1.2" gives major 1 and minor 2. The '.' must come right after the major
  // number, with no blanks.
  if (name == "YAML") {
    move_by_chars(input_.skip_blanks());
    Expected<uint32_t> major = read_version_number(mark);
    if (!major.ok()) return std::move(major).status();
    input_.look_ahead(1);
    if (peek() != '.') return ParseFailure(ParseFailureKind::VersionMissingDot, mark);
    skip_non_blank();
    Expected<uint32_t> minor = read_version_number(mark);
    if (!minor.ok()) return std::move(minor).status();
    t = Token(TokenKind::VersionDirective, Span::between(mark, position_));
    t.mutable_details().major = *major;
    t.mutable_details().minor = *minor;
  } else if (name == "TAG") {
    move_by_chars(input_.skip_blanks());
    ScanText handle;
    KERVAL_TRY(read_tag_handle(true, mark, handle));
    move_by_chars(input_.skip_blanks());
    ScanText prefix;
    KERVAL_TRY(read_tag_prefix(mark, prefix));
    input_.look_ahead(1);
    if (!input_.is_exhausted() && !is_blankz(peek())) {
      return ParseFailure(ParseFailureKind::TagDirectiveMissingWhitespace, mark);
    }
    t = Token(TokenKind::TagDirective, Span::between(mark, position_));
    t.text = std::move(handle);
    t.mutable_details().text2 = std::move(prefix);
  } else {
    // Any other directive is kept as its name and blank-separated words.
    std::vector<std::string> parameters;
    // The loop goes on while a blank follows. Trailing blanks add no empty word, since a word is
    // taken only when something non-blank comes next. Example: "%FOO a  b" gives parameters {"a",
    // "b"}.
    for (;;) {
      input_.look_ahead(1);
      if (!is_blank(peek())) break;
      move_by_chars(input_.skip_blanks());
      input_.look_ahead(1);
      if (!input_.is_exhausted() && !is_blankz(peek())) {
        std::string word;
        move_by_chars(input_.take_nonblank_run(word));
        parameters.push_back(std::move(word));
      }
    }
    t = Token(TokenKind::ReservedDirective, Span::between(mark, position_));
    t.text = ScanText::owned(std::move(name));
    t.mutable_details().parameters = std::move(parameters);
  }

  KERVAL_TRY(skip_blanks_before_comment(true));
  // Two characters are looked at so a CR LF pair is seen whole. After the directive only blanks
  // and a comment may stay on the line.
  input_.look_ahead(2);
  if (!input_.is_exhausted() && !is_breakz(peek())) {
    return ParseFailure(ParseFailureKind::DirectiveMissingLineEnd, mark);
  }
  skip_line_break();
  insert_token_at(insert_at, std::move(t));
  return {};
}

template <class Input>
Expected<uint32_t> Scanner<Input>::read_version_number(const Position& mark) {
  // Decimal, and leading zeros count as digits. A tenth digit fails, so the value, at most
  // 999999999, always fits in 32 bits. Every error points at the '%'.
  uint32_t value = 0;
  int digits = 0;
  for (;;) {
    input_.look_ahead(1);
    const char32_t c = peek();
    if (!is_digit(c)) break;
    if (digits == 9) return ParseFailure(ParseFailureKind::VersionNumberTooLong, mark);
    value = value * 10 + (c - '0');
    skip_non_blank();
    ++digits;
  }
  if (digits == 0) return ParseFailure(ParseFailureKind::VersionNumberMissing, mark);
  return value;
}

template <class Input>
Expected<char32_t> Scanner<Input>::decode_uri_escapes(const Position& mark) {
  // Reads one %XX byte and moves past all three characters. Anything else at the cursor is an
  // error.
  auto read_byte = [&]() -> Expected<uint32_t> {
    input_.look_ahead(3);
    if (peek() != '%' || !is_hex_digit(peek_at(1)) || !is_hex_digit(peek_at(2))) {
      return ParseFailure(ParseFailureKind::TagInvalidEscape, mark);
    }
    const uint32_t b = hex_value(peek_at(1)) * 16 + hex_value(peek_at(2));
    for (int i = 0; i < 3; ++i) skip_non_blank();
    return b;
  };
  Expected<uint32_t> lead = read_byte();
  if (!lead.ok()) return std::move(lead).status();
  const uint32_t b0 = *lead;
  int len;
  char32_t c;
  // The lead byte sets the sequence length and the first bits. Example: "%C3%A9" gives b0 0xC3,
  // len 2, c 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  if (b0 < 0x80) {
    return static_cast<char32_t>(b0);
  } else if (b0 >= 0xC0 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF7) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return ParseFailure(ParseFailureKind::TagBadLeadingUtf8Byte, mark);
  }
  for (int i = 1; i < len; ++i) {
    Expected<uint32_t> b = read_byte();
    if (!b.ok()) return std::move(b).status();
    if (*b < 0x80 || *b > 0xBF) return ParseFailure(ParseFailureKind::TagBadTrailingUtf8Byte, mark);
    c = (c << 6) | (*b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  const char32_t min_for_length[] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: "%C0%80" decodes to 0, which is below the two-byte minimum 0x80, so it is refused.
  if (c < min_for_length[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    return ParseFailure(ParseFailureKind::TagInvalidUtf8Codepoint, mark);
  }
  return c;
}

template <class Input>
Status Scanner<Input>::read_tag_handle(bool directive, const Position& mark, ScanText& out) {
  input_.look_ahead(1);
  // The run starts at the '!' and holds it. A streaming input gives offset 0 here.
  if (peek() != '!') return ParseFailure(ParseFailureKind::TagMissingBang, mark);
  TextRun<Input> run(position_.byte_offset.value_or(0), {});
  run.take('!');
  skip_non_blank();
  bool closed = false;
  for (;;) {
    input_.look_ahead(1);
    const char32_t c = peek();
    if (is_handle_name_char(c)) {
      run.take(c);
      skip_non_blank();
    } else {
      // A second '!' closes the handle: "!!" and "!name!" are closed, "!" and "!name" are not.
      if (c == '!') {
        run.take(c);
        skip_non_blank();
        closed = true;
      }
      break;
    }
  }
  std::optional<ScanText> text = run.finish(input_, position_.byte_offset.value_or(0));
  if (!text) return ParseFailure(ParseFailureKind::SliceUnavailable, mark);
  // Outside a directive an unclosed "!name" is let through, and read_tag treats its name as the
  // start of the suffix.
  if (directive && !closed && text->view() != "!") {
    return ParseFailure(ParseFailureKind::TagDirectiveMissingBang, mark);
  }
  out = std::move(*text);
  return {};
}

template <class Input>
Expected<bool> Scanner<Input>::take_uri_char(TextRun<Input>& run, const Position& mark,
                                             bool (*accepts)(char32_t)) {
  input_.look_ahead(1);
  const char32_t c = peek();
  // A '%' is always taken as an escape, whatever `accepts` says. A bad escape is an error, not a
  // stop.
  if (c == '%') {
    const uint64_t now = position_.byte_offset.value_or(0);
    Expected<char32_t> d = decode_uri_escapes(mark);
    if (!d.ok()) return std::move(d).status();
    run.add_decoded(input_, now, *d);
    return true;
  }
  if (!accepts(c)) return false;
  run.take(c);
  skip_non_blank();
  return true;
}

template <class Input>
Status Scanner<Input>::read_tag_prefix(const Position& mark, ScanText& out) {
  TextRun<Input> run(position_.byte_offset.value_or(0), {});
  // A local prefix keeps its '!'; after the first character the whole URI
  // set may follow, '!' ',' '[' ']' included.
  Expected<bool> first =
      take_uri_char(run, mark, [](char32_t c) { return c == '!' || is_tag_char(c); });
  if (!first.ok()) return std::move(first).status();
  // An empty prefix is an error.
  if (!*first) return ParseFailure(ParseFailureKind::InvalidGlobalTagChar, mark);
  for (;;) {
    Expected<bool> more = take_uri_char(run, mark, is_uri_char);
    if (!more.ok()) return std::move(more).status();
    if (!*more) break;
  }
  std::optional<ScanText> text = run.finish(input_, position_.byte_offset.value_or(0));
  if (!text) return ParseFailure(ParseFailureKind::SliceUnavailable, mark);
  out = std::move(*text);
  return {};
}

template <class Input>
Status Scanner<Input>::read_tag_uri(std::string_view head, const Position& mark, ScanText& out) {
  // The head is a handle ("!" or "!name", ASCII) read just before the
  // cursor; all of it but the '!' starts the suffix.
  const std::string_view rest_of_head = head.empty() ? head : head.substr(1);
  // The run is started back at the name already read, so the text covers head and suffix together.
  // The head is ASCII, so its size in bytes is also its size in characters.
  TextRun<Input> run(position_.byte_offset.value_or(0) - rest_of_head.size(),
                     std::string(rest_of_head));
  // Counting starts at the head's size, so a lone "!" with nothing after it passes, while a closed
  // handle with no suffix (an empty head) fails just below.
  uint64_t count = head.size();
  for (;;) {
    Expected<bool> more = take_uri_char(run, mark, is_tag_char);
    if (!more.ok()) return std::move(more).status();
    if (!*more) break;
    ++count;
  }
  if (count == 0) return ParseFailure(ParseFailureKind::TagMissingUri, mark);
  std::optional<ScanText> text = run.finish(input_, position_.byte_offset.value_or(0));
  if (!text) return ParseFailure(ParseFailureKind::SliceUnavailable, mark);
  out = std::move(*text);
  return {};
}

template <class Input>
Status Scanner<Input>::read_tag() {
  // A tag may begin a simple key, so a key is saved here at the tag's start.
  save_simple_key();
  simple_key_allowed_ = false;
  const Position mark = position_;
  input_.look_ahead(2);

  ScanText handle;
  ScanText suffix;
  // Two characters are looked at to tell "!<" from a handle.
  if (peek_at(1) == '<') {
    // Verbatim: !<uri>, taken as written (escapes decoded), no handle.
    skip_non_blank();
    skip_non_blank();
    std::string uri;
    uint64_t count = 0;
    for (;;) {
      input_.look_ahead(1);
      const char32_t c = peek();
      if (c == '%') {
        Expected<char32_t> d = decode_uri_escapes(mark);
        if (!d.ok()) return std::move(d).status();
        append_utf8(uri, *d);
      } else if (is_uri_char(c)) {
        append_utf8(uri, c);
        skip_non_blank();
      } else {
        break;
      }
      ++count;
    }
    // Example: "!<x:y>" gives an empty handle and suffix "x:y". '>' is not a URI character, so the
    // loop stops on it.
    if (count == 0) return ParseFailure(ParseFailureKind::TagMissingUri, mark);
    if (peek() != '>') return ParseFailure(ParseFailureKind::VerbatimTagMissingClose, mark);
    skip_non_blank();
    suffix = ScanText::owned(std::move(uri));
  } else {
    KERVAL_TRY(read_tag_handle(false, mark, handle));
    const std::string_view h = handle.view();
    // A closed handle such as "!!" or "!e!" needs its own suffix after it.
    if (h.size() > 1 && h.front() == '!' && h.back() == '!') {
      KERVAL_TRY(read_tag_uri({}, mark, suffix));
    } else {
      // "!" or "!name": the name is the start of the suffix.
      KERVAL_TRY(read_tag_uri(h, mark, suffix));
      // A lone "!" becomes an empty handle with suffix "!". "!foo" becomes handle "!" with suffix
      // "foo".
      if (suffix.empty()) {
        handle = ScanText();
        suffix = ScanText::owned("!");
      } else {
        handle = ScanText::owned("!");
      }
    }
  }

  input_.look_ahead(1);
  const char32_t c = peek();
  // A tag must be followed by a blank, a break or the end. In flow, ',' ']' and '}' are allowed
  // too, so "[!x]" passes, while "!x{" in block context fails.
  if (!input_.is_exhausted() && !is_blankz(c) &&
      !(in_flow() && (c == ',' || c == ']' || c == '}'))) {
    return ParseFailure(ParseFailureKind::TagMissingWhitespace, mark);
  }
  Token& t = new_token(TokenKind::Tag, mark, position_);
  t.text = std::move(handle);
  t.mutable_details().text2 = std::move(suffix);
  return {};
}

template <class Input>
Status Scanner<Input>::read_anchor_or_alias(bool alias) {
  // An anchor or alias may begin a simple key. The mark is the '&' or '*'.
  save_simple_key();
  simple_key_allowed_ = false;
  const Position mark = position_;
  const TokenKind kind = alias ? TokenKind::Alias : TokenKind::Anchor;
  if constexpr (Input::kLendsText) {
    // Most names are ASCII, read here a byte at a time without decoding;
    // a name that goes on past ASCII is read by the loop below.
    const std::string_view rest = input_.rest();
    // end starts at 1, past the indicator.
    size_t end = 1;
    while (end < rest.size() && is_ascii_anchor_byte(rest[end])) ++end;
    // The fast path is taken only when the name is not empty and stops at the end or at an ASCII
    // byte. Example: "&a1 x" gives end 3 and the name "a1". A following non-ASCII byte might carry
    // the name on, so that case is re-read from the indicator below.
    if (end > 1 && (end == rest.size() || static_cast<unsigned char>(rest[end]) < 0x80)) {
      input_.skip_bytes(end);
      move_by_chars(end);
      line_break_seen_ = false;
      new_token(kind, mark, position_).text = ScanText::borrowed(rest.substr(1, end - 1));
      return {};
    }
  }
  // Steps over the '&' or '*'.
  skip_non_blank();
  TextRun<Input> run(position_.byte_offset.value_or(0), {});
  uint64_t count = 0;
  for (;;) {
    input_.look_ahead(1);
    const char32_t c = peek();
    if (!is_anchor_char(c)) break;
    run.take(c);
    skip_non_blank();
    ++count;
  }
  // Examples: "& x" and "*," have empty names and fail.
  if (count == 0) return ParseFailure(ParseFailureKind::AnchorNameEmpty, mark);
  std::optional<ScanText> name = run.finish(input_, position_.byte_offset.value_or(0));
  if (!name) return ParseFailure(ParseFailureKind::SliceUnavailable, mark);
  new_token(kind, mark, position_).text = std::move(*name);
  return {};
}

// Explicit instantiations for both input types: these members are defined only in this file, so a
// new member defined here has to be added to the macro too, or users in other files fail to link.
#define KERVAL_INSTANTIATE(Input)                                                              \
  template Status Scanner<Input>::read_directive();                                            \
  template Expected<uint32_t> Scanner<Input>::read_version_number(const Position&);            \
  template Expected<char32_t> Scanner<Input>::decode_uri_escapes(const Position&);             \
  template Status Scanner<Input>::read_tag_handle(bool, const Position&, ScanText&);           \
  template Expected<bool> Scanner<Input>::take_uri_char(TextRun<Input>&, const Position&,      \
                                                        bool (*)(char32_t));                  \
  template Status Scanner<Input>::read_tag_prefix(const Position&, ScanText&);                 \
  template Status Scanner<Input>::read_tag_uri(std::string_view, const Position&, ScanText&);  \
  template Status Scanner<Input>::read_tag();                                                  \
  template Status Scanner<Input>::read_anchor_or_alias(bool);
KERVAL_INSTANTIATE(TextInput)
KERVAL_INSTANTIATE(StreamInput)

}  // namespace kerval
