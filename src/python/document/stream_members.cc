#include "python/document/stream_members.h"

#include <optional>
#include <utility>

#include "core/errors/messages.h"
#include "python/binding/borrow.h"
#include "python/binding/class_table.h"
#include "python/binding/gil.h"
#include "python/binding/py_ref.h"
#include "python/document/document.h"
#include "python/document/document_source.h"

namespace vesk::py {

StreamMembers::StreamMembers(std::vector<std::shared_ptr<const std::string>> parts) {
  slots_.reserve(parts.size());
  for (std::shared_ptr<const std::string>& part : parts) {
    slots_.push_back(Slot{nullptr, std::move(part)});
  }
}

void StreamMembers::join(size_t slot, PyObject* document) {
  slots_[slot].document = document;
  // The document holds its part now.
  slots_[slot].text.reset();
}

void StreamMembers::leave(size_t slot, std::shared_ptr<const std::string> text) noexcept {
  slots_[slot].document = nullptr;
  slots_[slot].text = std::move(text);
}

namespace {

// One document's part while the stream is joined: a text, or a document
// held (alive and borrowed shared) whose part is written from it.
struct HeldPart {
  std::shared_ptr<const std::string> text;
  PyRef object;
  std::optional<SharedBorrow> borrow;
  const DocumentRecord* record = nullptr;
};

}  // namespace

PyResult<std::string> joined_stream(const DocumentRecord& doc) {
  const StreamMembers& members = *doc.stream;
  std::vector<HeldPart> held(members.size());
  size_t size = 0;
  for (size_t slot = 0; slot < members.size(); ++slot) {
    HeldPart& part = held[slot];
    PyObject* object = slot == doc.stream_slot ? nullptr : members.document(slot);
    if (object == nullptr) {
      part.text = slot == doc.stream_slot ? doc.source : members.text(slot);
    } else {
      // Neither freed nor changed until the stream is joined, though the
      // lock is given up meanwhile.
      part.object = PyRef::borrow(object);
      Instance<DocumentRecord>* instance = Instance<DocumentRecord>::of(object);
      VESK_PY_ASSIGN_OR_RETURN(SharedBorrow borrow, SharedBorrow::take(instance->borrow()));
      part.borrow.emplace(std::move(borrow));
      part.record = &instance->record();
      if (!part.record->dirty) {
        part.text = part.record->source;
        part.record = nullptr;
      }
    }
    if (part.text) size += part.text->size();
  }
  Result<std::string, EmitError> joined =
      without_gil_for_text(size, [&]() -> Result<std::string, EmitError> {
        std::string out;
        out.reserve(size);
        for (HeldPart& part : held) {
          if (part.record == nullptr) {
            if (part.text) out += *part.text;
            continue;
          }
          // Written from a copy of the tree: the document is only read.
          Node root = part.record->splice && !part.record->splice->pieces.empty()
                          ? Node()
                          : clone_node(part.record->root);
          Result<std::string, EmitError> own = flushed_text(*part.record, root);
          if (!own) return std::move(own).error();
          out += own.value();
        }
        return out;
      });
  if (!joined) {
    return DeferredException::pending(
        ExceptionKind::kYamlSerializeError,
        translate_message("yaml-serialize-error", {{"detail", fmt_emit_error(joined.error())}}));
  }
  return std::move(joined).value();
}

void leave_stream(DocumentRecord& doc) noexcept {
  if (!doc.stream) return;
  std::shared_ptr<const std::string> text = doc.source;
  if (doc.dirty) {
    try {
      Result<std::string, EmitError> own = flushed_text(doc, doc.root);
      if (own) text = std::make_shared<const std::string>(std::move(own).value());
    } catch (...) {
      // Out of memory: the part as last flushed is the best left.
    }
  }
  doc.stream->leave(doc.stream_slot, std::move(text));
}

}  // namespace vesk::py
