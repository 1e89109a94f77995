// The tree builder through the loader: duplicate keys and which failure
// wins, the depth limit, anchors and aliases, tags, chomping, flow style,
// source ranges and comment attachment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/load/load.h"
#include "core/load/tree_builder.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::lookup;
using testing::shape;

Result<Node, LoadError> load(std::string_view text, uint64_t max_depth = 1000,
                             bool allow_duplicates = false) {
  return load_document(text, false, max_depth, allow_duplicates);
}

std::string failure_text(std::string_view text, uint64_t max_depth = 1000) {
  Result<Node, LoadError> r = load(text, max_depth);
  return r.ok() ? "(loaded)" : fmt_load_error(r.error());
}

TEST(TreeBuilderDuplicates, LaterValueReplacesInPlace) {
  Result<Node, LoadError> refused = load("a: 1\nb: 0\na: 2\n");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(fmt_load_error(refused.error()), "duplicate key: a");

  Result<Node, LoadError> allowed = load("a: 1\nb: 0\na: 2\n", 1000, true);
  ASSERT_TRUE(allowed.ok());
  EXPECT_EQ(shape(allowed.value()), "{a: 2, b: 0}");
  // The first key node stays: its range is that of the first "a".
  EXPECT_EQ(allowed.value().as_mapping()->pairs.begin().key()->meta()->source_range,
            (SourceRange{0, 1}));
}

TEST(TreeBuilderDuplicates, WhichKeysRepeat) {
  struct Case {
    const char* text;
    const char* outcome;  // the failure text, or the loaded shape
  };
  const std::vector<Case> cases = {
      // Null-like keys are keys like any other: the same text repeats,
      // different texts are different keys.
      {"~: 1\n~: 2\n", "duplicate key: ~"},
      {"null: 1\nNULL: 2\n", "{null: 1, NULL: 2}"},
      {"null: 1\nnull: 2\n", "duplicate key: null"},
      {"nUlL: 1\nnUlL: 2\n", "duplicate key: nUlL"},
      {"'NULL': 1\n'NULL': 2\n", "duplicate key: NULL"},
      {"nul: 1\nnul: 2\n", "duplicate key: nul"},
      {"nulls: 1\nnulls: 2\n", "duplicate key: nulls"},
      {"~~: 1\n~~: 2\n", "duplicate key: ~~"},
      {"\" \": 1\n\" \": 2\n", "duplicate key:  "},
      {"? \n: 1\n? \n: 2\n", "duplicate key: ~"},
      {"\"null\": 1\n\"null\": 2\n", "duplicate key: null"},
      {"'': 1\n'': 2\n", "duplicate key: "},
      // A key is its text, whatever its style or tag.
      {"a: 1\n'a': 2\n", "duplicate key: a"},
      {"'a': 1\n\"a\": 2\n", "duplicate key: a"},
      {"{a: 1, \"a\": 2}\n", "duplicate key: a"},
      {"1: a\n\"1\": b\n", "duplicate key: 1"},
      {"? |-\n  a\n: 1\na: 2\n", "duplicate key: a"},
      // An alias key is the key its anchor names.
      {"&k a: 1\n*k : 2\n", "duplicate key: a"},
      {"x: &k a\ny: {*k : 1, 'a': 2}\n", "duplicate key: a"},
      {"x: &k a\ny: {b: 1, *k : 2}\n", "{x: a, y: {b: 1, *k: 2}}"},
      // Comments and anchors are not part of a key, nor are positions.
      {"a: 1\n# note\na: 2\n", "duplicate key: a"},
      {"&x a: 1\na: 2\n", "duplicate key: a"},
      {"!t a: 1\na: 2\n", "duplicate key: a"},
      {"[1, 2]: a\n[1, 2]: b\n",
       "duplicate key: Sequence { items: [Scalar { value: \"1\", style: Plain, chomping: Clip, "
       "meta: NodeMeta { comment: None, anchor: None, tag: None } }, "
       "Scalar { value: \"2\", style: Plain, chomping: Clip, meta: NodeMeta { comment: None, "
       "anchor: None, tag: None } }], flow_style: true, meta: "
       "NodeMeta { comment: None, anchor: None, tag: None } }"},
      {"{x: 1, y: 2}: a\n{y: 2, x: 1}: b\n", "duplicate key: Mapping { pairs: {"},
      // The last duplicate found is the one reported.
      {"a: 1\na: 2\nb: 1\nb: 2\n", "duplicate key: b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Node, LoadError> r = load(c.text);
    const std::string outcome = r.ok() ? shape(r.value()) : fmt_load_error(r.error());
    EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome);
  }
}

// Keeping aliases right when repeated keys replace anchored values moves
// pairs and searches for aliases; a text made to repeat that for every key
// is refused once the work passes the size of the text, quickly.
TEST(TreeBuilderFailures, ReplacingAnchoredValuesHasAWorkBudget) {
  auto text = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "k" + std::to_string(i) + ": &a" + std::to_string(i) + " v\n";
    t += "r: [";
    for (int i = 0; i < n; ++i) t += "*a" + std::to_string(i) + ", ";
    t += "]\n";
    for (int i = 0; i < n; ++i) t += "k" + std::to_string(i) + ": 1\n";
    return t;
  };
  Result<Node, LoadError> few = load(text(20), 1000, true);
  ASSERT_TRUE(few.ok()) << fmt_load_error(few.error());
  // Each anchored value moved to the alias that named it.
  std::string all_v = "[v";
  for (int i = 1; i < 20; ++i) all_v += ", v";
  EXPECT_EQ(shape(*lookup(few.value(), "r")), all_v + "]");
  Result<Node, LoadError> many = load(text(20'000), 1000, true);
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(fmt_load_error(many.error()), kRescueBudgetMessage);
}

TEST(TreeBuilderFailures, WhichFailureWins) {
  // A syntax error anywhere wins, even after a repeated key.
  EXPECT_EQ(failure_text("a: 1\na: 2\nb: [\n").rfind("YAML parse error: ", 0), 0u);
  // A repeated key wins over too deep nesting, before or after it.
  EXPECT_EQ(failure_text("a: 1\na: 2\nb: [[1]]\n", 2), "duplicate key: a");
  EXPECT_EQ(failure_text("b: [[1]]\na: 1\na: 2\n", 2), "max depth exceeded (max=2)");
  EXPECT_EQ(failure_text("[[1]]", 1), "max depth exceeded (max=1)");
}

TEST(TreeBuilderDepth, Limit) {
  struct Case {
    const char* text;
    uint64_t max_depth;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"[1]", 1, true},      {"[[1]]", 1, false}, {"[[1]]", 2, true},
      {"a: {b: 1}", 2, true}, {"a: {b: 1}", 1, false}, {"x", 0, true},
      {"[]", 0, false},      {"a: 1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " max_depth " + std::to_string(c.max_depth));
    EXPECT_EQ(load(c.text, c.max_depth).ok(), c.loads);
  }
}

// Feeds `builder` a mapping nested `levels` deep, each one the key of the
// one around it: {{{a: 1}: 1}: 1} for 3. The parser's own flow limit stops
// such text long before, so the events are made by hand.
void feed_nested_keys(TreeBuilder& builder, uint64_t levels) {
  using kerval::Event;
  using kerval::EventKind;
  auto send = [&](EventKind kind, std::string_view text = {}) {
    Event e(kind, kerval::Span{});
    e.text = kerval::ScanText::borrowed(text);
    builder.build_from_event(e, {});
  };
  send(EventKind::StreamStart);
  send(EventKind::DocumentStart);
  for (uint64_t i = 0; i < levels; ++i) send(EventKind::MappingStart);
  send(EventKind::Scalar, "a");
  send(EventKind::Scalar, "1");
  for (uint64_t i = 1; i < levels; ++i) {
    send(EventKind::MappingEnd);
    send(EventKind::Scalar, "1");
  }
  send(EventKind::MappingEnd);
  send(EventKind::DocumentEnd);
  send(EventKind::StreamEnd);
}

TEST(TreeBuilderDepth, KeysNestedInKeysAreBounded) {
  TreeBuilder within("", 1'000'000, false);
  feed_nested_keys(within, kMaxKeyNesting + 1);  // the outermost is no key
  EXPECT_FALSE(within.depth_exceeded());
  ASSERT_EQ(within.documents().size(), 1u);
  Node copy = clone_node(within.documents()[0]);
  EXPECT_TRUE(node_eq(copy, within.documents()[0]));

  TreeBuilder beyond("", 1'000'000, false);
  feed_nested_keys(beyond, kMaxKeyNesting + 2);
  EXPECT_TRUE(beyond.depth_exceeded());
  EXPECT_TRUE(beyond.documents().empty());
}

TEST(TreeBuilderAnchors, NamesComeFromTheParser) {
  // An apostrophe, an "&" in a plain scalar or in a comment shifts nothing.
  Node tree = load_one("key's: &a 1\nx: b&c # see &d\ny: *a\nz: &e [*a]\n");
  EXPECT_EQ(lookup(tree, "key's")->meta()->anchor(), "a");
  EXPECT_FALSE(lookup(tree, "x")->meta()->anchor());
  EXPECT_EQ(lookup(tree, "y")->as_alias()->name, "a");
  EXPECT_EQ(lookup(tree, "z")->meta()->anchor(), "e");
  EXPECT_EQ(shape(*lookup(tree, "z")), "[*a]");

  Node quoted = load_one("a: \"&b\"\nc: &\"d\" 1\n");
  EXPECT_FALSE(lookup(quoted, "a")->meta()->anchor());
}

TEST(TreeBuilderTags, Forms) {
  Node tree = load_one(
      "%TAG !e! tag:example.com,2000:\n---\n"
      "a: !!str 1\nb: !point 2\nc: ! 3\nd: !e!x 4\ne: !<tag:yaml.org,2002:int> 5\n"
      "f: !<!v> 6\ng: !!map {}\n");
  auto tag_of = [&](const char* key) { return fmt_tag(*lookup(tree, key)->meta()->tag()); };
  EXPECT_EQ(lookup(tree, "a")->meta()->tag(), (Tag{"!!", "str"}));
  EXPECT_EQ(lookup(tree, "b")->meta()->tag(), (Tag{"!", "point"}));
  EXPECT_EQ(lookup(tree, "c")->meta()->tag(), (Tag{"!", ""}));
  EXPECT_EQ(lookup(tree, "d")->meta()->tag(), (Tag{"tag:example.com,2000:", "x"}));
  EXPECT_EQ(tag_of("e"), "!!int");
  EXPECT_EQ(tag_of("f"), "!v");
  EXPECT_EQ(tag_of("g"), "!!map");
}

// A standard tag is one tag however it is spelled: a %TAG prefix may hold
// any part of "tag:yaml.org,2002:", or all of it and more.
TEST(TreeBuilderTags, StandardTagsKeptShortHoweverSpelled) {
  const struct {
    const char* text;
    const char* tag;
  } cases[] = {
      {"%TAG !e! tag:yaml.org,2002:s\n--- !e!tr 1\n", "!!str"},
      {"%TAG !e! tag:yaml.org,2002:\n--- !e!str 1\n", "!!str"},
      {"%TAG !e! tag:yaml.org,2002\n--- !e!:str 1\n", "!!str"},
      {"%TAG !e! tag:yaml.org,\n--- !e!2002:int 1\n", "!!int"},
      {"%TAG !! tag:yaml.org,2002:s\n--- !!tr 1\n", "!!str"},
      {"--- !<tag:yaml.org,2002:str> 1\n", "!!str"},
      {"%TAG !e! tag:yaml.org,2003:\n--- !e!str 1\n", "tag:yaml.org,2003:str"},
      {"%TAG !e! tag:yaml.org,2002\n--- !e!str 1\n", "tag:yaml.org,2002str"},
  };
  for (const auto& c : cases) {
    Node tree = load_one(c.text);
    ASSERT_TRUE(tree.meta()->tag()) << c.text;
    EXPECT_EQ(fmt_tag(*tree.meta()->tag()), c.tag) << c.text;
  }
}

TEST(TreeBuilderScalars, ChompingComesFromTheEvent) {
  Node tree = load_one(
      "s: |-\n  x\nk: >+\n  x\nc: |\n  x\nf: >\n  x\nn: |+2\n   x\nd: |2-\n   x\n"
      "a|b: |-\n  x\n\"|+\": |\n  x\n");
  struct Case {
    const char* key;
    ChompingMode chomping;
  };
  const std::vector<Case> cases = {
      {"s", ChompingMode::Strip}, {"k", ChompingMode::Keep},  {"c", ChompingMode::Clip},
      {"f", ChompingMode::Clip},  {"n", ChompingMode::Keep},  {"d", ChompingMode::Strip},
      {"a|b", ChompingMode::Strip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(lookup(tree, c.key)->as_scalar()->chomping, c.chomping);
  }
  // A key holding an indicator cannot change the value's chomping.
  auto it = tree.as_mapping()->pairs.find(testing::scalar("|+", ScalarNotation::DoubleQuoted));
  ASSERT_NE(it, tree.as_mapping()->pairs.end());
  EXPECT_EQ(it->second.as_scalar()->chomping, ChompingMode::Clip);
  EXPECT_EQ(lookup(tree, "s")->as_scalar()->value, "x");
  EXPECT_EQ(lookup(tree, "k")->as_scalar()->style, ScalarNotation::Folded);
  // Non-block scalars always clip.
  EXPECT_EQ(load_one("'a'").as_scalar()->chomping, ChompingMode::Clip);
}

TEST(TreeBuilderRanges, FlowStyleAndSourceRanges) {
  Node flow = load_one("[1, 2]");
  EXPECT_TRUE(flow.as_sequence()->flow_style);
  EXPECT_EQ(flow.meta()->source_range, (SourceRange{0, 6}));

  Node block = load_one("a: 1\nb:\n  c: xyz\n\n# tail\n");
  EXPECT_FALSE(block.as_mapping()->flow_style());
  EXPECT_EQ(block.meta()->source_range, (SourceRange{0, 16}));
  EXPECT_EQ(lookup(block, "b")->meta()->source_range, (SourceRange{10, 16}));

  // Ranges are byte offsets, also after multi-byte characters.
  Node utf8 = load_one("\xc3\xa9: \"\xe6\x97\xa5\"\nk: v\n");
  EXPECT_EQ(lookup(utf8, "\xc3\xa9")->meta()->source_range, (SourceRange{4, 9}));
  EXPECT_EQ(lookup(utf8, "k")->meta()->source_range, (SourceRange{13, 14}));
}

TEST(TreeBuilderComments, AttachmentRules) {
  Node tree = load_one(
      "a: 1 # note\n"
      "b: [1, 2] # after a flow collection\n"
      "# first\n"
      "# second\n"
      "c: &x v\n"
      "d: *x # after an alias\n");
  const Comment* note = lookup(tree, "a")->meta()->comment() ? &*lookup(tree, "a")->meta()->comment()
                                                          : nullptr;
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text, "note");
  EXPECT_FALSE(note->standalone);
  // A flow collection keeps the comment after it, as a scalar does.
  ASSERT_TRUE(lookup(tree, "b")->meta()->comment());
  EXPECT_EQ(lookup(tree, "b")->meta()->comment()->text, "after a flow collection");
  EXPECT_FALSE(lookup(tree, "b")->meta()->comment()->standalone);
  for (const Node& item : lookup(tree, "b")->as_sequence()->items) {
    EXPECT_FALSE(item.meta()->comment());
  }
  // Two comment lines before a key: both stay, one line each, on the key.
  auto c = tree.as_mapping()->pairs.find(testing::plain("c"));
  ASSERT_TRUE(c.key()->meta()->comment());
  EXPECT_EQ(c.key()->meta()->comment()->text, "first\nsecond");
  EXPECT_TRUE(c.key()->meta()->comment()->standalone);
  EXPECT_FALSE(c->second.meta()->comment());

  // A comment before a collection stays with it, also when collections
  // start inside it.
  Node seq = load_one("# lead\n- 1\n- 2\n");
  ASSERT_TRUE(seq.meta()->comment());
  EXPECT_EQ(seq.meta()->comment()->text, "lead");
  Node nested = load_one("# top\nl:\n  - a: 1\n");
  ASSERT_TRUE(nested.meta()->comment());
  EXPECT_EQ(nested.meta()->comment()->text, "top");
}

// What a loaded comment keeps of its text: the comment after a node from
// the blanks before "#" to the line's end (no carriage return), and the
// lines above a node (blank lines, comment lines with their indentation).
struct WrittenCase {
  const char* text;
  const char* key;      // the entry whose key or value holds the comment
  bool on_key;          // the key's comment, else the value's
  const char* written;  // the lines above it or the rest of its line
};

TEST(TreeBuilderComments, KeepTheirTextAsWritten) {
  const WrittenCase cases[] = {
      {"a: 1   #  two  \n", "a", false, "   #  two  "},
      {"a: 1\t# tab\r\nb: 2\r\n", "a", false, "\t# tab"},
      {"x: 0\n\n##  h\n  #    http://x\n\nb: 2\n", "b", true, "\n##  h\n  #    http://x\n\n"},
      {"x: 0\n\n\nb: 2\n", "b", true, "\n\n"},
      {"x: 0\n# c\nb: 2   # t\n", "b", false, "   # t"},
      {"b: |  # header\n  t\n", "b", true, "  # header"},
      {"k:\n\n  # in\n  a: 1\n", "k", false, "\n  # in\n"},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.text);
    Node tree = load_one(c.text);
    const Node* node = nullptr;
    WalkKeys keys;
    for (const auto& pair : tree.as_mapping()->pairs) {
      if (scalar_key_text(pair) == std::optional<std::string_view>(c.key)) {
        node = c.on_key ? keys.hold(pair) : &pair.second;
      }
    }
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->meta()->comment());
    EXPECT_EQ(node->meta()->comment()->written, c.written);
  }
  // An item below a blank line keeps the comment after it besides.
  Node list = load_one("- a\n\n- b   # beta\n");
  const Comment& lead = *list.as_sequence()->items[1].meta()->comment();
  EXPECT_TRUE(lead.standalone);
  EXPECT_EQ(lead.written, "\n");
  ASSERT_TRUE(lead.trailing);
  EXPECT_EQ(lead.trailing->written, "   # beta");
  // A bare dash's comment is its item's; an alias keeps its own.
  Node dashes = load_one("- &x 1\n- # dash\n  k: 1\n- *x   # al\n");
  const ItemVector<Node>& items = dashes.as_sequence()->items;
  ASSERT_TRUE(items[1].meta()->comment());
  EXPECT_EQ(items[1].meta()->comment()->written, " # dash");
  ASSERT_TRUE(items[2].as_alias()->comment);
  EXPECT_EQ(items[2].as_alias()->comment->written, "   # al");
}

TEST(TreeBuilderDocuments, RootIsTheLastDocument) {
  EXPECT_EQ(shape(load_one("a: 1\n---\nb: 2\n")), "{b: 2}");
}

}  // namespace
}  // namespace vesk
