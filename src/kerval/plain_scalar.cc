// Plain (unquoted) scalars: where they end in block and flow context, and
// how their lines fold into one text.
//
// Over a whole text a scalar starts as a borrowed slice of the input and
// stays one while it is a single stretch of it; the first folded line break
// copies what was read so far, once.
#include "kerval/scanner.h"

namespace kerval {

namespace {

// Whether `c` (followed by `n`) cannot continue a plain scalar.
bool ends_plain(char32_t c, char32_t n, bool flow) {
  if (is_blankz(c)) return true;
  if (c == ':' && (is_blankz(n) || (flow && is_flow_indicator(n)))) return true;
  return flow && is_flow_indicator(c);
}

}  // namespace

template <class Input>
Status Scanner<Input>::read_plain_scalar() {
  save_simple_key();
  simple_key_allowed_ = false;
  const size_t insert_at = tokens_.size();
  unroll_non_block_indents();
  const int64_t limit = indent_ + 1;
  if (in_flow() && static_cast<int64_t>(position_.column) < limit) {
    return fail(ParseFailureKind::FlowBadIndentation);
  }

  if constexpr (Input::kLendsText) {
    if (read_one_line_plain_scalar(limit, insert_at)) return take_key_colon_now(insert_at);
  } else {
    if (read_one_line_plain_scalar_in_window(limit, insert_at)) return take_key_colon_now(insert_at);
  }

  const Position start = position_;
  bool borrowed = Input::kLendsText;
  const uint64_t slice_from = start.byte_offset.value_or(0);
  std::string owned;  // short texts stay in the string itself, unallocated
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
    text = ScanText::owned(std::move(owned));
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
// flow indicator, and in block context by a line break after which a line
// indented less than `limit` begins (so the scalar cannot go on there).
// Such a scalar is read in one step, with the same outcome as the general
// loop: the cursor after it (past the line break and the next line's
// indentation), and its token queued at `insert_at`. Anything else is left
// to the general loop, untouched.
template <class Input>
bool Scanner<Input>::read_one_line_plain_scalar(int64_t limit, size_t insert_at) {
  if constexpr (Input::kLendsText) {
    const std::string_view rest = input_.rest();
    if (rest.size() < 2) return false;
    const bool flow = in_flow();
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c <= ' ' || c >= 0x7F || c == '#' || (flow && c == '-')) return false;
    if (c == ':' && (is_blankz(rest[1]) || (flow && is_flow_indicator(rest[1])))) return false;
    if (position_.column == 0 && at_document_marker()) return false;

    const TextInput::Run run = input_.text_measure_plain_run(flow, 1);
    if (!run.printable) return false;
    const size_t end = 1 + run.bytes;
    size_t next = end;  // where the cursor ends up
    bool line_ends = false;
    if (end < rest.size() && rest[end] != ':' && !(flow && is_flow_indicator(rest[end]))) {
      if (flow || rest[end] != '\n') return false;
      size_t q = end + 1;
      while (q < rest.size() && rest[q] == ' ') ++q;
      if (q == rest.size()) return false;
      const auto d = static_cast<unsigned char>(rest[q]);
      if (d <= ' ' || d >= 0x7F) return false;
      if (static_cast<int64_t>(q - end - 1) >= limit) return false;  // the scalar may go on
      next = q;
      line_ends = true;
    }

    const Position start = position_;
    input_.skip_bytes(end);
    move_by_chars(1 + run.chars);
    const Position end_mark = position_;
    if (line_ends) {
      move_to_next_line();
      input_.skip_bytes(next - end - 1);
      move_by_chars(next - end - 1);
      simple_key_allowed_ = true;
    } else {
      line_break_seen_ = false;
    }
    const std::string_view text = rest.substr(0, end);
    new_token_at(insert_at, TokenKind::Scalar, start, end_mark).text = ScanText::borrowed(text);
    return true;
  }
  return false;
}

// The common block line `key: value`: the key scalar alone in the queue,
// still a possible key, and its ':' right behind it on the same line. The
// scanner would come straight back for the ':' anyway (the scalar cannot
// leave before it is settled, and nothing lies between them to skip), so
// the value indicator is taken in the same pass, after the same check of
// the possible keys.
template <class Input>
Status Scanner<Input>::take_key_colon_now(size_t scalar_index) {
  if (in_flow() || scalar_index != 0 || line_break_seen_ || plain_comment_mark_) return {};
  if (!simple_keys_.back().possible) return {};
  input_.look_ahead(2);
  if (input_.is_exhausted() || peek() != ':' || !is_blankz(peek_at(1))) return {};
  KERVAL_TRY(stale_simple_keys());
  if (!simple_keys_.back().possible) return {};
  return take_value_indicator();
}

template Status Scanner<TextInput>::read_plain_scalar();
template Status Scanner<StreamInput>::read_plain_scalar();
template bool Scanner<TextInput>::read_one_line_plain_scalar(int64_t, size_t);
template bool Scanner<StreamInput>::read_one_line_plain_scalar(int64_t, size_t);
template Status Scanner<TextInput>::take_key_colon_now(size_t);
template Status Scanner<StreamInput>::take_key_colon_now(size_t);

}  // namespace kerval
