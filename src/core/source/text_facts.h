// What edits must know of a whole text, read once when it is loaded.
//
// An edit reads only the lines it changes and those of its collections, so
// that it costs the same in a small text and a large one. A few facts of
// the whole text still decide how every edit goes; they are read in one
// pass beside the load (which reads the whole text anyway), not by the
// first edit.
#ifndef VESK_CORE_SOURCE_TEXT_FACTS_H_
#define VESK_CORE_SOURCE_TEXT_FACTS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/source/merge_key_spots.h"

namespace vesk {

struct TextFacts {
  // A carriage return that does not end a line ("\r" without "\n" after
  // it): lines are found by their line feeds, so such a text is written
  // anew instead of spliced.
  bool lone_carriage_return = false;
  // The first line ends with "\r\n": new lines take it too. (A long first
  // line, a flow collection of a whole document, is not read per edit.)
  bool crlf = false;
  // "<<" stands somewhere: a merge key may be at work, and edits look for
  // the mappings that merge.
  bool may_merge = false;
  // Where "<<" and "?" stand, when may_merge.
  std::shared_ptr<const MergeKeySpots> merge_spots;
  // The anchor names the text defines more than once, sorted
  // (dropped_anchors.h): an alias of one in new text is written only with
  // the document anew from the tree, where every alias names what it does
  // in the tree.
  std::vector<std::string> redefined_anchors;
};

TextFacts read_text_facts(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_TEXT_FACTS_H_
