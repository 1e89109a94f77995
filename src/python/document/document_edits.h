// The edits of a YamlDocument: item assignment and deletion, _set_path,
// _delete_path, _append_path, _insert_path and _rename_path.
//
// Every edit runs one pipeline: the path and the new value are converted
// with the interpreter lock held; then, with it released, the pending splice
// is started when this is the first edit since the load and the source may
// be spliced, the tree is changed (document_edit.h) and the same change is
// applied to the splice -- or the splice is given up, and the next flush
// writes the whole tree anew. A successful edit counts in `revision` and
// marks the document dirty; a failed one changes neither, nor the tree, and
// raises YamlEditError "edit failed: <detail>" with the untranslated detail
// code.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_EDITS_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_EDITS_H_

#include <vector>

#include "core/edit/source_regions.h"
#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"

namespace vesk::py {

// The segments of a path: each a str (a key) or an int of 64 bits (a
// position). `segments` must be a sequence other than a str (TypeError
// naming `segments`); an element of another kind fails with YamlEditError
// "ValueError: segment must be str or int".
PyResult<std::vector<PathSegment>> path_segments(const CallArgs& args, size_t i);

PyResult<PyRef> document_setitem(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_delitem(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_set_path(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_delete_path(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_append_path(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_insert_path(DocumentRecord& doc, PyObject* self, const CallArgs& args);
PyResult<PyRef> document_rename_path(DocumentRecord& doc, PyObject* self, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_EDITS_H_
