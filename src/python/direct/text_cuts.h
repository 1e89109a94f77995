// Where a large text can be cut into pieces that are parsed on threads of
// their own, each as a text by itself, for safe_load's direct road.
//
// Large texts are nearly always one long collection: a sequence of records
// at the left margin, or a mapping of many entries a level or two down
// ("services:" and then a thousand services). A line that starts an entry of
// that collection (the same indentation, "- " or a key) is a place where the
// parse holds nothing but the open collections around it: no flow
// collection, quoted or block scalar spans the line break, as the piece
// before it then could not be parsed alone. So the text from such a line to
// the next cut parses by itself into the entries that the whole parse puts
// in that collection.
//
// TextCuts only finds the lines; whether the pieces really fit together is
// checked by their parses (TapeRecorder's pieces, direct_load.cc), which
// step aside when not: the cuts are a guess that is checked, never trusted.
#ifndef VESK_PYTHON_DIRECT_TEXT_CUTS_H_
#define VESK_PYTHON_DIRECT_TEXT_CUTS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk::py {

struct TextCuts {
  // The indentation of the lines cut at, in spaces.
  size_t column = 0;
  // The lines start sequence entries ("- "); otherwise mapping keys.
  bool sequence = false;
  // The start of each piece (the first is 0), in text order; one piece
  // alone: the text is not cut.
  std::vector<size_t> starts;
  // The start of the last line before the first cut that is written as the
  // cut lines are: an entry of the collection the cuts continue, which the
  // first piece's parse identifies.
  size_t last_entry_before_cut = 0;
  // Where the text after the collection starts (the text's size when the
  // collection runs to its end): the first line after the last cut that
  // holds something and is less indented than the cut lines, or a sequence
  // cut at the same indentation by a line that is no entry, or a document
  // marker. The last piece ends there, and the first piece goes on with it:
  // it holds what the collection is in.
  size_t tail = 0;
};

// Cuts `text` into at most `pieces` pieces of about equal size, or leaves it
// whole when it finds no level to cut at.
TextCuts find_text_cuts(std::string_view text, size_t pieces);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_TEXT_CUTS_H_
