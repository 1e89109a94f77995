// The direct road of safe_load and safe_loads: Python values made from the
// parse events of a text, with no document tree in between.
//
// Most texts hold nothing but mappings, sequences and untagged scalars with
// distinct keys, and many add anchors, aliases and "<<" merge keys (CI
// pipelines, compose files, manifests). For those the tree and its
// conversion add nothing to the result but their cost (nodes, hashed key
// tables, a merge pass over copies, a second walk), so the text is parsed,
// with the interpreter lock released, into a flat tape of its nodes, and the
// values are made from the tape (a large text is parsed on a worker thread
// while the values of what is parsed so far are made: load_tape.h): an alias is a fresh copy of the value its
// node made, a merging mapping takes copies of its sources' pairs. Anything
// the tree road treats specially makes the direct road step aside before
// any value is returned or any error is raised, and the caller takes the
// tree road from the start, which then gives the result, exception and
// message: a tag while a tag or type handler is registered, a tagged key or
// merge source (other tags stay: tape_tags.h), an anchor name
// used twice in a document, an anchored or alias key, an alias of a node
// still open, a "<<" that is quoted, repeated, outside a key or whose value
// is not a merge source, an anchor inside a merge source written in place,
// merged pairs holding an alias of a node inside the merging mapping (see
// TapeRecorder), copies that could pass the tree road's expansion or merge
// budgets (counted so as never to fall short of its counts), a collection
// as a key, a %YAML directive, a second document (for safe_load), a text
// without documents, nesting as deep as `max_depth`, a blank text, any
// parse failure, and two keys of one mapping that make the same str
// (repeated keys, refused or replaced). A value made
// here is therefore the one the tree road makes: scalars are typed by the
// same function (typed_plain_value), but for the common forms that
// quick_typing settles from their first bytes exactly as it would, and a
// scalar tagged with a standard type by the tree road's own reading; keys are
// their text.
#ifndef VESK_PYTHON_DIRECT_DIRECT_LOAD_H_
#define VESK_PYTHON_DIRECT_DIRECT_LOAD_H_

#include <cstdint>
#include <string_view>

#include "core/schema/schema.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// The value of `text` (one document) by the direct road, or an empty handle
// when the text needs the tree road; never an exception of its own. `text`
// must stay unchanged while the lock is released (the UTF-8 of a str).
// Needs the interpreter lock.
PyResult<PyRef> direct_safe_load(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth);

// The same for safe_loads: the list of the values of every document of
// `text`, or an empty handle.
PyResult<PyRef> direct_safe_loads(std::string_view text, const SchemaHandle& schema,
                                  uint64_t max_depth);

// Whether the direct road is taken at all: it is unless the environment
// variable VESK_YAML_TREE_ROAD is set (read once), which the tests use to
// compare both roads on the same inputs.
bool direct_road_enabled();

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_DIRECT_LOAD_H_
