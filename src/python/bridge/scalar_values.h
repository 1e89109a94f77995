// Python values of scalar texts beyond what a schema's reading gives: integers
// wider than 64 bits, and the YAML standard's own tags for the core types.
//
// The core and yaml1.1 readings type integer texts of 64 bits; a wider
// integer text is an int all the same (Python ints have no size limit), made
// here from its digits. A scalar tagged !!int, !!float, !!bool or !!null is
// read as that type, whatever its style ('!!int "12"' is 12): by the yaml1.1
// reading under that schema, by the core reading otherwise, with the integers
// of any size. A text that does not read as its tag's type is refused with
// YamlTagError naming the tag and the text; it is never quietly kept as a str.
#ifndef VESK_PYTHON_BRIDGE_SCALAR_VALUES_H_
#define VESK_PYTHON_BRIDGE_SCALAR_VALUES_H_

#include <string_view>

#include "core/schema/schema.h"
#include "core/tree/tag.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// True when the schema reads integer texts of any size (core and yaml1.1).
bool reads_wide_integers(const SchemaHandle& schema);

// The int of an integer text that the core reading leaves as text because
// it is wider than 64 bits; an empty handle when `text` is no integer text.
PyResult<PyRef> wide_integer(std::string_view text);

// The value of a scalar tagged with one of the standard core tags (!!str,
// !!int, !!float, !!bool, !!null); an empty handle for any other tag. Type
// handlers registered for the tag come first; the caller asks them before.
PyResult<PyRef> core_tagged_value(const Tag& tag, std::string_view text,
                                  const SchemaHandle& schema);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_SCALAR_VALUES_H_
