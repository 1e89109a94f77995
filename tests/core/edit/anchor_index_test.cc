/*
 * Checks that an anchor index built once from a loaded tree answers which node an alias names.
 * Each query gives the anchor name, the byte offset where the alias stands and the path of the
 * collection holding it, and expects the latest definition before that offset. It expects null
 * when the name is unknown, defined only later, inside a key or under a collection key, or set on
 * a collection that holds the alias. A second test edits the tree after building the index and
 * expects no answer for the moved definition.
 */
#include "core/edit/anchor_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/edit/key_rename.h"
#include "core/load/load.h"

namespace vesk {
namespace {

struct NamedCase {
  const char* name;
  const char* text;
  const char* anchor;
  // The alias stands where this text first starts.
  const char* place;
  // Path of the collection the alias sits in: empty when the alias is in the root mapping, {"m"}
  // when it is inside m.
  std::vector<PathSegment> within;
  // The path of the node it names; none when the index must not answer.
  std::optional<std::vector<PathSegment>> names;
};

TEST(AnchorIndex, NamesTheLatestDefinitionBeforeTheAlias) {
  const std::vector<NamedCase> cases = {
      {"a mapping value", "a: &x {p: 1}\nm:\n  <<: *x\n", "x", "<<", {"m"},
       std::vector<PathSegment>{"a"}},
      {"a scalar value", "a: &x 1\nm: 2\n", "x", "m:", {}, std::vector<PathSegment>{"a"}},
      {"an item", "l:\n  - 0\n  - &x {p: 1}\nm: 1\n", "x", "m:", {},
       std::vector<PathSegment>{"l", int64_t{1}}},
      {"deep down", "a:\n  b:\n    - c: &x\n        p: 1\nm: 1\n", "x", "m:", {},
       std::vector<PathSegment>{"a", "b", int64_t{0}, "c"}},
      {"keys of every form on the way", "\"q\":\n  longer-than-eleven:\n    # c\n    c: &x 1\nm: 1\n",
       "x", "m:", {}, std::vector<PathSegment>{"q", "longer-than-eleven", "c"}},
      {"defined again", "a: &x {p: 1}\nb: &x {q: 2}\nm: 1\n", "x", "m:", {},
       std::vector<PathSegment>{"b"}},
      {"defined again later", "a: &x {p: 1}\nm: 1\nb: &x {q: 2}\n", "x", "m:", {},
       std::vector<PathSegment>{"a"}},
      {"an unknown name", "a: &x {p: 1}\nm: 1\n", "y", "m:", {}, std::nullopt},
      {"defined after", "m: 1\na: &x {p: 1}\n", "x", "m:", {}, std::nullopt},
      {"inside a key", "? &x k\n: 1\nm: 1\n", "x", "m:", {}, std::nullopt},
      {"under a collection key", "? [k]\n: &x {p: 1}\nm: 1\n", "x", "m:", {}, std::nullopt},
      {"the enclosing mapping", "m: &x\n  a: 1\n  b: 2\n", "x", "b:", {"m"}, std::nullopt},
      {"the mapping itself", "m: &x {a: 1}\n", "x", "a:", {"m"}, std::nullopt},
      {"inside the collection", "m:\n  a: &x {p: 1}\n  b: 2\n", "x", "b:", {"m"},
       std::vector<PathSegment>{"m", "a"}},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_document(c.text, true, 1000, false);
    ASSERT_TRUE(loaded.ok());
    Node root = std::move(loaded).value();
    const AnchorIndex index = AnchorIndex::build(root);
    // The alias offset is the first match of place. In "a: &x 1\nm: 2\n", "m:" starts at byte 8
    // and the anchor at byte 3, so the definition counts as earlier.
    const uint64_t place = std::string_view(c.text).find(c.place);
    const Node* found = index.named(root, c.anchor, place, c.within);
    if (!c.names) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    auto expected = find_node_at_path(root, *c.names);
    ASSERT_TRUE(expected.ok());
    // Pointer equality: the index must hand back the very node in the tree, not an equal one.
    EXPECT_EQ(found, expected.value());
  }
}

// An index older than the tree does not name a node that no longer stands
// where it was found.
TEST(AnchorIndex, AnswersNothingForADefinitionAnEditMoved) {
  const std::string text = "a: &x {p: 1}\nm: 1\n";
  auto loaded = load_document(text, true, 1000, false);
  ASSERT_TRUE(loaded.ok());
  Node root = std::move(loaded).value();
  const AnchorIndex index = AnchorIndex::build(root);
  const uint64_t place = text.find("m:");
  ASSERT_NE(index.named(root, "x", place, {}), nullptr);
  // Renaming the key leaves the anchored value, its text and the alias offset as they were, but
  // moves the definition to another path, so the same query must now come back empty.
  ASSERT_TRUE(rename_path(root, std::vector<PathSegment>{"a"}, "b", nullptr).ok());
  EXPECT_EQ(index.named(root, "x", place, {}), nullptr);
}

}  // namespace
}  // namespace vesk
