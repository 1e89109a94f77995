#include "python/document/document_transactions.h"

#include <utility>

namespace vesk::py {

PyResult<PyRef> document_enter(DocumentRecord& doc, PyObject* self, const CallArgs&) {
  doc.transactions.push_back(DocumentSnapshot{
      .root = clone_node(doc.root),
      .splice = doc.splice,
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
    doc.root = std::move(snapshot.root);
    doc.splice = std::move(snapshot.splice);
    doc.source = std::move(snapshot.source);
    doc.stream_index = snapshot.stream_index;
    doc.revision = snapshot.revision;
    doc.dirty = snapshot.dirty;
    doc.splice_tried = snapshot.splice_tried;
    doc.rebase_pending = snapshot.rebase_pending;
    // The index knows the tree it was built for by addresses and the
    // revision, which a roll-back may bring back for another tree.
    doc.key_index = KeyIndex();
  }
  return PyRef::borrow(Py_False);
}

}  // namespace vesk::py
