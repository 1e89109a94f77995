// Entries written with indicators of their own: a key after "?" and a
// value after ":" at the start of a line.
//
// A key that is a collection, a long or multi-line key, or one the writer
// chose to set apart is written after "?", on the indicator's line
// ("? a", "? [a, b]", "? |") or on the lines below it ("?" alone, the key
// indented under it); its value then follows after ":" at the entry's
// column ("? a" then ": 1"). The key's source range starts at the key
// itself, so the entry's first line, its column and the lines it runs over
// are read from the text around it.
#ifndef VESK_CORE_SOURCE_EXPLICIT_KEYS_H_
#define VESK_CORE_SOURCE_EXPLICIT_KEYS_H_

#include <cstdint>
#include <string_view>

#include "core/source/line_index.h"

namespace vesk {

// Where the mapping entry whose key starts at `key_start` begins: the "?"
// before the key and its properties, on the key's line or, when they begin
// their line, alone on a line above (blank and comment lines between);
// without a "?", the first property ("&k a") or the key.
uint64_t entry_start(std::string_view text, const LineIndex& lines, uint64_t key_start);

// Whether a line's content at `p` (after its indentation) is the ":" that
// introduces an explicit entry's value: ":" followed by a blank or the line's
// end. No key written without "?" can begin so.
bool is_value_indicator(std::string_view text, uint64_t p);

// Where the text of a value whose source range ends at `end` ends: an
// empty value stands at the ":" that introduced it (a lone ":" on the line
// below "? a", or after an empty key), and that indicator is its entry's
// text too, so it is taken in; `end` otherwise.
uint64_t past_empty_value(std::string_view text, uint64_t start, uint64_t end);

// Where the text of an explicit entry whose value carries no source range
// (an alias) ends: after its key, which ends at `key_end`, the ":" line at
// the entry's `column` (comment and blank lines between) holds the value;
// the end of that line's content, or `key_end` when no such line follows.
uint64_t past_value_indicator(std::string_view text, const LineIndex& lines, uint64_t key_end,
                              uint64_t column);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_EXPLICIT_KEYS_H_
