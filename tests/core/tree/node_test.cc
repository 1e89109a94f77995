// Mapping-key identity and hashing, deep copies, range removal, the debug
// text, and walks over trees far deeper than the C stack allows.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/tree/node.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::plain;
using testing::scalar;
using testing::shape;

Node with_meta(Node node, const NodeMeta& meta) {
  *node.meta() = meta;
  return node;
}

Node flow_mapping(std::vector<std::pair<std::string, std::string>> pairs, bool flow) {
  Mapping m;
  m.set_flow_style(flow);
  for (auto& [k, v] : pairs) m.pairs.emplace(plain(k), plain(v));
  return m;
}

Node sequence_of(std::vector<std::string> items, bool flow) {
  Sequence s;
  s.flow_style = flow;
  for (auto& item : items) s.items.push_back(plain(item));
  return s;
}

struct KeyCase {
  const char* name;
  Node (*a)();
  Node (*b)();
  bool equal;
};

const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases = {
      {"same plain text", [] { return plain("a"); }, [] { return plain("a"); }, true},
      {"plain vs double-quoted", [] { return plain("a"); },
       [] { return scalar("a", ScalarNotation::DoubleQuoted); }, false},
      {"plain vs single-quoted", [] { return plain("a"); },
       [] { return scalar("a", ScalarNotation::SingleQuoted); }, false},
      {"different text", [] { return plain("a"); }, [] { return plain("b"); }, false},
      {"different source range",
       [] { return with_meta(plain("a"), {{}, {}, {}, SourceRange{0, 1}}); },
       [] { return with_meta(plain("a"), {{}, {}, {}, SourceRange{10, 11}}); }, true},
      {"comment is not content",
       [] { return with_meta(plain("a"), {Comment{SharedText("note"), true}, {}, {}, {}}); },
       [] { return plain("a"); }, true},
      {"anchor is not content", [] { return with_meta(plain("a"), {{}, "x", {}, {}}); },
       [] { return plain("a"); }, true},
      {"tag is content", [] { return with_meta(plain("a"), {{}, {}, Tag{"!!", "str"}, {}}); },
       [] { return plain("a"); }, false},
      {"tags differ by suffix", [] { return with_meta(plain("a"), {{}, {}, Tag{"!", "x"}, {}}); },
       [] { return with_meta(plain("a"), {{}, {}, Tag{"!", "y"}, {}}); }, false},
      {"chomping is content",
       [] { return Node(Scalar{SharedText("a"), ScalarNotation::Literal, ChompingMode::Strip, {}}); },
       [] { return Node(Scalar{SharedText("a"), ScalarNotation::Literal, ChompingMode::Keep, {}}); },
       false},
      {"mapping pair order does not matter",
       [] { return flow_mapping({{"x", "1"}, {"y", "2"}}, true); },
       [] { return flow_mapping({{"y", "2"}, {"x", "1"}}, true); }, true},
      {"flow vs block mapping", [] { return flow_mapping({{"x", "1"}}, true); },
       [] { return flow_mapping({{"x", "1"}}, false); }, false},
      {"mapping values differ", [] { return flow_mapping({{"x", "1"}}, true); },
       [] { return flow_mapping({{"x", "2"}}, true); }, false},
      {"sequence order matters", [] { return sequence_of({"1", "2"}, true); },
       [] { return sequence_of({"2", "1"}, true); }, false},
      {"sequence length", [] { return sequence_of({"1"}, true); },
       [] { return sequence_of({"1", "1"}, true); }, false},
      {"aliases by name", [] { return Node(Alias{"a"}); }, [] { return Node(Alias{"a"}); }, true},
      {"aliases of other names", [] { return Node(Alias{"a"}); }, [] { return Node(Alias{"b"}); },
       false},
      {"null vs scalar ~", [] { return Node(); }, [] { return plain("~"); }, false},
      {"scalar vs sequence of it", [] { return plain("1"); },
       [] { return sequence_of({"1"}, true); }, false},
      // Texts must not run together: ["ab", "c"] vs ["a", "bc"].
      {"text boundaries", [] { return sequence_of({"ab", "c"}, true); },
       [] { return sequence_of({"a", "bc"}, true); }, false},
  };
  return cases;
}

TEST(NodeKeyIdentity, EqualityAndHashAgree) {
  for (const KeyCase& c : key_cases()) {
    SCOPED_TRACE(c.name);
    Node a = c.a();
    Node b = c.b();
    EXPECT_EQ(node_eq(a, b), c.equal);
    EXPECT_EQ(node_eq(b, a), c.equal);
    if (c.equal) {
      EXPECT_EQ(node_hash(7, 9, a), node_hash(7, 9, b));
    }
  }
}

TEST(NodeKeyIdentity, HashIsKeyedAndSeparatesNearKeys) {
  EXPECT_NE(node_hash(1, 2, plain("a")), node_hash(3, 4, plain("a")));
  for (const KeyCase& c : key_cases()) {
    if (c.equal) continue;
    SCOPED_TRACE(c.name);
    // Not guaranteed in general, but a collision here would mean a part of
    // the key is not hashed.
    EXPECT_NE(node_hash(7, 9, c.a()), node_hash(7, 9, c.b()));
  }
}

TEST(NodeKeyIdentity, MappingsFindKeysByContent) {
  Mapping m;
  m.pairs.emplace(flow_mapping({{"x", "1"}, {"y", "2"}}, true), plain("first"));
  m.pairs.emplace(plain("a"), plain("second"));
  EXPECT_TRUE(m.pairs.contains(flow_mapping({{"y", "2"}, {"x", "1"}}, true)));
  EXPECT_TRUE(m.pairs.contains(with_meta(plain("a"), {{}, "anchor", {}, SourceRange{5, 6}})));
  // A scalar key is its text, whatever its style or tag: keys become str.
  EXPECT_TRUE(m.pairs.contains(scalar("a", ScalarNotation::SingleQuoted)));
  EXPECT_TRUE(m.pairs.contains(scalar("a", ScalarNotation::DoubleQuoted)));
  EXPECT_TRUE(m.pairs.contains(with_meta(plain("a"), {{}, {}, Tag{"!!", "str"}, {}})));
  EXPECT_FALSE(m.pairs.contains(plain("A")));
  EXPECT_FALSE(m.pairs.contains(scalar("a ", ScalarNotation::SingleQuoted)));
}

TEST(NodeKeyIdentity, TreeEqualityStillSeesTheKeysStyle) {
  Mapping plain_key;
  plain_key.pairs.emplace(plain("a"), plain("1"));
  Mapping quoted_key;
  quoted_key.pairs.emplace(scalar("a", ScalarNotation::SingleQuoted), plain("1"));
  EXPECT_FALSE(node_eq(Node(std::move(plain_key)), Node(std::move(quoted_key))));
}

// Every key stays reachable after an insertion at any place, whatever the
// mapping's hash keys (each mapping has fresh ones): the ordered map's own
// positional insert loses entries after the place for some hash layouts.
TEST(NodeKeyIdentity, InsertAtAPlaceKeepsEveryKeyReachable) {
  for (int round = 0; round < 200; ++round) {
    for (size_t position : {size_t{0}, size_t{1}, size_t{3}, size_t{5}}) {
      Mapping m;
      for (int i = 0; i < 5; ++i) {
        m.pairs.insert({Node(Scalar{SharedText("k" + std::to_string(i)), ScalarNotation::Plain,
                                    ChompingMode::Clip, {}}),
                        Node(Null{})});
      }
      Node fresh(Scalar{SharedText("new"), ScalarNotation::Plain, ChompingMode::Clip, {}});
      ASSERT_TRUE(insert_pair_at(m.pairs, position, clone_node(fresh), Node(Null{})));
      ASSERT_EQ(m.pairs.size(), 6u);
      EXPECT_TRUE(node_eq(*(m.pairs.begin() + static_cast<std::ptrdiff_t>(position)).key(), fresh));
      EXPECT_FALSE(insert_pair_at(m.pairs, 0, clone_node(fresh), Node(Null{})));
      for (const auto& pair : m.pairs) {
        const PairKey key = key_of(pair);
        ASSERT_NE(m.pairs.find(*key), m.pairs.end()) << round << " " << position;
      }
    }
  }
}

TEST(NodeClone, KeepsEverythingAndSharesTexts) {
  Node tree = load_one("# top\nk: &a [1, {x: !t y}]  # tail\nm: *a\n");
  Node copy = clone_node(tree);
  EXPECT_EQ(node_debug_text(copy), node_debug_text(tree));
  const Node& k1 = *testing::lookup(tree, "k");
  const Node& k2 = *testing::lookup(copy, "k");
  EXPECT_TRUE(k1.as_sequence()->items[0].as_scalar()->value.shares_with(
      k2.as_sequence()->items[0].as_scalar()->value));
  EXPECT_EQ(k2.meta()->source_range, k1.meta()->source_range);
}

TEST(NodeSourceRanges, ClearingSparesKeysBelowTheTop) {
  Node tree = load_one("{[k]: {[j]: v}}");
  clear_source_ranges(tree);
  EXPECT_FALSE(tree.meta()->source_range);
  const auto& pair = *tree.as_mapping()->pairs.begin();
  const Node& value = pair.second;
  EXPECT_TRUE(key_of(pair)->meta()->source_range);
  EXPECT_FALSE(value.meta()->source_range);
  const auto& inner = *value.as_mapping()->pairs.begin();
  EXPECT_TRUE(key_of(inner)->meta()->source_range);
  EXPECT_FALSE(inner.second.meta()->source_range);
}

TEST(NodeDebugText, Forms) {
  struct Case {
    Node node;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({sequence_of({}, true),
                   "Sequence { items: [], flow_style: true, meta: NodeMeta { comment: None, "
                   "anchor: None, tag: None, source_range: None } }"});
  cases.push_back({with_meta(plain("a"), {{}, {}, {}, SourceRange{0, 1}}),
                   "Scalar { value: \"a\", style: Plain, chomping: Clip, meta: NodeMeta { "
                   "comment: None, anchor: None, tag: None, source_range: Some((0, 1)) } }"});
  cases.push_back({Alias{"x"}, "Alias { name: \"x\" }"});
  cases.push_back({with_meta(Node(), {Comment{SharedText("c"), false}, "an", Tag{"!!", "null"}, {}}),
                   "Null { meta: NodeMeta { comment: Some(Comment { text: \"c\", standalone: "
                   "false }), anchor: Some(\"an\"), tag: Some(Tag { handle: \"!!\", suffix: "
                   "\"null\" }), source_range: None } }"});
  cases.push_back({flow_mapping({{"k", "v"}, {"k2", "v2"}}, false),
                   "Mapping { pairs: {" + node_debug_text(plain("k")) + ": " +
                       node_debug_text(plain("v")) + ", " + node_debug_text(plain("k2")) + ": " +
                       node_debug_text(plain("v2")) +
                       "}, flow_style: false, meta: NodeMeta { comment: None, anchor: None, tag: "
                       "None, source_range: None } }"});
  for (const Case& c : cases) EXPECT_EQ(node_debug_text(c.node), c.text);
}

TEST(NodeKeyText, NullIsItsTextAndCollectionsCarryNoOffsets) {
  EXPECT_EQ(node_key_text(Node()), "null");
  Node moved = with_meta(plain("a"), {{}, {}, {}, SourceRange{10, 11}});
  Node flow = flow_mapping({{"k", "v"}}, true);
  flow.as_mapping()->meta.source_range = SourceRange{3, 9};
  Sequence seq;
  seq.flow_style = true;
  seq.items.push_back(std::move(moved));
  seq.meta.source_range = SourceRange{0, 12};
  Node key(std::move(seq));
  const std::string text = node_key_text(key);
  EXPECT_EQ(text.find("source_range"), std::string::npos) << text;
  EXPECT_EQ(text,
            "Sequence { items: [Scalar { value: \"a\", style: Plain, chomping: Clip, meta: "
            "NodeMeta { comment: None, anchor: None, tag: None } }], flow_style: true, meta: "
            "NodeMeta { comment: None, anchor: None, tag: None } }");
  EXPECT_NE(node_key_text(flow).find("Mapping { pairs: {"), std::string::npos);
}

TEST(NodeDebugText, EscapesTexts) {
  const std::string meta =
      ", style: Plain, chomping: Clip, meta: NodeMeta { comment: None, anchor: None, tag: None, "
      "source_range: None } }";
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"q\"b\\", R"("q\"b\\")"},
      {std::string("t\tr\rn\nz\0", 8), R"("t\tr\rn\nz\0")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"e\xcc\x81", R"("e\u{301}")"},           // combining acute accent
      {"\xc3\xa9\xe6\x97\xa5", "\"\xc3\xa9\xe6\x97\xa5\""},  // printable non-ASCII as is
      {"\xc2\xa0", R"("\u{a0}")"},              // no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_debug_text(plain(c.text)), "Scalar { value: " + c.shown + meta);
  }
}

// A chain of `depth` sequences, each holding the next, innermost a scalar.
Node deep_sequence(size_t depth) {
  Node node = plain("x");
  for (size_t i = 0; i < depth; ++i) {
    Sequence s;
    s.items.push_back(std::move(node));
    node = std::move(s);
  }
  return node;
}

// A chain of mappings each holding the next under key "k".
Node deep_mapping(size_t depth) {
  Node node = plain("x");
  for (size_t i = 0; i < depth; ++i) {
    Mapping m;
    m.pairs.emplace(plain("k"), std::move(node));
    node = std::move(m);
  }
  return node;
}

TEST(NodeWalks, DeepTreesUseNoCStack) {
  constexpr size_t kDepth = 100'000;
  for (Node (*make)(size_t) : {deep_sequence, deep_mapping}) {
    Node tree = make(kDepth);
    Node copy = clone_node(tree);
    EXPECT_TRUE(node_eq(tree, copy));
    EXPECT_EQ(node_hash(1, 2, tree), node_hash(1, 2, copy));
    EXPECT_EQ(count_nodes(tree), tree.as_mapping() ? 2 * kDepth + 1 : kDepth + 1);
    clear_source_ranges(copy);
    EXPECT_EQ(node_debug_text(tree).size(), node_debug_text(copy).size());
    // Both trees are destroyed here, one level at a time.
  }
}

TEST(NodeMove, AssigningADescendantToItsAncestor) {
  Node tree = load_one("a: [1, [2, 3]]");
  Node& inner = tree.as_mapping()->pairs.begin().value().as_sequence()->items[1];
  tree = std::move(inner);
  EXPECT_EQ(testing::shape(tree), "[2, 3]");
}

// A mapping's flow style is a bit its pairs' array keeps for it: it goes
// with the mapping, and stays when other pairs are moved in (a rebuilt
// mapping keeps its braces), through growth past the key index's size.
TEST(MappingFlowStyle, TravelsWithTheMappingNotWithItsPairs) {
  for (const bool flow : {false, true}) {
    Mapping m;
    m.set_flow_style(flow);
    for (int i = 0; i < 20; ++i) m.pairs.emplace(plain("k" + std::to_string(i)), plain("v"));
    EXPECT_EQ(m.flow_style(), flow);
    Mapping moved(std::move(m));
    EXPECT_EQ(moved.flow_style(), flow);
    Mapping assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.flow_style(), flow);
    MappingPairs other;
    other.emplace(plain("x"), plain("y"));
    other.set_owner_bit(!flow);
    assigned.pairs = std::move(other);
    EXPECT_EQ(assigned.flow_style(), flow);
    EXPECT_EQ(assigned.pairs.size(), 1u);
    Node boxed(std::move(assigned));
    EXPECT_EQ(boxed.as_mapping()->flow_style(), flow);
    EXPECT_EQ(clone_node(boxed).as_mapping()->flow_style(), flow);
  }
}

// A node tells its kind by the byte where a scalar keeps its text's form:
// scalars of every text length stay scalars (texts made of the bytes that
// mark the other kinds too), and every kind survives moves. A node moved
// from is an empty scalar or, for the kinds kept out of line, a Null.
TEST(NodeKinds, SurviveMovesWhateverTheScalarsText) {
  {
    Node node = plain("x");
    ASSERT_EQ(static_cast<const void*>(&node.as_scalar()->value), static_cast<const void*>(&node));
  }
  for (char fill : {'x', '\x40', '\x41', '\x42', '\x43', '\x44', '\xff', '\0'}) {
    for (size_t length = 0; length <= 40; ++length) {
      const std::string text(length, fill);
      Node node = plain(text);
      ASSERT_EQ(node.kind(), NodeKind::Scalar) << length;
      Node moved(std::move(node));
      EXPECT_EQ(moved.kind(), NodeKind::Scalar);
      EXPECT_EQ(moved.as_scalar()->value.view(), text);
      EXPECT_EQ(node.kind(), NodeKind::Scalar);  // NOLINT(bugprone-use-after-move)
      EXPECT_TRUE(node.as_scalar()->value.empty());
      node = std::move(moved);
      EXPECT_EQ(node.as_scalar()->value.view(), text);
      EXPECT_EQ(node.meta(), &node.as_scalar()->meta);
    }
  }
  struct KindCase {
    NodeKind kind;
    Node (*make)();
    bool out_of_line;
  };
  const KindCase cases[] = {
      {NodeKind::Mapping, [] { return flow_mapping({{"a", "1"}}, true); }, true},
      {NodeKind::Sequence, [] { return sequence_of({"a"}, false); }, true},
      {NodeKind::Alias, [] { return Node(Alias{"name"}); }, true},
      {NodeKind::Null, [] { return with_meta(Node(), {{}, "x", {}, SourceRange{1, 2}}); }, false},
  };
  for (const KindCase& c : cases) {
    Node node = c.make();
    const std::string before = node_debug_text(node);
    ASSERT_EQ(node.kind(), c.kind);
    EXPECT_EQ(node.as_scalar(), nullptr);
    EXPECT_EQ(node.as_mapping() != nullptr, c.kind == NodeKind::Mapping);
    EXPECT_EQ(node.as_sequence() != nullptr, c.kind == NodeKind::Sequence);
    EXPECT_EQ(node.as_alias() != nullptr, c.kind == NodeKind::Alias);
    EXPECT_EQ(node.as_null() != nullptr, c.kind == NodeKind::Null);
    EXPECT_EQ(node.meta() == nullptr, c.kind == NodeKind::Alias);
    Node moved(std::move(node));
    EXPECT_EQ(moved.kind(), c.kind);
    EXPECT_EQ(node_debug_text(moved), before);
    EXPECT_EQ(node.kind(), NodeKind::Null);  // NOLINT(bugprone-use-after-move)
    Node target = plain("replaced");
    target = std::move(moved);
    EXPECT_EQ(node_debug_text(target), before);
  }
}

// Inline texts compare by their bytes, so what a move or a shorter text
// leaves behind must never make equal texts unequal.
TEST(SharedTextForms, EqualityAfterMovesAndReassignment) {
  for (size_t length = 0; length <= 20; ++length) {
    const std::string text(length, 'q');
    SharedText a(std::string(SharedText::kInlineCapacity, 'x'));  // fills every inline byte
    SharedText b(std::move(a));
    EXPECT_EQ(a, SharedText());  // NOLINT(bugprone-use-after-move): moved from is empty
    a = SharedText(text);
    EXPECT_EQ(a, SharedText(text)) << length;
    EXPECT_EQ(a.view(), text);
    SharedText c("zzzzzzzzzzzzzz");
    c = a;
    EXPECT_EQ(c, a);
    EXPECT_EQ(SharedText(text + "!") == a, false);
  }
}

// A long text's length is kept in the object, a byte at a time: lengths
// with a set bit in each of those bytes must read back whole, in copies too.
TEST(SharedTextForms, LongTextsKeepTheirLength) {
  for (const size_t length : {size_t{14}, size_t{20}, size_t{255}, size_t{256}, size_t{65'537},
                              size_t{(1u << 24) + 3}}) {
    std::string text(length, 'a');
    text.back() = 'z';
    const SharedText original(text);
    SharedText copy = original;
    EXPECT_EQ(copy.view().size(), length);
    EXPECT_EQ(copy.view(), text) << length;
    EXPECT_TRUE(copy.shares_with(original));
    SharedText moved(std::move(copy));
    EXPECT_EQ(moved, original);
    EXPECT_EQ(copy.view(), "");  // NOLINT(bugprone-use-after-move): moved from is empty
  }
}

TEST(NodeMetaRange, ReadsLikeAnOptional) {
  NodeMeta meta;
  EXPECT_FALSE(meta.source_range);
  EXPECT_EQ(meta.source_range, std::nullopt);
  meta.source_range = SourceRange{0, 0};
  ASSERT_TRUE(meta.source_range.has_value());
  meta.source_range = SourceRange{meta.source_range->start, 7};  // ranges change whole
  EXPECT_EQ(meta.source_range, (SourceRange{0, 7}));
  const std::optional<SourceRange> copy = meta.source_range;
  EXPECT_EQ(copy, (SourceRange{0, 7}));
  meta.source_range.reset();
  EXPECT_EQ(static_cast<std::optional<SourceRange>>(meta.source_range), std::nullopt);
  meta.source_range = std::optional<SourceRange>(SourceRange{3, 4});
  EXPECT_EQ(meta.source_range->start, 3u);
}


// The comment, anchor and tag share one allocation; each must still read and
// write as a field of its own, and copies must stay apart.
TEST(NodeMetaRareFields, EachReadsAndWritesOnItsOwn) {
  NodeMeta meta;
  EXPECT_FALSE(meta.comment());
  EXPECT_FALSE(std::as_const(meta).anchor());
  meta.anchor() = "a";
  meta.tag() = Tag{"!", "t"};
  meta.comment() = Comment{SharedText("note"), true};
  meta.anchor().reset();
  EXPECT_FALSE(meta.anchor());
  EXPECT_EQ(meta.tag(), (Tag{"!", "t"}));
  EXPECT_EQ(meta.comment()->text, "note");

  // Assigning one node's field to another's copies it; the source keeps it.
  NodeMeta other;
  other.comment() = meta.comment();
  other.tag() = std::as_const(meta).tag();
  EXPECT_TRUE(meta.comment());
  EXPECT_EQ(other.comment(), meta.comment());
  EXPECT_EQ(other.tag(), meta.tag());

  // Clearing every field and then writing one again starts afresh.
  meta.comment() = std::nullopt;
  meta.tag() = std::optional<Tag>();
  EXPECT_FALSE(meta.comment() || meta.anchor() || meta.tag());
  meta.anchor().emplace("b");
  EXPECT_EQ(meta.anchor(), "b");
  EXPECT_FALSE(meta.tag());

  // A copy of the whole metadata is deep.
  NodeMeta copy = other;
  copy.comment()->text = SharedText("changed");
  copy.tag().reset();
  EXPECT_EQ(other.comment()->text, "note");
  EXPECT_EQ(other.tag(), (Tag{"!", "t"}));
}

// Items inserted and removed at every place keep the others in order and
// intact, whatever they own: inline and shared texts, metadata, boxed
// collections, aliases and nulls (the sanitizer builds catch a node freed
// twice or lost); the sequence's counts of items with a range and of
// aliases follow.
TEST(SequenceItems, InsertAndEraseAtAnyPlaceKeepTheOthers) {
  auto item = [](int i) -> Node {
    switch (i % 5) {
      case 0: return plain("s" + std::to_string(i));
      case 1: {
        NodeMeta meta;
        meta.anchor() = "a" + std::to_string(i);
        return with_meta(plain("a text long enough to be shared " + std::to_string(i)), meta);
      }
      case 2: return load_one("[x, {k: " + std::to_string(i) + "}]");
      case 3: return Node(Alias{"n" + std::to_string(i)});
      default: return Node();
    }
  };
  Sequence sequence;
  ItemVector<Node>& items = sequence.items;
  std::vector<std::string> model;
  std::mt19937 random(5);
  for (int step = 0; step < 400; ++step) {
    if (model.empty() || random() % 3 != 0) {
      const size_t at = random() % (model.size() + 1);
      Node fresh = item(step);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), shape(fresh));
      insert_item_at(sequence, at, std::move(fresh));
    } else {
      const size_t at = random() % model.size();
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      erase_item_at(sequence, at);
    }
    ASSERT_EQ(items.size(), model.size());
    ASSERT_TRUE(tallies_hold(sequence)) << step;
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(shape(items[i]), model[i]) << step;
  }
}

}  // namespace
}  // namespace vesk
