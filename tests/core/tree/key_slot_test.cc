// A mapping keeps a short plain key in its pair's slot and any other key as a
// node: either way the key reads, compares, moves and changes as the node it
// was made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tree/key_slot.h"
#include "core/tree/moved_ranges.h"
#include "core/tree/node.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::lookup;
using testing::plain;
using testing::scalar;

Node ranged(std::string_view text, uint64_t start, uint64_t end) {
  Node node = plain(text);
  node.meta()->source_range = SourceRange{start, end};
  return node;
}

Node anchored(std::string_view text) {
  Node node = plain(text);
  node.meta()->anchor() = std::string("a");
  return node;
}

TEST(KeySlot, KeepsShortOnlyWhatItCanMakeAgainWhole) {
  struct Case {
    const char* what;
    Node key;
    bool short_form;
  };
  std::vector<Case> cases;
  cases.push_back({"plain, no range", plain("name"), true});
  cases.push_back({"empty text", plain(""), true});
  cases.push_back({"eleven bytes with its range", ranged("abcdefghijk", 10, 21), true});
  cases.push_back({"twelve bytes", ranged("abcdefghijkl", 10, 22), false});
  cases.push_back({"range longer than the text", ranged("a", 10, 13), false});
  cases.push_back({"start below 4 GiB", ranged("k", 0xFFFF'FFFFULL, 0x1'0000'0000ULL), true});
  cases.push_back({"start at 4 GiB", ranged("k", 0x1'0000'0000ULL, 0x1'0000'0001ULL), false});
  cases.push_back({"quoted", scalar("a", ScalarNotation::SingleQuoted), false});
  cases.push_back({"anchored", anchored("a"), false});
  cases.push_back({"null", Node(Null{}), false});
  cases.push_back({"alias", Node(Alias("x")), false});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Node original = clone_node(c.key);
    MappingPairs pairs;
    ASSERT_TRUE(pairs.emplace(std::move(c.key), plain("v")).second);
    auto it = pairs.begin();
    EXPECT_EQ(it->first.is_short(), c.short_form);
    EXPECT_EQ(pairs.key_node(it) == nullptr, c.short_form);
    // The node made again is the key: content, style, range and metadata.
    const PairKey key = it.key();
    EXPECT_TRUE(node_eq(*key, original));
    EXPECT_EQ(node_debug_text(*key), node_debug_text(original));
    // A copy of the handle holds a key of its own.
    const PairKey copy = key;
    EXPECT_EQ(node_debug_text(*copy), node_debug_text(original));
    // Found by an equal key, and hashed alike by the index of a large
    // mapping.
    EXPECT_EQ(pairs.find(original), pairs.begin());
    for (int i = 0; i < 20; ++i) pairs.emplace(plain("k" + std::to_string(i)), plain("v"));
    EXPECT_EQ(pairs.find(original), pairs.begin());
    // Taken out whole.
    EXPECT_EQ(node_debug_text(pairs.take_key(pairs.begin())), node_debug_text(original));
  }
}

TEST(KeySlot, ScalarKeysOfOneTextAreOneKeyWhateverTheirForm) {
  MappingPairs pairs;
  ASSERT_TRUE(pairs.emplace(ranged("port", 3, 7), plain("1")).second);
  EXPECT_FALSE(pairs.emplace(scalar("port", ScalarNotation::DoubleQuoted), plain("2")).second);
  EXPECT_FALSE(pairs.emplace(plain("port"), plain("3")).second);
  ASSERT_TRUE(pairs.emplace(scalar("host", ScalarNotation::DoubleQuoted), plain("4")).second);
  EXPECT_FALSE(pairs.emplace(plain("host"), plain("5")).second);
  // Texts that differ past a short key's end, or in length only.
  EXPECT_TRUE(pairs.emplace(plain("por"), plain("6")).second);
  EXPECT_TRUE(pairs.emplace(plain(std::string_view("port\0", 5)), plain("7")).second);
  EXPECT_EQ(pairs.size(), 4u);
}

TEST(KeySlot, ChangesKeepAShortKeyShortWhereTheyCan) {
  MappingPairs pairs;
  pairs.emplace(ranged("key", 100, 103), plain("v"));
  auto it = pairs.begin();
  // A moved place stays short; one the form cannot hold makes a node.
  pairs.set_key_range(it, SourceRange{40, 43});
  EXPECT_TRUE(it->first.is_short());
  EXPECT_EQ(*it.key()->meta()->source_range, (SourceRange{40, 43}));
  pairs.set_key_range(it, std::nullopt);
  EXPECT_TRUE(it->first.is_short());
  EXPECT_FALSE(it.key()->meta()->source_range);
  pairs.set_key_range(it, SourceRange{0x1'0000'0000ULL, 0x1'0000'0003ULL});
  EXPECT_FALSE(it->first.is_short());
  EXPECT_EQ(*it.key()->meta()->source_range, (SourceRange{0x1'0000'0000ULL, 0x1'0000'0003ULL}));
  // Writing metadata makes the key a node for good.
  MappingPairs other;
  other.emplace(ranged("key", 1, 4), plain("v"));
  other.key_for_writing(other.begin()).meta()->comment() = Comment(SharedText("c"), false);
  EXPECT_FALSE(other.begin()->first.is_short());
  EXPECT_EQ(other.begin().key()->meta()->comment()->text.view(), "c");
  // replace_key takes whichever form the new key has.
  ASSERT_TRUE(other.replace_key(0, ranged("new", 7, 10)));
  EXPECT_TRUE(other.begin()->first.is_short());
  EXPECT_EQ(*other.begin().key()->meta()->source_range, (SourceRange{7, 10}));
}

TEST(KeySlot, LoadedKeysAreShortAndKeepTheirPlacesThroughCopiesAndMoves) {
  const std::string text = "name: a\n\"quoted\": b\n&an anchored: c\nlonger-than-eleven: d\nk: {x: 1}\n";
  Node tree = load_one(text);
  const MappingPairs& pairs = tree.as_mapping()->pairs;
  std::vector<bool> forms;
  for (const auto& pair : pairs) forms.push_back(pair.first.is_short());
  EXPECT_EQ(forms, (std::vector<bool>{true, false, false, false, true}));
  const Node copy = clone_node(tree);
  EXPECT_TRUE(node_eq(copy, tree));
  EXPECT_EQ(node_debug_text(copy), node_debug_text(tree));
  // Every key's range moves back with the text, short keys staying short
  // (the comment line goes to the root, not to a pair).
  Node shifted = load_one("#\n" + text);
  move_source_ranges_back(shifted, 2);
  std::vector<bool> shifted_forms;
  auto there = pairs.begin();
  for (const auto& pair : shifted.as_mapping()->pairs) {
    shifted_forms.push_back(pair.first.is_short());
    EXPECT_EQ(node_debug_text(*key_of(pair)), node_debug_text(*there.key()));
    EXPECT_EQ(node_debug_text(pair.second), node_debug_text(there->second));
    ++there;
  }
  EXPECT_EQ(shifted_forms, forms);
}

TEST(KeySlot, ALoaderKeepsAKeyShortOnlyWhenItIsAPlainWordAndNothingElse) {
  // The loader fills a short key straight from its event; anything the
  // short form cannot hold (a comment, a tag, an anchor, a text other than
  // its bytes in the text) gives the key a node that keeps it.
  struct Case {
    const char* text;
    bool short_form;
    bool commented;
  };
  const Case cases[] = {
      {"k: 1\n", true, false},
      {"{k: 1}\n", true, false},
      {"? k\n: 1\n", true, false},
      {"- k: 1\n", true, false},
      {"k : 1\n", true, false},
      {"a: 0\n# above\nk: 1\n", false, true},
      {"k:  # after the key\n  x: 1\n", false, true},
      {"!t k: 1\n", false, false},
      {"&a k: 1\n", false, false},
      {"{k\n  l: 1}\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Node tree = load_one(c.text);
    const Node* mapping = &tree;
    if (const Sequence* s = tree.as_sequence()) mapping = &s->items.front();
    ASSERT_NE(mapping->as_mapping(), nullptr);
    const MappingPairs& pairs = mapping->as_mapping()->pairs;
    // The last key is the one the case is about.
    const auto last = pairs.end() - 1;
    EXPECT_EQ(last->first.is_short(), c.short_form);
    const PairKey key = last.key();
    EXPECT_EQ(key->meta()->comment().has_value(), c.commented);
    // A short key's place is its word.
    if (c.short_form) {
      const std::optional<SourceRange> range = key->meta()->source_range;
      ASSERT_TRUE(range.has_value());
      EXPECT_EQ(std::string_view(c.text).substr(range->start, range->end - range->start), "k");
    }
  }
}

TEST(KeySlot, RepeatedKeysMeetAcrossForms) {
  // A short key read straight from its event finds an earlier key of its
  // text kept as a node, and the other way round; the later value wins in
  // the first pair's place when repeats are allowed.
  const char* texts[] = {
      "\"k\": 1\nb: 0\nk: 2\n",
      "k: 1\nb: 0\n\"k\": 2\n",
      "k: 1\nb: 0\nk: 2\n",
      "# c\nk: 1\nb: 0\nk: 2\n",
      "a0: 0\na1: 0\na2: 0\na3: 0\na4: 0\na5: 0\na6: 0\na7: 0\n\"k\": 1\nb: 0\nk: 2\n",
      "a0: 0\na1: 0\na2: 0\na3: 0\na4: 0\na5: 0\na6: 0\na7: 0\nk: 1\nb: 0\nk: 2\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Result<Node, LoadError> refused = load_document(text, false, 1000, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(fmt_load_error(refused.error()).rfind("duplicate key: k", 0), 0u);
    Result<Node, LoadError> allowed = load_document(text, false, 1000, true);
    ASSERT_TRUE(allowed.ok());
    const Node& root = allowed.value();
    const MappingPairs& pairs = root.as_mapping()->pairs;
    const Node* value = lookup(root, "k");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->as_scalar()->value.view(), "2");
    // k stays before b.
    size_t k_at = 0, b_at = 0, i = 0;
    for (const auto& pair : pairs) {
      if (scalar_key_text(pair) == "k") k_at = i;
      if (scalar_key_text(pair) == "b") b_at = i;
      ++i;
    }
    EXPECT_LT(k_at, b_at);
  }
}

}  // namespace
}  // namespace vesk
