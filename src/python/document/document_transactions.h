// Transactions of a YamlDocument: `with doc:` blocks.
//
// `__enter__` pushes a snapshot of the document's editable state apart from
// its tree (pending splice, source, revision, dirty and splice-tried flags);
// the edits made inside the block record how to take them back as they run
// (note_edit, keep_whole_tree, keep_replaced_tree). `__exit__` pops the
// snapshot: when the block raised, its records are undone in reverse and
// the document gets that state back whole -- so a roll-back to a state
// before the first edit makes the document spliceable again, and one to a
// state before a flush brings back the old text -- and the exception goes
// on to the caller. Blocks nest; a level that commits inside one that rolls
// back is undone with it (its records pass to the enclosing level). The
// schema (which `reparse` may change inside a block) is no part of the
// state. `__enter__` and `__exit__` run with the interpreter lock held; the
// records may be made without it.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/edit_undo.h"
#include "core/edit/merged_view_edit.h"
#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"

namespace vesk::py {

// Opens a transaction; returns the document itself. Changes nothing else
// (no flush).
PyResult<PyRef> document_enter(DocumentRecord& doc, PyObject* self, const CallArgs& args);

// Closes the innermost transaction: rolls back when `exc_type` is given and
// not None, commits otherwise; without an open transaction it does
// nothing. Returns False, so an exception of the block propagates.
PyResult<PyRef> document_exit(DocumentRecord& doc, PyObject* self, const CallArgs& args);

// Inside a transaction, records how to take back the edit about to run at
// `path` (see EditUndo::before_edit); returns whether a record was made,
// for forget_edit to drop when the edit fails. Outside one, does nothing.
// `merged_view`: the edit's plan when its merges change one mapping's view
// alone (core/edit/merged_view_edit.h).
bool note_edit(DocumentRecord& doc, EditReach reach, std::span<const PathSegment> path,
               std::optional<int64_t> insert_at, const MergedViewEdit* merged_view = nullptr);
// Drops the record note_edit just made: the edit failed and changed nothing.
void forget_edit(DocumentRecord& doc);

// Inside a transaction, before a change of the whole tree in place (its
// source ranges found again in a new text): a copy of the tree.
void keep_whole_tree(DocumentRecord& doc);
// Inside a transaction, the tree the document had before it got a new one
// (reloaded from its text); outside one, `old` is dropped.
void keep_replaced_tree(DocumentRecord& doc, Node old);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_
