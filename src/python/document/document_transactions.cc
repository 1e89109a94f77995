#include "python/document/document_transactions.h"

#include <iterator>
#include <string>
#include <utility>

#include "core/edit/merged_copies.h"
#include "core/edit/unranged_entries.h"

namespace vesk::py {
namespace {

// Adds a record to the innermost transaction, unless a copy of the whole
// tree there already takes everything after it back.
void add_record(DocumentSnapshot& level, EditUndo record) {
  if (level.whole_tree) return;
  level.whole_tree = record.is_whole_tree();
  level.undo.push_back(std::move(record));
}

}  // namespace

PyResult<PyRef> document_enter(DocumentRecord& doc, PyObject* self, const CallArgs&) {
  doc.transactions.push_back(DocumentSnapshot{
      .undo = {},
      .whole_tree = false,
      .splice = doc.splice,
      .anew_style = doc.anew_style,
      .source = doc.source,
      .stream_index = doc.stream_index,
      .revision = doc.revision,
      .dirty = doc.dirty,
      .splice_tried = doc.splice_tried,
      .rebase_pending = doc.rebase_pending,
  });
  return PyRef::borrow(self);
}

PyResult<PyRef> document_exit(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  const PyObject* exc_type = args.given(0);
  if (doc.transactions.empty()) return PyRef::borrow(Py_False);
  DocumentSnapshot snapshot = std::move(doc.transactions.back());
  doc.transactions.pop_back();
  if (exc_type != nullptr && exc_type != Py_None) {
    for (auto record = snapshot.undo.rbegin(); record != snapshot.undo.rend(); ++record) {
      std::move(*record).undo(doc.root);
    }
    doc.splice = std::move(snapshot.splice);
    doc.anew_style = snapshot.anew_style;
    doc.source = std::move(snapshot.source);
    doc.stream_index = snapshot.stream_index;
    doc.revision = snapshot.revision;
    doc.dirty = snapshot.dirty;
    doc.splice_tried = snapshot.splice_tried;
    doc.rebase_pending = snapshot.rebase_pending;
    // The index knows the tree it was built for by addresses and the
    // revision, which a roll-back may bring back for another tree.
    doc.key_index = KeyIndex();
    doc.anchors_source.reset();
  } else if (!doc.transactions.empty()) {
    // Committed inside an enclosing block, which may still roll back.
    DocumentSnapshot& outer = doc.transactions.back();
    for (EditUndo& record : snapshot.undo) add_record(outer, std::move(record));
  }
  return PyRef::borrow(Py_False);
}

bool note_edit(DocumentRecord& doc, EditReach reach, std::span<const PathSegment> path,
               std::optional<int64_t> insert_at, const MergedViewEdit* merged_view) {
  if (doc.transactions.empty() || doc.transactions.back().whole_tree) return false;
  if (merged_view != nullptr) {
    // The edit and its merged view change that one mapping: a copy of it
    // takes both back.
    add_record(doc.transactions.back(),
               EditUndo::before_edit(doc.root, EditReach::kSet, merged_view->mapping_path(),
                                     std::nullopt, /*may_merge=*/false));
    return true;
  }
  // An edit that reaches a merge may bring copies up to date anywhere in
  // the tree (merged_copies.h), or have it reloaded from the text.
  const bool may_merge = doc.splice ? doc.splice->may_merge
                                    : doc.source && source_facts(doc).may_merge;
  const bool reaches_merge =
      may_merge &&
      (MergedCopies::may_change(doc.root, path, /*replaces=*/true, keeps_key(reach)) ||
       (doc.splice && !(keeps_key(reach) && keeps_merged_view(doc.root, path)) &&
        in_merging_mapping(doc.root, path, *doc.splice->text, doc.splice->merge_spots.get())));
  add_record(doc.transactions.back(),
             EditUndo::before_edit(doc.root, reach, path, insert_at, reaches_merge));
  return true;
}

void forget_edit(DocumentRecord& doc) {
  DocumentSnapshot& level = doc.transactions.back();
  level.undo.pop_back();
  level.whole_tree = false;
}

void keep_whole_tree(DocumentRecord& doc) {
  if (doc.transactions.empty() || doc.transactions.back().whole_tree) return;
  add_record(doc.transactions.back(), EditUndo::whole_tree(clone_node(doc.root)));
}

void keep_replaced_tree(DocumentRecord& doc, Node old) {
  if (doc.transactions.empty()) return;
  add_record(doc.transactions.back(), EditUndo::whole_tree(std::move(old)));
}

}  // namespace vesk::py
