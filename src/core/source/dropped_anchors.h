// Anchors that a change of the text would take away from aliases after it.
//
// A text may define an anchor the tree does not hold where the text has
// it: inside a value a repeated key overrode (a load that allows repeated
// keys keeps the last value; the anchored node an alias named moves to
// that alias's place in the tree, while the text keeps the alias). A
// change that removes such a definition leaves the alias naming an
// earlier anchor of its name, or none. Such a change is refused, and the
// document is written from the tree, where the anchored node stands.
#ifndef VESK_CORE_SOURCE_DROPPED_ANCHORS_H_
#define VESK_CORE_SOURCE_DROPPED_ANCHORS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Whether replacing `text`[start, end) by `replacement` removes an anchor
// definition ("&name") that "*name" after `end` may name: the replacement
// defines the name fewer times than the replaced text did. Reads the text alone: "&name" or
// "*name" in a comment is passed over where the line shows it is one (a
// "#" after a blank, no quote before it), and counts elsewhere, inside a
// quoted scalar too: that only costs a wider write.
bool drops_named_anchor(std::string_view text, uint64_t start, uint64_t end,
                        std::string_view replacement);

// Whether `moved`, text that stood after `text`[start, end) and is written
// before it instead (a repeated key's value, written at the key's first
// place), changes what an alias names: it defines a name that the text it
// passes defines or aliases, or aliases a name that text defines. Reads the
// text alone, as above.
bool moves_across_anchors(std::string_view text, uint64_t start, uint64_t end,
                          std::string_view moved);

// The anchor names `text` defines more than once, sorted. Where a name is
// defined again, which definition an alias names hangs on where the alias
// stands in the text, and the tree may not hold every definition the text
// does (a value a repeated key overrode keeps its anchors in the text
// alone): an alias the tree writes at a new place may name another
// definition there than it names in the tree. Reads the text alone, as
// above.
std::vector<std::string> redefined_anchor_names(std::string_view text);

// The names of the anchors defined in [start, end) of `text` (outside
// comments), each once.
std::vector<std::string> anchor_names_defined(std::string_view text, uint64_t start,
                                              uint64_t end);

// Whether `written` holds an alias ("*name") of one of `names` (sorted).
bool aliases_any_of(std::string_view written, const std::vector<std::string>& names);

// Whether an alias of one of `names` stands in `text` before any definition
// of its name (reading the text alone, as above): it then names nothing.
bool aliases_before_definition(std::string_view text, const std::vector<std::string>& names);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_DROPPED_ANCHORS_H_
