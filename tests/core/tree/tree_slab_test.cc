// Trees cut their boxes and texts from chunks that each thread fills and
// that go back when the last allocation in them is freed, by whichever
// thread: every byte must come back, and nothing before its last user is
// done with it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/load/load.h"
#include "core/tree/node.h"
#include "core/tree/tree_slab.h"

namespace vesk {
namespace {

// Records whose names and e-mail addresses are long texts, the mapping of
// each a box: a few hundred chunks' worth.
std::string records_text(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    const std::string n = std::to_string(i);
    text += "- id: " + n + "\n  name: user-" + n + " of the records\n  email: user" + n +
            "@example.org\n  tags: [alpha-numeric-" + n + ", beta]\n";
  }
  return text;
}

Node load(const std::string& text) {
  auto loaded = load_document(text, false, 1000, false);
  EXPECT_TRUE(loaded.ok());
  return loaded.ok() ? std::move(loaded).value() : Node();
}

TEST(TreeSlab, TreesMadeOnThreadsAndDroppedElsewhereGiveEverythingBack) {
  constexpr int kThreads = 4;
  constexpr int kRecords = 5000;
  std::vector<std::string> texts;
  for (int t = 0; t < kThreads; ++t) texts.push_back(records_text(t * kRecords, kRecords));
  // This thread's own chunk, made now so that the count below includes it.
  tree_slab::deallocate(tree_slab::allocate(8), 8);
  const size_t before = tree_slab::chunks_in_use();
  {
    std::vector<Node> trees(kThreads);
    {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&trees, &texts, t] { trees[t] = load(texts[t]); });
      }
      for (std::thread& thread : threads) thread.join();
    }
    // A copy shares its texts with the original, and outlives it; the
    // thread that made them is gone.
    Node copy = clone_node(trees[1]);
    Node kept_text;
    std::thread([&trees, &kept_text] {
      kept_text = clone_node(trees[2].as_sequence()->items[7].as_mapping()->pairs.nth(1).value());
      trees[2] = Node();
    }).join();
    trees.clear();
    EXPECT_TRUE(node_eq(copy, load(texts[1])));
    ASSERT_NE(kept_text.as_scalar(), nullptr);
    EXPECT_EQ(kept_text.as_scalar()->value.view(), "user-" + std::to_string(2 * kRecords + 7) +
                                                       " of the records");
  }
  // Only this thread's chunk is left (maybe a newer one than before).
  EXPECT_LE(tree_slab::chunks_in_use(), before);
}

TEST(TreeSlab, AllocationsOfEverySizeAreApartAndAligned) {
  std::vector<std::pair<unsigned char*, size_t>> made;
  for (size_t round = 0; round < 50; ++round) {
    for (size_t size = 1; size <= tree_slab::kMaxSize; ++size) {
      auto* at = static_cast<unsigned char*>(tree_slab::allocate(size));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
      for (size_t i = 0; i < size; ++i) at[i] = static_cast<unsigned char>(size);
      made.emplace_back(at, size);
    }
  }
  for (auto [at, size] : made) {
    for (size_t i = 0; i < size; ++i) {
      ASSERT_EQ(at[i], static_cast<unsigned char>(size)) << size;
    }
    tree_slab::deallocate(at, size);
  }
}

}  // namespace
}  // namespace vesk
