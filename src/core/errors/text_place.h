// TextPlace: where something stands in a text, counted as an editor shows
// it. The failures of the tree builder and the Python layer carry byte
// offsets; people look for lines and columns.
#ifndef VESK_CORE_ERRORS_TEXT_PLACE_H_
#define VESK_CORE_ERRORS_TEXT_PLACE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// A line (from 1; a line feed, a carriage return and the pair of them each
// end one) and a column (from 1, in characters: a UTF-8 sequence is one).
struct TextPlace {
  uint64_t line = 1;
  uint64_t column = 1;
};

// The place of byte `offset` of `text` (an offset past the end counts as the
// end).
TextPlace text_place_at(std::string_view text, uint64_t offset);

// "line L, column C".
std::string describe_place(const TextPlace& place);

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_TEXT_PLACE_H_
