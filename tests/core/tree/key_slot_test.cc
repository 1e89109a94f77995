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

}  // namespace
}  // namespace vesk
