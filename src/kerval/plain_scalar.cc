// Plain (unquoted) scalars: where they end in block and flow context, and
// how their lines fold into one text.
//
// Over a whole text a scalar starts as a borrowed slice of the input and
// stays one while it is a single stretch of it; the first folded line break
// copies what was read so far, once.
#include <array>

#include "kerval/scanner.h"

namespace kerval {

namespace {

// Whether `c` (followed by `n`) cannot continue a plain scalar.
bool ends_plain(char32_t c, char32_t n, bool flow) {
  if (is_blankz(c)) return true;
  if (c == ':' && (is_blankz(n) || (flow && is_flow_indicator(n)))) return true;
  return flow && is_flow_indicator(c);
}

// Whether `line` begins with a block key that is one run of plain content,
// ended on its line by ": " or ":\n" (so a one-line read takes it whole and
// stops on its ':'), near enough for its ':' to take it as a key.
// `key_bytes` and `key_chars`, when given, receive the key's length.
bool is_key_run(std::string_view line, size_t* key_bytes = nullptr, uint64_t* key_chars = nullptr) {
  const TextInput::Run run = TextInput(line).text_measure_plain_run(false, 1);
  const size_t end = 1 + run.bytes;
  if (!(run.printable && end + 1 < line.size() && line[end] == ':' &&
        (line[end + 1] == ' ' || line[end + 1] == '\n') && run.chars < 1024)) {
    return false;
  }
  if (key_bytes != nullptr) *key_bytes = end;
  if (key_chars != nullptr) *key_chars = 1 + run.chars;
  return true;
}

}  // namespace

bool extend_plain_over_inner_spaces(const TextInput& input, bool flow, size_t& end,
                                     uint64_t& chars, size_t& next) {
  const std::string_view rest = input.rest();
  while (end < rest.size() && rest[end] == ' ') {
    size_t q = end + 1;
    while (q < rest.size() && rest[q] == ' ') ++q;
    if (q + 1 >= rest.size()) return false;
    const auto d = static_cast<unsigned char>(rest[q]);
    const auto after = static_cast<unsigned char>(rest[q + 1]);
    if ((d == ':' && (is_blankz(after) || (flow && is_flow_indicator(after)))) ||
        (flow && is_flow_indicator(d))) {
      next = q;
      return true;
    }
    if (d <= ' ' || d >= 0x7F || d == '#' || (flow && d == '-')) return false;
    const TextInput::Run more = input.text_measure_plain_run(flow, q);
    if (!more.printable) return false;
    chars += (q - end) + more.chars;
    end = q + more.bytes;
    next = end;
  }
  return true;
}

template <class Input>
Status Scanner<Input>::read_plain_scalar_lines(int64_t limit, size_t insert_at) {
  const Position start = position_;
  bool borrowed = Input::kLendsText;
  const uint64_t slice_from = start.byte_offset.value_or(0);
  std::string& owned = scratch_plain_;
  owned.clear();
  Position end_mark = position_;
  scratch_blanks_.clear();
  scratch_first_break_.clear();
  scratch_extra_breaks_.clear();
  bool taken = false;
  // Whether every character taken so far is printable; when so, the text
  // need not be searched for one that is not.
  bool all_printable = true;

  for (;;) {
    input_.look_ahead(4);
    if (at_document_marker_in_column0()) break;
    if (input_.is_exhausted()) break;
    char32_t c = peek();
    const char32_t n = peek_at(1);
    if (c == '#') {
      // Remember a comment that cut the scalar, so a continuation on the
      // next line can be refused (see skip_between_tokens).
      if (taken && !scratch_blanks_.empty() && !in_flow()) plain_comment_mark_ = position_;
      break;
    }
    if (in_flow() && c == '-' && is_flow_indicator(n)) {
      return fail(ParseFailureKind::PlainDashBeforeFlowIndicator);
    }

    if (!ends_plain(c, n, in_flow())) {
      // Fold what lay between the previous content and this one: blanks
      // within a line stay; one line break becomes a space, k breaks k - 1
      // line feeds; blanks around breaks go.
      if (!line_break_seen_) {
        if (!borrowed) owned += scratch_blanks_;
        scratch_blanks_.clear();
      } else {
        if (borrowed && taken) {
          owned.assign(*input_.slice_text(slice_from, *end_mark.byte_offset));
          borrowed = false;
        }
        if (!borrowed) {
          if (scratch_first_break_.empty()) {
            owned += scratch_extra_breaks_;
          } else if (scratch_extra_breaks_.empty()) {
            owned += ' ';
          } else {
            owned += scratch_extra_breaks_;
          }
        }
        scratch_extra_breaks_.clear();
        scratch_first_break_.clear();
        line_break_seen_ = false;
      }

      if (!borrowed) append_utf8(owned, c);
      all_printable = all_printable && is_printable(c);
      skip_non_blank();

      // The rest of the run in one step.
      if constexpr (Input::kLendsText) {
        const TextInput::Run run = input_.text_measure_plain_run(in_flow());
        all_printable = all_printable && run.printable;
        if (!borrowed) owned.append(input_.rest().substr(0, run.bytes));
        input_.skip_bytes(run.bytes);
        move_by_chars(run.chars);
      } else {
        move_by_chars(input_.take_plain_run(in_flow(), owned, all_printable));
      }
      end_mark = position_;
      taken = true;
      if (input_.is_exhausted()) break;
    }

    // Blanks and line breaks after the content.
    c = peek();
    if (!(is_blank(c) || is_break(c))) break;
    input_.look_ahead(2);
    while (!input_.is_exhausted()) {
      c = peek();
      if (is_blank(c)) {
        if (!line_break_seen_) {
          scratch_blanks_ += static_cast<char>(c);
          skip_blank();
        } else if (c == '\t' && static_cast<int64_t>(position_.column) < limit) {
          // A tab in the indentation of a continuation line is allowed
          // only on a line that holds nothing else (a comment aside).
          KERVAL_TRY(skip_blanks_before_comment(true));
          input_.look_ahead(2);
          if (!input_.is_exhausted() && !is_breakz(peek())) {
            return ParseFailure(ParseFailureKind::PlainTabInIndentation, start);
          }
        } else if (c == ' ') {
          // The indentation of the next line, up to a tab, in one step.
          move_by_chars(input_.skip_spaces());
        } else {
          skip_blank();
        }
      } else if (is_break(c)) {
        if (!line_break_seen_) {
          scratch_blanks_.clear();
          read_line_break();
          scratch_first_break_ += '\n';
        } else {
          read_line_break();
          scratch_extra_breaks_ += '\n';
        }
      } else {
        break;
      }
      input_.look_ahead(2);
    }
    // A line indented too little ends the scalar (block context only).
    if (!in_flow() && static_cast<int64_t>(position_.column) < limit) break;
  }

  if (line_break_seen_) simple_key_allowed_ = true;

  ScanText text;
  if (borrowed) {
    std::optional<std::string_view> slice =
        end_mark.byte_offset ? input_.slice_text(slice_from, *end_mark.byte_offset) : std::nullopt;
    if (!slice) return ParseFailure(ParseFailureKind::OffsetWithoutSlice, start);
    text = ScanText::borrowed(*slice);
  } else {
    text = own_scratch(owned);
  }
  if (!all_printable) {
    if (char32_t bad = find_non_printable(text.view()); bad != kNoCharacter) {
      return ParseFailure::unexpected_character(start, bad);
    }
  }
  if (!input_.is_exhausted() && !is_printable(peek())) {
    return ParseFailure::unexpected_character(position_, peek());
  }
  if (!taken) return ParseFailure(ParseFailureKind::PlainScalarEmpty, start);

  new_token_at(insert_at, TokenKind::Scalar, start, end_mark).text = std::move(text);
  return take_key_colon_now(insert_at);
}

// Over a whole text, most plain scalars are one run of ASCII-led content
// on one line, ended by ": ", by the end of the text, in flow context by a
// flow indicator, and in block context by a comment after spaces or by a
// line break after which a line indented less than `limit` begins (so the
// scalar cannot go on there).
// Such a scalar is read in one step, with the same outcome as the general
// loop: the cursor after it (past the line break and the next line's
// indentation), and its token queued at `insert_at`. Anything else is left
// to the general loop, untouched; so is a scalar that does not end its line
// (or its content, before a comment) when `line_must_end` is set.
template <class Input>
bool Scanner<Input>::read_one_line_plain_scalar(int64_t limit, size_t insert_at,
                                                bool line_must_end) {
  if constexpr (Input::kLendsText) {
    const std::string_view rest = input_.rest();
    if (rest.size() < 2) return false;
    const bool flow = in_flow();
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c <= ' ' || c >= 0x7F || c == '#' || (flow && c == '-')) return false;
    if (c == ':' && (is_blankz(rest[1]) || (flow && is_flow_indicator(rest[1])))) return false;
    if (position_.column == 0 && at_document_marker()) return false;

    // In block context a line of words is measured in one pass (all of it
    // ASCII: as many characters as bytes); what that pass leaves (comments
    // above all) is measured word by word.
    if (!flow) {
      const TextInput::PlainLine line = input_.text_measure_block_plain_line(1);
      if (line.end != 0) {
        if (line.stop < rest.size() && rest[line.stop] == '\n') {
          const size_t next = line_after_plain_scalar(rest, line.end, limit);
          if (next == 0) return false;
          queue_one_line_plain_scalar(rest, line.end, line.end, next, true, insert_at);
          return true;
        }
        if (line_must_end) return false;
        queue_one_line_plain_scalar(rest, line.end, line.end, line.stop, false, insert_at);
        return true;
      }
    }
    const TextInput::Run run = input_.text_measure_plain_run(flow, 1);
    if (!run.printable) return false;
    size_t end = 1 + run.bytes;  // where the scalar ends
    uint64_t chars = 1 + run.chars;
    size_t next = end;  // where the cursor ends up
    if (end < rest.size() && rest[end] == ' ' &&
        !extend_plain_over_inner_spaces(input_, flow, end, chars, next)) {
      return !flow && read_plain_scalar_before_comment(insert_at, end, chars);
    }
    bool line_ends = false;
    if (next < rest.size() && rest[next] != ':' && !(flow && is_flow_indicator(rest[next]))) {
      if (flow) return false;
      next = line_after_plain_scalar(rest, end, limit);
      if (next == 0) return false;
      line_ends = true;
    } else if (line_must_end) {
      return false;
    }
    queue_one_line_plain_scalar(rest, end, chars, next, line_ends, insert_at);
    return true;
  }
  return false;
}

// The scalar a one-line read measured: `end` bytes (`chars` characters) of
// `rest`, the cursor going on to `next`, over a line feed and the next
// line's indentation when `line_ends`.
template <class Input>
[[gnu::always_inline]] inline void Scanner<Input>::queue_one_line_plain_scalar(
    std::string_view rest, size_t end, uint64_t chars, size_t next, bool line_ends,
    size_t insert_at) {
  const Position start = position_;
  input_.skip_bytes(end);
  move_by_chars(chars);
  const Position end_mark = position_;
  if (line_ends) {
    skip_line_feed_and_indentation(next - end - 1);
  } else {
    input_.skip_bytes(next - end);
    move_by_chars(next - end);
    line_break_seen_ = false;
  }
  new_token_at(insert_at, TokenKind::Scalar, start, end_mark).text =
      ScanText::borrowed(rest.substr(0, end));
}

// In block context a comment after spaces ends a one-line plain scalar of
// `bytes` bytes (`chars` characters) at the cursor: the cursor stops on its
// '#', remembered as the general loop remembers it (see
// skip_between_tokens). False, without any change, when no comment
// follows. Out of line: the commoner scalars do without it.
template <class Input>
bool Scanner<Input>::read_plain_scalar_before_comment(size_t insert_at, size_t bytes,
                                                      uint64_t chars) {
  const std::string_view rest = bytes_at_hand(input_);
  size_t hash = bytes;
  while (hash < rest.size() && rest[hash] == ' ') ++hash;
  if (hash == rest.size() || rest[hash] != '#') return false;
  ScanText text;
  if constexpr (Input::kLendsText) {
    text = ScanText::borrowed(rest.substr(0, bytes));
  } else {
    text = input_.lend(rest.substr(0, bytes));
    input_.look_ahead(Input::max_look_ahead());
  }
  const Position start = position_;
  input_.skip_bytes(bytes);
  move_by_chars(chars);
  const Position end_mark = position_;
  input_.skip_bytes(hash - bytes);
  move_by_chars(hash - bytes);
  line_break_seen_ = false;
  plain_comment_mark_ = position_;
  new_token_at(insert_at, TokenKind::Scalar, start, end_mark).text = std::move(text);
  return true;
}

// The common block line `key: value`: the key scalar alone in the queue,
// still a possible key, and its ':' right behind it on the same line. The
// scanner would come straight back for the ':' anyway (the scalar cannot
// leave before it is settled, and nothing lies between them to skip), so
// the value indicator is taken in the same pass, after the same check of
// the possible keys.
template <class Input>
Status Scanner<Input>::take_key_colon_now(size_t scalar_index) {
  if (in_flow()) {
    take_flow_indicator_now(scalar_index);
    return {};
  }
  if (line_break_seen_ || plain_comment_mark_) return {};
  if (!simple_keys_.back().possible) return {};
  if (take_next_key_colon_now()) {
    // The next lines of block context, a few at most, in this pass too.
    take_next_lines_now();
    return {};
  }
  if (scalar_index != 0) return {};
  input_.look_ahead(2);
  if (input_.is_exhausted() || peek() != ':' || !is_blankz(peek_at(1))) return {};
  KERVAL_TRY(stale_simple_keys());
  if (!simple_keys_.back().possible) return {};
  KERVAL_TRY(take_value_indicator());
  read_plain_value_now();
  return {};
}

// The commonest ": " of all: after a key of a block mapping, on the key's
// line, the key scalar the last token queued (the tokens before it, such as
// the BlockEnds of a line indented less, leave before it whenever the ':'
// is taken, so taking it now makes the same tokens). Of what
// `stale_simple_keys` and `take_value_indicator` do, only the outcome is
// left: the key stays valid (same line, near); a one-line plain key
// becomes a Key carrying its scalar, any other gets a Key token in front
// of it and a Value token after it; a BlockMappingStart goes in front when
// the key is the first of a mapping. The one-column raise after the
// indicator is made only when the value is not read in this pass (that
// read would drop it again at once). False, without any change, when the
// case is another one.
template <class Input>
bool Scanner<Input>::take_next_key_colon_now() {
  const std::string_view rest = bytes_at_hand(input_);
  if (rest.size() < 2 || rest[0] != ':' || (rest[1] != ' ' && rest[1] != '\n')) return false;
  if (simple_keys_.size() != 1 || !bracket_stack_.empty() ||
      (!indents_.empty() && !indents_.back().block_opened)) {
    return false;
  }
  SimpleKey& key = simple_keys_.back();
  const auto column = static_cast<int64_t>(key.position.column);
  if (tokens_.empty() || key.token_number + 1 != tokens_taken_ + tokens_.size() ||
      key.position.line != position_.line || key.position.line == tab_indented_line_ ||
      position_.char_index - key.position.char_index > 1024 || indent_ > column) {
    return false;
  }
  keys_checked_at_ = position_.char_index;
  const Position p = position_;
  skip_non_blank();
  const size_t at = tokens_.size() - 1;  // the key scalar's place
  const Token& scalar = tokens_[at];
  // A one-line plain key travels in its Key token; any other keeps its
  // own Key and Value.
  const bool carried = scalar.kind == TokenKind::Scalar && scalar.style == ScalarStyle::Plain &&
                       !scalar.details && scalar.span.end.line == p.line;
  if (carried) {
    make_key_carry_scalar(at, p);
  } else {
    new_token_at(at, TokenKind::Key, key.position, key.position);
  }
  if (indent_ < column) {
    indents_.push_back(IndentEntry{indent_, true});
    indent_ = column;
    new_token_at(at, TokenKind::BlockMappingStart, key.position, key.position);
  }
  key.possible = false;
  simple_key_allowed_ = false;
  if (!carried) queue_mark(TokenKind::Value, p);
  if (!read_plain_value_now()) {
    indent_one_column();
    if (!skip_line_end_now()) {
      read_quoted_value_now();
      read_flow_value_now();
    }
  }
  return true;
}

// In flow context a plain scalar is most often followed, on its line and
// with nothing between, by ',', by the closing bracket, or by ': ': the
// indicator is taken in the same pass, as the token loop would take it in
// the next one, and after a ',' or ': ' the next scalar too (see
// `read_flow_scalar_now`), a few entries at most. Only where that pass cannot fail: a failure met early would
// come out before tokens the parser should get first. So no possible key
// is required (none may fail as stale), a possible key at the top of the
// stack starts at this scalar on this line (the ':' can always take it),
// the bracket matches, and no comment follows the indicator (one with no
// blank before it fails). Otherwise nothing changes and the token loop
// takes the indicator itself.
template <class Input>
void Scanner<Input>::take_flow_indicator_now(size_t scalar_index) {
  for (int entries = 0; entries < kFlowScalarsPerPass; ++entries) {
    if (line_break_seen_ || after_key_comment_ || plain_comment_mark_) return;
    const std::string_view rest = bytes_at_hand(input_);
    if (rest.size() < 2) return;
    const char c = rest[0];
    if (c != ',' && c != ']' && c != '}' && !(c == ':' && rest[1] == ' ')) return;
    size_t after = 1;
    while (after < rest.size() && (rest[after] == ' ' || rest[after] == '\t')) ++after;
    if (after < rest.size() && rest[after] == '#') return;
    // A stream's window must show what follows the blanks: the indicator's
    // step looks there, and a read for it could wait on the source while
    // the tokens before it are ready to leave.
    if (!Input::kLendsText && after == rest.size()) return;
    bool outer_key_possible = false;
    for (const SimpleKey& key : simple_keys_) {
      if (!key.possible) continue;
      if (key.required) return;
      outer_key_possible |= &key != &simple_keys_.back();
    }
    const SimpleKey& key = simple_keys_.back();
    if (key.possible && (key.token_number != tokens_taken_ + scalar_index ||
                         key.position.line != position_.line)) {
      return;
    }
    if (c == ']' || c == '}') {
      if (bracket_stack_.empty() || bracket_stack_.back().bracket != (c == ']' ? '[' : '{')) {
        return;
      }
    } else if (c == ':' && static_cast<int64_t>(position_.column) < indent_) {
      return;
    }

    // The token loop's steps before its dispatch, none of which can fail
    // now, then the indicator's own step. In flow context only a key too
    // far back is stale: with no possible key but this level's, and that
    // one near, the stale check would change nothing.
    if (outer_key_possible ||
        (key.possible && position_.char_index - key.position.char_index > 1024)) {
      (void)stale_simple_keys();
    }
    bom_allowed_ = false;
    switch (c) {
      // The blanks after the indicator were counted above, no comment after
      // them.
      case ',': (void)take_flow_entry(after - 1); break;
      case ']':
        (void)close_flow_collection(TokenKind::FlowSequenceEnd, '[', ']', after - 1);
        break;
      case '}':
        (void)close_flow_collection(TokenKind::FlowMappingEnd, '{', '}', after - 1);
        break;
      default:
        if (!carry_flow_key_now(scalar_index)) (void)take_value_indicator();
        break;
    }
    if (!in_flow()) {
      // The collection ended in block context: when its line ends there,
      // the next lines too, as after a value read in one pass.
      for (const SimpleKey& key : simple_keys_) {
        if (key.possible) return;
      }
      if (skip_line_end_now()) take_next_lines_now();
      return;
    }
    if (c == ']' || c == '}') return;
    if (!read_flow_scalar_now(scalar_index)) return;
  }
}

// The ': ' after a flow mapping's key, at the cursor, when the key is the
// one-line plain scalar queued last, at `scalar_index`: the scalar becomes
// a Key that carries it (see Token), as a block key line's does, instead of
// a Key going in front of it (which moves it in the queue) and a Value
// behind it. Only inside '{...}': a ':' directly in a flow sequence opens a
// single-pair mapping, whose tokens the parser takes apart otherwise. The
// caller has checked that the key is possible here (it starts at the
// scalar, on the ':' line). False, with nothing changed, in any other case.
template <class Input>
bool Scanner<Input>::carry_flow_key_now(size_t scalar_index) {
  SimpleKey& key = simple_keys_.back();
  if (!key.possible || bracket_stack_.empty() || bracket_stack_.back().bracket != '{' ||
      scalar_index + 1 != tokens_.size()) {
    return false;
  }
  const Token& scalar = tokens_[scalar_index];
  if (scalar.kind != TokenKind::Scalar || scalar.style != ScalarStyle::Plain || scalar.details ||
      scalar.span.end.line != position_.line ||
      position_.char_index - scalar.span.end.char_index > 1024) {
    return false;
  }
  make_key_carry_scalar(scalar_index, position_);
  key.possible = false;
  simple_key_allowed_ = false;
  skip_non_blank();
  input_.look_ahead(1);
  return true;
}

// After a ',' or ': ' taken by `take_flow_indicator_now`, the next entry's
// plain scalar on the same line, when it starts with an ASCII letter or
// digit, read as the token loop would read it in the next pass: its steps
// before the dispatch cannot fail there (no required key, no block
// collection to close in flow, the column checked first), and the scalar
// is taken only when it is read in one step; otherwise the possible key is
// dropped again and the token loop reads the scalar (after the spaces,
// which it would pass first anyway). `scalar_index` becomes the scalar's
// place in the queue. True when the scalar was read. A quoted scalar there
// is `read_flow_quoted_scalar_now`'s.
template <class Input>
bool Scanner<Input>::read_flow_scalar_now(size_t& scalar_index) {
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  if (spaces + 1 >= rest.size()) return false;
  const char c = rest[spaces];
  if (!(is_ascii_alpha(c) || is_digit(c))) {
    return (c == '"' || c == '\'') && read_flow_quoted_scalar_now(rest, spaces, scalar_index);
  }
  if (!indents_.empty() && !indents_.back().block_opened) return false;
  const auto column = static_cast<int64_t>(position_.column + spaces);
  if (column < indent_ + 1) return false;
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  (void)stale_simple_keys();
  const bool allowed = simple_key_allowed_;
  save_simple_key();
  simple_key_allowed_ = false;
  const size_t insert_at = tokens_.size();
  bool read;
  if constexpr (Input::kLendsText) {
    read = read_one_line_plain_scalar(indent_ + 1, insert_at);
  } else {
    read = read_one_line_plain_scalar_in_window(indent_ + 1, insert_at);
  }
  if (!read) {
    if (allowed) simple_keys_.back().possible = false;
    simple_key_allowed_ = allowed;
    return false;
  }
  scalar_index = insert_at;
  return true;
}

// A key that is one run of `bytes` bytes (`chars` characters) at the
// cursor, ended by its ':' (see `is_key_run`; over a stream the run and
// what follows its ':' lie in the window), queued at `at` as its scalar,
// the cursor on the ':': what the one-line read makes of it, without the
// checks that read makes of what it does not know yet.
template <class Input>
[[gnu::always_inline]] inline void Scanner<Input>::read_key_run_now(size_t at,
                                                                     std::string_view line,
                                                                     size_t bytes,
                                                                     uint64_t chars) {
  if constexpr (Input::kLendsText) {
    const Position start = position_;
    input_.skip_bytes(bytes);
    move_by_chars(chars);
    line_break_seen_ = false;
    new_token_at(at, TokenKind::Scalar, start, position_).text =
        ScanText::borrowed(line.substr(0, bytes));
  } else {
    ScanText text = input_.lend(line.substr(0, bytes));
    input_.look_ahead(Input::max_look_ahead());
    const Position start = position_;
    input_.skip_bytes(bytes);
    move_by_chars(chars);
    line_break_seen_ = false;
    new_token_at(at, TokenKind::Scalar, start, position_).text = std::move(text);
  }
}

// After a `key: value` line taken in one pass, the next line, when it is
// another `key: ...` of the same block mapping or of one it closes back
// to, or the first key of the mapping a `key:` line opens, in the same
// pass: a pass costs a round trip through the parser, and most lines of a
// block mapping are such lines. What the token loop would do at the line's
// first character is done here: none of its steps can fail there (no
// possible key to drop, the collections to close only queue their ends,
// an ASCII letter or digit to dispatch on). The key scalar is read as
// `read_plain_scalar` reads it and its ':' taken as
// `take_next_key_colon_now` takes it, the scalar becoming a Key that
// carries it. The line is taken only when its ':' follows the key scalar at once;
// otherwise everything is put back as it was and the token loop takes the
// line in the next pass. That matters: a key left waiting for its ':' could
// make the next pass fail while the tokens of the lines before it, which
// the parser should get first, are still queued. True when the line was
// taken.
template <class Input>
bool Scanner<Input>::take_next_key_line_now() {
  if (!line_break_seen_ || !simple_key_allowed_ || in_flow() || after_key_comment_ ||
      plain_comment_mark_) {
    return false;
  }
  const std::string_view line = bytes_at_hand(input_);
  if (line.size() < 2 || !(is_ascii_alpha(line[0]) || is_digit(line[0]))) return false;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return false;
  }
  const auto column = static_cast<int64_t>(position_.column);
  // The key's length, once a dedent has measured it.
  size_t bytes = 0;
  uint64_t chars = 0;
  if (indent_ > column) {
    // A key line indented less, back at the indentation of an enclosing
    // mapping: the collections deeper than it are closed first, as the
    // token loop closes them at this place (with no possible key nothing
    // before it can fail). Only a line sure to be taken closes them: their
    // ends must not come out ahead of what the token loop would say.
    size_t kept = indents_.size();
    int64_t indent = indent_;
    while (indent > column) {
      if (kept == 0) return false;
      indent = indents_[--kept].indent;
    }
    if (kept == 0 || indent != column || !indents_[kept - 1].block_opened ||
        !is_key_run(line, &bytes, &chars)) {
      return false;
    }
    close_deeper_block_indents(column);
  } else if (!indents_.empty() && !indents_.back().block_opened &&
             indents_.back().indent < column) {
    // The line after a `key:` with nothing after its ':', indented more
    // than that key: its first key opens the value's mapping. The token
    // loop would read a scalar here, which first drops the one-column
    // raise (so dropping it here changes nothing when the line is not
    // taken).
    unroll_non_block_indents();
    keys_checked_at_ = position_.char_index;
    return read_first_key_now(line);
  }
  if (indents_.empty() || !indents_.back().block_opened || indent_ != column) return false;
  const Position start = position_;
  const size_t at = tokens_.size();
  if constexpr (Input::kLendsText) {
    // Most keys are one run ended by ": " or ":\n" (no inner spaces): what
    // the one-line read below makes of such a key, made at once.
    if (bytes != 0 || is_key_run(line, &bytes, &chars)) {
      read_key_run_now(at, line, bytes, chars);
      take_key_line_colon(at, true);
      return true;
    }
    const TextInput saved_input = input_;
    if (read_one_line_plain_scalar(indent_ + 1, at)) {
      const std::string_view rest = input_.rest();
      // The scalar may have moved over its line's end: a ':' on a later
      // line does not make it a key.
      if (position_.line == start.line && rest.size() >= 2 && rest[0] == ':' &&
          (rest[1] == ' ' || rest[1] == '\n') && position_.char_index - start.char_index <= 1024) {
        take_key_line_colon(at, true);
        return true;
      }
      tokens_.pop_back();
      input_ = saved_input;
      position_ = start;
      line_break_seen_ = true;
      plain_comment_mark_.reset();
    }
    return false;
  } else {
    // A streaming input cannot be put back once read, so the line is
    // looked at first: it is taken only when its key is one run of the
    // window ended by ": " or ":\n", which the window read takes as it
    // stands.
    if (bytes == 0 && !is_key_run(line, &bytes, &chars)) return false;
    read_key_run_now(at, line, bytes, chars);
    take_key_line_colon(at, true);
    return true;
  }
}

// The ':' of a key line read by `take_next_key_line_now`, at the cursor
// right after its key scalar, which is queued at `at`: the key, saved and
// taken at once (the scalar becomes a Key carrying it), then the value
// indicator and the value as after any key. `required`: the key stands at
// its mapping's indentation (as a key line's does, not an entry's first
// key).
template <class Input>
[[gnu::always_inline]] inline void Scanner<Input>::take_key_line_colon(size_t at, bool required) {
  make_key_carry_scalar(at, position_);
  SimpleKey& key = simple_keys_.back();
  key.position = tokens_[at].span.start;
  key.token_number = tokens_taken_ + at;
  key.possible = false;
  key.required = required;
  bom_allowed_ = false;
  keys_checked_at_ = position_.char_index;
  simple_key_allowed_ = false;
  skip_non_blank();
  if (!read_plain_value_now()) {
    indent_one_column();
    if (!skip_line_end_now()) {
      read_quoted_value_now();
      read_flow_value_now();
    }
  }
}

namespace {

// The first bytes of a plain scalar that the token loop would hand to
// `read_plain_scalar` in block context whatever follows them: printable
// ASCII other than the indicators and '#'. ('-', '?' and ':' start one only
// when no blank follows; they are checked apart.)
constexpr std::array<bool, 256> make_block_plain_start_table() {
  std::array<bool, 256> t{};
  for (int b = '!'; b <= '~'; ++b) t[b] = true;
  for (unsigned char b : {'!', '"', '\'', '&', '*', ',', '[', ']', '{', '}', '%', '@', '`', '|',
                          '>', '#'}) {
    t[b] = false;
  }
  return t;
}
constexpr std::array<bool, 256> kBlockPlainStart = make_block_plain_start_table();

}  // namespace


// Right after the ':' of a block `key: value` line, when the value is a
// one-line plain scalar that ends the line, as most are, it is read in the
// same pass. What the token loop would do first at the value is nothing
// here: no blank but spaces, no comment, no possible key to drop, no
// indentation to close (the value stands right of its key). When the value
// is anything else, what was done (spaces passed, keys checked) is what
// the token loop does first anyway, and it takes over from there. True
// once it got that far: the one-column raise after the ':' is dropped
// then, as the value's scalar would drop it.
template <class Input>
bool Scanner<Input>::read_plain_value_now() {
  if (in_flow() || after_key_comment_ || plain_comment_mark_) return false;
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  // Over a whole text the value may be its last character (`a: 1`).
  if (spaces + (Input::kLendsText ? 0 : 1) >= rest.size()) return false;
  const auto c = static_cast<unsigned char>(rest[spaces]);
  if (!kBlockPlainStart[c]) return false;
  const auto n = spaces + 1 < rest.size() ? static_cast<unsigned char>(rest[spaces + 1]) : 0;
  if ((c == '-' || c == '?' || c == ':') && is_blankz(n)) return false;
  if (static_cast<int64_t>(position_.column + spaces) < indent_) return false;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return false;
  }
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  keys_checked_at_ = position_.char_index;
  bom_allowed_ = false;
  unroll_non_block_indents();
  // The commonest value, words ended by their line's end after which a
  // line less indented begins (or over a whole text, by the text's end),
  // read at once (over a stream, when the window shows all that); any
  // other is the one-line read's (which checks the same first).
  const std::string_view value = rest.substr(spaces);
  const size_t end = TextInput(value).text_measure_block_plain_line(1).end;
  const bool ends_text = Input::kLendsText && end != 0 && end == value.size();
  const size_t next =
      end != 0 && !ends_text ? line_after_plain_scalar(value, end, indent_ + 1) : 0;
  if (next != 0 || ends_text) {
    ScanText text;
    if constexpr (Input::kLendsText) {
      text = ScanText::borrowed(value.substr(0, end));
    } else {
      text = input_.lend(value.substr(0, end));
      // The general loop would have looked this far ahead for the run.
      input_.look_ahead(Input::max_look_ahead());
    }
    const Position start = position_;
    input_.skip_bytes(end);
    move_by_chars(end);
    const Position end_mark = position_;
    if (ends_text) {
      line_break_seen_ = false;
    } else {
      skip_line_feed_and_indentation(next - end - 1);
    }
    new_token(TokenKind::Scalar, start, end_mark).text = std::move(text);
    return true;
  }
  if constexpr (Input::kLendsText) {
    read_one_line_plain_scalar(indent_ + 1, tokens_.size(), true);
  } else {
    read_one_line_plain_scalar_in_window(indent_ + 1, tokens_.size(), true);
  }
  return true;
}

// Right after the "- " of a block sequence entry, its node when that is a
// plain scalar read in one step (`- item`, or the first key of `- key:
// value`, whose ':' and value, and the mapping's next key lines, follow in
// the same pass as after any key). What the token loop would do first at
// the scalar cannot fail there and changes nothing: the entry dropped the
// one possible key of block context, the scalar stands right of the '-'
// that set the indentation (not in column 0, not below it), it starts with
// printable ASCII. The scalar is read as `read_plain_scalar` reads it; when
// the one-step read does not take it, the key saved for it is dropped again
// and the token loop reads it in the next pass. True when it was read.
template <class Input>
bool Scanner<Input>::read_entry_scalar_now() {
  if (in_flow() || line_break_seen_ || after_key_comment_ || plain_comment_mark_ ||
      simple_keys_.size() != 1 || simple_keys_.back().possible) {
    return false;
  }
  if (indents_.empty() || !indents_.back().block_opened ||
      static_cast<int64_t>(position_.column) <= indent_) {
    return false;
  }
  const std::string_view rest = bytes_at_hand(input_);
  if (rest.size() < 2) return false;
  const auto c = static_cast<unsigned char>(rest[0]);
  if (!kBlockPlainStart[c]) return false;
  if ((c == '-' || c == '?' || c == ':') && is_blankz(rest[1])) return false;
  keys_checked_at_ = position_.char_index;
  bom_allowed_ = false;
  if (read_first_key_now(rest)) return true;
  const bool allowed = simple_key_allowed_;
  save_simple_key();
  simple_key_allowed_ = false;
  const size_t insert_at = tokens_.size();
  bool read;
  if constexpr (Input::kLendsText) {
    read = read_one_line_plain_scalar(indent_ + 1, insert_at);
  } else {
    read = read_one_line_plain_scalar_in_window(indent_ + 1, insert_at);
  }
  if (!read) {
    simple_keys_.back().possible = false;
    simple_key_allowed_ = allowed;
    return false;
  }
  // Cannot fail: the BlockEntry is queued ahead of the scalar, so only
  // the one-pass ':' is tried.
  (void)take_key_colon_now(insert_at);
  return true;
}

// The first key of a block mapping, in the pass of the line before it:
// most entries of a sequence of mappings begin with one (`- key: value`),
// and so does the line after a `key:` with nothing after its ':'. The
// caller has done what the token loop does before it reads the scalar at
// the cursor, which stands right of the indentation, so a key there opens
// a mapping. When the scalar is one run of `rest` ended on its line by
// ": " or ":\n", it is that key: the mapping's start is queued ahead of
// it, instead of being inserted in front of it once its ':' is seen (which
// moves the tokens behind them), and the ':' and value follow as after any
// key line. True when the key was read; otherwise
// nothing changed.
template <class Input>
bool Scanner<Input>::read_first_key_now(std::string_view rest) {
  size_t bytes;
  uint64_t chars;
  if (!is_key_run(rest, &bytes, &chars) || position_.line == tab_indented_line_) return false;
  const Position start = position_;
  const size_t at = tokens_.size();
  new_token(TokenKind::BlockMappingStart, start, start);
  read_key_run_now(at + 1, rest, bytes, chars);
  indents_.push_back(IndentEntry{indent_, true});
  indent_ = static_cast<int64_t>(start.column);
  take_key_line_colon(at + 1, false);
  take_next_lines_now();
  return true;
}

// After an entry read in one pass, the next line when it is the next entry
// of the same or an enclosing block sequence, `- ` and a plain scalar, in
// the same pass: what the token loop would do there, done here where none
// of it can fail. No possible key is required (so dropping the stale ones
// cannot fail), the collections indented deeper are closed (queueing their
// BlockEnds, which nothing can fail before), the '-' is no document marker
// and, with a blank after it and printable ASCII after that, it is taken as
// `take_block_entry` takes it, with no blanks or comment to skip. Then its
// scalar is read as after any entry. True when the line's scalar was read
// (the entry itself is taken either way, as the token loop would take it).
template <class Input>
bool Scanner<Input>::take_next_entry_line_now() {
  if (!line_break_seen_ || !simple_key_allowed_ || in_flow() || after_key_comment_ ||
      plain_comment_mark_ || simple_keys_.size() != 1) {
    return false;
  }
  const std::string_view rest = bytes_at_hand(input_);
  if (rest.size() < 3 || rest[0] != '-' || rest[1] != ' ') return false;
  const auto c = static_cast<unsigned char>(rest[2]);
  if (!kBlockPlainStart[c]) return false;
  const auto column = static_cast<int64_t>(position_.column);
  const SimpleKey& key = simple_keys_.back();
  if (key.possible && key.required) return false;
  (void)stale_simple_keys();
  close_block_indents(column);
  bom_allowed_ = false;
  const Position p = position_;
  skip_non_blank();
  // (The line's indentation is spaces: the token loop skips any other.)
  (void)open_block_indent(column, std::nullopt, TokenKind::BlockSequenceStart, p);
  const size_t q = tokens_.size();
  skip_blank();
  simple_keys_.back().possible = false;
  simple_key_allowed_ = true;
  new_token_at(q, TokenKind::BlockEntry, position_, position_);
  return read_entry_scalar_now();
}

// The comment at the cursor, when its characters are all printable up to
// a line feed, and that line feed, as the token loop reads them. Over a
// whole text the comment is read and put back when it ended otherwise; a
// stream cannot be put back, so there its line, up to the line feed, is
// measured in the window first. False, with nothing moved, otherwise.
template <class Input>
bool Scanner<Input>::read_comment_line_now() {
  if constexpr (Input::kLendsText) {
    const TextInput saved_input = input_;
    const Position start = position_;
    const size_t queued = tokens_.size();
    const bool read = read_comment().ok();
    const std::string_view rest = input_.rest();
    if (!read || rest.empty() || rest[0] != '\n') {
      if (tokens_.size() > queued) tokens_.pop_back();
      input_ = saved_input;
      position_ = start;
      return false;
    }
  } else {
    const std::string_view line = bytes_at_hand(input_);
    const TextInput::Run run = TextInput(line.substr(1)).text_measure_to_break();
    if (!run.printable || 1 + run.bytes >= line.size() || line[1 + run.bytes] != '\n') {
      return false;
    }
    // Cannot fail: the line was measured printable up to its line feed.
    (void)read_comment();
  }
  move_to_next_line();
  simple_key_allowed_ = true;
  return true;
}

// Moves over the indentation of the line at the cursor when printable
// ASCII follows it (what the token loop's blank skip would do next, with
// nothing to check on the way); false, without moving, otherwise.
template <class Input>
bool Scanner<Input>::skip_plain_indentation_now(bool only_up_to_indent) {
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  if (spaces == rest.size()) return false;
  const auto d = static_cast<unsigned char>(rest[spaces]);
  if (d <= ' ' || d >= 0x7F) return false;
  if (only_up_to_indent && (d == '#' || static_cast<int64_t>(spaces) > indent_)) return false;
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  return true;
}

// An own-line comment after a line read in one pass, in the same pass:
// what the token loop does there (it reads the comment, moves over its
// line break, and ends the pass) cannot fail when no possible key waits
// (none can go stale) and the comment's characters are all printable up to
// a line feed. After the line feed the cursor moves over the next line's
// indentation, as the token loop would next, when printable ASCII follows
// it. True when the comment was read.
template <class Input>
bool Scanner<Input>::take_comment_line_now() {
  if (!line_break_seen_ || in_flow() || after_key_comment_ || plain_comment_mark_) return false;
  const std::string_view line = bytes_at_hand(input_);
  if (line.empty() || line[0] != '#') return false;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return false;
  }
  if (!read_comment_line_now()) return false;
  (void)skip_plain_indentation_now(false);
  return true;
}

// A comment after the last token of a line read in one pass (`key: value
// # note`), in the same pass, on the same terms as an own-line comment:
// otherwise every such line ends the pass. The blanks before it are what
// the token loop passes first too. A plain scalar the comment cut short
// must not go on, more indented, on the next line (the token loop fails
// there): the cursor moves on to the next line's first token, and the
// scalar counts as ended, only when that stands no deeper than the open
// block collection; otherwise the token loop makes that check, from the
// start of the line. True when the comment was read.
template <class Input>
bool Scanner<Input>::take_trailing_comment_now() {
  if (line_break_seen_ || in_flow() || after_key_comment_) return false;
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  // A '#' right after a token is no comment, except where a plain
  // scalar's read already stopped at it (the blanks before it are passed).
  if (spaces == rest.size() || rest[spaces] != '#' || (spaces == 0 && !plain_comment_mark_)) {
    return false;
  }
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return false;
  }
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  if (!read_comment_line_now()) return false;
  if (!plain_comment_mark_) {
    (void)skip_plain_indentation_now(false);
  } else if (skip_plain_indentation_now(true)) {
    plain_comment_mark_.reset();
  }
  return true;
}

template <class Input>
void Scanner<Input>::take_lines_pass() {
  taking_lines_ = true;
  for (int lines = 1; lines < kBlockLinesPerPass; ++lines) {
    if (!(take_next_key_line_now() || take_next_entry_line_now() || take_comment_line_now() ||
          take_trailing_comment_now())) {
      break;
    }
  }
  taking_lines_ = false;
}

template Status Scanner<TextInput>::read_plain_scalar_lines(int64_t, size_t);
template Status Scanner<StreamInput>::read_plain_scalar_lines(int64_t, size_t);
template bool Scanner<TextInput>::read_one_line_plain_scalar(int64_t, size_t, bool);
template bool Scanner<StreamInput>::read_one_line_plain_scalar(int64_t, size_t, bool);
template bool Scanner<TextInput>::read_plain_value_now();
template bool Scanner<StreamInput>::read_plain_value_now();
template bool Scanner<TextInput>::take_next_key_colon_now();
template bool Scanner<StreamInput>::take_next_key_colon_now();
template Status Scanner<TextInput>::take_key_colon_now(size_t);
template Status Scanner<StreamInput>::take_key_colon_now(size_t);
template bool Scanner<TextInput>::read_plain_scalar_before_comment(size_t, size_t, uint64_t);
template bool Scanner<StreamInput>::read_plain_scalar_before_comment(size_t, size_t, uint64_t);
template bool Scanner<TextInput>::take_next_key_line_now();
template bool Scanner<TextInput>::read_entry_scalar_now();
template bool Scanner<StreamInput>::read_entry_scalar_now();
template bool Scanner<TextInput>::read_first_key_now(std::string_view);
template bool Scanner<StreamInput>::read_first_key_now(std::string_view);
template bool Scanner<TextInput>::take_next_entry_line_now();
template bool Scanner<TextInput>::take_comment_line_now();
template bool Scanner<StreamInput>::take_comment_line_now();
template bool Scanner<TextInput>::take_trailing_comment_now();
template bool Scanner<StreamInput>::take_trailing_comment_now();
template void Scanner<TextInput>::take_lines_pass();
template void Scanner<StreamInput>::take_lines_pass();
template bool Scanner<StreamInput>::take_next_entry_line_now();
template bool Scanner<StreamInput>::take_next_key_line_now();
template void Scanner<TextInput>::take_flow_indicator_now(size_t);
template bool Scanner<TextInput>::carry_flow_key_now(size_t);
template bool Scanner<StreamInput>::carry_flow_key_now(size_t);
template bool Scanner<TextInput>::read_flow_scalar_now(size_t&);
template bool Scanner<StreamInput>::read_flow_scalar_now(size_t&);
template void Scanner<StreamInput>::take_flow_indicator_now(size_t);

}  // namespace kerval
