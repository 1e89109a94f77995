// What a tag asks of a node's value on safe_load's direct road. Pure C++.
//
// Templates and manifests tag many of their values with tags of their own
// ("!Ref Bucket", "!Sub [...]", "!include x.yaml"). When no tag handler and
// no type handler is registered, the value of a node is the one it has
// untagged for every tag but the standard scalar types: "!!str", "!!int",
// "!!float", "!!bool" and "!!null" (however they are spelled: a %TAG
// handle or a verbatim tag that makes the same name counts as "!!") read a
// scalar's text as that type. So the direct road takes such tags on values
// and items; it leaves tagged keys, tagged merge sources and any tag while
// a handler is registered to the tree road.
#ifndef VESK_PYTHON_DIRECT_TAPE_TAGS_H_
#define VESK_PYTHON_DIRECT_TAPE_TAGS_H_

#include <cstdint>
#include <string_view>

#include "kerval/event.h"

namespace vesk::py {

// The standard type a scalar's tag reads its text as; None for every other
// tag (the value is the untagged one).
enum class TagReading : uint8_t { None, Str, Int, Float, Bool, Null };

// The reading of a node tagged `tag` (resolved against its document's %TAG
// directives). Pure C++: the recorder asks it with the interpreter lock
// released.
TagReading tag_reading(const kerval::EventTag& tag);

// Whether tags may stay on the direct road: no tag handler and no type
// handler is registered. Reads two flags, without the interpreter lock.
bool tags_need_no_handlers();

// The name of the standard type of `reading` ("str" ... "null"); empty for
// None.
std::string_view tag_reading_type(TagReading reading);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_TAPE_TAGS_H_
