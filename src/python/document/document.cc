/*
 * Builds the record of a loaded document and the Python object that holds it, and implements the
 * document class's reading methods. A load reads the source's text facts first, because that step
 * may fail, and then builds the record by moves only, inside the new object. The text facts and
 * the anchor index are caches tied to the text they came from by a weak_ptr compared by owner, and
 * they are rebuilt when that text is gone or replaced. Readers look up root keys through
 * key_index, keyed on revision, and turn nodes into Python values with DocumentValues. Failures
 * return as deferred exceptions carrying translated messages.
 */
#include "python/document/document.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/messages.h"
#include "python/binding/exceptions.h"
#include "python/bridge/to_python.h"
#include "python/document/document_class.h"
#include "python/document/stream_members.h"

namespace vesk::py {
namespace {

// Looks up the message for `key`, fills in the named arguments, and wraps the result as a pending
// exception of `kind`, so callers can return it as a failed PyResult.
DeferredException translated(ExceptionKind kind, std::string_view key,
                             std::initializer_list<MessageArgument> arguments = {}) {
  return DeferredException::pending(kind, translate_message(key, arguments));
}

// The UTF-8 text of a str key; nothing for any other object and for a str
// that is not valid UTF-8 (one holding lone surrogates).
std::optional<std::string_view> key_text(PyObject* key) {
  // Any non-str key yields nothing, so the caller can raise its own type error instead of a key
  // error.
  if (!PyUnicode_Check(key)) return std::nullopt;
  Py_ssize_t size = 0;
  // On failure CPython sets an error, which is cleared so the caller's translated error takes its
  // place. On success the view points into the UTF-8 buffer cached inside the str, so it stays
  // valid while the key object lives.
  const char* data = PyUnicode_AsUTF8AndSize(key, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(data, static_cast<size_t>(size));
}

// A sequence index: an int or an object with __index__, from 0 to 2^64-1.
std::optional<uint64_t> index_value(PyObject* key) {
  // PyNumber_Index accepts ints and objects with __index__ and raises TypeError for anything else;
  // that error is cleared and reported as no index.
  PyRef index = PyRef::steal(PyNumber_Index(key));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  // A negative or too-large value makes PyLong_AsUnsignedLongLong return all ones with
  // OverflowError set. The PyErr_Occurred test tells that case apart from a real 2^64-1. So
  // doc[-1] yields nothing here, and the caller raises index-not-integer; negative indexes are not
  // counted from the end.
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<uint64_t>(value);
}

// This maker and new_int below turn a failed CPython allocation into the fetched Python error
// instead of a null reference.
PyResult<PyRef> new_str(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!str) return DeferredException::fetch();
  return str;
}

PyResult<PyRef> new_int(uint64_t value) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(value));
  if (!number) return DeferredException::fetch();
  return number;
}

}  // namespace

namespace {

// A loaded document's record around facts read already: makes no copy and
// allocates nothing, so it can be made in place in a new object.
DocumentRecord record_with_facts(Node& root, SchemaHandle& schema,
                                 std::shared_ptr<const std::string>& source,
                                 bool allow_duplicate_keys, TextFacts& facts) noexcept {
  // The record moves out of the caller's arguments, leaving them moved-from. facts_source stays
  // empty when there is no source, and source_facts treats an empty one as not read.
  std::weak_ptr<const std::string> facts_source;
  if (source) facts_source = source;
  return DocumentRecord{
      .schema = std::move(schema),
      .root = std::move(root),
      .version = "1.2",  // within the string's own room: no allocation
      .transactions = {},
      .splice = std::nullopt,
      .anew_style = std::nullopt,
      .source = std::move(source),
      .stream_index = std::nullopt,
      .stream = nullptr,
      .stream_slot = 0,
      .allow_duplicate_keys = allow_duplicate_keys,
      .revision = 0,
      .dirty = false,
      .splice_tried = false,
      .rebase_pending = false,
      .key_index = {},
      .source_facts = std::move(facts),
      .facts_source = std::move(facts_source),
      .anchor_index = {},
      .anchors_source = {},
  };
}

// Read beside the load, so that the first edit reads only its own lines.
TextFacts facts_of(const std::shared_ptr<const std::string>& source) {
  // With no source text, empty facts are used, and facts_source stays unset in the record.
  return source ? read_text_facts(*source) : TextFacts{};
}

}  // namespace

DocumentRecord new_document_record(Node root, SchemaHandle schema,
                                   std::shared_ptr<const std::string> source,
                                   bool allow_duplicate_keys) {
  TextFacts facts = facts_of(source);
  return record_with_facts(root, schema, source, allow_duplicate_keys, facts);
}

const AnchorIndex& splice_anchor_index(DocumentRecord& doc) {
  const std::shared_ptr<const std::string>& text = doc.splice->text;
  // The index counts as built only when anchors_source is still alive and shares its control block
  // with the splice's text; neither owner_before the other means they share an owner. A fresh
  // record's empty anchors_source is expired, so the first call always builds. A text replaced by
  // a flush or reload has another owner, so the index is built again and anchors_source is pointed
  // at it.
  const bool built = !doc.anchors_source.expired() && !doc.anchors_source.owner_before(text) &&
                     !text.owner_before(doc.anchors_source);
  if (!built) {
    doc.anchor_index = AnchorIndex::build(doc.root);
    doc.anchors_source = text;
  }
  return doc.anchor_index;
}

const TextFacts& source_facts(DocumentRecord& doc) {
  // Same owner test as splice_anchor_index. A fresh record with no source has an empty
  // facts_source, so this dereferences doc.source, which is why the source must be set.
  const bool read = !doc.facts_source.expired() && !doc.facts_source.owner_before(doc.source) &&
                    !doc.source.owner_before(doc.facts_source);
  if (!read) {
    doc.source_facts = read_text_facts(*doc.source);
    doc.facts_source = doc.source;
  }
  return doc.source_facts;
}

void DocumentRecord::before_destroy() noexcept { leave_stream(*this); }

PyResult<PyRef> new_document(DocumentRecord&& record) {
  return new_instance<kDocumentClass>(std::move(record));
}

PyResult<PyRef> new_loaded_document(Node root, SchemaHandle schema,
                                    std::shared_ptr<const std::string> source,
                                    bool allow_duplicate_keys) {
  // The facts are read first (that may fail); the record is then made in
  // the object itself.
  TextFacts facts = facts_of(source);
  // The lambda captures root, schema, source and facts by reference and moves out of them, so
  // those locals are moved-from after it runs. Being noexcept, it cannot fail partway through
  // building the record.
  return new_instance_made<kDocumentClass>([&]() noexcept {
    return record_with_facts(root, schema, source, allow_duplicate_keys, facts);
  });
}

PyTypeObject* document_class() { return class_type<kDocumentClass>(); }

PyResult<PyRef> document_getitem(const DocumentRecord& doc, PyObject*, const CallArgs& args) {
  PyObject* key = args.object(0);
  DocumentValues values(doc.root, doc.schema);
  if (const Mapping* mapping = doc.root.as_mapping()) {
    const std::optional<std::string_view> text = key_text(key);
    // Keys go through key_index with the current revision, so a lookup after an edit does not use
    // entries from before it.
    if (!text) return translated(ExceptionKind::kYamlTypeError, "key-not-string");
    const Node* value = doc.key_index.find(*mapping, *text, doc.revision);
    if (value == nullptr) {
      return translated(ExceptionKind::kKeyError, "key-not-found", {{"key", *text}});
    }
    return values.convert(*value);
  }
  if (const Sequence* sequence = doc.root.as_sequence()) {
    const std::optional<uint64_t> index = index_value(key);
    if (!index) return translated(ExceptionKind::kYamlTypeError, "index-not-integer");
    // Indexes are zero-based: with three items, doc[2] gives the last one and doc[3] raises
    // IndexError with index "3" and len "3", both passed to the message as decimal text.
    if (*index >= sequence->items.size()) {
      const std::string shown = std::to_string(*index);
      const std::string length = std::to_string(sequence->items.size());
      return translated(ExceptionKind::kIndexError, "index-out-of-range",
                        {{"index", shown}, {"len", length}});
    }
    return values.convert(sequence->items[*index]);
  }
  // Scalar, null and alias roots take no subscript at all.
  return translated(ExceptionKind::kYamlTypeError, "not-subscriptable");
}

PyResult<PyRef> document_contains(const DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view key, args.str(0));
  const Mapping* mapping = doc.root.as_mapping();
  // Unlike item access, a root that is not a mapping simply answers False; only a non-str key
  // fails, through args.str.
  const bool found =
      mapping != nullptr && doc.key_index.find(*mapping, key, doc.revision) != nullptr;
  return PyRef::borrow(found ? Py_True : Py_False);
}

PyResult<PyRef> document_get(const DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view key, args.str(0));
  if (const Mapping* mapping = doc.root.as_mapping()) {
    if (const Node* value = doc.key_index.find(*mapping, key, doc.revision)) {
      return DocumentValues(doc.root, doc.schema).convert(*value);
    }
  }
  return PyRef::borrow(args.object(1));  // None when left out
}

PyResult<PyRef> document_len(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  uint64_t length = 0;
  // Only the root's own entries count: a mapping's pairs or a sequence's items. Scalar, null and
  // alias roots give 0.
  if (const Mapping* mapping = doc.root.as_mapping()) length = mapping->pairs.size();
  if (const Sequence* sequence = doc.root.as_sequence()) length = sequence->items.size();
  return new_int(length);
}

PyResult<PyRef> document_iter(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  // The keys or items as they are now: later edits do not show in the
  // iterator.
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return DeferredException::fetch();
  DocumentValues values(doc.root, doc.schema);
  auto append = [&](const Node& node) -> PyStatus {
    VESK_PY_ASSIGN_OR_RETURN(PyRef value, values.convert(node));
    if (PyList_Append(list.get(), value.get()) < 0) return DeferredException::fetch();
    return ok_status();
  };
  if (const Mapping* mapping = doc.root.as_mapping()) {
    // A scalar key is its text, as in to_dict and as item access takes it
    // ("1: a" gives "1", not 1).
    for (const auto& pair : mapping->pairs) {
      // Keys for which scalar_key_text gives no text go through the same schema conversion as
      // values.
      if (const std::optional<std::string_view> key = scalar_key_text(pair)) {
        VESK_PY_ASSIGN_OR_RETURN(PyRef text, new_str(*key));
        if (PyList_Append(list.get(), text.get()) < 0) return DeferredException::fetch();
        continue;
      }
      VESK_PY_RETURN_IF_ERROR(append(*key_of(pair)));
    }
  } else if (const Sequence* sequence = doc.root.as_sequence()) {
    for (const Node& item : sequence->items) VESK_PY_RETURN_IF_ERROR(append(item));
  }
  // The iterator keeps its own reference to the list, so releasing `list` on return does not free
  // it.
  PyRef iterator = PyRef::steal(PyObject_GetIter(list.get()));
  if (!iterator) return DeferredException::fetch();
  return iterator;
}

PyResult<PyRef> document_version(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  return new_str(doc.version);
}

PyResult<PyRef> document_root_type(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  switch (doc.root.kind()) {
    case NodeKind::Mapping: return new_str("mapping");
    case NodeKind::Sequence: return new_str("sequence");
    case NodeKind::Scalar: return new_str("scalar");
    case NodeKind::Null: return new_str("null");
    case NodeKind::Alias: return new_str("alias");
  }
  // Reached only if kind() returns a value outside the five handled above; such a root then reads
  // as "null".
  return new_str("null");
}

PyResult<PyRef> document_revision(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  return new_int(doc.revision);
}

}  // namespace vesk::py
