// Nodes and their properties: anchors and their numbering, aliases, tags
// and handle resolution, nodes with properties and no content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

struct NodeCase {
  const char* input;
  const char* body;  // events without the stream and document frame
};

TEST(ParserNode, NodeEvents) {
  const NodeCase cases[] = {
      {"a: &x 1\nb: *x", "+MAP =VAL :a =VAL &x :1 =VAL :b =ALI *x -MAP"},
      {"k: &a", "+MAP =VAL :k =VAL &a : -MAP"},
      {"k: !!str", "+MAP =VAL :k =VAL <tag:yaml.org,2002:str> : -MAP"},
      {"!x v", "=VAL <!x> :v"},
      {"! v", "=VAL <!> :v"},
      {"!<a:b> v", "=VAL <a:b> :v"},
      {"&a !t v", "=VAL &a <!t> :v"},
      {"!t &a v", "=VAL &a <!t> :v"},
      {"&s [a]", "+SEQ [] &s =VAL :a -SEQ"},
      {"!t {a: b}", "+MAP {} <!t> =VAL :a =VAL :b -MAP"},
      {"k:\n- a\n- b", "+MAP =VAL :k +SEQ =VAL :a =VAL :b -SEQ -MAP"},
      // Comments between properties and content keep the properties.
      {"k: &a # note\n  v", "+MAP =VAL :k #T: note =VAL &a :v -MAP"},
      {"k: &a # one\n  # two\n  !t v", "+MAP =VAL :k #T: one #L: two =VAL &a <!t> :v -MAP"},
      {"- !t # c\n  [x]", "+SEQ #T: c +SEQ [] <!t> =VAL :x -SEQ -SEQ"},
  };
  for (const NodeCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
}

TEST(ParserNode, AnchorIdsCountOverTheStream) {
  ParseDump d = parse_both("[&x 1, &x 2, *x]");
  ASSERT_EQ(d.body(), "+SEQ [] =VAL &x :1 =VAL &x :2 =ALI *x -SEQ");
  EXPECT_EQ(d.events[3].anchor_id, 1u);
  EXPECT_EQ(d.events[4].anchor_id, 2u);
  EXPECT_EQ(d.events[5].anchor_id, 2u);  // the newer anchor of the name

  d = parse_both("[&a 1, &b 2, &c 3]\n--- &d x");
  ASSERT_FALSE(d.failure) << failure_text(d);
  const Event* fourth = d.find("=VAL &d :x");
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->anchor_id, 4u);
  EXPECT_EQ(d.anchor_names, (std::vector<std::string>{"a", "b", "c", "d"}));

  d = parse_both("[&a 1, &b 2]\n--- *a");
  ASSERT_TRUE(d.failure);
  EXPECT_EQ(d.failure->kind, ParseFailureKind::UnknownAnchor);
  EXPECT_EQ(d.failure->position.line, 2u);
  EXPECT_EQ(d.failure->position.column, 4u);
}

// Names come from the anchor tokens, never from the text around them.
TEST(ParserNode, AnchorNamesAsWritten) {
  ParseDump d = parse_both("# it's &fake\na: b&c\nd: &e f\ng: *e\nh: 'x &y'\n");
  ASSERT_FALSE(d.failure) << failure_text(d);
  EXPECT_EQ(d.anchor_names, std::vector<std::string>{"e"});
  EXPECT_NE(d.find("=ALI *e"), nullptr);
  EXPECT_NE(d.find("=VAL :b&c"), nullptr);
}

// A name read once stays readable while later anchors are numbered: short
// names live inside their string, so the table must never move them.
TEST(ParserNode, AnchorNameViewOutlivesLaterAnchors) {
  std::string text = "- &a x\n";
  for (int i = 0; i < 200; ++i) text += "- &n" + std::to_string(i) + " y\n";
  TextParser parser(text);
  std::string_view first;
  for (Expected<Event> e = parser.pull_event(); e.ok() && e->kind != EventKind::StreamEnd;
       e = parser.pull_event()) {
    if (e->anchor_id == 1) first = parser.anchor_name(1);
  }
  EXPECT_EQ(parser.anchors_numbered(), 201u);
  EXPECT_EQ(first, "a");
  EXPECT_EQ(parser.anchor_name(201), "n199");
  EXPECT_EQ(parser.anchor_name(202), "");
}

TEST(ParserNode, EmptyNodeWithPropertiesSpansThem) {
  ParseDump d = parse_both("k: &a");
  const Event* v = d.find("=VAL &a :");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->empty_node);
  EXPECT_EQ(v->value(), "~");
  EXPECT_EQ(v->anchor_id, 1u);
  EXPECT_EQ(v->tag, nullptr);
  EXPECT_EQ(v->span.start.char_index, 5u);
  EXPECT_EQ(v->span.end.char_index, 5u);

  d = parse_both("k: !!str");
  v = d.find("=VAL <tag:yaml.org,2002:str> :");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value(), "");
  ASSERT_NE(v->tag, nullptr);
  EXPECT_EQ(*v->tag, (EventTag{"tag:yaml.org,2002:", "str", "!!"}));
  ASSERT_TRUE(v->tag_start());
  EXPECT_EQ(v->tag_start()->column, 3u);
}

// A tag's position belongs to its node alone: the nodes after a tagged
// collection or a tagged empty node have none.
TEST(ParserNode, TagStartOnlyOnTaggedNodes) {
  const char* inputs[] = {
      "- !t [a]\n- b\n",
      "- !t {a: b}\n- c\n",
      "k: !t\nl: v\n",
      "- !t\n- [b]\n",
      "!t\n- a\n- b\n",
  };
  for (const char* input : inputs) {
    ParseDump d = parse_both(input);
    ASSERT_FALSE(d.failure) << input << ": " << failure_text(d);
    for (const Event& e : d.events) {
      EXPECT_EQ(e.tag_start().has_value(), e.tag != nullptr)
          << input << ": " << event_kind_name(e.kind) << " " << e.value();
    }
  }
}

TEST(ParserNode, TagHandleResolution) {
  struct {
    const char* input;
    EventTag tag;
  } cases[] = {
      {"!x v", {"!", "x", "!"}},
      {"! v", {"", "!", ""}},
      {"!<a:b> v", {"", "a:b", ""}},
      {"!!int 1", {"tag:yaml.org,2002:", "int", "!!"}},
      {"%TAG !e! p:\n--- !e!x v", {"p:", "x", "!e!"}},
      {"%TAG ! q:\n--- !x v", {"q:", "x", "!"}},
      {"%TAG ! q:\n--- ! v", {"q:", "!", ""}},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    const Event* scalar = nullptr;
    for (const Event& e : d.events) {
      if (e.kind == EventKind::Scalar) scalar = &e;
    }
    ASSERT_NE(scalar, nullptr) << c.input;
    ASSERT_NE(scalar->tag, nullptr) << c.input;
    EXPECT_EQ(*scalar->tag, c.tag) << c.input;
    ASSERT_TRUE(scalar->tag_start()) << c.input;
  }
}

TEST(ParserNode, NodeFailures) {
  struct {
    const char* input;
    ParseFailureKind kind;
    uint64_t column;
  } cases[] = {
      {"!e!x v", ParseFailureKind::UndeclaredTagHandle, 0},
      {"k: ,", ParseFailureKind::EofInBlockMapping, 3},
      {"- ,", ParseFailureKind::EofInBlockSequence, 2},
      {"[a,,b]", ParseFailureKind::EofInImplicitFlowMapping, 3},
      {"a: *nope", ParseFailureKind::UnknownAnchor, 3},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_TRUE(d.failure) << c.input << " gave " << d.joined();
    EXPECT_EQ(d.failure->kind, c.kind) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.failure->position.column, c.column) << c.input;
  }
}

// Properties kept across a comment still belong to their node: a second
// anchor or tag, or an alias, after the comment fails as it does without
// the comment, instead of silently replacing or dropping the first (which
// would leave `*a` pointing at an anchor no event carries).
TEST(ParserNode, PropertiesAcrossACommentAreNotReplaced) {
  const char* pairs[][2] = {
      {"&a # c\n&b x", "&a &b x"},
      {"!t # c\n!u x", "!t !u x"},
      {"&a # c\n!t &b x", "&a !t &b x"},
      {"x: &b 1\ny: &a # c\n  *b\nz: *a", "x: &b 1\ny: &a *b\nz: *a"},
      {"- !t # c\n  *x", "- !t *x"},
  };
  for (const auto& pair : pairs) {
    ParseDump with = expect_fails_as_without_comment(pair[0], pair[1]);
    std::string events_with;
    for (const std::string& line : with.lines) {
      if (!line.starts_with("#")) events_with += line + " ";
    }
    EXPECT_EQ(events_with, parse_both(pair[1]).joined() + " ") << pair[0];
  }
  // One anchor and one tag on either side of a comment are one node's.
  ParseDump d = parse_both("k: &a # c\n  !t v\nl: *a");
  ASSERT_FALSE(d.failure) << failure_text(d);
  EXPECT_EQ(d.body(), "+MAP =VAL :k #T: c =VAL &a <!t> :v =VAL :l =ALI *a -MAP");
}

// Over a character stream only the current document's names are kept, so a
// stream of many documents with anchors runs in constant memory; ids still
// count over the whole stream.
TEST(ParserNode, RingParserKeepsTheCurrentDocumentsNamesOnly) {
  StreamParser parser(std::make_unique<StringBlockSource>("- &a 1\n- *a\n--- &b x\n"));
  std::vector<std::string> seen;
  for (Expected<Event> e = parser.pull_event(); e.ok() && e->kind != EventKind::StreamEnd;
       e = parser.pull_event()) {
    if (e->anchor_id == 0) continue;
    seen.emplace_back(parser.anchor_name(e->anchor_id));
    if (e->anchor_id == 2) seen.emplace_back("earlier:" + std::string(parser.anchor_name(1)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "b", "earlier:"}));
  EXPECT_EQ(parser.anchors_numbered(), 2u);
}


}  // namespace
}  // namespace kerval::testing
