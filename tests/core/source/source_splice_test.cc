#include "core/source/source_splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "core/load/load.h"

namespace vesk {
namespace {

std::shared_ptr<const std::string> text_of(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

SpliceEdit insert_at(std::string text, uint64_t position) {
  return SpliceEdit{SpliceEdit::Insert{std::move(text), position, std::nullopt, false}, true};
}
SpliceEdit replace(std::string text, uint64_t start, uint64_t end) {
  return SpliceEdit{SpliceEdit::Replace{std::move(text), start, end, std::nullopt}, true};
}
SpliceEdit erase(uint64_t start, uint64_t end) {
  return SpliceEdit{SpliceEdit::Delete{start, end, std::nullopt}, true};
}

// Lines are found from the bytes near the offset, or, far inside a long
// line, in the index of all lines, searched from a guess at the average
// line length; texts whose lines differ wildly in length (one long line
// among short ones, runs of empty lines, a byte-order mark) must give the
// same lines as a plain scan.
TEST(LineIndex, LinesOfUnevenLengthsFoundAtEveryOffset) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    const int count = 1 + static_cast<int>(random() % 60);
    for (int line = 0; line < count; ++line) {
      const uint32_t pick = random() % 10;
      const size_t length = pick < 4 ? 0 : pick < 8 ? random() % 6 : random() % 1500;
      text.append(length, 'x');
      if (line + 1 < count || round % 3 != 0) text += '\n';
    }
    const LineIndex lines = build_line_index(text);
    uint64_t start = round % 5 == 0 ? 3 : 0;
    for (uint64_t offset = 0; offset <= text.size(); ++offset) {
      if (offset > 0 && text[offset - 1] == '\n') start = offset;
      const uint64_t expected_start = std::min(offset, start);
      ASSERT_EQ(line_start_of(lines, offset), expected_start) << "round " << round << " at "
                                                               << offset;
      const size_t feed = text.find('\n', std::max(offset, start));
      const uint64_t expected_end = feed == std::string::npos ? text.size() : feed + 1;
      ASSERT_EQ(line_end_of(lines, offset, text.size()), expected_end)
          << "round " << round << " at " << offset;
    }
  }
}

TEST(LineIndex, LinesAndRegions) {
  const std::string text = "a: 1\n# c1\n# c2\nb: 2\n";
  const LineIndex lines = build_line_index(text);
  EXPECT_EQ(lines.starts(), (std::vector<uint64_t>{0, 5, 10, 15, 20}));
  EXPECT_EQ(extend_over_comment_lines(lines, 15, text, 0), 5u);
  const std::string blank = "a: 1\n# c1\n# c2\n\nb: 2\n";
  EXPECT_EQ(extend_over_comment_lines(build_line_index(blank), 16, blank, 0), 16u);
  // A comment line indented past the column closed the block above.
  const std::string deeper = "a:\n  x: 1\n  # end of a\n# c\nb: 2\n";
  EXPECT_EQ(extend_over_comment_lines(build_line_index(deeper), 27, deeper, 0), 23u);
  // The last line without a line feed ends at the text's length.
  const std::string open = "a: 1\nb: 2";
  EXPECT_EQ(line_end_of(build_line_index(open), 7, open.size()), open.size());
  // A block scalar's range runs into the next line's indentation; its
  // region ends with its last body line.
  const std::string block = "m:\n  a: |\n    x\n  b: 2\n";
  const LineIndex block_lines = build_line_index(block);
  EXPECT_EQ(region_end_of(block_lines, 18, block), 16u);
  EXPECT_EQ(region_end_of(block_lines, 16, block), 16u);
  EXPECT_EQ(region_end_of(block_lines, 8, block), 10u);
  EXPECT_EQ(line_indent_at(block_lines, 12, block), 4u);
}

TEST(SourceSplice, Spliceability) {
  struct Case {
    const char* text;
    bool spliceable;
  };
  // Any column per level, sequences at their key's column, properties
  // before keys and items, dashes alone above their item, CRLF and a
  // byte-order mark are spliced; what cannot show where a sibling goes is
  // not.
  const Case cases[] = {
      {"a: 1\r\nb: 2\r\n", true},
      {"\xEF\xBB\xBF" "a: 1\n", true},
      {"a:\n- x\n", true},
      {"a:\n  - x\n", true},
      {"- a: 1\n  b: 2\n", true},
      {"a:\n    b: 1\n", true},
      {"a:\n   b:\n    c: 1\n", true},
      {"&k a: 1\n!t b: 2\n", true},
      {"- &x a\n- !t b\n- &GA\n  name: x\n-\n  y: 2\n", true},
      {"- - a\n  - b\n-\n  - c\n", true},
      {"a: {b: [1, 2]}", true},
      {"plain scalar\n", true},
      {"-\n  a: 1\n", true},
      {"d: &d {a: 1}\ns:\n  <<: *d\n  c: 3\n", true},
      {"a: 1\rb: 2\n", false},
      {"? a\n: 1\n", true},
      {"x:\n  ? [a, b]\n  : c\n  ?\n    d\n  : e\n  f: 1\n", true},
      {"? k\n: a: 1\n  b: 2\n? |\n  long\n:\n  - v\n", true},
      {"- ? x\n  : 1\n  y: 2\n", true},
      {"a: &x k\n*x : 1\n", true},
      {"m:\n  x: &a 1\n  *a : 2\n  y: 3\n", true},
  };
  for (const Case& c : cases) {
    auto root = load_document(c.text, true, 1000, false);
    ASSERT_TRUE(root.ok()) << c.text;
    EXPECT_EQ(source_is_spliceable(root.value(), c.text), c.spliceable) << c.text;
  }
}

TEST(SourceSplice, LearnsTheIndentationOfTheFirstCollections) {
  struct Case {
    const char* text;
    BlockStyle style;  // mapping_indent, sequence_indent, item_indent
  };
  const Case cases[] = {
      {"a:\n  b: 1\nl:\n  - x\n", {2, 2, 2}},
      {"a:\n    b: 1\nl:\n- x\n", {4, 0, 2}},
      {"a:\n    b: 1\n", {4, 4, 2}},
      {"l:\n-   a: 1\n    b: 2\n", {2, 0, 4}},
      {"a:\n   b:\n    c: 1\n", {3, 3, 2}},
      {"- x\n", {2, 2, 2}},
  };
  for (const Case& c : cases) {
    auto root = load_document(c.text, true, 1000, false);
    ASSERT_TRUE(root.ok()) << c.text;
    const std::string_view text = c.text;
    EXPECT_EQ(first_block_style(root.value(), text, build_line_index(text)), c.style) << c.text;
  }
}

TEST(SourceSplice, PieceTableRules) {
  auto text = text_of(std::string(20, 'x'));
  SpliceState state = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(state, insert_at("1", 10)));
  ASSERT_TRUE(apply_splice_edit(state, insert_at("2", 10)));
  ASSERT_EQ(state.pieces.size(), 4u);
  EXPECT_EQ(std::get<KeptPiece>(state.pieces[0]), (KeptPiece{0, 10}));
  EXPECT_EQ(std::get<InsertedPiece>(state.pieces[1]).text, "2");
  EXPECT_EQ(std::get<InsertedPiece>(state.pieces[2]).text, "1");
  EXPECT_EQ(std::get<KeptPiece>(state.pieces[3]), (KeptPiece{10, 20}));

  // A pure insertion inside a replaced range goes with it; a replacement
  // cutting into an earlier replacement is refused and changes nothing.
  SpliceState s2 = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(s2, insert_at("i", 6)));
  ASSERT_TRUE(apply_splice_edit(s2, replace("R", 5, 8)));
  EXPECT_EQ(join_splice_pieces(s2), "xxxxxRxxxxxxxxxxxx");
  SpliceState s3 = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(s3, replace("A", 4, 6)));
  const auto before = s3.pieces;
  EXPECT_FALSE(apply_splice_edit(s3, replace("B", 5, 8)));
  EXPECT_EQ(s3.pieces, before);
  EXPECT_FALSE(apply_splice_edit(s3, insert_at("C", 5)));
  EXPECT_EQ(s3.pieces, before);

  SpliceState s4 = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(s4, replace("first", 0, 4)));
  ASSERT_TRUE(apply_splice_edit(s4, replace("second", 0, 4)));
  EXPECT_EQ(std::get<InsertedPiece>(s4.pieces[0]).text, "second");
  EXPECT_EQ(s4.pieces.size(), 2u);

  SpliceState s5 = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(s5, erase(0, 20)));
  EXPECT_TRUE(s5.pieces.empty());
  SpliceState s6 = new_splice_state(text);
  EXPECT_TRUE(apply_splice_edit(s6, insert_at("end", 20)));
  EXPECT_EQ(join_splice_pieces(s6), std::string(20, 'x') + "end");
  EXPECT_FALSE(apply_splice_edit(s6, insert_at("past", 21)));
  // A text that must start a line gets a line break where the text has none.
  ASSERT_TRUE(apply_splice_edit(
      s6, SpliceEdit{SpliceEdit::Insert{"line\n", 20, std::nullopt, true}, true}));
  EXPECT_EQ(join_splice_pieces(s6), std::string(20, 'x') + "\nline\nend");
  SpliceEdit refused = insert_at("no", 3);
  refused.spliceable = false;
  EXPECT_FALSE(apply_splice_edit(s6, refused));
}

TEST(SourceSplice, InsertionsKnowTheirCollection) {
  // 'a: 1\nb: 2\n': a new entry of the root goes after b; deleting b keeps it.
  auto text = text_of("a: 1\nb: 2\n");
  SpliceState state = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(
      state, SpliceEdit{SpliceEdit::Insert{"c: 3\n", 10, SourceRange{0, 9}, true}, true}));
  ASSERT_TRUE(apply_splice_edit(
      state, SpliceEdit{SpliceEdit::Delete{5, 10, SourceRange{8, 9}}, true}));
  EXPECT_EQ(join_splice_pieces(state), "a: 1\nc: 3\n");

  // At one offset, the nested collection's insertion comes first, and two
  // into one collection keep their order.
  auto nested = text_of("m:\n  k:\n    x: 1\nz: 0\n");
  SpliceState s2 = new_splice_state(nested);
  ASSERT_TRUE(apply_splice_edit(
      s2, SpliceEdit{SpliceEdit::Insert{"    y: 2\n", 17, SourceRange{12, 16}, true}, true}));
  ASSERT_TRUE(apply_splice_edit(
      s2, SpliceEdit{SpliceEdit::Insert{"  j: 1\n", 17, SourceRange{5, 16}, true}, true}));
  ASSERT_TRUE(apply_splice_edit(
      s2, SpliceEdit{SpliceEdit::Insert{"    w: 3\n", 17, SourceRange{12, 16}, true}, true}));
  EXPECT_EQ(join_splice_pieces(s2), "m:\n  k:\n    x: 1\n    y: 2\n    w: 3\n  j: 1\nz: 0\n");

  // Setting k rewrites the collection y and w went into (its new text
  // holds them again): they go, j stays.
  ASSERT_TRUE(apply_splice_edit(
      s2, SpliceEdit{SpliceEdit::Replace{"  k: 0\n", 3, 17, SourceRange{12, 16}}, true}));
  EXPECT_EQ(join_splice_pieces(s2), "m:\n  k: 0\n  j: 1\nz: 0\n");
}

TEST(SourceSplice, NewLinesGoAmongTheLinesEarlierEditsAdded) {
  // 'l:\n  - a\n  - b\nz: 0\n': c appended after b, b deleted, then y
  // appended after c, x inserted before c and w before y: each goes next to
  // the added line it follows or precedes, whatever offsets lie between.
  auto text = text_of("l:\n  - a\n  - b\nz: 0\n");
  const SourceRange list{5, 14};
  SpliceState state = new_splice_state(text);
  auto among = [&](std::string line, size_t index, size_t count) {
    return SpliceEdit{SpliceEdit::InsertAmongAdded{std::move(line), list, index, count}, true};
  };
  ASSERT_TRUE(apply_splice_edit(
      state, SpliceEdit{SpliceEdit::Insert{"  - c\n", 15, list, true}, true}));
  ASSERT_TRUE(apply_splice_edit(state, SpliceEdit{SpliceEdit::Delete{9, 15, SourceRange{13, 14}}, true}));
  ASSERT_TRUE(apply_splice_edit(state, among("  - y\n", 1, 1)));
  ASSERT_TRUE(apply_splice_edit(state, among("  - x\n", 0, 2)));
  ASSERT_TRUE(apply_splice_edit(state, among("  - w\n", 2, 3)));
  EXPECT_EQ(join_splice_pieces(state), "l:\n  - a\n  - x\n  - c\n  - w\n  - y\nz: 0\n");
  // Another count than the pieces hold (a rewrite took them): refused, and
  // the pieces stay.
  const PieceList kept = state.pieces;
  EXPECT_FALSE(apply_splice_edit(state, among("  - v\n", 0, 2)));
  EXPECT_FALSE(apply_splice_edit(state, among("  - v\n", 5, 4)));
  EXPECT_EQ(state.pieces, kept);
}

TEST(SourceSplice, PartsOfOneEditStandOrFallTogether) {
  // 'a: 1\nx: 0\na: 2\n': the key's first place written anew, its later
  // place removed, the entry between them kept.
  auto text = text_of("a: 1\nx: 0\na: 2\n");
  auto several = [](std::string first, uint64_t start, uint64_t end, uint64_t gone) {
    SpliceEdit::Several parts;
    parts.parts.push_back(SpliceEdit::Replace{std::move(first), start, end, std::nullopt});
    parts.parts.push_back(SpliceEdit::Delete{gone, gone + 5, std::nullopt});
    return SpliceEdit{std::move(parts), true};
  };
  SpliceState state = new_splice_state(text, TextLayout{true, {}});
  ASSERT_TRUE(apply_splice_edit(state, several("a:\n  k: 1\n", 0, 5, 10)));
  EXPECT_EQ(join_splice_pieces(state), "a:\r\n  k: 1\r\nx: 0\n");
  // A later part that cuts into an earlier replacement: nothing changes,
  // not even the parts before it.
  SpliceState s2 = new_splice_state(text);
  ASSERT_TRUE(apply_splice_edit(s2, replace("x: 9\na: 3\n", 5, 15)));
  const PieceList kept = s2.pieces;
  EXPECT_FALSE(apply_splice_edit(s2, several("a: 7\n", 0, 5, 7)));
  EXPECT_EQ(s2.pieces, kept);
}

TEST(SourceSplice, BlankLinesAreReadThroughEarlierRemovals) {
  // Offsets: t 0, a 2, blank 4, b 5, blanks 7 and 8, c 9.
  auto text = text_of("t\na\n\nb\n\n\nc\n");
  SpliceState state = new_splice_state(text);
  EXPECT_EQ(joined_blank_lines_end(state.pieces, *text, 2), 2u);
  EXPECT_EQ(joined_blank_lines_end(state.pieces, *text, 4), 5u);
  // With "a" and then "b" removed, the blank lines after each follow "t".
  ASSERT_TRUE(apply_splice_edit(state, erase(2, 4)));
  EXPECT_EQ(joined_blank_lines_end(state.pieces, *text, 2), 5u);
  ASSERT_TRUE(apply_splice_edit(state, erase(5, 7)));
  EXPECT_EQ(joined_blank_lines_end(state.pieces, *text, 2), 9u);
  // A line put among them ends them; one put at the start does not.
  SpliceState among = state;
  ASSERT_TRUE(apply_splice_edit(among, insert_at("n\n", 8)));
  EXPECT_EQ(joined_blank_lines_end(among.pieces, *text, 2), 8u);
  ASSERT_TRUE(apply_splice_edit(state, insert_at("s\n", 2)));
  EXPECT_EQ(joined_blank_lines_end(state.pieces, *text, 2), 9u);
}

// Random edits against the same edits made on a plain string model: the
// piece table gives the model's text whenever it accepts an edit, and
// refuses exactly the edits that cut into a range an earlier edit replaced,
// and the insertions strictly inside bytes an earlier edit removed.
// Two rounds in three hold the pieces in blocks of two or three, so that
// lookups and changes cross block boundaries.
TEST(SourceSplice, RandomEditsMatchNaiveStringEdits) {
  std::mt19937_64 rng(20261212);
  for (int round = 0; round < 900; ++round) {
    const size_t length = rng() % 40 + 1;
    std::string original;
    for (size_t i = 0; i < length; ++i) original += static_cast<char>('a' + rng() % 26);
    SpliceState state = new_splice_state(text_of(original));
    if (round % 3 != 0) {
      state.pieces = PieceList(static_cast<size_t>(1 + round % 3));
      state.pieces.push_back(KeptPiece{0, length});
    }
    // The model: per original byte whether it is gone, and the new texts in
    // front of it (index `length`: after the last byte), each with the end
    // of the range it replaced (its own offset for a pure insertion).
    struct Text {
      std::string text;
      uint64_t end;
    };
    std::vector<bool> gone(length, false);
    std::vector<std::vector<Text>> before(length + 1);
    auto naive = [&] {
      std::string out;
      for (size_t i = 0; i <= length; ++i) {
        for (const Text& t : before[i]) out += t.text;
        if (i < length && !gone[i]) out += original[i];
      }
      return out;
    };
    auto replaced_ranges_cut_by = [&](uint64_t p) {
      for (size_t i = 0; i <= length; ++i) {
        for (const Text& t : before[i]) {
          if (i < p && p < t.end) return true;
        }
      }
      return false;
    };
    // Whether `p` lies strictly inside a run of removed bytes: between the
    // last byte before it that stands (kept, or replaced by a new text) and
    // the first one at or after it, or the text's ends.
    auto inside_removed = [&](uint64_t p) {
      std::vector<bool> stands(length, false);
      for (size_t i = 0; i < length; ++i) stands[i] = stands[i] || !gone[i];
      for (size_t i = 0; i <= length; ++i) {
        for (const Text& t : before[i]) {
          for (uint64_t j = i; j < t.end; ++j) stands[j] = true;
        }
      }
      uint64_t from = p;
      while (from > 0 && !stands[from - 1]) --from;
      uint64_t to = p;
      while (to < length && !stands[to]) ++to;
      return from < p && p < to;
    };
    for (int step = 0; step < 24; ++step) {
      const uint64_t a = rng() % (length + 1);
      const uint64_t b = rng() % (length + 1);
      const uint64_t start = std::min(a, b), end = std::max(a, b);
      const std::string text(rng() % 3 + 1, static_cast<char>('0' + step % 10));
      const auto saved = state.pieces;
      const int kind = static_cast<int>(rng() % 3);
      if (kind == 0 || start == end) {
        const bool refuse = replaced_ranges_cut_by(start) || inside_removed(start);
        ASSERT_EQ(apply_splice_edit(state, insert_at(text, start)), !refuse);
        if (!refuse) before[start].insert(before[start].begin(), Text{text, start});
      } else {
        // A new text over bytes that all went (none kept, none under a new
        // text) has no place left.
        bool all_gone = true;
        for (uint64_t i = start; i < end && all_gone; ++i) {
          all_gone = gone[i];
          for (size_t k = 0; k <= i && all_gone; ++k) {
            for (const Text& t : before[k]) all_gone = all_gone && !(k <= i && i < t.end);
          }
        }
        const bool refuse = replaced_ranges_cut_by(start) || replaced_ranges_cut_by(end) ||
                            (kind == 1 && all_gone);
        ASSERT_EQ(apply_splice_edit(state, kind == 1 ? replace(text, start, end)
                                                     : erase(start, end)),
                  !refuse);
        if (!refuse) {
          for (uint64_t i = start; i < end; ++i) gone[i] = true;
          for (uint64_t i = start; i <= end; ++i) {
            std::erase_if(before[i], [&](const Text& t) { return t.end <= end; });
          }
          if (kind == 1) before[start].insert(before[start].begin(), Text{text, end});
        }
      }
      if (state.pieces == saved) continue;
      ASSERT_EQ(join_splice_pieces(state), naive()) << "round " << round << " step " << step;
      // Which ranges still stand as written: none that holds a new text
      // strictly inside, overlaps a range a new text replaced, or lost a
      // byte to a removal.
      for (uint64_t s = 0; s <= length; ++s) {
        for (uint64_t e = s; e <= length; ++e) {
          bool unedited = true;
          for (uint64_t j = s; j < e; ++j) {
            if (gone[j]) unedited = false;
          }
          for (size_t i = 0; i <= length; ++i) {
            for (const Text& t : before[i]) {
              if (t.end == i ? s < i && i < e : i < e && s < t.end) unedited = false;
            }
          }
          ASSERT_EQ(bytes_unedited(state.pieces, s, e), unedited)
              << "round " << round << " step " << step << " [" << s << ", " << e << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vesk
