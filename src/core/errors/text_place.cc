/*
 * Turns byte offsets into the lines and columns an editor shows. text_place_at counts from the
 * text's start on every call. TextPlaceFinder::at instead carries a running place from the offset
 * it was asked last, and describe_place formats the result.
 */
#include "core/errors/text_place.h"

#include <algorithm>

namespace vesk {

TextPlace text_place_at(std::string_view text, uint64_t offset) {
  const size_t end = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
  TextPlace place;
  size_t line_start = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++place.line;
      line_start = i + 1;
    }
  }
  for (size_t i = line_start; i < end; ++i) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++place.column;
  }
  return place;
}

TextPlace TextPlaceFinder::at(uint64_t offset) {
  const size_t end = static_cast<size_t>(std::min<uint64_t>(offset, text_.size()));
  // An offset earlier than the last one asked cannot be counted backward, so the count starts over
  // from the text's start.
  if (end < offset_) {
    offset_ = 0;
    place_ = TextPlace();
  }
  // The bytes from offset_ on: a line break starts the column again.
  for (size_t i = offset_; i < end; ++i) {
    const char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) {
      ++place_.line;
      place_.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++place_.column;
    }
  }
  // The clamped offset is kept, so a later call with an offset past the end continues from the
  // end.
  offset_ = end;
  return place_;
}

std::string describe_place(const TextPlace& place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

}  // namespace vesk
