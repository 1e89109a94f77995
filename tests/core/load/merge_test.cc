// "<<" merge keys through the loader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/load/load.h"
#include "core/load/merge.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::lookup;
using testing::shape;

TEST(MergeKeys, Outcomes) {
  struct Case {
    const char* text;
    const char* key;       // the mapping to look at
    const char* expected;  // its shape after merging
  };
  const std::vector<Case> cases = {
      {"base: &b {x: 1, y: 2}\nchild: {<<: *b, y: 20}\n", "child", "{x: 1, y: 20}"},
      {"base: &b {x: 1}\nchild:\n  c: 3\n  <<: *b\n", "child", "{x: 1, c: 3}"},
      // The first source that defines a key wins; keys only in later
      // sources follow.
      {"a: &a {k: a, p: 1}\nb: &b {k: b, q: 2}\nm: {<<: [*a, *b], own: 0}\n", "m",
       "{k: a, p: 1, q: 2, own: 0}"},
      // Not a merge source: the "<<" pair stays as it is.
      {"s: &s [1]\nm: {<<: *s}\n", "m", "{<<: *s}"},
      {"s: &s 1\nm: {<<: *s}\n", "m", "{<<: *s}"},
      {"m: {<<: 5, x: 1}\n", "m", "{<<: 5, x: 1}"},
      // Mappings written in place are sources too, alone or in a list.
      {"m: {<<: {x: 1}}\n", "m", "{x: 1}"},
      {"m: {<<: {x: 1}, y: 2}\n", "m", "{x: 1, y: 2}"},
      {"a: &a {x: 1}\nm: {<<: [*a, {y: 2}]}\n", "m", "{x: 1, y: 2}"},
      {"a: &a {x: 1}\nm: {<<: [{x: 0, y: 2}, *a]}\n", "m", "{x: 0, y: 2}"},
      {"m: {<<: {<<: {x: 1}, y: 2}}\n", "m", "{x: 1, y: 2}"},
      // A merge source goes also when it brings nothing new.
      {"a: &a {x: 1}\nm: {<<: *a, x: 2}\n", "m", "{x: 2}"},
      {"m: {<<: {x: 1}, x: 2}\n", "m", "{x: 2}"},
      {"m: {<<: [], x: 2}\n", "m", "{x: 2}"},
      // Not merge keys: quoted, tagged.
      {"a: &a {x: 1}\nm: {'<<': *a}\n", "m", "{'<<': *a}"},
      {"a: &a {x: 1}\nm: {!!str <<: *a}\n", "m", "{<<: *a}"},
      // A comment line above "<<" or an anchor on it does not matter.
      {"a: &a {x: 1}\nm:\n  # why\n  <<: *a\n  y: 2\n", "m", "{x: 1, y: 2}"},
      {"a: &a {x: 1}\nm:\n  &k <<: *a\n", "m", "{x: 1}"},
      // Transitive: B's merged pairs travel on to C.
      {"A: &a {x: 1}\nB: &b {<<: *a, y: 2}\nC: {<<: *b}\n", "C", "{x: 1, y: 2}"},
      // The most recent anchor of a name, at the place of the alias.
      {"a: &x {v: 1}\nb: {<<: *x}\nc: &x {v: 2}\nd: {<<: *x}\n", "b", "{v: 1}"},
      {"a: &x {v: 1}\nb: {<<: *x}\nc: &x {v: 2}\nd: {<<: *x}\n", "d", "{v: 2}"},
      {"a: &x {v: 1}\nb: &x 2\nd: {<<: *x}\n", "d", "{<<: *x}"},
      {"a: &x {v: 1}\nd: {<<: *x, e: &x {v: 2}}\n", "d", "{v: 1, e: {v: 2}}"},
      // ... also inside one list: an earlier item may define the anchor.
      {"a: &x {v: 1}\nd: {<<: [&x {v: 2}, *x]}\n", "d", "{v: 2}"},
      {"a: &x {v: 1}\nd: {<<: [*x, &x {w: 2}, *x]}\n", "d", "{v: 1, w: 2}"},
      // An alias to a mapping that encloses the merge takes nothing.
      {"a: &x {v: 1, in: {<<: *x}}\n", "a", "{v: 1, in: {<<: *x}}"},
      // Merges inside merged values and inside sequences.
      {"a: &a {x: 1}\nl: [{<<: *a}, {<<: *a, x: 3}]\n", "l",
       "[{x: 1}, {x: 3}]"},
      {"a: &a {x: 1}\nb: &b {n: {<<: *a}}\nm: {<<: *b}\n", "m", "{n: {x: 1}}"},
      // Anchors and merges deep inside collections that hold nothing else.
      {"a: &x {v: 1}\nb: {c: [{d: &x 5}]}\nm: {<<: *x}\n", "m", "{<<: *x}"},
      {"a: &x {v: 1}\nb: {c: [[&x {v: 2}]]}\nm: {<<: *x}\n", "m", "{v: 2}"},
      {"a: &a {x: 1}\nb: {c: [{d: {<<: *a, y: 2}}]}\n", "b", "{c: [{d: {x: 1, y: 2}}]}"},
      {"a: &a {x: 1}\nb: {? [{<<: *a}] : {<<: *a}}\n", "b", "{[{<<: *a}]: {x: 1}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Node tree = load_one(c.text, true);
    const Node* m = lookup(tree, c.key);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(shape(*m), c.expected);
  }
}

TEST(MergeKeys, AListHoldsMappingsOnly) {
  // Each row: the text, and the failure naming the item that is not a
  // mapping (the first one).
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"m: {<<: [{x: 1}, 5]}\n", "item 2 of a \"<<\" list is not a mapping: the scalar \"5\""},
      {"m: {<<: [5], x: 1}\n", "item 1 of a \"<<\" list is not a mapping: the scalar \"5\""},
      {"m0: &m0 s\nm1: &m1 {c: 2}\nuse: {<<: [*m1, *m0]}\n",
       "item 2 of a \"<<\" list is not a mapping: *m0 names a node that is not a mapping"},
      {"s: &s [1]\nuse: {<<: [*s, *s]}\n",
       "item 1 of a \"<<\" list is not a mapping: *s names a node that is not a mapping"},
      {"m: {<<: [[{x: 1}]]}\n", "item 1 of a \"<<\" list is not a mapping: a sequence"},
      {"m: {<<: [{x: 1}, ~, {y: 2}]}\n",
       "item 2 of a \"<<\" list is not a mapping: the scalar \"~\""},
      {"m:\n  <<:\n    - {x: 1}\n    -\n", "item 2 of a \"<<\" list is not a mapping: the scalar \"~\""},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    Result<Node, LoadError> r = load_document(text, true, 1000, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(fmt_load_error(r.error()), message);
  }
  // Unresolved, the same texts load.
  EXPECT_TRUE(load_document("m: {<<: [{x: 1}, 5]}\n", false, 1000, false).ok());
  // An alias of a mapping that encloses the list names a mapping; it brings
  // nothing, and nothing is refused.
  Node tree = load_one("a: &x {v: 1, in: {<<: [*x]}}\n", true);
  EXPECT_EQ(shape(*lookup(tree, "a")), "{v: 1, in: {<<: [*x]}}");
}

TEST(MergeKeys, OffUnlessAsked) {
  Node tree = load_one("a: &a {x: 1}\nm: {<<: *a}\n", false);
  EXPECT_EQ(shape(*lookup(tree, "m")), "{<<: *a}");
}

TEST(MergeKeys, MergedPairsHaveNoSourceRange) {
  Node tree = load_one("a: &a {x: [1]}\nm: {<<: *a, y: 2}\n", true);
  const Mapping& m = *lookup(tree, "m")->as_mapping();
  const auto& merged = *m.pairs.begin();
  const Node& merged_value = merged.second;
  EXPECT_FALSE(key_of(merged)->meta()->source_range);
  EXPECT_FALSE(merged_value.meta()->source_range);
  EXPECT_FALSE(merged_value.as_sequence()->items[0].meta()->source_range);
  EXPECT_TRUE(tallies_hold(*merged_value.as_sequence()));
  EXPECT_TRUE(lookup(*lookup(tree, "m"), "y")->meta()->source_range);
  // The source mapping keeps its own.
  EXPECT_TRUE(lookup(*lookup(tree, "a"), "x")->meta()->source_range);
}

// A copy stands where the text never wrote it: ahead of the merging
// mapping's own entries, after every anchor defined before the "<<".
TEST(MergeKeys, CopiedAliasesNameWhatTheirOriginalsNamed) {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // The alias named the key anchored just before the merged mapping.
      {"a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n", "e", "{b: k, k: {b: *a}}"},
      // The name is defined again between the source and the merge.
      {"y: &y 0\nbase: &b {x: *y}\nmid: &y 2\nuse: {<<: *b}\n", "use", "{x: 0}"},
      // Still the same node where the copy stands: it stays an alias.
      {"a: &a 1\nbase: &b {x: *a}\nuse: {<<: *b}\n", "use", "{x: *a}"},
      // A copy made for an alias has its own aliases settled too.
      {"v: &v 1\nw: &w {p: *v}\nbase: &b {x: *w}\nv2: &v 2\nw2: &w 3\nuse: {<<: *b}\n", "use",
       "{x: {p: 1}}"},
      // Through a merge of a merge.
      {"a: &a 0\nb1: &b1 {x: *a}\nb2: &b2 {<<: *b1}\na2: &a 5\nuse: {<<: *b2}\n", "use",
       "{x: 0}"},
      // A source written in place goes with its "<<" entry.
      {"m: {<<: {x: &y 1, z: *y}}\nlater: *y\n", "m", "{x: 1, z: 1}"},
  };
  for (const Case& c : cases) {
    Node tree = load_one(c.text, true);
    EXPECT_EQ(shape(*lookup(tree, c.key)), c.expected) << c.text;
  }
}

TEST(MergeKeys, CopiesDefineNoAnchors) {
  Node tree = load_one("base: &b {x: &y 1}\nmid: &y 2\nuse: {<<: *b}\nlater: *y\n", true);
  EXPECT_FALSE(lookup(*lookup(tree, "use"), "x")->meta()->anchor());
  EXPECT_TRUE(lookup(*lookup(tree, "base"), "x")->meta()->anchor());
  // Nor do the items of a copied list, or the list itself.
  tree = load_one("base: &b {x: &l [&i 1, 2]}\nuse: {<<: *b}\n", true);
  const Node& list = *lookup(*lookup(tree, "use"), "x");
  EXPECT_FALSE(list.meta()->anchor());
  EXPECT_FALSE(list.as_sequence()->items[0].meta()->anchor());
  EXPECT_TRUE(lookup(*lookup(tree, "base"), "x")->as_sequence()->items[0].meta()->anchor());
}

// A merged value that is itself a mapping is copied as a whole: its own
// range and those of the values and items inside go, the keys keep theirs
// (as clear_source_ranges leaves keys), no node keeps an anchor, and the
// copy reads as the source.
TEST(MergeKeys, AMergedMappingValueIsCopiedWhole) {
  std::string deep = "1";
  for (int i = 0; i < 12; ++i) deep = "{d: " + deep + ", e: [f]}";
  const std::vector<std::string> values = {
      "{p: 1, q: [a, b], r: ~}",
      "{&k p: &v 1, q: &l [&i a, b], r:}",
      "{p: 1, q: [a, [b]]}",  // a list inside the list
      "{p: &m {q: 1, r: [a]}, s: 2}",
      "{p: &a 1, q: *a}",     // an alias inside
      "{[k]: 1}",             // a key that is no scalar
      "{}",
      deep,
  };
  // Walks the original and its copy side by side.
  const auto check = [](const std::string& text, const Node& from, const Node& to,
                        auto& self) -> void {
    if (to.as_alias() != nullptr) return;
    const NodeMeta* meta = to.meta();
    EXPECT_FALSE(meta->source_range) << text;
    EXPECT_FALSE(meta->anchor()) << text;
    if (const Sequence* list = to.as_sequence()) {
      EXPECT_TRUE(tallies_hold(*list)) << text;
      auto it = from.as_sequence()->items.begin();
      for (const Node& item : list->items) self(text, *it++, item, self);
    } else if (const Mapping* mapping = to.as_mapping()) {
      const Mapping& original = *from.as_mapping();
      ASSERT_EQ(mapping->pairs.size(), original.pairs.size()) << text;
      auto it = original.pairs.begin();
      for (auto jt = mapping->pairs.begin(); jt != mapping->pairs.end(); ++it, ++jt) {
        EXPECT_EQ(std::optional<SourceRange>(jt.key()->meta()->source_range),
                  std::optional<SourceRange>(it.key()->meta()->source_range))
            << text;
        EXPECT_FALSE(jt.key()->meta()->anchor()) << text;
        self(text, it->second, jt->second, self);
      }
    }
  };
  for (const std::string& value : values) {
    const std::string text = "base: &b {x: " + value + "}\nuse: {<<: *b, y: 2}\n";
    Node tree = load_one(text, true);
    const Node& original = *lookup(*lookup(tree, "base"), "x");
    const Node& copy = *lookup(*lookup(tree, "use"), "x");
    EXPECT_EQ(shape(copy), shape(original)) << text;
    check(text, original, copy, check);
    // The merging mapping's own pair keeps its range.
    EXPECT_TRUE(lookup(*lookup(tree, "use"), "y")->meta()->source_range) << text;
  }
}

// A repeated key whose value was anchored moves that node to the alias
// that names it (allowed repeats): the merge finds it there.
TEST(MergeKeys, ASourceMovedByARepeatedKeyIsMerged) {
  Result<Node, LoadError> r =
      load_document("k: &a {x: {y: &z 1}}\nk: 2\nm: {<<: *a, w: *z}\n", true, 1000, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(shape(*lookup(r.value(), "m")), "{x: {y: 1}, w: 1}");
}

TEST(MergeKeys, ACopyOfANodeHoldingItsOwnAliasEnds) {
  // The copy the alias in the merged pair needs holds that pair again.
  Node tree = load_one("&d {s: &s {y: *d}, m: &d 0, x: {<<: *s}}\n", true);
  EXPECT_EQ(shape(*lookup(*lookup(tree, "x"), "y")).substr(0, 4), "{s: ");
}

// Each level merges the previous one twice, through two nested values:
// the copies double per level.
std::string doubling_merges(int levels) {
  std::string text = "l0: &l0 {a: 1, b: 2, c: 3, d: 4}\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string prev = "l" + std::to_string(i - 1);
    const std::string name = "l" + std::to_string(i);
    text += name + ": &" + name + " {p: {<<: *" + prev + "}, q: {<<: *" + prev + "}}\n";
  }
  return text;
}

TEST(MergeKeys, CopiesHaveABudget) {
  // 2^10 copies of a small mapping fit; 2^30 do not, and fail cleanly.
  Result<Node, LoadError> fits = load_document(doubling_merges(10), true, 1000, false);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(shape(*lookup(*lookup(*lookup(fits.value(), "l2"), "p"), "q")),
            "{a: 1, b: 2, c: 3, d: 4}");

  Result<Node, LoadError> bomb = load_document(doubling_merges(30), true, 1000, false);
  ASSERT_FALSE(bomb.ok());
  EXPECT_EQ(fmt_load_error(bomb.error()), kMergeBudgetMessage);
}

// A mapping of `keys` pairs "k<i>: <i>" anchored as `name`.
std::string wide_anchor(const std::string& name, int keys) {
  std::string text = name + ": &" + name + " {";
  for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + ", ";
  return text + "}\n";
}

TEST(MergeKeys, ASourceNamedAgainAddsNothing) {
  Node tree = load_one(
      "a: &a {k: a, p: 1}\nb: &b {k: b, q: 2}\nm: {<<: [*a, *b, *a, *b], own: 0}\n", true);
  EXPECT_EQ(shape(*lookup(tree, "m")), "{k: a, p: 1, q: 2, own: 0}");

  // Naming one wide mapping many times is as cheap as naming it once: the
  // repeats are not walked again, so this neither takes long nor spends
  // the budget.
  std::string text = wide_anchor("a", 1000) + "m: {<<: [";
  for (int i = 0; i < 20'000; ++i) text += "*a, ";
  text += "]}\n";
  Result<Node, LoadError> r = load_document(text, true, 1000, false);
  ASSERT_TRUE(r.ok()) << fmt_load_error(r.error());
  EXPECT_EQ(lookup(r.value(), "m")->as_mapping()->pairs.size(), 1000u);
}

TEST(MergeKeys, KeysPassedOverCountAgainstTheBudget) {
  // A hundred copies of one wide mapping, each merged by every target: the
  // targets copy each key once and look it up a hundred times more. The
  // lookups are work the budget must cover, or such a text runs for a time
  // that grows with the square of its length.
  std::string text = wide_anchor("a", 1000);
  std::string all = "*a";
  for (int i = 0; i < 100; ++i) {
    const std::string name = "b" + std::to_string(i);
    text += name + ": &" + name + " {<<: *a}\n";
    all += ", *" + name;
  }
  for (int t = 0; t < 200; ++t) text += "t" + std::to_string(t) + ": {<<: [" + all + "]}\n";
  Result<Node, LoadError> r = load_document(text, true, 1000, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fmt_load_error(r.error()), kMergeBudgetMessage);
}

TEST(MergeKeys, AChainOfMergesIsRefusedByWhatItsCopiesWouldTake) {
  // Each mapping merges the one before it, which merged the one before
  // that: the copies grow with the square of the chain's length while the
  // text grows with its length.
  std::string text = "m0: &m0\n";
  for (int j = 0; j < 1000; ++j) {
    text += "  k" + std::to_string(j) + ": " + std::to_string(j) + "\n";
  }
  for (int i = 1; i <= 2000; ++i) {
    const std::string name = "m" + std::to_string(i);
    text += name + ": &" + name + "\n  <<: *m" + std::to_string(i - 1) + "\n  x" +
            std::to_string(i) + ": 1\n";
  }
  Result<Node, LoadError> r = load_document(text, true, 1000, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fmt_load_error(r.error()), kMergeBudgetMessage);
}

TEST(MergeKeys, TheDocumentsOfAStreamShareOneBudget) {
  // One document copies about 100,000 nodes, within its budget; three of
  // them in one stream may not copy three times as much.
  std::string document = wide_anchor("a", 1000);
  for (int t = 0; t < 50; ++t) document += "t" + std::to_string(t) + ": {<<: *a}\n";
  ASSERT_TRUE(load_document(document, true, 1000, false).ok());
  Result<std::vector<Node>, LoadError> one = load_all_documents(document, true, 1000, false);
  ASSERT_TRUE(one.ok());

  const std::string stream = "---\n" + document + "---\n" + document + "---\n" + document;
  Result<std::vector<Node>, LoadError> three = load_all_documents(stream, true, 1000, false);
  ASSERT_FALSE(three.ok());
  EXPECT_EQ(fmt_load_error(three.error()), kMergeBudgetMessage);
}

TEST(MergeKeys, Budget) {
  // Bytes of copies within 100 times the text, at least 32 MiB worth.
  EXPECT_EQ(merge_copy_budget(10), (uint64_t{32} << 20) / kCopiedNodeBytes);
  EXPECT_EQ(merge_copy_budget(1'000'000), 100'000'000u / kCopiedNodeBytes);
}

}  // namespace
}  // namespace vesk
