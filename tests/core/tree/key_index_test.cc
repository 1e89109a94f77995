#include "core/tree/key_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::plain;
using testing::scalar;

// A mapping of `count` entries "k<i>: v<i>".
Mapping numbered_mapping(size_t count) {
  Mapping mapping;
  for (size_t i = 0; i < count; ++i) {
    mapping.pairs.insert({plain("k" + std::to_string(i)), plain("v" + std::to_string(i))});
  }
  return mapping;
}

// Gives the entry at `position` a new key, as a rename does.
void rename_key(Mapping& mapping, size_t position, std::string_view text) {
  ASSERT_TRUE(mapping.pairs.replace_key(position, plain(std::string(text))));
}

std::string value_text(const Node* node) {
  if (node == nullptr) return "<none>";
  const Scalar* s = node->as_scalar();
  return s == nullptr ? "<not a scalar>" : std::string(s->value.view());
}

TEST(KeyIndex, FindsTheFirstEntryWithTheTextWhateverItsStyleOrTag) {
  // The same text under different styles and tags: distinct keys to the
  // mapping, one text to the index. Small and large mappings alike.
  for (size_t filler : {size_t{0}, size_t{64}}) {
    Mapping mapping = numbered_mapping(filler);
    Node tagged = plain("dup");
    tagged.meta()->tag() = Tag{"!!", "str"};
    mapping.pairs.insert({scalar("dup", ScalarNotation::DoubleQuoted), plain("first")});
    mapping.pairs.insert({plain("dup"), plain("second")});
    mapping.pairs.insert({std::move(tagged), plain("third")});
    Mapping complex_key;
    complex_key.pairs.insert({plain("inner"), plain("x")});
    mapping.pairs.insert({Node(std::move(complex_key)), plain("complex")});
    KeyIndex index;
    EXPECT_EQ(value_text(index.find(mapping, "dup", 0)), "first") << filler;
    EXPECT_EQ(value_text(index.find(mapping, "inner", 0)), "<none>") << filler;
    EXPECT_EQ(value_text(index.find(mapping, "", 0)), "<none>") << filler;
    if (filler > 0) {
      EXPECT_EQ(value_text(index.find(mapping, "k7", 0)), "v7");
    }
  }
}

TEST(KeyIndex, FollowsEditsOfTheMapping) {
  Mapping mapping = numbered_mapping(100);
  KeyIndex index;
  uint64_t revision = 0;
  ASSERT_EQ(value_text(index.find(mapping, "k50", revision)), "v50");

  // An entry inserted in the middle: found, and the entries behind it, now
  // one place further back, too.
  insert_pair_at(mapping.pairs, 10, scalar("fresh", ScalarNotation::SingleQuoted), plain("new"));
  ++revision;
  EXPECT_EQ(value_text(index.find(mapping, "fresh", revision)), "new");
  EXPECT_EQ(value_text(index.find(mapping, "k50", revision)), "v50");

  // Removal.
  mapping.pairs.erase(mapping.pairs.begin() + 10);
  ++revision;
  EXPECT_EQ(value_text(index.find(mapping, "fresh", revision)), "<none>");
  EXPECT_EQ(value_text(index.find(mapping, "k50", revision)), "v50");

  // A key replaced in place (same count, same storage), then again without
  // a new revision: the lookup follows the mapping itself.
  rename_key(mapping, 3, "renamed");
  ++revision;
  EXPECT_EQ(value_text(index.find(mapping, "renamed", revision)), "v3");
  EXPECT_EQ(value_text(index.find(mapping, "k3", revision)), "<none>");
  rename_key(mapping, 3, "again");
  EXPECT_EQ(value_text(index.find(mapping, "renamed", revision)), "<none>");
  EXPECT_EQ(value_text(index.find(mapping, "again", revision)), "v3");
  // A key another entry has is refused.
  EXPECT_FALSE(mapping.pairs.replace_key(3, plain("k4")));
  EXPECT_EQ(value_text(index.find(mapping, "again", revision)), "v3");

  // Another mapping through the same index.
  Mapping other = numbered_mapping(30);
  EXPECT_EQ(value_text(index.find(other, "k29", revision)), "v29");
  EXPECT_EQ(value_text(index.find(other, "k99", revision)), "<none>");
}

TEST(KeyIndex, AgreesWithTheScanOnRandomMappings) {
  std::mt19937 random(17);
  for (int round = 0; round < 20; ++round) {
    Mapping mapping;
    const size_t count = random() % 300;
    for (size_t i = 0; i < count; ++i) {
      // Few distinct texts, so many repeat under other styles.
      const std::string text = "t" + std::to_string(random() % 40);
      const auto style = static_cast<ScalarNotation>(random() % 3);
      mapping.pairs.insert({scalar(text, style), plain(std::to_string(i))});
    }
    KeyIndex index;
    for (int probe = 0; probe < 50; ++probe) {
      const std::string text = "t" + std::to_string(random() % 45);
      EXPECT_EQ(index.find(mapping, text, 0), find_entry_by_scan(mapping, text)) << text;
    }
  }
}

}  // namespace
}  // namespace vesk
