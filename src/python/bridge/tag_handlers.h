// The tag-handler registry and the module functions that change it.
//
// A tag handler is a Python callable registered under a tag's text (such as
// "!env"); after certain loads it rewrites the text of every scalar carrying
// that tag. Handlers of one tag form a chain ordered by priority (lower first,
// equal priorities in registration order); a handler passes a scalar on to the
// next one by raising YamlTagSkip.
#ifndef VESK_PYTHON_BRIDGE_TAG_HANDLERS_H_
#define VESK_PYTHON_BRIDGE_TAG_HANDLERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/tree/node.h"
#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// Whether any handler is registered; lets a load skip the tree walk.
bool tag_handlers_registered();

// Runs the chain registered under `tag` on one scalar's `text`: the new text
// when a handler returned one, nothing when no handler is registered for the
// tag or every handler skipped. A handler that raises (other than YamlTagSkip)
// or returns a non-str fails the pass with YamlTagError. The chain is copied
// before any handler runs, so handlers may change the registry. Needs the
// interpreter lock.
PyResult<std::optional<std::string>> run_tag_handlers(std::string_view tag,
                                                      std::string_view text);

// Rewrites, in place, the text of every tagged scalar of the tree that is a
// mapping value or sequence item (keys are left alone; aliases are not
// followed) with the chain of its tag text (fmt_tag). A rewritten scalar keeps
// its tag, style, anchor, comment and source range. The first failure ends
// the pass. Needs the interpreter lock.
PyStatus apply_tag_handlers(Node& root);

// Module functions (see module_functions.h for their signatures).
PyResult<PyRef> register_tag(PyObject* module, const CallArgs& args);
PyResult<PyRef> remove_tag(PyObject* module, const CallArgs& args);
PyResult<PyRef> clear_tag_handlers(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_TAG_HANDLERS_H_
