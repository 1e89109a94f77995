// The paths of a YamlDocument's nodes, in the form the path edits take.
//
// A path is a tuple of segments from the root: a mapping key as the str of
// its text as written (no schema: the key 1 is "1"), a sequence position as
// an int from 0. The root's path is (). Walks go depth first in document
// order, enter only entries whose key is a scalar (a complex key hides its
// whole entry, since no key segment can name it), and never follow an alias
// to its anchor. They use their own stack, so trees of any depth are walked.
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_WALKS_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_WALKS_H_

#include "core/tree/node.h"
#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"

namespace vesk::py {

// The path of every node: collections, scalars, nulls and aliases.
PyResult<PyRef> collect_node_paths(const Node& root);

// The paths of the nodes that hold a value: scalars and nulls.
PyResult<PyRef> collect_scalar_paths(const Node& root);

PyResult<PyRef> document_walk_paths(const DocumentRecord& doc, PyObject* self,
                                    const CallArgs& args);
PyResult<PyRef> document_scalar_paths(const DocumentRecord& doc, PyObject* self,
                                      const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_WALKS_H_
