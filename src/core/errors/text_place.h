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

// The places of many offsets of one text, asked mostly in rising order (the
// repeated keys of a load): each is counted on from the one asked before it,
// not from the text's start, so that a text's every repeated key costs one
// pass over it instead of one pass each. An offset before the last one asked
// starts again from the text's start.
class TextPlaceFinder {
 public:
  explicit TextPlaceFinder(std::string_view text) : text_(text) {}
  TextPlace at(uint64_t offset);

 private:
  std::string_view text_;
  size_t offset_ = 0;  // of the place found last
  TextPlace place_;    // that place
};

// "line L, column C".
std::string describe_place(const TextPlace& place);

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_TEXT_PLACE_H_
