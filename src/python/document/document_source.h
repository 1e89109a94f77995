// A YamlDocument's text: flushing edits into it, rendering, reparsing.
//
// Edits change the tree at once and the text lazily. A flush of a dirty
// document joins the pending splice into the new text, or, without one,
// writes the root anew with the default layout in place of its old lines
// (the rest of the text, other documents of a stream included, stays);
// either way the new text becomes `source` and the splice goes. The tree's
// source ranges are then found again in the new text, so the next edit
// splices into it; only a text that no longer shows the tree's shape (it
// does not reload as the tree) leaves later edits written anew until
// reparse.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_SOURCE_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_SOURCE_H_

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/source/kept_scalars.h"
#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"

namespace vesk::py {

// The text a flush of `doc` writes, with `root` as its tree (the document's
// own, or a copy of it for a caller that must leave the document as it
// is; the tree is the same again on return). Needs no interpreter lock.
Result<std::string, EmitError> flushed_text(const DocumentRecord& doc, Node& root);

// Brings `source` up to date; nothing when the document is not dirty. The
// join or the emitter runs with the interpreter lock released. A tree the
// emitter refuses (deeper than 1000) fails with YamlSerializeError and
// changes nothing.
PyStatus flush_source(DocumentRecord& doc);

// After a flush: finds the tree again in the flushed text (its ranges,
// comments and styles taken from there), so that edits splice into it and
// the tree is written as the text shows it; when the text does not hold
// the tree, later edits are written anew. Runs the load without the
// interpreter lock; nothing happens when no flush is pending.
void rebase_if_pending(DocumentRecord& doc);

// The comment lines of the document's text that no node holds, for a
// writer of its tree (emit_document's `opening_lines` and `closing_lines`,
// closing_comments.h); empty when the tree's ranges do not stand in the
// text. Call after rebase_if_pending; runs without the interpreter lock.
// `source`: that text when the ranges stand in it (EmitOptions'
// `source_text`), else empty; it lives as long as the document's text.
struct OutsideLines {
  std::string opening;
  std::string closing;
  std::string_view source;
};
OutsideLines outside_lines_of(const DocumentRecord& doc);

// Flushes, then loads the tree anew from `source` (a stream's document from
// its own place in the text), so that it has source ranges again and splices
// anew. Nothing changes when the text does not load. The tagged scalars in
// `kept` keep their values (kept_scalars.h).
PyStatus reload_from_source(DocumentRecord& doc, bool resolve_merges, bool allow_duplicate_keys,
                            const std::vector<KeptScalar>& kept = {});

// The document's text after a flush; for a document of parse_all_docs,
// the whole stream with every document's edits (stream_members.h).
PyResult<PyRef> document_source(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_flush_source(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_to_yaml(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_to_yaml_with_options(DocumentRecord& doc, PyObject* self,
                                              const CallArgs& args);
PyResult<PyRef> document_str(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_repr(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_reparse(DocumentRecord& doc, PyObject* self, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_SOURCE_H_
