// Loaded "<<" entries written again in place of the pairs they brought in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/emit/emitter.h"
#include "core/load/load.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::load_one;
using testing::lookup;

std::string written(const Node& root) {
  EmitOptions options;
  options.keep_merge_keys = true;
  auto text = emit_document(root, options);
  EXPECT_TRUE(text.ok());
  return text.ok() ? text.value() : std::string();
}

TEST(MergeWriting, EntriesAreWrittenAgainWhereTheyStood) {
  struct Case {
    const char* text;
    const char* expected;  // written with keep_merge_keys
  };
  const std::vector<Case> cases = {
      {"b: &b\n  x: 1\nm:\n  <<: *b\n  y: 2\n", "b: &b\n  x: 1\nm:\n  <<: *b\n  y: 2\n"},
      // Its place among the own keys, and the own keys that override it.
      {"b: &b\n  x: 1\n  y: 1\nm:\n  a: 0\n  <<: *b\n  y: 2\n",
       "b: &b\n  x: 1\n  y: 1\nm:\n  a: 0\n  <<: *b\n  y: 2\n"},
      // A list, and a key two sources give (the first wins).
      {"a: &a {k: a, p: 1}\nb: &b {k: b, q: 2}\nm:\n  <<: [*a, *b]\n  own: 0\n",
       "a: &a {k: a, p: 1}\nb: &b {k: b, q: 2}\nm:\n  <<: [*a, *b]\n  own: 0\n"},
      // Flow mappings, and a merge of a mapping that merges.
      {"b: &b {x: 1}\nc: &c {<<: *b, y: 2}\nm: {<<: *c, z: 3}\n",
       "b: &b {x: 1}\nc: &c {<<: *b, y: 2}\nm: {<<: *c, z: 3}\n"},
      // An item written from its dash line, and an entry alone.
      {"b: &b {x: 1}\nl:\n  - <<: *b\n    y: 2\n  - <<: *b\n",
       "b: &b {x: 1}\nl:\n  - <<: *b\n    y: 2\n  - <<: *b\n"},
      // The anchored mapping inside the merging one: the entry stays after it.
      {"m:\n  in: &x {k: 1}\n  <<: *x\n  z: 2\n", "m:\n  in: &x {k: 1}\n  <<: *x\n  z: 2\n"},
      // A copy holding the node its alias named, where the alias would name
      // another anchor or none: the entry gives it all the same.
      {"a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n",
       "a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n"},
      {"e:\n  &a k: &m\n    b: [*a]\n  <<: *m\n", "e:\n  &a k: &m\n    b: [*a]\n  <<: *m\n"},
      {"y: &y 0\nb: &b {x: *y}\nmid: &y 2\nm: {<<: *b}\n",
       "y: &y 0\nb: &b {x: *y}\nmid: &y 2\nm: {<<: *b}\n"},
      // A mapping written in place goes back in place, with its anchor and
      // comment; the entries after it name it. (Its copies were written,
      // and the later entries with them.)
      {"m:\n  <<: {x: 1}\n  y: 2\n", "m:\n  <<: {x: 1}\n  y: 2\n"},
      {"m:\n  <<: &b   # c\n    x: 1\n  y: 2\nn:\n  <<: *b\n",
       "m:\n  <<: &b   # c\n    x: 1\n  y: 2\nn:\n  <<: *b\n"},
      {"m: {a: 0, <<: &b {x: 1, y: 1}, y: 2}\nn: [{<<: [*b]}]\n",
       "m: {a: 0, <<: &b {x: 1, y: 1}, y: 2}\nn: [{<<: [*b]}]\n"},
      // One that holds an alias could name another node where it is
      // written again: its copies are written.
      {"a: &a 1\nm:\n  <<: {x: *a}\n  y: 2\n", "a: &a 1\nm:\n  x: *a\n  y: 2\n"},
  };
  for (const Case& c : cases) {
    const Node root = load_one(c.text, /*resolve_merges=*/true);
    const std::string text = written(root);
    EXPECT_EQ(text, c.expected) << c.text;
    EXPECT_TRUE(node_eq(load_one(text, true), root)) << c.text;
  }
}

TEST(MergeWriting, CopiesAreWrittenWhereTheEntryWouldNotGiveTheTreeBack) {
  struct Case {
    const char* text;
    void (*change)(Node& root);
    const char* expected;
  };
  const std::vector<Case> cases = {
      // A key the merge brings was taken out of the mapping.
      {"b: &b {x: 1, y: 2}\nm:\n  <<: *b\n  z: 3\n",
       [](Node& root) {
         Mapping& m = *const_cast<Node*>(lookup(root, "m"))->as_mapping();
         m.pairs.erase(m.pairs.find(testing::plain("x")));
       },
       "b: &b {x: 1, y: 2}\nm:\n  y: 2\n  z: 3\n"},
      // The anchor names something else now.
      {"b: &b {x: 1}\nm:\n  <<: *b\n",
       [](Node& root) {
         Mapping& top = *root.as_mapping();
         top.pairs.find(testing::plain("b")).value() = testing::plain("s");
         top.pairs.find(testing::plain("b")).value().meta()->anchor() = "b";
       },
       "b: &b s\nm:\n  x: 1\n"},
      // A value the base gives, changed in the merging mapping, is its own;
      // one changed in the base follows into the merge.
      {"b: &b {x: 1, y: 1}\nm:\n  <<: *b\n",
       [](Node& root) {
         Mapping& m = *const_cast<Node*>(lookup(root, "m"))->as_mapping();
         m.pairs.find(testing::plain("x")).value() = testing::plain("9");
       },
       "b: &b {x: 1, y: 1}\nm:\n  <<: *b\n  x: 9\n"},
  };
  for (const Case& c : cases) {
    Node root = load_one(c.text, /*resolve_merges=*/true);
    c.change(root);
    const std::string text = written(root);
    EXPECT_EQ(text, c.expected) << c.text;
    EXPECT_TRUE(node_eq(load_one(text, true), root)) << c.text;
  }
}

}  // namespace
}  // namespace vesk
