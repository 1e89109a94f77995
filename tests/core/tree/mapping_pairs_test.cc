// The pairs of a mapping: order and lookups stay right while the mapping
// crosses the size where it starts and stops keeping a key index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/tree/mapping_pairs.h"
#include "core/tree/node.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::plain;
using testing::scalar;

std::string text_of(const Node& key) { return std::string(key.as_scalar()->value.view()); }

// The keys in order, as texts.
std::vector<std::string> keys_of(const MappingPairs& pairs) {
  std::vector<std::string> out;
  for (const auto& pair : pairs) out.push_back(text_of(*key_of(pair)));
  return out;
}

// Every key of `model` is found at its position with its value, and a key
// outside it is not found.
void expect_matches(const MappingPairs& pairs, const std::vector<std::string>& model) {
  ASSERT_EQ(keys_of(pairs), model);
  for (size_t i = 0; i < model.size(); ++i) {
    auto found = pairs.find(plain(model[i]));
    ASSERT_NE(found, pairs.end()) << model[i];
    EXPECT_EQ(static_cast<size_t>(found - pairs.begin()), i);
    EXPECT_EQ(text_of(found.value()), "v" + model[i]);
  }
  EXPECT_EQ(pairs.find(plain("absent")), pairs.end());
}

// The pair at `at` given the key `key`, as a rename does, against `model`:
// refused when another pair has the key; once renamed, the pair's value is
// set to the one `model` expects of its new key.
void rename_pair(MappingPairs& pairs, std::vector<std::string>& model, size_t at,
                 const std::string& key) {
  const bool free = std::find(model.begin(), model.end(), key) == model.end() || model[at] == key;
  ASSERT_EQ(pairs.replace_key(at, plain(key)), free);
  if (!free) return;
  pairs.nth(at).value() = plain("v" + key);
  model[at] = key;
}

// Random edits of every kind against a plain list of keys, with sizes going
// back and forth across the limit where the index is made and dropped.
TEST(MappingPairs, EditsKeepOrderAndLookupsAcrossTheIndexLimit) {
  std::mt19937 random(20240917);
  for (int round = 0; round < 40; ++round) {
    MappingPairs pairs;
    std::vector<std::string> model;
    // Small universes keep the mapping near the limit; larger ones take it
    // well past, with many repeated keys either way.
    const int universe = round % 2 == 0 ? 12 : 60;
    for (int step = 0; step < 300; ++step) {
      const std::string key = "k" + std::to_string(random() % universe);
      const bool present = std::find(model.begin(), model.end(), key) != model.end();
      switch (random() % 8) {
        case 0:
        case 1: {
          auto [it, inserted] = pairs.try_emplace(plain(key), plain("v" + key));
          EXPECT_EQ(inserted, !present);
          EXPECT_EQ(text_of(*it.key()), key);
          if (!present) model.push_back(key);
          break;
        }
        case 2: {
          const size_t at = model.empty() ? 0 : random() % (model.size() + 1);
          EXPECT_EQ(insert_pair_at(pairs, at, plain(key), plain("v" + key)), !present);
          if (!present) model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), key);
          break;
        }
        case 3:
          if (!model.empty()) {
            const size_t at = random() % model.size();
            auto next = pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(static_cast<size_t>(next - pairs.begin()), at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        case 4:
          if (!model.empty()) {
            pairs.pop_back();
            model.pop_back();
          }
          break;
        case 5:
          EXPECT_EQ(pairs.insert({plain(key), plain("v" + key)}).second, !present);
          if (!present) model.push_back(key);
          break;
        case 6:
          if (!model.empty()) {
            ASSERT_NO_FATAL_FAILURE(rename_pair(pairs, model, random() % model.size(), key));
          }
          break;
        case 7:
          // The array moves (the index's word with it) as it grows and
          // shrinks, across the capacity where it has that word.
          if (random() % 2 == 0) {
            pairs.reserve(model.size() + random() % 12);
          } else {
            pairs.shrink_to_fit();
            EXPECT_EQ(pairs.capacity(), model.size()) << "round " << round << " step " << step;
          }
          break;
      }
      ASSERT_NO_FATAL_FAILURE(expect_matches(pairs, model)) << "round " << round << " step "
                                                             << step;
    }
    // A mapping moved keeps its lookups; the one moved from is empty, and
    // one moved over gives up its own pairs and index.
    MappingPairs moved(std::move(pairs));
    expect_matches(moved, model);
    EXPECT_TRUE(pairs.empty());  // NOLINT(bugprone-use-after-move)
    MappingPairs over;
    for (int i = 0; i < 20; ++i) over.try_emplace(plain("o" + std::to_string(i)), plain("x"));
    over = std::move(moved);
    expect_matches(over, model);
    over.clear();
    expect_matches(over, {});
  }
}

// Everything a caller can see of the order agrees with `model`: forward and
// backward walks, positions both ways, steps by more than one, and lookups.
void expect_order_matches(const MappingPairs& pairs, const std::vector<std::string>& model) {
  ASSERT_NO_FATAL_FAILURE(expect_matches(pairs, model));
  ASSERT_EQ(pairs.size(), model.size());
  ASSERT_EQ(pairs.empty(), model.empty());
  std::vector<std::string> backward;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    backward.push_back(text_of(*key_of(*it)));
  }
  ASSERT_EQ(backward, std::vector<std::string>(model.rbegin(), model.rend()));
  ASSERT_EQ(static_cast<size_t>(pairs.end() - pairs.begin()), model.size());
  for (size_t i = 0; i < model.size(); i += 1 + i / 8) {
    auto at = pairs.nth(i);
    ASSERT_EQ(text_of(*at.key()), model[i]) << i;
    ASSERT_EQ(pairs.begin() + static_cast<std::ptrdiff_t>(i), at) << i;
    ASSERT_EQ(static_cast<size_t>(at - pairs.begin()), i);
    ASSERT_EQ(pairs.end() - static_cast<std::ptrdiff_t>(model.size() - i), at) << i;
    ASSERT_EQ(text_of(*key_of(pairs.begin()[static_cast<std::ptrdiff_t>(i)])), model[i]);
  }
  EXPECT_EQ(pairs.nth(model.size()), pairs.end());
}

// A large mapping leaves holes where pairs were removed: edits of every kind,
// runs of removals at the front, the back and the middle, and removals put
// back at once, against a plain list of keys, while the holes pile up, are
// closed up, and the mapping shrinks back to one without an index.
TEST(MappingPairs, LargeMappingsAgreeWithAListThroughRemovals) {
  std::mt19937 random(4711);
  for (int round = 0; round < 6; ++round) {
    MappingPairs pairs;
    std::vector<std::string> model;
    const size_t universe = 2000;
    auto key_of = [&] { return "k" + std::to_string(random() % universe); };
    for (size_t i = 0; i < 150 + 100 * static_cast<size_t>(round); ++i) {
      const std::string key = "k" + std::to_string(i);
      pairs.try_emplace(plain(key), plain("v" + key));
      model.push_back(key);
    }
    // Later rounds remove more than they add, down past the index limit.
    const unsigned removals = round < 3 ? 4 : 12;
    for (int step = 0; step < 1500; ++step) {
      const std::string key = key_of();
      const bool present = std::find(model.begin(), model.end(), key) != model.end();
      const unsigned what = random() % (10 + removals);
      if (what >= 10 && !model.empty()) {
        // A removal: at a random place, or a run at the front or the back.
        const unsigned where = random() % 4;
        const size_t at = where == 0 ? 0 : where == 1 ? model.size() - 1 : random() % model.size();
        auto next = pairs.erase(pairs.nth(at));
        ASSERT_EQ(static_cast<size_t>(next - pairs.begin()), at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        if (at < model.size()) {
          ASSERT_EQ(text_of(*next.key()), model[at]);
        } else {
          ASSERT_EQ(next, pairs.end());
        }
      } else if (what < 3) {
        auto [it, inserted] = pairs.try_emplace(plain(key), plain("v" + key));
        ASSERT_EQ(inserted, !present);
        ASSERT_EQ(text_of(*it.key()), key);
        if (!present) model.push_back(key);
      } else if (what < 5) {
        const size_t at = random() % (model.size() + 1);
        ASSERT_EQ(insert_pair_at(pairs, at, plain(key), plain("v" + key)), !present);
        if (!present) model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), key);
      } else if (what < 7 && !model.empty()) {
        // Removed and put back where it was, as an undo does.
        const size_t at = random() % model.size();
        auto it = pairs.nth(at);
        Node value = std::move(it.value());
        pairs.erase(it);
        ASSERT_TRUE(insert_pair_at(pairs, at, plain(model[at]), std::move(value)));
      } else if (what < 8 && !model.empty()) {
        pairs.pop_back();
        model.pop_back();
      } else if (what < 10 && !model.empty()) {
        ASSERT_NO_FATAL_FAILURE(rename_pair(pairs, model, random() % model.size(), key));
      }
      ASSERT_NO_FATAL_FAILURE(expect_order_matches(pairs, model))
          << "round " << round << " step " << step;
    }
    // A copy and a moved mapping see the same pairs.
    Mapping mapping;
    mapping.pairs = std::move(pairs);
    const Node original(std::move(mapping));
    const Node copy = clone_node(original);
    ASSERT_NO_FATAL_FAILURE(expect_order_matches(copy.as_mapping()->pairs, model));
    ASSERT_NO_FATAL_FAILURE(expect_order_matches(original.as_mapping()->pairs, model));
    EXPECT_TRUE(node_eq(original, copy));
  }
}

// A copied mapping takes the original's index as it is: every key is found
// in the copy, small or large, after the original's index was edited in
// place, and edits of the copy leave the original as it was.
TEST(MappingPairs, CopiesFindEveryKeyAndEditApart) {
  for (const size_t count : {3u, 8u, 9u, 100u, 1000u}) {
    Mapping mapping;
    std::vector<std::string> model;
    for (size_t i = 0; i < count; ++i) {
      const std::string key = "k" + std::to_string(i);
      mapping.pairs.try_emplace(plain(key), plain("v" + key));
      model.push_back(key);
    }
    mapping.pairs.erase(mapping.pairs.begin() + 1);
    model.erase(model.begin() + 1);
    const Node original(std::move(mapping));
    Node copy = clone_node(original);
    ASSERT_NO_FATAL_FAILURE(expect_matches(copy.as_mapping()->pairs, model)) << count;
    MappingPairs& pairs = copy.as_mapping()->pairs;
    pairs.erase(pairs.begin());
    EXPECT_TRUE(pairs.try_emplace(plain("new"), plain("vnew")).second);
    std::vector<std::string> edited(model.begin() + 1, model.end());
    edited.push_back("new");
    ASSERT_NO_FATAL_FAILURE(expect_matches(pairs, edited)) << count;
    ASSERT_NO_FATAL_FAILURE(expect_matches(original.as_mapping()->pairs, model)) << count;
  }
}

// Alias keys are counted through every edit, small mapping or large.
TEST(MappingPairs, KnowsWhetherAKeyIsAnAlias) {
  for (size_t filler : {size_t{2}, size_t{40}}) {
    MappingPairs pairs;
    for (size_t i = 0; i < filler; ++i) pairs.insert({plain("k" + std::to_string(i)), plain("v")});
    EXPECT_FALSE(pairs.has_alias_key());
    insert_pair_at(pairs, 1, Node(Alias{"a"}), plain("v"));
    EXPECT_TRUE(pairs.has_alias_key()) << filler;
    ASSERT_TRUE(pairs.replace_key(1, plain("renamed")));
    EXPECT_FALSE(pairs.has_alias_key()) << filler;
    ASSERT_TRUE(pairs.replace_key(0, Node(Alias{"b"})));
    EXPECT_TRUE(pairs.has_alias_key()) << filler;
    pairs.erase(pairs.begin());
    EXPECT_FALSE(pairs.has_alias_key()) << filler;
    pairs.insert({Node(Alias{"c"}), plain("v")});
    EXPECT_TRUE(pairs.has_alias_key()) << filler;
  }
}

// try_emplace leaves its arguments alone when the key is there; the value of
// the first key is then replaced in place through the iterator.
TEST(MappingPairs, RepeatedKeyKeepsTheFirstKeyAndPlace) {
  for (int size : {3, 30}) {
    MappingPairs pairs;
    for (int i = 0; i < size; ++i) pairs.emplace(plain("k" + std::to_string(i)), plain("old"));
    Node key = scalar("k1", ScalarNotation::DoubleQuoted);
    Node value = plain("new");
    auto [it, inserted] = pairs.try_emplace(std::move(key), std::move(value));
    ASSERT_FALSE(inserted);
    EXPECT_EQ(key.as_scalar()->style, ScalarNotation::DoubleQuoted);  // NOLINT
    EXPECT_EQ(text_of(value), "new");                                 // NOLINT
    it.value() = std::move(value);
    EXPECT_EQ(it - pairs.begin(), 1);
    EXPECT_EQ(it.key()->as_scalar()->style, ScalarNotation::Plain);
    EXPECT_EQ(text_of(pairs.find(plain("k1"))->second), "new");
    EXPECT_EQ(pairs.size(), static_cast<size_t>(size));
  }
}

// Keys that are collections are found by content, in small and in indexed
// mappings alike, and a scalar key is its text whatever its style.
TEST(MappingPairs, KeysFoundByIdentityWhateverTheSize) {
  for (int fillers : {0, 40}) {
    Mapping m;
    for (int i = 0; i < fillers; ++i) m.pairs.emplace(plain("f" + std::to_string(i)), plain("x"));
    Sequence key;
    key.items.push_back(plain("a"));
    key.items.push_back(plain("b"));
    m.pairs.emplace(Node(std::move(key)), plain("seq"));
    m.pairs.emplace(scalar("q", ScalarNotation::SingleQuoted), plain("quoted"));

    Sequence same;
    same.items.push_back(plain("a"));
    same.items.push_back(plain("b"));
    Sequence other;
    other.items.push_back(plain("b"));
    other.items.push_back(plain("a"));
    EXPECT_TRUE(m.pairs.contains(Node(std::move(same)))) << fillers;
    EXPECT_FALSE(m.pairs.contains(Node(std::move(other)))) << fillers;
    EXPECT_TRUE(m.pairs.contains(plain("q"))) << fillers;
    EXPECT_FALSE(m.pairs.contains(plain("[a, b]"))) << fillers;
  }
}

}  // namespace
}  // namespace vesk
