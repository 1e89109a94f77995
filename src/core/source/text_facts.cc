/*
 * Reads each fact from the whole text in one scan: whether a "\r" stands without "\n" after it,
 * the first line's break, whether "<<" occurs (with its spots), and which anchors are defined
 * twice.
 */
#include "core/source/text_facts.h"

#include "core/source/dropped_anchors.h"

namespace vesk {

TextFacts read_text_facts(std::string_view text) {
  TextFacts facts;
  for (size_t r = text.find('\r'); r != std::string_view::npos; r = text.find('\r', r + 1)) {
    if (r + 1 >= text.size() || text[r + 1] != '\n') {
      facts.lone_carriage_return = true;
      break;
    }
  }
  const size_t first_break = text.find('\n');
  // Only the first line break decides, so "a\r\nb\nc" counts as crlf.
  facts.crlf = first_break != std::string_view::npos && first_break > 0 &&
               text[first_break - 1] == '\r';
  facts.may_merge = text.find("<<") != std::string_view::npos;
  if (facts.may_merge) facts.merge_spots = std::make_shared<const MergeKeySpots>(text);
  facts.redefined_anchors = redefined_anchor_names(text);
  return facts;
}

}  // namespace vesk
