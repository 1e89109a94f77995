// The emitter: layouts, properties, comments, key order, options, the depth
// limit, and the texts that must read back as the tree they were written
// from.
#include "core/emit/emitter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/load/load.h"
#include "emit_test_util.h"
#include "tree_test_util.h"

namespace vesk::testing {
namespace {

std::string emit(const Node& tree, const EmitOptions& options = {}) {
  Result<std::string, EmitError> text = emit_document(tree, options);
  if (!text.ok()) {
    ADD_FAILURE() << "emit failed: " << fmt_emit_error(text.error());
    return "";
  }
  return std::move(text).value();
}

// The text emitted for the tree `yaml` loads as.
std::string reemit(std::string_view yaml, const EmitOptions& options = {}) {
  return emit(load_one(yaml), options);
}

Node& value_of(Node& mapping, std::string_view key) {
  return const_cast<Node&>(*lookup(mapping, key));
}

Node& item_of(Node& sequence, size_t i) { return sequence.as_sequence()->items[i]; }

void set_comment(Node& node, std::string_view text, bool standalone) {
  node.meta()->comment() = Comment{SharedText(text), standalone};
}

Node flow_sequence(Node item) {
  Sequence seq;
  seq.flow_style = true;
  seq.items.push_back(std::move(item));
  return seq;
}

TEST(EmitLayoutTest, RootMappingOfEveryKind) {
  const char* yaml =
      "name: x\n"
      "list: [1, 2]\n"
      "map: {a: 1}\n"
      "empty: {}\n"
      "rows: [{a: 1, b: 2}]\n"
      "flow: [1, 2]\n"
      "text: |\n"
      "  line one\n"
      "  line two\n";
  Node tree = load_one(yaml);
  // The same content as block collections, except "flow".
  value_of(tree, "list").as_sequence()->flow_style = false;
  value_of(tree, "map").as_mapping()->set_flow_style(false);
  value_of(tree, "empty").as_mapping()->set_flow_style(false);
  value_of(tree, "rows").as_sequence()->flow_style = false;
  item_of(value_of(tree, "rows"), 0).as_mapping()->set_flow_style(false);
  set_comment(value_of(tree, "flow"), "note", false);
  EXPECT_EQ(emit(tree),
            "name: x\n"
            "list:\n"
            "  - 1\n"
            "  - 2\n"
            "map:\n"
            "  a: 1\n"
            "empty: {}\n"
            "rows:\n"
            "  - a: 1\n"
            "    b: 2\n"
            "flow: [1, 2]  # note\n"
            "text: |\n"
            "  line one\n"
            "  line two\n");
}

TEST(EmitLayoutTest, RootSequenceOfCollections) {
  EXPECT_EQ(reemit("- - 1\n  - 2\n- a: 1\n  b:\n    c: 2\n"),
            "- \n"
            "  - 1\n"
            "  - 2\n"
            "- \n"
            "  a: 1\n"
            "  b:\n"
            "    c: 2\n");
}

TEST(EmitLayoutTest, SmallDocuments) {
  struct Case {
    const char* yaml;
    const char* text;
  } cases[] = {
      {"{}", "{}\n"},
      {"[]", "[]\n"},
      {"key: {}", "key: {}\n"},
      {"key: []", "key: []\n"},
      {"key: &a !t text", "key: &a !t text\n"},
      {"key: &a !t\n  x: 1", "key: &a !t\n  x: 1\n"},
      {"&a !t\nx: 1", "&a !t\nx: 1\n"},
      {"- &a !t\n  x: 1", "- &a !t\n  x: 1\n"},
      {"? [a, b]\n: 1", "? [a, b]\n: 1\n"},
      {"a: 'it''s'\nb: \"x\\ty\"", "a: 'it''s'\nb: \"x\\ty\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reemit(c.yaml), c.text) << c.yaml;
  }
  EXPECT_EQ(emit(Node()), "null\n");
  EXPECT_EQ(emit(Alias{"a"}), "*a\n");
}

TEST(EmitLayoutTest, OptionsMoveAndMarkTheDocument) {
  EmitOptions options;
  options.explicit_start = true;
  options.explicit_end = true;
  options.indent_offset = 4;
  EXPECT_EQ(reemit("a: 1\nb: [x]", options), "---\n    a: 1\n    b: [x]\n...\n");
  EXPECT_EQ(reemit("[1]", options), "---\n[1]\n...\n");

  EmitOptions wide;
  wide.indent = 4;
  wide.indent_mapping = 4;
  wide.indent_sequence = 4;
  EXPECT_EQ(reemit("a:\n  b: |\n    x\n  c:\n  - 1\n  - k: v\n    l: w\n", wide),
            "a:\n"
            "    b: |\n"
            "        x\n"
            "    c:\n"
            "        - 1\n"
            "        -   k: v\n"
            "            l: w\n");
}

TEST(EmitLayoutTest, SortKeysOrdersBlockMappingsOnly) {
  EmitOptions sorted;
  sorted.sort_keys = true;
  EXPECT_EQ(reemit("b: 1\na: 2\nab: 3\n", sorted), "a: 2\nab: 3\nb: 1\n");
  // A null key counts as the empty text.
  Node tree = load_one("b: 1\na: 2\n");
  tree.as_mapping()->pairs.insert({Node(), plain("n")});
  EXPECT_EQ(emit(tree, sorted), "null: n\na: 2\nb: 1\n");
  // Mappings written on a dash line and flow mappings keep their order.
  EXPECT_EQ(reemit("z:\n  - b: 1\n    a: 2\ny: {d: 1, c: 2}\n", sorted),
            "y: {d: 1, c: 2}\nz:\n  - b: 1\n    a: 2\n");
}

TEST(EmitLayoutTest, SortKeysNeverPutsAnAliasBeforeItsAnchor) {
  EmitOptions sorted;
  sorted.sort_keys = true;
  Node tree = load_one("z: &x 1\ny: *x\nb: 2\na: 3\n");
  EXPECT_EQ(emit(tree, sorted), "z: &x 1\ny: *x\nb: 2\na: 3\n");
  EXPECT_EQ(round_trip_difference(tree, sorted), "");
  // Entries without references sort freely around those in order.
  EXPECT_EQ(reemit("b: &x 1\nc: *x\na: 3\n", sorted), "a: 3\nb: &x 1\nc: *x\n");
}

TEST(EmitLayoutTest, DashLineMappingsOnlyWhenEveryValueFitsTheLine) {
  // Not compact: anchor, trailing comment, block value. Compact: a
  // standalone comment, which goes before the dash.
  Node tree = load_one("- &m\n  a: 1\n- a: 1\n- a: [1]\n  b:\n    c: 1\n- a: 1\n");
  set_comment(item_of(tree, 1), "after", false);
  set_comment(item_of(tree, 3), "before", true);
  EXPECT_EQ(emit(tree),
            "- &m\n  a: 1\n"
            "- \n  a: 1\n  # after\n"
            "- \n  a: [1]\n  b:\n    c: 1\n"
            "# before\n- a: 1\n");
}

TEST(EmitCommentTest, CommentsOfKeysValuesAndCollections) {
  Node tree = load_one("k: v\nm:\n  a: 1\ne: {}\n");
  MappingPairs& pairs = tree.as_mapping()->pairs;
  set_comment(pairs.key_for_writing(pairs.begin()), "on key", true);
  set_comment(value_of(tree, "k"), "trailing", false);
  set_comment(value_of(tree, "m"), "after m", false);
  value_of(tree, "e").as_mapping()->set_flow_style(false);
  set_comment(value_of(tree, "e"), "empty", false);
  EXPECT_EQ(emit(tree), "# on key\nk: v  # trailing\nm:\n  a: 1\n  # after m\ne: {}  # empty\n");
}

// Standalone comments of values and items go on their own line at the
// entry's column before the entry, never between "k:" or "- " and the node.
TEST(EmitFaultTest, StandaloneCommentsOfValuesAndItemsGoBeforeTheEntry) {
  Node tree = load_one("a:\n  k: v\n  m: {x: 1}\nl:\n  - 1\n  - [2]\n  - x: 1\n");
  Node& a = value_of(tree, "a");
  set_comment(value_of(a, "k"), "scalar value", true);
  set_comment(value_of(a, "m"), "flow value", true);
  Node& l = value_of(tree, "l");
  set_comment(item_of(l, 0), "scalar item", true);
  set_comment(item_of(l, 1), "flow item", true);
  set_comment(value_of(tree, "l"), "block value", true);
  const std::string text = emit(tree);
  EXPECT_EQ(text,
            "a:\n"
            "  # scalar value\n  k: v\n"
            "  # flow value\n  m: {x: 1}\n"
            "# block value\nl:\n"
            "  # scalar item\n  - 1\n"
            "  # flow item\n  - [2]\n"
            "  - x: 1\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

TEST(EmitFaultTest, TrailingCommentOfABlockScalarGoesOnItsHeader) {
  Node tree = load_one("a: |\n  x\nb: c\n");
  set_comment(value_of(tree, "a"), "header", false);
  EXPECT_EQ(emit(tree), "a: |  # header\n  x\nb: c\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

TEST(EmitFaultTest, MultiLineCommentTextsStayComments) {
  Node tree = load_one("a: b\nc: d\n");
  set_comment(value_of(tree, "a"), "one\ntwo", true);
  set_comment(value_of(tree, "c"), "three\nfour", false);
  EXPECT_EQ(emit(tree), "# one\n# two\na: b\nc: d  # three four\n");
}

// A flow collection reached from block context keeps its anchor and tag.
TEST(EmitFaultTest, FlowCollectionsKeepTheirProperties) {
  for (const char* yaml : {"a: &x !t [1, 2]\nb: *x\n", "- &x {k: v}\n- *x\n", "&r !t [1]\n",
                           "a: &x\n  {}\nb: *x\n"}) {
    Node tree = load_one(yaml);
    EXPECT_EQ(round_trip_difference(tree), "") << yaml;
  }
  EXPECT_EQ(reemit("a: &x !t [1, 2]\nb: *x\n"), "a: &x !t [1, 2]\nb: *x\n");
}

// Keys keep what they are.
TEST(EmitFaultTest, KeysKeepAliasesPropertiesAndCollections) {
  struct Case {
    const char* yaml;
    const char* text;
  } cases[] = {
      {"x: &a k\n*a : v\n", "x: &a k\n*a : v\n"},
      {"&a k: v\n!t j: w\n", "&a k: v\n!t j: w\n"},
      {"{[a, b]: c, {d: e}: f, *x : g}", "{[a, b]: c, {d: e}: f, *x : g}\n"},
      {"? a: 1\n  b: 2\n: v\n", "?\n  a: 1\n  b: 2\n: v\n"},
      {"x:\n  ? - a\n    - b\n  : v\n", "x:\n  ?\n    - a\n    - b\n  : v\n"},
      {"x:\n  ? |\n    lit\n  : v\n", "x:\n  ? |\n    lit\n  : v\n"},
      {"- ? &k !t [a]\n  : &v 1\n", "- \n  ? &k !t [a]\n  : &v 1\n"},
  };
  for (const Case& c : cases) {
    std::string yaml = c.yaml;
    if (yaml.find("*x") != std::string::npos) yaml = "- &x k\n- " + yaml;
    Node tree = load_one(yaml);
    if (yaml.starts_with("- &x")) {
      EXPECT_EQ(emit(tree), "- &x k\n- " + std::string(c.text)) << c.yaml;
    } else {
      EXPECT_EQ(emit(tree), c.text) << c.yaml;
    }
    EXPECT_EQ(round_trip_difference(tree), "") << c.yaml;
  }
}

TEST(EmitFaultTest, LongKeysAreWrittenExplicitly) {
  const std::string long_key(1500, 'k');
  Node tree = load_one("? " + long_key + "\n: v\n");
  EXPECT_EQ(emit(tree), "? " + long_key + "\n: v\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

TEST(EmitFaultTest, LongFlowKeysAreWrittenExplicitly) {
  const std::string long_key(1500, 'k');
  Node tree = load_one("{? " + long_key + " : v, ? [" + long_key + "] : w, short: x}");
  EXPECT_EQ(emit(tree), "{? " + long_key + ": v, ? [" + long_key + "]: w, short: x}\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

// Comments carry any text: characters no YAML text may hold are written as
// escapes, line breaks start a new comment line (or become blanks on the
// line of a trailing comment).
TEST(EmitFaultTest, CommentsWithUnprintableCharactersStayComments) {
  Node tree = load_one("a: b\nc: [d]\n");
  set_comment(value_of(tree, "a"), std::string_view("nul\0\x07\ufeff\nnext", 13), true);
  set_comment(value_of(tree, "c"), "del\x7f\u0085\r\nend", false);
  EXPECT_EQ(emit(tree),
            "# nul\\u0000\\u0007\\ufeff\n# next\na: b\nc: [d]  # del\\u007f\\u0085  end\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

// Texts the loader would not read back as written: white space alone is a
// blank document, a last word "-" in flow reads as an indicator.
TEST(EmitFaultTest, WhiteSpaceDocumentsAndFlowDashesAreQuoted) {
  for (const char* text : {"\u3000", "\u3000\u3000", "\u00a0"}) {
    EXPECT_EQ(emit(plain(text)), "\"" + std::string(text) + "\"\n") << text;
    EXPECT_EQ(round_trip_difference(plain(text)), "") << text;
  }
  // Line and paragraph separators only as escapes.
  EXPECT_EQ(emit(plain("\u2028 \u2029")), "\"\\L \\P\"\n");
  EXPECT_EQ(round_trip_difference(plain("\u2028 \u2029")), "");
  Node tree = flow_sequence(plain("a -"));
  tree.as_sequence()->items.push_back(plain("b\t-"));
  EXPECT_EQ(emit(tree), "[\"a -\", \"b\\t-\"]\n");
  EXPECT_EQ(round_trip_difference(tree), "");
}

// Continuation lines and block scalar bodies are indented from the column
// of the collection holding the scalar.
TEST(EmitFaultTest, NestedFoldedAndBlockScalarsReadBack) {
  EmitOptions narrow;
  narrow.width = 12;
  const char* yaml =
      "a:\n"
      "  b:\n"
      "    - c: alpha beta gamma delta\n"
      "      d: |\n"
      "        one\n"
      "         two\n"
      "      e: >-\n"
      "        folded text\n"
      "        more\n"
      "    - alpha beta gamma delta\n";
  Node tree = load_one(yaml);
  EXPECT_EQ(emit(tree, narrow),
            "a:\n"
            "  b:\n"
            "    - c: alpha beta\n"
            "        gamma\n"
            "        delta\n"
            "      d: |\n"
            "        one\n"
            "         two\n"
            "      e: >-\n"
            "        folded text more\n"
            "    - alpha beta\n"
            "      gamma\n"
            "      delta\n");
  EXPECT_EQ(round_trip_difference(tree, narrow), "");
}

// One tree per rule of the scalar writers that the emitter relies on,
// written at several places and widths: each must come back.
TEST(EmitFaultTest, TrickyScalarsReadBackEverywhere) {
  const char* texts[] = {
      "a  b  c  d  e  f  g  h", "a\tb\tc d e f g h i j", "a\u00a0 b \u3000c d e f g h",
      "x\n", "x\n\n", "\n", "\n\nx", "  lead\nnext", "\tlead", "a\nb\n\nc\n d\ne",
      "a\r\nb", "bell\x07", "del\x7f", "nel\u0085", "\ufeffbom", "a\ufeffb",
      "---", "--- x", "...", "... x", "a, b", "[x]", "{x}", "x]", "-", "?", ":", "#",
      "a: b", "a #b", " lead", "trail ", "", "~", "null", "-12", "it's", "C:\\dir",
      "back\\slash", "'quoted'", "\"dq\"", "@at", "`tick", "%pct", "!bang", "&amp", "*star",
      "|bar", ">gt", "line one\nline two", "k: v\n- x",
  };
  const ScalarNotation styles[] = {ScalarNotation::Plain, ScalarNotation::SingleQuoted,
                                   ScalarNotation::DoubleQuoted, ScalarNotation::Literal,
                                   ScalarNotation::Folded};
  for (size_t width : {0, 6, 80}) {
    EmitOptions options;
    options.width = width;
    for (const char* text : texts) {
      for (ScalarNotation style : styles) {
        // As a root, a value, a key, an item of a nested block sequence, a
        // value of a dash-line mapping and an item of a flow sequence.
        Node tree = load_one("k: v\nn:\n  - i\n  - d: v\nf: [i]\n");
        // The chomping a loader gives the text (the writers follow the
        // text where a node disagrees: scalar_writers_test).
        auto make = [&] {
          Node node = scalar(text, style);
          const std::string_view t = text;
          const size_t body_end = t.find_last_not_of('\n');
          const size_t breaks = body_end == std::string_view::npos ? t.size() : t.size() - body_end - 1;
          node.as_scalar()->chomping = breaks == 0   ? ChompingMode::Strip
                                       : breaks == 1 && body_end != std::string_view::npos
                                           ? ChompingMode::Clip
                                           : ChompingMode::Keep;
          return node;
        };
        auto set = [&](Node& node) { node = make(); };
        set(value_of(tree, "k"));
        set(item_of(value_of(tree, "n"), 0));
        set(value_of(item_of(value_of(tree, "n"), 1), "d"));
        set(item_of(value_of(tree, "f"), 0));
        tree.as_mapping()->pairs.insert({make(), plain("key")});
        Node root = make();
        const std::string what = std::string("text \"") + text + "\" style " +
                                 std::string(scalar_notation_name(style)) + " width " +
                                 std::to_string(width);
        EXPECT_EQ(round_trip_difference(tree, options), "") << what;
        EXPECT_EQ(round_trip_difference(root, options), "") << what;
      }
    }
  }
}

TEST(EmitFaultTest, TagsReadBackAsTheSameFullTag) {
  Node tree = load_one(
      "%TAG !e! tag:example.com,2000:app/\n---\n"
      "- !e!foo a\n- !<tag:yaml.org,2002:str> b\n- !local c\n- ! d\n- !<!bar> e\n"
      "- !!str f\n- !e!a%21b g\n");
  EXPECT_EQ(round_trip_difference(tree), "");
  Node odd = scalar("x", ScalarNotation::Plain);
  odd.meta()->tag() = Tag{"!", "a!b,c d%"};
  EXPECT_EQ(emit(odd), "!a%21b%2Cc%20d%25 x\n");
  EXPECT_EQ(round_trip_difference(odd), "");
}

TEST(EmitFaultTest, TaggedEmptyPlainScalarsAreTheTagAlone) {
  struct Case {
    const char* yaml;
    const char* written;
  } cases[] = {
      {"a: !t\n", "a: !t\n"},
      {"- !t\n- !!str\n", "- !t\n- !!str\n"},
      {"[!t , x]\n", "[!t , x]\n"},
      {"{!t : v, k: !t }\n", "{!t : v, k: !t }\n"},
      {"!t : v\n", "!t : v\n"},
      {"a: !t ''\n", "a: !t ''\n"},
      {"a: &x !t\nb: *x\n", "a: &x !t\nb: *x\n"},
  };
  for (const Case& c : cases) {
    Node tree = load_one(c.yaml);
    EXPECT_EQ(emit(tree), c.written) << c.yaml;
    EXPECT_EQ(round_trip_difference(tree), "") << c.yaml;
  }
}

TEST(EmitFaultTest, EmptyAndNullNodesEverywhere) {
  Node tree = load_one("a:\nb: [~, ~]\n? \n: c\n");
  EXPECT_EQ(round_trip_difference(tree), "");
  Node made = load_one("k: v\nl: [x]\n");
  value_of(made, "k") = Node();
  item_of(value_of(made, "l"), 0) = plain("");
  EXPECT_EQ(emit(made), "k: null\nl: [\"\"]\n");
  EXPECT_EQ(round_trip_difference(made), "");
}

TEST(EmitDepthTest, TheLimitCountsNodesBelowTheRoot) {
  EmitOptions one;
  one.max_depth = 1;
  EXPECT_TRUE(emit_document(plain("x"), one).ok());
  EXPECT_TRUE(emit_document(load_one("{}"), one).ok());
  Result<std::string, EmitError> failed = emit_document(load_one("a: 1"), one);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(fmt_emit_error(failed.error()), "max depth exceeded (max=1)");
  EXPECT_FALSE(emit_document(load_one("[[1]]"), one).ok());
  // A dash-line mapping is not counted: its values are one below the
  // sequence.
  EmitOptions two;
  two.max_depth = 2;
  EXPECT_TRUE(emit_document(load_one("- a: 1"), two).ok());
  EXPECT_FALSE(emit_document(load_one("- a: [1]"), two).ok());
}

// Nothing recurses with the tree: very deep trees are written, or refused
// by the limit, on the emitter's own stack.
TEST(EmitDepthTest, DeepTreesUseNoCStack) {
  constexpr size_t kDepth = 200000;
  Node flow = plain("x");
  for (size_t i = 0; i < kDepth; ++i) flow = flow_sequence(std::move(flow));
  EmitOptions deep;
  deep.max_depth = kDepth + 1;
  Result<std::string, EmitError> text = emit_document(flow, deep);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), std::string(kDepth, '[') + "x" + std::string(kDepth, ']') + "\n");
  EXPECT_FALSE(emit_document(flow, EmitOptions{}).ok());

  // Block nesting indents every level, so the text grows with the square
  // of the depth: fewer levels.
  constexpr size_t kBlockDepth = 3000;
  Node block = plain("x");
  for (size_t i = 0; i < kBlockDepth; ++i) {
    Mapping m;
    m.pairs.insert({plain("k"), std::move(block)});
    block = std::move(m);
  }
  Result<std::string, EmitError> nested = emit_document(block, deep);
  ASSERT_TRUE(nested.ok());
  EmitOptions sorted;
  sorted.sort_keys = true;
  Result<std::string, EmitError> refused = emit_document(block, sorted);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(fmt_emit_error(refused.error()), "max depth exceeded (max=1000)");
  // Level i is 2i blanks and "k:\n"; the last holds " x" as well.
  EXPECT_EQ(nested.value().size(), kBlockDepth * kBlockDepth + 2 * kBlockDepth + 2);
}

TEST(EmitRenderTest, SingleItemsAndEntries) {
  Result<std::string, EmitError> entry = render_mapping_entry(plain("k"), plain("v"), 2, 1, BlockStyle{});
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry.value(), "  k: v\n");
  Result<std::string, EmitError> item = render_sequence_item(plain("x"), 0, 0, BlockStyle{});
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item.value(), "- x\n");
  Node m = load_one("a: 1\nb: |\n  t\n");
  Result<std::string, EmitError> nested = render_sequence_item(m, 4, 3, BlockStyle{});
  ASSERT_TRUE(nested.ok());
  EXPECT_EQ(nested.value(), "    - a: 1\n      b: |\n        t\n");
  EXPECT_FALSE(render_mapping_entry(plain("k"), plain("v"), 0, 999, BlockStyle{}).ok());
}

// The lines around a splice decide the steps: four columns per mapping,
// sequences at their key's column, mapping items from their dash line
// whatever their values, anchored items with the anchor on the dash line.
TEST(EmitRenderTest, ItemsAndEntriesInTheStyleTheyAreGiven) {
  const BlockStyle four_indentless{4, 0, 2};
  Node value = load_one("env:\n  A: 1\nargs:\n  - x\n");
  Result<std::string, EmitError> entry = render_mapping_entry(plain("c"), value, 4, 1,
                                                              four_indentless);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry.value(), "    c:\n        env:\n            A: 1\n        args:\n        - x\n");
  Node item = load_one("name: web\nports:\n  - 80\nlimits:\n  cpu: 1\n");
  Result<std::string, EmitError> compact = render_sequence_item(item, 2, 1, four_indentless);
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(compact.value(),
            "  - name: web\n    ports:\n    - 80\n    limits:\n        cpu: 1\n");
  Node anchored = clone_node(load_one("- &base\n  a: 1\n").as_sequence()->items.front());
  Result<std::string, EmitError> with_anchor =
      render_sequence_item(anchored, 0, 1, BlockStyle{2, 2, 2});
  ASSERT_TRUE(with_anchor.ok());
  EXPECT_EQ(with_anchor.value(), "- &base\n  a: 1\n");
}

}  // namespace
}  // namespace vesk::testing
