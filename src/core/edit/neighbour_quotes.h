// The quotes new strings take from the strings beside them.
//
// Files keep a habit: a matrix of versions written ['3.10', '3.11'], a list
// of port mappings each in double quotes. A string an edit adds is written
// in that habit, so that the new line reads like its neighbours:
//   - in a flow collection whose strings all share one quote (keys and
//     values alike), a new plain string takes that quote as well;
//   - in any collection whose quoted strings all use single quotes, a new
//     string that must be quoted anyway takes single quotes rather than the
//     writer's double ones (where single quotes can carry it).
// Only nodes without bytes in the text change: what was loaded keeps the
// style it was written in, so the tree never disagrees with the text.
#ifndef VESK_CORE_EDIT_NEIGHBOUR_QUOTES_H_
#define VESK_CORE_EDIT_NEIGHBOUR_QUOTES_H_

#include <optional>
#include <span>

#include "core/tree/node.h"

namespace vesk {

// The quote every string of the flow collection `stack.back()` shares (the
// new value `fresh` aside), or without strings, that of the nearest
// enclosing collection that has some; none when they differ.
std::optional<ScalarNotation> flow_quotes_for(std::span<Node* const> stack, const Node* fresh);

// Writes the new strings of `node` in `quotes`: plain ones that read as
// text, and must-quote ones when `quotes` is single.
void quote_strings(Node& node, ScalarNotation quotes);

// Whether a new key `key` takes `quotes` (see quote_strings).
bool quotable(const Node& key, ScalarNotation quotes);

// For a value added to `collection`: its must-quote strings take single
// quotes when the collection's quoted values use them and none uses double
// ones. The value it replaces (`replaced`, or `value` itself once in
// place) is no neighbour: a new value is quoted for what it is.
void quote_like_neighbours(Node& value, const Node& collection,
                           const Node* replaced = nullptr);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_NEIGHBOUR_QUOTES_H_
