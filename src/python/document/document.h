// YamlDocument: the editable document the parse functions return.
//
// The object holds one DocumentRecord and its borrow counter. The record owns
// the document tree together with the text it was loaded from, so that later
// edits can be written back into that text. Reading methods take the record
// shared, editing ones exclusively (binding/class_table.h).
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/anchor_index.h"
#include "core/edit/edit_undo.h"
#include "core/emit/block_style.h"
#include "core/schema/schema.h"
#include "core/source/source_splice.h"
#include "core/source/text_facts.h"
#include "core/tree/key_index.h"
#include "core/tree/node.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

class StreamMembers;

// One open transaction (`with doc:`): what a block that raises gets back.
// The tree is not copied on entry: each edit inside the block records, as
// it runs, how to take it back (core/edit/edit_undo.h), and the records are
// undone in reverse. The splice pieces are a copy (the edits since the last
// flush) that shares their blocks until an edit changes one; the texts and
// line index are shared, never copied.
struct DocumentSnapshot {
  // How to take back the block's edits, oldest first. Once one holds a
  // copy of the whole tree, later edits of the block need no record.
  std::vector<EditUndo> undo;
  bool whole_tree = false;
  std::optional<SpliceState> splice;
  std::optional<BlockStyle> anew_style;
  std::shared_ptr<const std::string> source;
  std::optional<uint64_t> stream_index;
  uint64_t revision = 0;
  bool dirty = false;
  bool splice_tried = false;
  bool rebase_pending = false;
};

struct DocumentRecord {
  // The schema under which plain scalars become Python values.
  SchemaHandle schema;
  // The document tree.
  Node root;
  // "1.2" at creation; nothing changes it.
  std::string version = "1.2";
  // The open transactions, innermost last.
  std::vector<DocumentSnapshot> transactions;
  // The pending splice of `source`: the edits so far as byte-range edits of
  // that text, which it shares. None until the first edit that may splice,
  // and again after a flush, a refused splice or reparse.
  std::optional<SpliceState> splice;
  // The indentation `source` showed when an edit could not be spliced
  // into it: the document written anew at the next flush takes it, so that
  // a file whose sequences stand at their key's column, or that indents by
  // four, keeps that look. None before such an edit and after a flush.
  std::optional<BlockStyle> anew_style;
  // The text the tree was loaded from (later, the last flushed text, in
  // which the tree's source ranges are found again); for a document of
  // parse_all_docs, its own part of the stream (see `stream`).
  std::shared_ptr<const std::string> source;
  // For a document of a stream: its position among the documents of
  // `source`, so reparse and flushes find this one (0 for a document of
  // parse_all_docs, alone in its part). Without it the document is the
  // text's last (parse of a stream).
  std::optional<uint64_t> stream_index;
  // For a document of parse_all_docs: the stream's documents, which
  // `source()` joins, and this one's place among them. `source` is then this
  // document's own part of the stream (core/source/stream_parts.h), where it
  // is the only document (`stream_index` 0).
  std::shared_ptr<StreamMembers> stream;
  size_t stream_slot = 0;
  // Whether the load allowed repeated keys: two keys of a mapping that make
  // the same Python key (an alias key and the key its anchor names) are then
  // taken, the later value winning, instead of refused, as the load did.
  bool allow_duplicate_keys = true;
  // Successful edits so far.
  uint64_t revision = 0;
  // The tree holds edits that `source` does not show yet.
  bool dirty = false;
  // An edit has already decided whether this tree may be spliced into
  // `source`.
  bool splice_tried = false;
  // `source` was written from the tree by a flush, and the tree's source
  // ranges still index the text before it: the next edit finds the tree
  // again in `source` first (a load of the text, left to that edit so that
  // reading `source()` costs no more than writing it).
  bool rebase_pending = false;
  // Finds root-mapping entries by key text for `doc[k]`, `in` and `get`;
  // rebuilt by itself after edits (it watches `revision`).
  KeyIndex key_index;
  // What edits must know of the whole of `source` (text_facts.h), read
  // beside the load, and the text they were read from: a later text (a
  // flush, a roll back) has them read again at its first edit.
  TextFacts source_facts;
  std::weak_ptr<const std::string> facts_source;
  // Where the anchored nodes stand (core/edit/anchor_index.h), built at the
  // first edit that needs them for the pending splice's text, whose places
  // the tree's ranges name, and the text it was built for: another text (a
  // reload, a flush) or a roll back has it built again.
  AnchorIndex anchor_index;
  std::weak_ptr<const std::string> anchors_source;

  // Run by the object's dealloc before the record goes: a document of a
  // stream leaves its part, with its edits, to the other documents.
  void before_destroy() noexcept;
};

// The record of a freshly loaded document: no edits, version "1.2".
// `allow_duplicate_keys`: the load's policy (see the member).
DocumentRecord new_document_record(Node root, SchemaHandle schema,
                                   std::shared_ptr<const std::string> source,
                                   bool allow_duplicate_keys = true);

// The facts of `doc.source` (which must be set), read now unless they were
// read from that text.
const TextFacts& source_facts(DocumentRecord& doc);

// The anchor index of the tree for the pending splice's text (which must be
// there), built now unless it was built for that text. Runs without the
// interpreter lock.
const AnchorIndex& splice_anchor_index(DocumentRecord& doc);

// A new YamlDocument object holding `record`. Needs the interpreter lock.
PyResult<PyRef> new_document(DocumentRecord&& record);

// A new YamlDocument object holding the record of a freshly loaded document
// (as new_document_record makes it, with the load's duplicate-key policy),
// which is made in place, in the object. Needs the interpreter lock.
PyResult<PyRef> new_loaded_document(Node root, SchemaHandle schema,
                                    std::shared_ptr<const std::string> source,
                                    bool allow_duplicate_keys);

// The class object (made on first use; borrowed), or null with a Python error.
PyTypeObject* document_class();

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_H_
