// Aliases that a tree written in its order would put before their anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
    const PairKey k = it.key();
    const Scalar* s = k->as_scalar();
    if (s != nullptr && s->value.view() == key) return it;
  }
  ADD_FAILURE() << "no key " << key;
  return pairs.end();
}

const Node& value_of(const Node& mapping, std::string_view key) {
  return entry(mapping, key)->second;
}

// The anchored mapping named `name` in `node`, if any.
const Mapping* anchored_mapping(const Node& node, std::string_view name) {
  if (const Mapping* m = node.as_mapping()) {
    if (m->meta.anchor() && *m->meta.anchor() == name) return m;
    for (const auto& pair : m->pairs) {
      const Node& value = pair.second;
      if (const Mapping* found = anchored_mapping(value, name)) return found;
    }
  }
  return nullptr;
}

// `text` loaded with each "<<: *name" entry replaced by plain copies of the
// mapping's pairs put ahead of the entries (their anchors and aliases as
// they are): the tree an edit's copies may leave, with aliases that a tree
// written in its order puts before their anchors. A load settles such
// copies itself.
Node hoisted(std::string_view text) {
  Node root = load_one(text);
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    Mapping* m = node->as_mapping();
    if (m == nullptr) continue;
    for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) stack.push_back(&it.value());
    auto merge = std::find_if(m->pairs.begin(), m->pairs.end(), [](const auto& pair) {
      return scalar_key_text(pair) == std::optional<std::string_view>("<<");
    });
    if (merge == m->pairs.end() || merge->second.as_alias() == nullptr) continue;
    const Mapping* source = anchored_mapping(root, merge->second.as_alias()->name);
    if (source == nullptr) continue;
    m->pairs.erase(merge);
    size_t at = 0;
    for (const auto& pair : source->pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      Node key_copy = clone_node(*key);
      Node value_copy = clone_node(value);
      clear_source_ranges(key_copy);
      clear_source_ranges(value_copy);
      insert_pair_at(m->pairs, at++, std::move(key_copy), std::move(value_copy));
    }
    stack.clear();  // the pairs moved: start again
    stack.push_back(&root);
  }
  return root;
}

TEST(ForwardAliases, ACopyAMergeHoistedIsWrittenWithTheNodeItsAliasNames) {
  // The merge puts the copied "z: *a" ahead of the own entry that defines &a.
  const Node root = hoisted("e:\n  &a i: &m\n    z: *a\n  <<: *m\n");
  ASSERT_EQ(shape(root), "{e: {z: *a, i: {z: *a}}}");
  const std::optional<Node> expanded = expand_forward_aliases(root);
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(shape(*expanded), "{e: {z: i, i: {z: *a}}}");
  const Node& e = value_of(*expanded, "e");
  // The copy defines nothing; the key that defined the anchor still does.
  EXPECT_FALSE(value_of(e, "z").meta()->anchor().has_value());
  const auto own = entry(e, "i");
  ASSERT_TRUE(own.key()->meta()->anchor().has_value());
  EXPECT_EQ(*own.key()->meta()->anchor(), "a");
  EXPECT_EQ(shape(root), "{e: {z: *a, i: {z: *a}}}");  // the tree itself stays
}

TEST(ForwardAliases, TreesWhoseAliasesFollowTheirAnchorsNeedNoCopy) {
  for (const char* text : {"a: &x 1\nb: *x\n", "a: &x 1\nb: &x 2\nc: *x\n",
                           "b: &b\n  k: 1\nu:\n  <<: *b\n  j: *b\n", "- 1\n- 2\n"}) {
    EXPECT_FALSE(expand_forward_aliases(load_one(text, true)).has_value()) << text;
  }
}

TEST(ForwardAliases, APartWrittenAgainCopiesTheAliasesNoAnchorBeforeItNames) {
  // The part is the value under the keys `path`; `after` is its shape as
  // written, empty when it is written as it stands.
  struct Case {
    const char* text;
    std::vector<std::string_view> path;
    const char* after;
  };
  const Case cases[] = {
      // The hoisted "b: *a" names the key that an own entry defines after it.
      {"e:\n  t:\n    &a k: v\n    m: &m\n      b: *a\n  <<: *m\nz: 1\n", {"e"},
       "{b: k, t: {k: v, m: {b: *a}}}"},
      // ... also an item of a copy, of an own entry's anchored value.
      {"e:\n  u: &a 3\n  t:\n    m: &m\n      b: [*a]\n  <<: *m\n", {"e"},
       "{b: [3], u: 3, t: {m: {b: [*a]}}}"},
      // Inside the part that holds both, the anchor comes first.
      {"e:\n  t:\n    &a k: v\n    m: &m\n      b: *a\n  <<: *m\n", {"e", "t"}, ""},
      // An anchor of the name before the part is the one the alias names.
      {"a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n", {"e"}, ""},
      {"a: &x 0\nb: [*x]\n", {"b"}, ""},
  };
  for (const Case& c : cases) {
    const Node root = hoisted(c.text);
    const Node* part = &root;
    for (std::string_view key : c.path) part = &value_of(*part, key);
    const std::optional<Node> expanded = expand_forward_aliases(root, *part);
    if (*c.after == '\0') {
      EXPECT_FALSE(expanded.has_value()) << c.text;
    } else {
      ASSERT_TRUE(expanded.has_value()) << c.text;
      EXPECT_EQ(shape(*expanded), c.after) << c.text;
    }
  }
}

TEST(ForwardAliases, AnAliasOfNoAnchorStaysAsItIs) {
  Sequence items;
  items.items.push_back(Node(Alias{"nowhere"}));
  EXPECT_FALSE(expand_forward_aliases(Node(std::move(items))).has_value());
}

}  // namespace
}  // namespace vesk
