#include "core/tree/item_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/tree/node.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::shape;

// An element that owns memory and holds no pointer into itself: the
// sanitizer build catches an item lost, freed twice or read after it moved.
using Owned = std::unique_ptr<int>;
using Items = ItemVector<Owned>;

Owned owned(int v) { return std::make_unique<int>(v); }

// Every way of reading the items agrees with the model: indexing, forward
// and backward iteration, reverse iterators, front and back.
void expect_same(const Items& items, const std::vector<int>& model, int step) {
  SCOPED_TRACE("step " + std::to_string(step));
  ASSERT_EQ(items.size(), model.size());
  ASSERT_EQ(items.empty(), model.empty());
  size_t i = 0;
  for (const Owned& item : items) {
    ASSERT_EQ(*item, model[i]) << "iterating, at " << i;
    ++i;
  }
  ASSERT_EQ(i, model.size());
  for (i = 0; i < model.size(); i += 1 + i / 7) ASSERT_EQ(*items[i], model[i]) << "at " << i;
  auto back = items.end();
  for (i = model.size(); i-- > 0;) {
    --back;
    ASSERT_EQ(**back, model[i]) << "stepping back, at " << i;
  }
  ASSERT_TRUE(back == items.begin());
  ASSERT_TRUE(std::equal(items.rbegin(), items.rend(), model.rbegin(), model.rend(),
                         [](const Owned& a, int b) { return *a == b; }));
  if (!model.empty()) {
    ASSERT_EQ(*items.front(), model.front());
    ASSERT_EQ(*items.back(), model.back());
  }
}

// Random edits of an ItemVector and a std::vector side by side, through
// every operation, while the size grows well past the point where the items
// go into chunks, shrinks back below the point where they are one array
// again, and grows once more: both layouts and the switches between them.
TEST(ItemVector, MatchesAVectorThroughEveryOperationAndLayout) {
  std::mt19937 random(11);
  Items items;
  std::vector<int> model;
  int next = 0;
  const auto pick = [&](size_t bound) { return static_cast<size_t>(random() % bound); };
  // Phases of a target size: the edits lean towards it.
  const size_t targets[] = {3 * Items::kChunkedFrom, 40, 6 * Items::kChunkCapacity, 0,
                            Items::kChunkedFrom + 7};
  bool was_chunked = false;
  bool flattened = false;
  int step = 0;
  for (size_t target : targets) {
    for (int round = 0; round < 6000; ++round, ++step) {
      const bool grow = model.size() < target ? random() % 4 != 0 : random() % 4 == 0;
      const unsigned op = random() % 8;
      if (grow || model.empty()) {
        const int value = next++;
        switch (op % 4) {
          case 0: {
            items.push_back(owned(value));
            model.push_back(value);
            break;
          }
          case 1: {
            EXPECT_EQ(*items.emplace_back(owned(value)), value);
            model.push_back(value);
            break;
          }
          case 2: {
            const size_t at = pick(model.size() + 1);
            auto it = items.insert(items.cbegin() + static_cast<std::ptrdiff_t>(at), owned(value));
            EXPECT_EQ(it - items.begin(), static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(**it, value);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), value);
            break;
          }
          default: {
            // Often at a chunk's edges, where the split and append paths are.
            const size_t at = op == 3 && !model.empty()
                                  ? std::min(model.size(), pick(4) * (random() % 2 != 0 ? Items::kChunkCapacity
                                                                     : Items::kCutChunk) +
                                                           pick(3))
                                  : pick(model.size() + 1);
            EXPECT_EQ(**items.insert_at(at, owned(value)), value);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), value);
            break;
          }
        }
      } else {
        switch (op % 4) {
          case 0: {
            items.pop_back();
            model.pop_back();
            break;
          }
          case 1: {
            const size_t at = pick(model.size());
            auto it = items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(it - items.begin(), static_cast<std::ptrdiff_t>(at));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            if (at < model.size()) {
              EXPECT_EQ(**it, model[at]);
            }
            break;
          }
          default: {
            const size_t at = pick(model.size());
            EXPECT_EQ(*items.take_at(at), model[at]);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          }
        }
      }
      if (!model.empty() && op == 7) {
        // Writing through an index and an iterator reaches the stored item.
        const size_t at = pick(model.size());
        const int value = next++;
        items[at] = owned(value);
        model[at] = value;
        auto it = items.begin() + static_cast<std::ptrdiff_t>(at);
        *it = owned(-value);
        model[at] = -value;
        EXPECT_EQ(*items[at], -value);
      }
      was_chunked = was_chunked || items.chunked();
      flattened = flattened || (was_chunked && !items.chunked() && !model.empty());
      if (step % 97 == 0 || model.size() < 8) expect_same(items, model, step);
      if (HasFatalFailure()) return;
    }
    expect_same(items, model, step);
  }
  EXPECT_TRUE(was_chunked);
  EXPECT_TRUE(flattened);
}

// Iterator arithmetic and ordering across chunks match positions.
TEST(ItemVector, IteratorArithmeticAcrossChunks) {
  Items items;
  const int n = static_cast<int>(4 * Items::kChunkedFrom);
  for (int i = 0; i < n; ++i) items.push_back(owned(i));
  // An edit in the middle puts the items in chunks; a run of inserts at
  // one place splits chunks, and erasing them joins chunks again.
  items.erase_at(1);
  items.insert_at(1, owned(1));
  for (size_t k = 0; k < 2 * Items::kChunkCapacity; ++k) items.insert_at(700, owned(-1));
  for (size_t k = 0; k < 2 * Items::kChunkCapacity; ++k) items.erase_at(700);
  ASSERT_TRUE(items.chunked());
  const auto begin = items.cbegin();
  for (int i : {0, 1, 511, 512, 513, 1023, 1024, 2047, 4095}) {
    const auto it = begin + i;
    EXPECT_EQ(**it, i);
    EXPECT_EQ(it - begin, i);
    EXPECT_EQ(items.cend() - it, n - i);
    EXPECT_EQ(*begin[i], i);
    EXPECT_EQ(**(items.cend() - (n - i)), i);
    EXPECT_TRUE(begin < it || i == 0);
    EXPECT_TRUE(it < items.cend());
    auto stepped = it;
    if (i > 0) {
      EXPECT_EQ(**--stepped, i - 1);
    }
  }
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const Owned& p) { return *p % 2 == 0; }),
            n / 2);
}

// The first edit of a long array cuts it into chunks in place: the chunks
// read the array until an edit changes them. Edits then reach every chunk
// in turn (each moves out on its first change, the array goes with the
// last), from the front, the back and the middle; erasing the last chunk's
// items makes a chunk that was cut in place the last one; a vector dropped
// or flattened with some chunks still in the array frees them once (the
// sanitizer build catches a leak or a double free).
TEST(ItemVector, CutInPlaceThenEveryChunkEdited) {
  const int n = static_cast<int>(10 * Items::kCutChunk + 17);
  for (const int order : {0, 1, 2, 3}) {
    SCOPED_TRACE("order " + std::to_string(order));
    Items items;
    std::vector<int> model;
    for (int i = 0; i < n; ++i) {
      items.push_back(owned(i));
      model.push_back(i);
    }
    items.insert_at(5, owned(-1));
    model.insert(model.begin() + 5, -1);
    ASSERT_TRUE(items.chunked());
    expect_same(items, model, 0);
    if (order == 3) continue;  // dropped with most chunks in the array
    std::vector<size_t> places;
    for (size_t at = 0; at < model.size(); at += Items::kCutChunk / 2) places.push_back(at);
    if (order == 1) std::reverse(places.begin(), places.end());
    if (order == 2) std::shuffle(places.begin(), places.end(), std::mt19937(order));
    int step = 1;
    for (size_t at : places) {
      if (step % 2 == 0) {
        items.erase_at(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        items.insert_at(at, owned(-step));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), -step);
      }
      expect_same(items, model, step++);
      if (HasFatalFailure()) return;
    }
    if (order == 0) {
      // Emptying the end from the back: chunks cut in place become last.
      while (model.size() > Items::kChunkedFrom) {
        items.pop_back();
        model.pop_back();
      }
      expect_same(items, model, step++);
    }
    if (order == 2) {
      items.resize(model.size());  // flattens
      EXPECT_FALSE(items.chunked());
      expect_same(items, model, step);
    }
  }
  // Erasing from the back of a freshly cut array, where the last chunk
  // holds a few items and the one before lies in the array.
  Items items;
  std::vector<int> model;
  for (int i = 0; i < n; ++i) {
    items.push_back(owned(i));
    model.push_back(i);
  }
  items.erase_at(0);
  model.erase(model.begin());
  for (int k = 0; k < 40; ++k) {
    items.pop_back();
    model.pop_back();
    expect_same(items, model, k);
    if (HasFatalFailure()) return;
  }
}

// Moves, resize, reserve and clear, on both layouts.
TEST(ItemVector, MovesResizeAndClearInBothLayouts) {
  for (const bool chunk : {false, true}) {
    SCOPED_TRACE(chunk ? "chunked" : "contiguous");
    Items items;
    items.reserve(10);
    std::vector<int> model;
    for (int i = 0; i < 3000; ++i) {
      items.push_back(owned(i));
      model.push_back(i);
    }
    if (chunk) {
      items.insert_at(100, owned(-5));
      model.insert(model.begin() + 100, -5);
    }
    EXPECT_EQ(items.chunked(), chunk);
    items.reserve(100000);  // nothing to do for chunks
    Items moved(std::move(items));
    EXPECT_TRUE(items.empty());
    expect_same(moved, model, 0);
    Items assigned;
    assigned.push_back(owned(7));
    assigned = std::move(moved);
    expect_same(assigned, model, 1);
    assigned.resize(3500);
    EXPECT_FALSE(assigned.chunked());
    EXPECT_EQ(assigned[3499], nullptr);
    assigned.resize(10);
    model.resize(10);
    expect_same(assigned, model, 2);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    assigned.push_back(owned(1));
    expect_same(assigned, {1}, 3);
  }
}

// Giving back the unused end keeps every item, in both layouts, and the
// vector grows again afterwards; an emptied one gives back its array.
TEST(ItemVector, ShrinkToFitKeepsTheItems) {
  for (const bool chunk : {false, true}) {
    SCOPED_TRACE(chunk ? "chunked" : "contiguous");
    Items items;
    std::vector<int> model;
    for (int i = 0; i < 1500; ++i) {
      items.push_back(owned(i));
      model.push_back(i);
    }
    if (chunk) {
      items.insert_at(3, owned(-3));
      model.insert(model.begin() + 3, -3);
    }
    items.shrink_to_fit();
    EXPECT_EQ(items.chunked(), chunk);
    EXPECT_EQ(items.capacity(), items.size());
    expect_same(items, model, 0);
    items.push_back(owned(9));
    model.push_back(9);
    expect_same(items, model, 1);
    items.clear();
    items.shrink_to_fit();
    EXPECT_EQ(items.capacity(), 0u);
    items.push_back(owned(4));
    expect_same(items, {4}, 2);
  }
}

// A sequence of every kind of node, edited past the point where its items
// go into chunks: the nodes move by their bytes without loss, and the
// counts of ranged and alias items follow.
TEST(ItemVector, SequenceOfNodesEditedInChunks) {
  Node loaded = load_one("- a\n- &x {k: v}\n- *x\n- [1, 2]\n- ~\n- long text that is shared out\n");
  const Sequence& pattern = *loaded.as_sequence();
  Sequence sequence;
  std::vector<std::string> model;
  std::mt19937 random(3);
  for (int step = 0; step < 6000; ++step) {
    const size_t pick = random() % pattern.items.size();
    if (model.size() < 3000 || random() % 3 == 0) {
      const size_t at = step < 2500 ? model.size() : random() % (model.size() + 1);
      Node fresh = clone_node(pattern.items[pick]);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), shape(fresh));
      insert_item_at(sequence, at, std::move(fresh));
    } else {
      const size_t at = random() % model.size();
      EXPECT_EQ(shape(erase_item_at(sequence, at)), model[at]);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  ASSERT_TRUE(sequence.items.chunked());
  ASSERT_TRUE(tallies_hold(sequence));
  ASSERT_EQ(sequence.items.size(), model.size());
  size_t i = 0;
  for (const Node& item : sequence.items) EXPECT_EQ(shape(item), model[i++]);
  // A copy of the edited sequence is equal and contiguous.
  Node whole(std::move(sequence));
  Node copy = clone_node(whole);
  EXPECT_TRUE(node_eq(copy, whole));
  EXPECT_FALSE(copy.as_sequence()->items.chunked());
}

}  // namespace
}  // namespace vesk
