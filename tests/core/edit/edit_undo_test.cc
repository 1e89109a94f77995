/*
 * Checks that an undo record taken before an edit restores the tree exactly. EditUndo::before_edit
 * gets the root, the kind of edit, its path and any insert position; the edit then runs, and undo
 * puts the tree back. The record covers only the edited entry unless the edit may reach further:
 * the root, an empty document, anchors and aliases, merge keys. In those cases it holds the whole
 * tree. Records of a chain of edits are undone newest first.
 */
#include "core/edit/edit_undo.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/document_edit.h"
#include "core/edit/key_rename.h"
#include "core/edit/sequence_insert.h"
#include "core/load/load.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::plain;

struct UndoCase {
  const char* name;
  const char* text;
  EditReach reach;
  std::vector<PathSegment> path;
  // Used only for kInsert: a position inserts there, none appends.
  std::optional<int64_t> insert_at;
  // Whether the record must hold the whole tree: the edit reaches beyond
  // its own entry, or nothing bounds it.
  bool whole;
};

// Runs the case's edit on the tree alone, with no edit source. Every value written is the plain
// scalar new, and every rename gives renamed.
EditOutcome run(Node& root, const UndoCase& c) {
  switch (c.reach) {
    case EditReach::kSet:
    case EditReach::kSetCreating:
      return set_path(root, c.path, plain("new"), c.reach == EditReach::kSetCreating, nullptr,
                      SchemaHandle::core());
    case EditReach::kDelete:
      return delete_path(root, c.path, nullptr);
    case EditReach::kInsert:
      if (c.insert_at) {
        return insert_path(root, c.path, *c.insert_at, plain("new"), nullptr,
                           SchemaHandle::core());
      }
      return append_path(root, c.path, plain("new"), nullptr, SchemaHandle::core());
    case EditReach::kRename:
      return rename_path(root, c.path, "renamed", nullptr);
  }
  // Reached when reach matches none of the cases above; it reports a failed edit.
  return EditOutcome::failed(EditError{EditError::EditFailed{}});
}

// Each edit, taken back by its record, leaves the tree as loaded: values,
// styles, metadata and source ranges alike (the debug text shows them all).
TEST(EditUndo, TakesEachEditBack) {
  const char* kText = "a: 1\nb:\n  - x\n  - y\nc: {p: 1}\nd:\n  e: [2]\n";
  const std::vector<UndoCase> cases = {
      {"set an entry", kText, EditReach::kSet, {"a"}, {}, false},
      {"set a nested entry", kText, EditReach::kSet, {"d", "e"}, {}, false},
      {"add a key", kText, EditReach::kSet, {"z"}, {}, false},
      {"create a branch", kText, EditReach::kSetCreating, {"d", "f", "g"}, {}, false},
      {"set an item", kText, EditReach::kSet, {"b", -1}, {}, false},
      {"delete an entry", kText, EditReach::kDelete, {"a"}, {}, false},
      {"delete an item", kText, EditReach::kDelete, {"b", 0}, {}, false},
      {"empty a flow mapping", kText, EditReach::kDelete, {"c", "p"}, {}, false},
      {"empty a block mapping", "a:\n  b: 1\n", EditReach::kDelete, {"a", "b"}, {}, false},
      {"insert an item", kText, EditReach::kInsert, {"b"}, 1, false},
      {"insert from the end", kText, EditReach::kInsert, {"b"}, -1, false},
      {"append an item", kText, EditReach::kInsert, {"d", "e"}, {}, false},
      {"rename", kText, EditReach::kRename, {"c"}, {}, false},
      {"rename an anchored key", "&k a: 1\nb: *k\n", EditReach::kRename, {"a"}, {}, false},
      {"a sequence root", "- 1\n- 2\n", EditReach::kDelete, {1}, {}, false},
      {"the root", kText, EditReach::kSet, {}, {}, true},
      {"an empty document", "# nothing yet\n", EditReach::kSet, {"a"}, {}, true},
      {"over an anchor", "a: &x {p: 1}\nb: *x\n", EditReach::kSet, {"a"}, {}, true},
      {"an anchor deep down", "a:\n  - &x 1\nb: *x\n", EditReach::kDelete, {"a"}, {}, true},
      {"an anchored key", "&k a: 1\nb: *k\n", EditReach::kDelete, {"a"}, {}, true},
      {"merged entries", "base: &b {p: 1}\nm:\n  <<: *b\n  q: 2\n", EditReach::kSet,
       {"m", "p"}, {}, true},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_document(c.text, true, 1000, false);
    ASSERT_TRUE(loaded.ok());
    Node root = std::move(loaded).value();
    // Snapshot to compare against once the edit is undone.
    const std::string before = node_debug_text(root);
    // Taken before the edit runs. With the last argument false, whether the record is whole
    // depends on the edit and the tree, as each case's whole flag states.
    EditUndo record = EditUndo::before_edit(root, c.reach, c.path, c.insert_at, false);
    EXPECT_EQ(record.is_whole_tree(), c.whole);
    ASSERT_TRUE(run(root, c).ok());
    // The edit must change the tree, so matching text after undo shows the record restored it.
    EXPECT_NE(node_debug_text(root), before);
    // undo consumes the record.
    std::move(record).undo(root);
    EXPECT_EQ(node_debug_text(root), before);
  }
}

// Records of several edits, undone newest first, reach back to the start;
// a text where merge keys may be at work always keeps the whole tree.
TEST(EditUndo, RecordsUndoneInReverse) {
  auto loaded = load_document("a: 1\nb:\n  - x\nc: 3\n", true, 1000, false);
  ASSERT_TRUE(loaded.ok());
  Node root = std::move(loaded).value();
  const std::string before = node_debug_text(root);
  std::vector<EditUndo> records;
  const std::vector<UndoCase> chain = {
      {"delete", "", EditReach::kDelete, {"a"}, {}, false},
      {"append", "", EditReach::kInsert, {"b"}, {}, false},
      {"set", "", EditReach::kSet, {"b", 1}, {}, false},
      {"add", "", EditReach::kSet, {"a"}, {}, false},
      {"rename", "", EditReach::kRename, {"c"}, {}, false},
      {"delete again", "", EditReach::kDelete, {"b", 0}, {}, false},
  };
  for (const UndoCase& c : chain) {
    SCOPED_TRACE(c.name);
    // Each record is taken on the tree as earlier edits left it, which is why they must be undone
    // newest first.
    records.push_back(EditUndo::before_edit(root, c.reach, c.path, c.insert_at, false));
    ASSERT_TRUE(run(root, c).ok());
  }
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    std::move(*record).undo(root);
  }
  EXPECT_EQ(node_debug_text(root), before);
  const std::vector<PathSegment> path{"a"};
  // With the last argument true, even a plain set of one key records the whole tree.
  EXPECT_TRUE(EditUndo::before_edit(root, EditReach::kSet, path, {}, true).is_whole_tree());
}

}  // namespace
}  // namespace vesk
