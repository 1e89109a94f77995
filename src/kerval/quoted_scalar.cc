// Single- and double-quoted scalars: doubled apostrophes, escapes, line
// folding, the indentation of continuation lines, and what may follow the
// closing quote.
//
// Over a whole text a quoted scalar without escapes, doubled apostrophes or
// line breaks is a borrowed slice of the input. Blanks after content are
// held back (the slice ends before them) until content or the closing quote
// follows on the same line; a line break drops them.
#include "kerval/scanner.h"

namespace kerval {

namespace {

// The character a one-letter escape stands for, or kNoCharacter. 'x', 'u'
// and 'U' are handled by the caller.
char32_t simple_escape(char32_t c) {
  switch (c) {
    case '0': return 0;
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 't':
    case '\t': return 0x09;
    case 'n': return 0x0A;
    case 'v': return 0x0B;
    case 'f': return 0x0C;
    case 'r': return 0x0D;
    case 'e': return 0x1B;
    case ' ': return 0x20;
    case '"': return 0x22;
    case '/': return 0x2F;
    case '\\': return 0x5C;
    case 'N': return 0x85;
    case '_': return 0xA0;
    case 'L': return 0x2028;
    case 'P': return 0x2029;
    default: return kNoCharacter;
  }
}

}  // namespace

template <class Input>
Status Scanner<Input>::read_quoted_scalar(bool single) {
  save_simple_key();
  simple_key_allowed_ = false;
  const size_t insert_at = tokens_.size();
  const Position start = position_;
  const char32_t quote = single ? '\'' : '"';

  // Continuation lines are checked against the enclosing block collection,
  // not against the one-column raise that follows "k:" or "- ".
  int64_t block_indent = indent_;
  for (auto it = indents_.rbegin(); it != indents_.rend() && !it->block_opened; ++it) {
    block_indent = it->indent;
  }

  bool borrowed = Input::kLendsText;
  const uint64_t from = start.byte_offset.value_or(0) + 1;
  uint64_t slice_end = from;
  std::string& owned = scratch_quoted_;
  owned.clear();
  size_t blank_run = std::string::npos;  // where trailing blanks begin in `owned`
  // Turns a borrowed text into owned text. `with_held` takes in the blanks
  // held back before the cursor.
  auto make_owned = [&](bool with_held) {
    if (!borrowed) return;
    const uint64_t end = with_held ? *position_.byte_offset : slice_end;
    owned.assign(*input_.slice_text(from, end));
    borrowed = false;
  };

  // Most quoted scalars close on their line with no escape or doubled
  // quote: over a whole text, their content is measured in one step and
  // the cursor put on the closing quote. Anything else (or a line break
  // met first) is read piece by piece below, from the opening quote.
  bool content_read = false;
  if constexpr (Input::kLendsText) {
    const std::string_view rest = input_.rest();
    size_t close = 1;
    uint64_t chars = 0;
    for (;;) {
      const TextInput::Run run = input_.text_measure_quoted_run(single, close);
      close += run.bytes;
      chars += run.chars;
      if (close >= rest.size()) break;
      const char b = rest[close];
      if (b == static_cast<char>(quote)) {
        content_read = !(single && close + 1 < rest.size() && rest[close + 1] == '\'');
        break;
      }
      if (b != ' ' && b != '\t') break;
      ++close;
      ++chars;
    }
    if (content_read) {
      input_.skip_bytes(close);
      move_by_chars(1 + chars);
      line_break_seen_ = false;
    }
  }
  if (!content_read) {
    skip_non_blank();  // the opening quote
    for (;;) {
      input_.look_ahead(4);
      if (at_document_marker_in_column0()) {
        return ParseFailure(ParseFailureKind::QuotedDocumentIndicator, start);
      }
      if (input_.is_exhausted()) return ParseFailure(ParseFailureKind::UnclosedQuote, start);
      if (!is_printable(peek())) return ParseFailure::unexpected_character(position_, peek());

      bool closed = false;
      bool leading_blanks = false;
      for (;;) {
        input_.look_ahead(2);
        const char32_t c = peek();
        if (is_blankz(c) || !is_printable(c)) break;
        if (c == quote) {
          if (single && peek_at(1) == '\'') {
            make_owned(true);
            owned += '\'';
            skip_non_blank();
            skip_non_blank();
            blank_run = std::string::npos;
            continue;
          }
          closed = true;
          break;
        }
        if (c != '\\' || single) {
          if (!borrowed) append_utf8(owned, c);
          skip_non_blank();
          if constexpr (Input::kLendsText) {
            // The rest of a run of such characters in one step.
            const TextInput::Run run = input_.text_measure_quoted_run(single);
            if (!borrowed) owned.append(input_.rest().substr(0, run.bytes));
            input_.skip_bytes(run.bytes);
            move_by_chars(run.chars);
          } else {
            move_by_chars(input_.take_quoted_run(single, owned));
          }
          if (borrowed) slice_end = *position_.byte_offset;
          blank_run = std::string::npos;
          continue;
        }

        // An escape.
        make_owned(true);
        blank_run = std::string::npos;
        const char32_t e = peek_at(1);
        if (is_break(e)) {
          // An escaped line break joins the lines without a space.
          input_.look_ahead(3);
          skip_non_blank();
          skip_line_break();
          input_.look_ahead(1);
          if (peek() == quote) {
            closed = true;
          } else {
            leading_blanks = true;
          }
          break;
        }
        char32_t value = simple_escape(e);
        int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (value == kNoCharacter && digits == 0) {
          return ParseFailure(ParseFailureKind::UnknownEscape, start);
        }
        skip_non_blank();
        skip_non_blank();
        auto read_hex = [&](int count, ParseFailureKind missing) -> Expected<char32_t> {
          input_.look_ahead(static_cast<uint64_t>(count));
          char32_t v = 0;
          for (int i = 0; i < count; ++i) {
            const char32_t d = peek_at(static_cast<uint64_t>(i));
            if (!is_hex_digit(d)) return ParseFailure(missing, start);
            v = v * 16 + hex_value(d);
          }
          for (int i = 0; i < count; ++i) skip_non_blank();
          return v;
        };
        if (digits > 0) {
          Expected<char32_t> v = read_hex(digits, ParseFailureKind::EscapeMissingHex);
          if (!v.ok()) return std::move(v).status();
          value = *v;
          if (e == 'u' && value >= 0xD800 && value <= 0xDBFF) {
            input_.look_ahead(2);
            if (peek() != '\\' || peek_at(1) != 'u') {
              return ParseFailure(ParseFailureKind::HighSurrogateUnpaired, start);
            }
            skip_non_blank();
            skip_non_blank();
            Expected<char32_t> low = read_hex(4, ParseFailureKind::LowSurrogateMissingHex);
            if (!low.ok()) return std::move(low).status();
            if (*low < 0xDC00 || *low > 0xDFFF) {
              return ParseFailure(ParseFailureKind::InvalidLowSurrogate, start);
            }
            value = 0x10000 + (value - 0xD800) * 0x400 + (*low - 0xDC00);
          } else if (e == 'u' && value >= 0xDC00 && value <= 0xDFFF) {
            return ParseFailure(ParseFailureKind::LowSurrogateUnpaired, start);
          }
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return ParseFailure(ParseFailureKind::InvalidEscapeCodepoint, start);
          }
        }
        append_utf8(owned, value);
      }
      if (closed) break;

      // Blanks and line breaks between pieces of content.
      bool first_break = false;
      bool extra_breaks = false;
      if (!borrowed) blank_run = std::string::npos;
      for (;;) {
        input_.look_ahead(1);
        const bool end = input_.is_exhausted();
        const char32_t c = end ? 0 : peek();
        if (!end && is_blank(c)) {
          if (leading_blanks) {
            if (c == '\t' && static_cast<int64_t>(position_.column) < block_indent) {
              return fail(ParseFailureKind::TabIndentInQuoted);
            }
          } else if (!borrowed) {
            if (blank_run == std::string::npos) blank_run = owned.size();
            owned += static_cast<char>(c);
          }
          skip_blank();
        } else if (!end && is_break(c)) {
          input_.look_ahead(2);
          if (!leading_blanks) {
            if (!borrowed && blank_run != std::string::npos) owned.resize(blank_run);
            blank_run = std::string::npos;
            read_line_break();
            first_break = true;
            leading_blanks = true;
          } else {
            make_owned(false);
            read_line_break();
            owned += '\n';
            extra_breaks = true;
          }
        } else {
          if (leading_blanks && first_break && !in_flow() && (end || c != quote) &&
              static_cast<int64_t>(position_.column) <= block_indent) {
            return fail(ParseFailureKind::QuotedBadIndentation);
          }
          break;
        }
      }
      if (leading_blanks && first_break && !extra_breaks) {
        make_owned(false);
        owned += ' ';
      }
    }
  }

  // The closing quote, and what may follow it.
  if (borrowed) slice_end = *position_.byte_offset;
  skip_non_blank();
  const Position end = position_;
  KERVAL_TRY(skip_blanks_before_comment(true));
  input_.look_ahead(1);
  const bool exhausted = input_.is_exhausted();
  const char32_t c = exhausted ? 0 : peek();
  if (!exhausted && !is_printable(c)) return ParseFailure::unexpected_character(position_, c);
  const bool follows_ok = is_breakz(c) || (in_flow() && (c == ',' || c == ']' || c == '}')) ||
                          (c == ':' && (in_flow() || position_.line == start.line));
  if (!follows_ok) {
    return fail(single ? ParseFailureKind::SingleQuotedTrailingContent
                       : ParseFailureKind::DoubleQuotedTrailingContent);
  }

  ScanText text;
  if (borrowed) {
    std::optional<std::string_view> slice = input_.slice_text(from, slice_end);
    if (!slice) return ParseFailure(ParseFailureKind::OffsetWithoutSlice, start);
    text = ScanText::borrowed(*slice);
  } else {
    text = own_scratch(owned);
  }

  // A ':' reached with only blanks, breaks and comments after the closing
  // quote is a value indicator even without a blank after it (‹{"a":b}›,
  // ‹{"a"\n# note\n:b}›). The skip stops after a comment: it goes on
  // here, so a comment line counts as a blank line does.
  bool comment_read = false;
  do {
    KERVAL_TRY(skip_between_tokens(comment_read));
  } while (comment_read);
  adjacent_value_at_ = position_.char_index;
  Token& t = new_token_at(insert_at, TokenKind::Scalar, start, end);
  t.style = single ? ScalarStyle::SingleQuoted : ScalarStyle::DoubleQuoted;
  t.text = std::move(text);
  return {};
}

// Right after the ':' of a block `key: value` line (see
// `take_next_key_colon_now`), a value that is a quoted scalar with no
// escapes, doubled apostrophes or blanks, closed on its line right before
// the line break, is read in the same pass, together with that line break
// and the next line's indentation: what `read_quoted_scalar` and the skip
// after it would do, with nothing to check on the way. The next line must
// begin with printable ASCII other than '#', so the skip has no tab,
// comment or byte-order mark to look at. Anything else is left to the token
// loop, untouched; nothing here can fail.
template <class Input>
void Scanner<Input>::read_quoted_value_now() {
  if (in_flow() || after_key_comment_ || plain_comment_mark_) return;
  // Over a stream, the window: the scalar and the next line's first
  // character must lie in it.
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  if (spaces == 0 || spaces + 1 >= rest.size()) return;
  const char quote = rest[spaces];
  if (quote != '"' && quote != '\'') return;
  if (static_cast<int64_t>(position_.column + spaces) < indent_) return;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return;
  }
  const std::string_view from_quote = rest.substr(spaces);
  const TextInput::Run run = TextInput(from_quote).text_measure_quoted_run(quote == '\'', 1);
  const size_t close = 1 + run.bytes;  // the closing quote, if it is one
  if (close + 2 >= from_quote.size() || from_quote[close] != quote ||
      from_quote[close + 1] != '\n') {
    return;
  }
  size_t q = close + 2;
  while (q < from_quote.size() && from_quote[q] == ' ') ++q;
  if (q == from_quote.size()) return;
  const auto d = static_cast<unsigned char>(from_quote[q]);
  if (d <= ' ' || d >= 0x7F || d == '#') return;

  // What the token loop does before it reaches the quote.
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  keys_checked_at_ = position_.char_index;
  bom_allowed_ = false;
  save_simple_key();
  simple_key_allowed_ = false;
  queue_measured_quoted_scalar(from_quote, run);

  skip_line_feed_and_indentation(q - close - 2);
  adjacent_value_at_ = position_.char_index;
}

// In a flow collection, after a ',' or an opening bracket taken in one
// pass (see `read_flow_scalar_now`), an entry that is a quoted scalar at
// `rest[spaces]`, with no escapes, doubled apostrophes or blanks, closed
// right before a ',' or a closing bracket: read in the same pass, as the
// token loop would read it next. Its steps before the dispatch cannot fail
// there (no required key, no block collection to close in flow, the column
// checked first), the scalar cannot either (it is measured whole first),
// and the skip after its closing quote has nothing to pass. Unlike a plain
// scalar, a quoted one leaves the one-column raise of a bracket opened in
// block context in place. True when the scalar was read, `scalar_index`
// then its place in the queue; otherwise nothing changed.
template <class Input>
bool Scanner<Input>::read_flow_quoted_scalar_now(std::string_view rest, size_t spaces,
                                                 size_t& scalar_index) {
  const std::string_view from_quote = rest.substr(spaces);
  const char quote = from_quote[0];
  const TextInput::Run run = TextInput(from_quote).text_measure_quoted_run(quote == '\'', 1);
  const size_t close = 1 + run.bytes;  // the closing quote, if it is one
  if (close + 1 >= from_quote.size() || from_quote[close] != quote) return false;
  const char after = from_quote[close + 1];
  if (after != ',' && after != ']' && after != '}') return false;
  if (static_cast<int64_t>(position_.column + spaces) < indent_ + 1) return false;

  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  (void)stale_simple_keys();
  save_simple_key();
  simple_key_allowed_ = false;
  scalar_index = tokens_.size();
  queue_measured_quoted_scalar(from_quote, run);
  adjacent_value_at_ = position_.char_index;
  return true;
}

// A quoted scalar measured whole (`run`, its closing quote right after it)
// that starts at the cursor, `from_quote` the bytes from its opening quote:
// passed and queued as the token loop would, its text borrowed from a whole
// text or lent by the streaming input.
template <class Input>
[[gnu::always_inline]] inline void Scanner<Input>::queue_measured_quoted_scalar(
    std::string_view from_quote, const TextInput::Run& run) {
  const Position start = position_;
  ScanText text;
  if constexpr (Input::kLendsText) {
    text = ScanText::borrowed(from_quote.substr(1, run.bytes));
  } else {
    text = input_.lend(from_quote.substr(1, run.bytes));
    input_.look_ahead(Input::max_look_ahead());
  }
  input_.skip_bytes(run.bytes + 2);
  move_by_chars(run.chars + 2);
  line_break_seen_ = false;
  Token& t = new_token(TokenKind::Scalar, start, position_);
  t.style = from_quote[0] == '"' ? ScalarStyle::DoubleQuoted : ScalarStyle::SingleQuoted;
  t.text = std::move(text);
}

template Status Scanner<TextInput>::read_quoted_scalar(bool);
template Status Scanner<StreamInput>::read_quoted_scalar(bool);
template void Scanner<TextInput>::read_quoted_value_now();
template void Scanner<StreamInput>::read_quoted_value_now();
template bool Scanner<TextInput>::read_flow_quoted_scalar_now(std::string_view, size_t, size_t&);
template bool Scanner<StreamInput>::read_flow_quoted_scalar_now(std::string_view, size_t, size_t&);

}  // namespace kerval
