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
  facts.may_merge = text.find("<<") != std::string_view::npos;
  facts.redefined_anchors = redefined_anchor_names(text);
  return facts;
}

}  // namespace vesk
