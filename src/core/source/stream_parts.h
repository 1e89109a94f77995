// A stream cut into the texts of its documents.
//
// The documents of one stream are edited apart and written back together.
// Each gets a text of its own, its part: the run of whole lines that
// belongs to it alone -- the comment lines between the previous document
// and its "---", its directives, its "---" line, its content and its "..."
// line -- the first part from the stream's very start (a byte-order mark
// included), the last to the stream's end (the comment lines after it
// included). The parts joined in order are the stream byte for byte, and
// each loads alone as its document, so an edit, a document written anew or
// a reload of one document reads and writes its part alone, and a stream of
// many documents costs each edit no more than a stream of one.
#ifndef VESK_CORE_SOURCE_STREAM_PARTS_H_
#define VESK_CORE_SOURCE_STREAM_PARTS_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/load/document_places.h"

namespace vesk {

// Bytes [start, end) of the stream.
struct StreamPart {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const StreamPart&, const StreamPart&) = default;
};

// The parts of `text`, which loads as `documents` documents standing at
// `places` (load_all_documents notes them). None when the places are not
// one per document, or a part would be white space alone (a document the
// stream reads in Unicode white space, such as a line of U+0085, which a
// text of it alone does not hold). A text of comment lines alone (one document without
// content, no place) is one part.
std::optional<std::vector<StreamPart>> stream_parts(std::string_view text,
                                                    const std::vector<DocumentPlace>& places,
                                                    size_t documents);

// As above, with the places found by a parse of the text (none when it
// does not parse).
std::optional<std::vector<StreamPart>> stream_parts(std::string_view text, size_t documents);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_STREAM_PARTS_H_
