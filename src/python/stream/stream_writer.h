// The streaming writer behind YAML.dump_stream and YAML.dump_file: the items
// of an iterable written as one YAML stream, one document per item, "---"
// lines between them, in pieces of at least 64 KiB.
//
// A YamlDocument item is written from its tree by the emitter; any other
// item by direct_dump. Items are taken one at a time and the output is
// handed to the sink whenever 65536 bytes have gathered, so memory stays
// bounded by that plus one document's text.
//
// On a failure after the sink was opened, the complete documents gathered
// so far are handed to the sink first: the sink then holds every document
// that preceded the failing item.
#ifndef VESK_PYTHON_STREAM_STREAM_WRITER_H_
#define VESK_PYTHON_STREAM_STREAM_WRITER_H_

#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// The separators the writer puts around the documents.
struct StreamLayout {
  bool explicit_start = false;  // "---" before the first document too
  bool explicit_end = false;    // "..." after the last one
  bool sort_keys = false;       // mapping entries ordered by key text
};

// Writes the items of `iterable` to `file_obj.write(str)`.
PyStatus dump_to_file_object(PyObject* file_obj, PyObject* iterable, const StreamLayout& layout);

// Writes the items of `iterable` to the file at `path` (created or
// truncated, opened with the interpreter lock released).
PyStatus dump_to_path(std::string_view path, PyObject* iterable, const StreamLayout& layout);

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_STREAM_WRITER_H_
