// The documents of one stream, whose `source()` is the stream as all of
// them now stand.
//
// parse_all_docs gives each document its own part of the stream as its text
// (core/source/stream_parts.h), so that an edit, a flush or a reload of one
// costs what its part does, however many documents the stream holds. The
// user writes `source()` of any one of them back to the file: it is the
// whole stream, every document's part with that document's edits, joined
// in order (the text `dump_stream` of the documents writes).
//
// The members know each living document by its object, borrowed: they keep
// no document alive, and no document keeps another alive, so dropping the
// documents frees them. A document that goes away leaves its part, with its
// edits, to the members, so the others' source() still holds them.
#ifndef VESK_PYTHON_DOCUMENT_STREAM_MEMBERS_H_
#define VESK_PYTHON_DOCUMENT_STREAM_MEMBERS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "python/binding/py_result.h"
#include "python/binding/python.h"

namespace vesk::py {

struct DocumentRecord;

class StreamMembers {
 public:
  // `parts`: each document's text as loaded, in the stream's order.
  explicit StreamMembers(std::vector<std::shared_ptr<const std::string>> parts);

  size_t size() const { return slots_.size(); }

  // From now on the part of `slot` is what the YamlDocument `document`
  // (borrowed) holds.
  void join(size_t slot, PyObject* document);
  // The document of `slot` goes away; `text` is its part as it stands.
  void leave(size_t slot, std::shared_ptr<const std::string> text) noexcept;

  // The living document of `slot` (borrowed), or null when its part is
  // held here.
  PyObject* document(size_t slot) const { return slots_[slot].document; }
  // The part held here for a document that went away (or never came).
  const std::shared_ptr<const std::string>& text(size_t slot) const { return slots_[slot].text; }

 private:
  struct Slot {
    PyObject* document = nullptr;
    std::shared_ptr<const std::string> text;
  };
  std::vector<Slot> slots_;
};

// The whole stream of `doc`, a document of parse_all_docs whose own edits
// are flushed: its own part and every other document's part as a flush of
// that document would leave it (the others stay as they are). Fails with
// RuntimeError while another document of the stream is being changed (by
// another thread, or by the call that is under way), and with
// YamlSerializeError when one of them cannot be written.
PyResult<std::string> joined_stream(const DocumentRecord& doc);

// What a document of a stream leaves the others when it goes: its part as
// a flush would leave it (as last flushed should that fail).
void leave_stream(DocumentRecord& doc) noexcept;

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_STREAM_MEMBERS_H_
