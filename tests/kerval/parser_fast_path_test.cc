// The whole-text input reads common shapes in one step (one-line plain
// scalars with their inner spaces, the plain value after a block key's ':'
// in the same pass as the key, runs of lines, runs of bytes at a time). The
// streaming input takes some of those steps, and only within its window,
// so over texts built around the edges of each step both inputs must hand
// out the same events, spans and failure, and every whole-text position
// must name the byte of its character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

// `shape` with every '%' in it replaced by `value`.
std::string filled(std::string_view shape, std::string_view value) {
  std::string text(shape);
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    text.replace(at, 1, value);
    at += value.size();
  }
  return text;
}

// The byte offset of every character index of `text`, one past the end
// included.
std::vector<uint64_t> char_offsets(std::string_view text) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  out.push_back(text.size());
  return out;
}

void expect_agreement(const std::string& text) {
  const ParseDump whole = parse_both(text);
  const std::vector<uint64_t> offsets = char_offsets(text);
  for (const Event& e : whole.events) {
    for (const Position& p : {e.span.start, e.span.end}) {
      ASSERT_LT(p.char_index, offsets.size()) << "input: " << text;
      EXPECT_EQ(p.byte_offset, offsets[p.char_index]) << "input: " << text;
    }
  }
  if (whole.failure && whole.failure->position.char_index < offsets.size()) {
    EXPECT_EQ(whole.failure->position.byte_offset, offsets[whole.failure->position.char_index])
        << "input: " << text;
  }
}

// Words of lengths around the widths read at once, ASCII or not, alone or
// parted by one or more spaces.
std::vector<std::string> plain_values() {
  std::vector<std::string> words;
  for (size_t n : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49}) {
    std::string w;
    for (size_t i = 0; i < n; ++i) w += static_cast<char>('a' + i % 26);
    words.push_back(w);
  }
  words.push_back("x\xC3\xA9y");                            // two-byte character inside
  words.push_back(std::string(15, 'a') + "\xE2\x82\xAC");   // three bytes across a width
  words.push_back(std::string(16, 'b') + "\xF0\x9F\x98\x80" + std::string(16, 'c'));
  words.push_back("a:b");                                   // a colon that does not end it
  words.push_back("-5");
  words.push_back("?x");
  words.push_back(":x");
  words.push_back("a#b");                                   // a '#' that begins no comment
  words.push_back("a:,b");                                  // a colon before punctuation
  words.push_back("a:\tb");                                // a colon before a tab
  std::vector<std::string> values = words;
  for (const std::string sep : {" ", "  ", "   "}) {
    values.push_back("ab" + sep + "cd");
    values.push_back(words[4] + sep + words[2] + sep + "z");
    values.push_back(words[12] + sep + "\xC3\xA9t\xC3\xA9");
  }
  return values;
}

// What may follow a value on its line and after it.
const char* const kAfterValue[] = {
    "",                     // the end of the text
    "\n",                   // the end of the text after a line break
    "\nnext: 1\n",          // the next key of the same mapping
    "\n  more words\n",     // a continuation line
    "\n\n  more\n",         // a continuation after an empty line
    "\n# note\nnext: 1\n",  // a comment line at the mapping's column
    " # note\nnext: 1\n",   // a comment on the value's line
    "  \nnext: 1\n",        // trailing spaces
    "\t\nnext: 1\n",        // a trailing tab
    " : x\n",               // a second value indicator after spaces
    ": x\n",                // a second value indicator right after the value
    " :x\n",                // a colon word after spaces
    "\r\nnext: 1\r\n",      // carriage returns
    " \x01\n",              // a control character after spaces
    "\n...\n",              // a document end marker
    "\n---\nb\n",           // a document start marker
    "\n- x\n",              // a sequence at the key's column
    "\n  deeper: 1\n",      // a key indented more than the value's key
    "\n\tnext: 1\n",        // a tab at the start of the next line
    "\n\xC3\xA9: 1\n",      // a next line that begins beyond ASCII
    "\n[a]\n",              // a flow collection on the next line
    "\n:\n",                // a lone value indicator on the next line
    " #",                   // a comment ending the text
    "   # c\n  more\n",     // a continuation after a comment
    "  # c\n- x\n",         // a comment, then a sequence
    "  #c: d\nnext: 1",     // a comment that looks like a key
    " #\x01\n",             // a comment with a control character
};

TEST(ParserFastPath, BlockValuesAgreeWithTheStreamingInput) {
  for (const std::string& value : plain_values()) {
    for (const char* after : kAfterValue) {
      for (const char* key : {"k", "key with spaces", "\xC3\xA9"}) {
        expect_agreement(std::string(key) + ": " + value + after);
        expect_agreement(std::string("top:\n  ") + key + ":   " + value + after);
        expect_agreement(std::string("- ") + key + ": " + value + after);
        expect_agreement(std::string("- ") + value + after);
        expect_agreement(value + after);
      }
    }
  }
}

// Quoted values: one run of characters that stand for themselves, empty,
// long enough to be read sixteen bytes at a time, or with what leaves the
// one-step read (escapes, doubled apostrophes, blanks, line breaks, a
// missing closing quote, a control character).
TEST(ParserFastPath, QuotedBlockValuesAgreeWithTheStreamingInput) {
  const std::string long_run(33, 'q');
  const std::string values[] = {
      "\"\"", "''", "\"a\"", "'a'", "\"" + long_run + "\"", "'" + long_run + "'",
      "\"x\xC3\xA9y\"", "'r:1.5/x#y'", "\"it's\"", "'say \"hi\"'", "'it''s'", "\"a\\nb\"",
      "'back\\slash'", "\"two words\"", "\"ends \"", "\"a\n  b\"", "'a\n\n  b'", "\"open",
      "'open\n", "\"\x01\"", "\"a\"b", "'a' 'b'", "\"a\":"};
  for (const std::string& value : values) {
    for (const char* after : kAfterValue) {
      for (const char* key : {"k", "\xC3\xA9"}) {
        expect_agreement(std::string(key) + ": " + value + after);
        expect_agreement(std::string("top:\n  ") + key + ":   " + value + after);
        expect_agreement(std::string("- ") + key + ": " + value + after);
        expect_agreement(std::string("a: 1\n") + key + ": " + value + after);
      }
    }
  }
}

// A quoted scalar that closes on its line with no escape or doubled quote
// is measured in one step over a whole text, blanks and all; the others are
// read piece by piece. Wherever the scalar stands (flow entries, keys,
// values, top level), both give the events and failures of the streaming
// input, which reads them all piece by piece.
TEST(ParserFastPath, QuotedScalarsAgreeWithTheStreamingInput) {
  const std::string long_run(40, 'q');
  const std::string values[] = {
      "\"a b\"", "'a  b'", "\"a\tb\"", "' lead'", "\"trail \"", "'tab\t'", "\" \"",
      "\"" + long_run + " " + long_run + "\"", "'x\xC3\xA9 y'", "\"a \\\" b\"", "'a '' b'",
      "'a b''", "\"a b\n c\"", "'a \n\n b'", "\"a b", "\"a\x01 b\"", "\"---\"",
      "'#x'"};
  const char* const shapes[] = {"[%, %]", "{%: %}", "k: %\n", "%: v\n", "- %\n", "% ",
                                "[% ,%]", "{%:%}", "% # c\n", "- [%]: %\n", "%\t\n", "%x"};
  for (const std::string& value : values) {
    for (const char* shape : shapes) {
      const std::string text = filled(shape, value);
      expect_agreement(text);
      parse_both(text, 1);
    }
  }
}

// Block scalars: the whole-text input takes each line and its indentation
// in one step and searches the text for a character that cannot be printed
// only when a line may hold one.
TEST(ParserFastPath, BlockScalarLinesAgreeWithTheStreamingInput) {
  const char* const lines[] = {
      "plain words", "\ttab first", "tab\tinside", "x\xC3\xA9y", "bad\x01byte", "del\x7F",
      "nonchar\xEF\xBF\xBE", "bom\xEF\xBB\xBF", "nel\xC2\x85", "  more indented", ""};
  for (const char* header : {"|", ">", "|-", ">+", "|2", ">1-"}) {
    for (const char* first : lines) {
      for (const char* second : lines) {
        const std::string body = std::string("  ") + first + "\n  " + second + "\n";
        expect_agreement(std::string("k: ") + header + "\n" + body + "next: 1\n");
        expect_agreement(std::string("k: ") + header + "\n\n" + body + "\n   \n");
        expect_agreement(std::string("- ") + header + "\n" + body + "    \n- x");
      }
    }
  }
}

// The commonest block scalars (lines of printable ASCII at one indentation)
// are read in one pass over a whole text: around every edge of that pass
// (the end of the text with or without a line break, a deeper, shallower,
// empty or blank-led line, a carriage return, a tab, a character beyond
// ASCII, an indentation the scalar may not take), each event, its end and
// its content indentation are those of the streaming input's general read.
TEST(ParserFastPath, OnePassBlockScalarsAgreeWithTheStreamingInput) {
  const char* const tails[] = {"",        "\n",         "\nnext: 1\n", "\n  \n",
                               "\n ",     "\n\t\n",     "\n    deeper\n", "\n\nafter\n",
                               "\r\n",    "\n# c\n",     "\n...\n",      "\n---\nx\n"};
  const char* const bodies[] = {"  one line", "  two  words \n  # not a comment",
                                "  a\n  b\n  c", "  x\xC3\xA9y", "  a\n  b\r",
                                "  tab\tin", "  a\n   b"};
  for (const char* header : {"|", ">", "|-", ">+", "|+", ">-", "> ", "|#"}) {
    for (const char* body : bodies) {
      for (const char* tail : tails) {
        const std::string text = std::string("k: ") + header + "\n" + body + tail;
        const ParseDump whole = parse_both(text);
        const ParseDump ring = parse_ring(text, 7);
        ASSERT_EQ(whole.events.size(), ring.events.size()) << "input: " << text;
        for (size_t i = 0; i < whole.events.size(); ++i) {
          const Event& w = whole.events[i];
          const Event& r = ring.events[i];
          // Places without their byte offsets, which a stream does not tell.
          auto place = [](const Position& p) {
            return std::to_string(p.char_index) + "@" + std::to_string(p.line) + "." +
                   std::to_string(p.column);
          };
          auto places = [&](const Event& e) {
            return place(e.span.start) + "-" + place(e.span.end) + " key column " +
                   std::to_string(e.span.key_column.value_or(0)) + " indicator " +
                   (e.block_indicator() ? place(*e.block_indicator()) : std::string("none"));
          };
          EXPECT_EQ(places(w), places(r)) << "input: " << text << " event " << i;
          EXPECT_EQ(w.value(), r.value()) << "input: " << text << " event " << i;
        }
        expect_agreement(text);
        // The same scalar inside a sequence entry, four columns deeper.
        std::string deeper = "    ";
        for (const char* c = body; *c != '\0'; ++c) {
          deeper += *c == '\n' ? std::string("\n    ") : std::string(1, *c);
        }
        expect_agreement("outer:\n  - " + std::string(header) + "\n" + deeper + tail);
      }
    }
  }
}

// Runs of block mapping lines, which the whole-text input reads several at
// a time: lines that it takes (`key: value`, quoted values, keys whose value
// is below) mixed with lines that stop a run (a key without ':', a ':' not
// right behind the key, comments, deeper or shallower lines, a long key),
// so a run stops at every place and failures meet tokens still queued.
TEST(ParserFastPath, RunsOfKeyLinesAgreeWithTheStreamingInput) {
  const std::string long_key(1030, 'k');
  const std::string lines[] = {
      "a: 1",        "bb: two words", "c3: 'q'",     "d: \"e\"",   "e:",
      "  sub: 1",    "f : 1",         "g:1",         "h",          "i: 1 # c",
      "# own line",  "j:  # c",       "k: [1, 2]",   "l: |\n  x", "- m",
      "n: o: p",     "q: \t1",        "",            "r: s\tt",    long_key + ": 1",
      "Z9: x y z",   "t: -",          "u: &a v",     "w: *a",      "x: 1\r",
      ": v",         " : v",  // a ':' on the line after a scalar does not make it a key
      "#",           "  # deeper",    "# tab\there", "# del\x7F",  "#c\r",
  };
  const size_t count = std::size(lines);
  uint64_t state = 12345;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    const uint64_t n = 2 + next(10);
    std::string body;
    for (uint64_t i = 0; i < n; ++i) body += lines[next(count)] + "\n";
    expect_agreement(body);
    std::string nested = "top:\n";
    for (size_t from = 0, to; from < body.size(); from = to + 1) {
      to = body.find('\n', from);
      nested += "  " + body.substr(from, to - from) + "\n";
    }
    expect_agreement(nested);
    expect_agreement("- " + nested.substr(5));
  }
}

// Runs of block sequence entries, which the whole-text input reads several
// at a time with the key lines of the mappings they open and own-line
// comments: entries it takes (`- item`, `- key: value` and the key lines
// after it, entries of an enclosing sequence after deeper lines, comments
// of printable ASCII) mixed with entries and lines that
// stop a run (nested '-', quoted and flow nodes, comments, tabs, empty
// entries, multi-line scalars, document markers), so a run stops at every
// place and failures meet tokens still queued.
TEST(ParserFastPath, RunsOfEntryLinesAgreeWithTheStreamingInput) {
  const std::string long_word(1030, 'w');
  const std::string lines[] = {
      "- a",         "- b c",       "- k: v",      "  k2: v w",   "  k3:",       "    - deep",
      "- - x",       "-x",          "- 'q'",       "- # c",       "  - nested",  "-\tx",
      "- [a, b]",    "- k:",        "    deep: 1", "# own line",  "",            "---",
      "- ? k",       "- a # c",     "  more",      "- &a x",      "- *a",        "- k: v: w",
      "-",           "- -",         "- a\t",      "- :x",        "- ?x",        "- -5",
      "- " + long_word, "- k: |\n    lit", "  - k: v", "- \xC3\xA9", "...", "- a\r",
      "#",           "  # deeper",  "# tab\there", "# ctrl\x01", "    # far",   "#\xC3\xA9",
  };
  const size_t count = std::size(lines);
  uint64_t state = 4242;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    const uint64_t n = 2 + next(12);
    std::string body;
    for (uint64_t i = 0; i < n; ++i) body += lines[next(count)] + "\n";
    expect_agreement(body);
    expect_agreement("top:\n" + body);
    std::string nested = "top:\n";
    for (size_t from = 0, to; from < body.size(); from = to + 1) {
      to = body.find('\n', from);
      nested += "  " + body.substr(from, to - from) + "\n";
    }
    expect_agreement(nested);
    expect_agreement("- " + nested.substr(5));
  }
}

// One-line flow collections, whose plain scalars and indicators the
// whole-text input reads several at a time: entries it takes mixed with
// entries that stop a run (quoted and nested nodes, comments, tabs, empty
// entries, pairs, long scalars, a line break), so a run stops everywhere.
TEST(ParserFastPath, RunsOfFlowEntriesAgreeWithTheStreamingInput) {
  const std::string long_word(40, 'w');
  const std::string entries[] = {
      "a",   "b c",   "12",     "k: v",   "k:v",     "'q'",  "\"d\"", "[x, y]", "{k: v}",
      ": v", "k:",    "-x",     "x #c\n", "\xC3\xA9", "",     "k: v w", "a\tb",   "k :v",
      "&a x", "*a",   "? k",    "k: [1]", "x\ny",    long_word, "k: 'v'", "t: -",
      "\"\"",  "''",   "\"a b\"", "'i''s'", "\"x\\\"y\"", "\"k\": v", "\"k\":v", "'q' "};
  const char* const separators[] = {", ", ",", " , ", ",  "};
  const size_t count = std::size(entries);
  uint64_t state = 777;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    const uint64_t n = 1 + next(8);
    std::string body;
    for (uint64_t i = 0; i < n; ++i) {
      if (i > 0) body += separators[next(std::size(separators))];
      body += entries[next(count)];
    }
    expect_agreement("[" + body + "]\n");
    expect_agreement("k: {" + body + "}\nnext: 1\n");
    expect_agreement("- [" + body + "]\n");
  }
}

// Keys that open a mapping, keys of a mapping already open, and the ':'
// at the end of a key's line, at several depths, with the shapes around
// them that must leave the one-step path.
TEST(ParserFastPath, BlockKeysAgreeWithTheStreamingInput) {
  const char* const shapes[] = {
      "a: %\nb: %\n",
      "a:\n  b: %\n  c: %\nd: %\n",
      "a:\n  b:\n    c: %\n  d: %\ne: %\n",
      "a:\n- %\n- b: %\n  c: %\n",
      "- a: %\n  b: %\n- c: %\n",
      "- - a: %\n    b: %\n",
      "a:\n  %\nb: %\n",
      "a: %\n b: %\n",
      "a: %\n  b: %\n",
      "a:\t%\nb: %\n",
      "a:  # note\n  b: %\n",
      "a: # note\nb: %\n",
      "? a\n: %\nb: %\n",
      "a: %\n? b\n: %\n",
      "&x a: %\n*x : %\n",
      "!t a: %\nb: !t %\n",
      "a: %\n  - b\n",
      "a: [%]\nb: {c: %}\n",
      "a:\n  b: %\n c: %\n",
      "a: %\nb:\n",
      "a: %\nb:",
      "--- a: %\n--- b: %\n",
      "a: %\n...\nb: %\n",
      "a:\n\n  b: %\n",
      "a:\n\tb: %\n",
      "a:\n  # c\n  b: %\n",
      "a:\n  \xC3\xA9: %\n",
      "a:\n...\n",
      "a:\n---\n%\n",
      "a:\n  [%]\n",
      "a:\n  b:\n    c:\n      d: %\ne: %\n",
      "a:\n b: %\n  c: %\n",
      "- a:\n  - %\n",
      "a: [\n%]\n",
  };
  const char* const values[] = {"v", "two words", "x\xC3\xA9", "aaaaaaaaaaaaaaaa", "-1", "\"q\"",
                                "|\n  lit\n"};
  for (const char* shape : shapes) {
    for (const char* value : values) {
      const std::string text = filled(shape, value);
      expect_agreement(text);
    }
  }
}

TEST(ParserFastPath, FlowScalarsAgreeWithTheStreamingInput) {
  for (const std::string& value : plain_values()) {
    for (const char* shape :
         {"[%, b]", "[%]", "[% ]", "{%: x}", "{k: %}", "{% , k}", "[% : x]", "[%  ,x]",
          "{k: % #c\n}", "[%\n  , z]", "[%  - z]", "[%  -]", "[%,b]", "[%,#c\n]", "[%, #c\n]",
          "[%,\t#c\n]", "[%: #c\n]", "{%:x}", "[%: y, %]", "[&a\n%: b]", "[&a %: b]", "[%}",
          "{%]", "[%]: x", "{a: [%, {%: %}]}", "[% x: y]", "[%:\tz]", "- [%, %]\n- {%: %}\n",
          "{%: %}: v\n", "[%, %]\n: v", "[\n%,\n%\n]"}) {
      const std::string text = filled(shape, value);
      expect_agreement(text);
      expect_agreement("k: " + text + "\n");
    }
  }
}

// A possible key in flow context is dropped once it lies more than 1024
// characters back. The whole-text input takes flow indicators several at a
// time and looks for such keys only when one may be that far back: around
// the limit, with the key at the indicator's own level or an enclosing
// one, the events and failures are those of the token loop (a stream
// handed over a byte at a time, whose window never shows a run).
TEST(ParserFastPath, FlowKeysFarBackAgreeWithTheStreamingInput) {
  const char* const shapes[] = {
      "{%: v}",       "{%: v, b: c}",      "[%: v]",          "[%, b: c]",
      "[a, %: v]",    "[[%]: v]",          "[[a, %]: v, b]",  "{[a, %]: v}",
      "[{a: %}: v]",  "[[%, b], c]: v\n", "k: {a: %, b: c}\n", "- [x, %: y, z]\n",
      "{a: [%, b]}",  "[[a, %], [b]]: v\n",
  };
  for (size_t length : {1019, 1020, 1022, 1023, 1024, 1025}) {
    const std::string word(length, 'w');
    for (const char* shape : shapes) {
      const std::string text = filled(shape, word);
      SCOPED_TRACE("word of " + std::to_string(length));
      parse_both(text, 1);
      parse_both(text);
    }
  }
}

// Anchor and alias names that are ASCII are read without decoding, up to
// the first byte that ends a name; a name that goes on past ASCII is read
// character by character. Both give the name as written, and the same
// events as the streaming input, wherever the name stops.
TEST(ParserFastPath, AnchorNamesAgreeWithTheStreamingInput) {
  const char* const names[] = {"a", "job_defaults", "x-1.2/y:z", "a#b", "\xC3\xA9t\xC3\xA9",
                               "ab\xC3\xA9", "n\xE2\x80\xA8m"};
  const char* const shapes[] = {"&% x\nk: *%\n", "k: &% v\nl: *%\n", "&%\n- *%\n",
                                "[&% a, *%]",     "{&% a: *%}",       "[*%,&% b]",
                                "- &% [*%]\n",    "&% k: *% \n",     "&%\tx: *%\t\n",
                                "k: &%"};
  for (const char* name : names) {
    for (const char* shape : shapes) {
      const std::string text = filled(shape, name);
      expect_agreement(text);
      parse_both(text, 1);
      const ParseDump d = parse_text(text);
      if (!d.failure) {
        EXPECT_NE(d.joined().find("&" + std::string(name)), std::string::npos) << text;
      }
    }
  }
  // Where the name alone stands, an empty one fails as it did.
  for (const char* text : {"& x", "k: *\n", "[&, a]", "{*}"}) {
    EXPECT_TRUE(parse_both(text).failure.has_value()) << text;
  }
}

// The value read in the key's pass comes out exactly as written, borrowed
// from the text, with the key's column on the key only.
TEST(ParserFastPath, ValuesReadWithTheirKeyKeepTheirText) {
  const std::string text = "a: one two  three\nb: x\n";
  const ParseDump d = parse_both(text);
  EXPECT_EQ(d.body(), "+MAP =VAL :a =VAL :one two  three =VAL :b =VAL :x -MAP");
  const Event* value = d.find("=VAL :one two  three");
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->text.is_borrowed());
  EXPECT_EQ(value->span.start.column, 3u);
  EXPECT_EQ(value->span.end.column, 17u);
  EXPECT_EQ(value->span.end.line, 1u);
}

// The streaming input reads runs of key and entry lines in one pass only
// as far as its window holds them. Wherever a block of the stream ends
// (inside a key, on its ':', between the ':' and the value, on a line
// break, inside a line that only looks like a key line), the events and
// the failure are those of the whole text.
TEST(ParserFastPath, RunsOfLinesAgreeWhereverTheStreamsBlocksEnd) {
  const std::string texts[] = {
      "- id: 1\n  name: user-000001 Lisbon\n  active: true\n- id: 2\n  name: x\n- plain\n"
      "- k: v\n  deep:\n    - a\n    - b: c\n      d: 'q'\n",
      "top:\n  alpha: 1\n  beta_key: two\n  gamma:\n  delta: \"d\"\n  eps: [1, 2]\nnext: 3\n",
      "- a\n- bb\n- - c\n  - d\n- e: f\n  g: h\n  i j: k\n  l:\n    m\n",
      "a: 1\nb: 2\nurl:x\nc: 3\n",
      "a: 1\nb: 2\nc d\ne: 3\n",
      "- a: 1\n  b:2\n",
      // Flow entries, quoted values and own-line comments taken in the
      // pass of the line before them.
      "labels: {tier: backend, owner: team-1}\nhosts: [alpha.x, beta, gamma]\nn: [a: b, c]\n",
      "m: {a: [b, c], d: {e: f}}\nq: [x , y]\nr: [p: , s]\nt: {u}\n",
      "image: \"registry/app:1.2\"\nregion: 'eu-west-1'\nk: 'it''s'\nl: \"a\\tb\"\n",
      "a: 1\n# own line\n  # deeper\nb: 2\n#\n- c\n",
      "a:\n  b: 1\n  # note \xC3\xA9\n  c: [d, e]\n  # x\r\n  f: \"g\"\n",
      // Key lines back at an enclosing mapping's indentation, first keys of
      // the mapping a `key:` line opens, and lines that only look so.
      "a:\n  b:\n    c: 1\n    d: 2\n  e: 3\nf:\n  g: h\n  - i\n",
      "a:\n    b: 1\n  c: 2\n",
      "k:\n  more text\n  here\nj: 1\ntop:\n  key: val\nbare\n",
      "s:\n- a: 1\n  b:\n   c: 2\nt: 3\n",
      // Words parted by spaces, and a comment after a scalar's spaces.
      "one two : three four\nt: 250  # per request\nu: [a b, c  d]\nv: w x  # y\n  z\n",
  };
  for (const std::string& text : texts) {
    for (size_t block_size = 1; block_size <= 48; ++block_size) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size) + " bytes");
      parse_both(text, block_size);
    }
  }
}

}  // namespace
}  // namespace kerval::testing
