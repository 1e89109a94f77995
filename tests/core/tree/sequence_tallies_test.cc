// A sequence's counts of items with a source range and of aliases stand in
// for a read of every item when an edit asks them, so each way a tree is
// made or changed must leave them right: the loader (anchored nodes moved
// to aliases, merge copies), copies, cleared ranges, ranges taken from a
// reloaded text, and aliases that become copies of a removed anchor.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load/load.h"
#include "core/source/source_rebase.h"
#include "core/tree/orphaned_aliases.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::miscounted_sequences;

Node load(std::string_view text) {
  auto loaded = load_document(text, /*resolve_merges=*/true, 1000, /*allow_duplicate_keys=*/true);
  EXPECT_TRUE(loaded.ok()) << text;
  return loaded.ok() ? std::move(loaded).value() : Node();
}

const char* const kTexts[] = {
    "- a\n- [b, c]\n- {k: v}\n-\n",
    "a: &x 1\nl:\n  - *x\n  - b\n  - [*x, c, *x]\n",
    "? - k\n  - &y v\n: [*y, w]\n",
    // The key given again drops its anchored value, which moves to the
    // first alias naming it: an item that was an alias is one no more.
    "a: &x [1, 2]\nl:\n  - *x\n  - *x\na: 3\n",
    "a: &x [1, 2]\na: 3\nl:\n  - *x\n",
    // Merge keys copy sequences into the mappings that merge them.
    "c: &c 2\nb: &b\n  l:\n    - 1\n    - *c\nm:\n  <<: *b\n  n: [*c]\n",
    "b: &b {l: [1]}\nm:\n  <<: [*b]\n",
};

TEST(SequenceTallies, FollowLoadsCopiesAndClearedRanges) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    Node tree = load(text);
    EXPECT_EQ(miscounted_sequences(tree), 0);
    Node copy = clone_node(tree);
    EXPECT_EQ(miscounted_sequences(copy), 0);
    clear_source_ranges(copy);
    EXPECT_EQ(miscounted_sequences(copy), 0);
    // The ranges come back from the same text.
    EXPECT_TRUE(adopt_source_ranges(copy, tree));
    EXPECT_EQ(miscounted_sequences(copy), 0);
  }
}

// A text of another shape is refused part way through the walk: the
// sequences it reached and those it did not are counted right all the same.
TEST(SequenceTallies, FollowARefusedRebase) {
  Node tree = load("l:\n  - a\n  - [b]\nm: x\n");
  clear_source_ranges(tree);
  EXPECT_FALSE(adopt_source_ranges(tree, load("l:\n  - a\n  - [b]\nm: [1]\n")));
  EXPECT_EQ(miscounted_sequences(tree), 0);
  EXPECT_FALSE(adopt_source_ranges(tree, load("l:\n  - a\n  - [b, c]\nm: x\n")));
  EXPECT_EQ(miscounted_sequences(tree), 0);
}

TEST(SequenceTallies, FollowAliasesMadeCopiesOfARemovedAnchor) {
  Node tree = load("a: &x [1]\nl:\n  - *x\n  - *x\n");
  Mapping& root = *tree.as_mapping();
  auto entry = root.pairs.begin();
  Node removed = std::move(entry.value());
  root.pairs.erase(entry);
  ASSERT_TRUE(rescue_orphaned_aliases(tree, removed, false, nullptr, std::nullopt));
  const Sequence& l = *root.pairs.begin()->second.as_sequence();
  EXPECT_EQ(l.alias_items, 1u);
  EXPECT_EQ(miscounted_sequences(tree), 0);
}

}  // namespace
}  // namespace vesk
