// Transactions of a YamlDocument: `with doc:` blocks.
//
// `__enter__` pushes a snapshot of the document's editable state (tree,
// pending splice, source, revision, dirty and splice-tried flags) and
// `__exit__` pops it: when the block raised, the document gets that state
// back whole -- so a roll-back to a state before the first edit makes the
// document spliceable again, and one to a state before a flush brings back
// the old text -- and the exception goes on to the caller. Blocks nest; a
// level that commits inside one that rolls back is undone with it. The
// schema (which `reparse` may change inside a block) is no part of the
// state. Both run with the interpreter lock held.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_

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

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_TRANSACTIONS_H_
