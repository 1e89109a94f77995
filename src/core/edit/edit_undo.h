// EditUndo: how to take one edit of a document tree back without a copy of
// the whole tree.
//
// A transaction (a block of edits that is undone whole when it fails) must
// give the tree back as it stood when the block began. A copy of the tree
// on entry costs the whole document for every block, however small its
// edits. Instead, just before each edit of the block runs, an EditUndo
// records what that edit can change: the one entry or item at its path (a
// copy of what stands there, or that nothing does yet) and the flow flag of
// the collection that holds it, which an emptied collection changes. Undone
// in reverse order, the records give back the tree as it was, source ranges
// and metadata included.
//
// Some edits reach further than their own entry: an edit of the root, one
// where merge keys are at work (the tree is reloaded from the text, or an
// entry a merge key brought in moves to the end of its mapping), one that
// removes an anchor that aliases elsewhere may still name (the first such
// alias becomes a copy of the anchored node), a path the edit itself will
// refuse. For those the record is a copy of the whole tree, as before.
#ifndef VESK_CORE_EDIT_EDIT_UNDO_H_
#define VESK_CORE_EDIT_EDIT_UNDO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

// What an edit does at its path, as far as taking it back is concerned.
enum class EditReach {
  kSet,          // set_path: replaces the node there or adds the key
  kSetCreating,  // set_path creating missing mappings on the way
  kDelete,       // delete_path: removes the entry or item
  kInsert,       // insert_path / append_path: a new item in the sequence at the path
  kRename,       // rename_path: a new key for the entry, value and place kept
};

// Whether an edit of kind `reach` keeps the key its path ends in (a set
// of its value, or items added to it), as a delete or rename does not.
inline bool keeps_key(EditReach reach) {
  return reach == EditReach::kSet || reach == EditReach::kSetCreating ||
         reach == EditReach::kInsert;
}

class EditUndo {
 public:
  // The record for an edit of kind `reach` at `path` of `root`, taken just
  // before the edit runs. `insert_at`: for kInsert, the position asked for
  // (none appends). `may_merge`: whether merge keys may be at work in the
  // text the edit is spliced into.
  static EditUndo before_edit(const Node& root, EditReach reach,
                              std::span<const PathSegment> path,
                              std::optional<int64_t> insert_at, bool may_merge);

  // A record that gives back `tree` whole.
  static EditUndo whole_tree(Node tree);

  // Whether the record holds a whole tree (records made after it in the
  // same transaction are then not needed to undo it).
  bool is_whole_tree() const { return std::holds_alternative<Node>(change_); }

  // Gives `root` back the state it had before the edit. `root` must be as
  // the edit left it, the records made after this one already undone.
  void undo(Node& root) &&;

 private:
  // One entry or item of the collection reached by `container` (positions
  // from the root) changed at `position`.
  struct Local {
    enum class Kind { kReplacedEntry, kRenamedEntry, kAddedEntry, kRemovedEntry,
                      kReplacedItem, kRemovedItem, kInsertedItem };
    Kind kind = Kind::kReplacedEntry;
    std::vector<size_t> container;
    size_t position = 0;
    // What stood at `position` (key and value of an entry, or the item in
    // `value`), copied when the edit replaces or removes it.
    Node key;
    Node value;
    bool flow_style = false;
  };

  explicit EditUndo(std::variant<Local, Node> change) : change_(std::move(change)) {}

  std::variant<Local, Node> change_;
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_EDIT_UNDO_H_
