// Aliases that a tree written in its order would put before their anchor.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "core/tree/forward_aliases.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::shape;

// The entry of `mapping` whose key is the plain scalar `key`.
MappingPairs::const_iterator entry(const Node& mapping, std::string_view key) {
  const MappingPairs& pairs = mapping.as_mapping()->pairs;
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    const Scalar* s = it->first.as_scalar();
    if (s != nullptr && s->value.view() == key) return it;
  }
  ADD_FAILURE() << "no key " << key;
  return pairs.end();
}

const Node& value_of(const Node& mapping, std::string_view key) {
  return entry(mapping, key)->second;
}

TEST(ForwardAliases, ACopyAMergeHoistedIsWrittenWithTheNodeItsAliasNames) {
  // The merge puts the copied "z: *a" ahead of the own entry that defines &a.
  const Node root = load_one("e:\n  &a i: &m\n    z: *a\n  <<: *m\n", /*resolve_merges=*/true);
  ASSERT_EQ(shape(root), "{e: {z: *a, i: {z: *a}}}");
  const std::optional<Node> expanded = expand_forward_aliases(root);
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(shape(*expanded), "{e: {z: i, i: {z: *a}}}");
  const Node& e = value_of(*expanded, "e");
  // The copy defines nothing; the key that defined the anchor still does.
  EXPECT_FALSE(value_of(e, "z").meta()->anchor().has_value());
  const auto own = entry(e, "i");
  ASSERT_TRUE(own->first.meta()->anchor().has_value());
  EXPECT_EQ(*own->first.meta()->anchor(), "a");
  EXPECT_EQ(shape(root), "{e: {z: *a, i: {z: *a}}}");  // the tree itself stays
}

TEST(ForwardAliases, TreesWhoseAliasesFollowTheirAnchorsNeedNoCopy) {
  for (const char* text : {"a: &x 1\nb: *x\n", "a: &x 1\nb: &x 2\nc: *x\n",
                           "b: &b\n  k: 1\nu:\n  <<: *b\n  j: *b\n", "- 1\n- 2\n"}) {
    EXPECT_FALSE(expand_forward_aliases(load_one(text, true)).has_value()) << text;
  }
}

TEST(ForwardAliases, AnAliasOfNoAnchorStaysAsItIs) {
  Sequence items;
  items.items.push_back(Node(Alias{"nowhere"}));
  EXPECT_FALSE(expand_forward_aliases(Node(std::move(items))).has_value());
}

}  // namespace
}  // namespace vesk
