// The text of one document of a stream, as a writer can take it over.
//
// A document's own text keeps everything its tree does not: comments with
// their spacing, blank lines, quoting, the layout of its collections. A
// writer that puts the document into a stream of its own ("---" between
// documents) takes the lines between the document's start marker (or the
// stream's start, or the end of the previous document) and its end: no
// directive, no "---" and no "..." of the text come with them.
#ifndef VESK_CORE_SOURCE_DOCUMENT_BODY_H_
#define VESK_CORE_SOURCE_DOCUMENT_BODY_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

// The text of document `index` (the last when none) of `text`: from after
// its "---" (and the blanks after it) or from where the document begins,
// to where its end marker or the next document begins. None when the text
// does not parse, holds no such document, or the document depends on a
// directive (%TAG, %YAML) the writer would not carry along.
std::optional<std::string_view> document_body(std::string_view text,
                                              std::optional<uint64_t> index);

// Where document `index` (the last when none) of `text` ends: its "..."
// marker, or where the next document or the text's end begins. None as
// for document_body, directives aside.
std::optional<uint64_t> document_end(std::string_view text, std::optional<uint64_t> index);

// The lines of document `index` (the last when none) of `text`, as
// [start, end): from where the text or the previous document's lines end
// (past a byte-order mark, past the line of its "..."), directives and
// "---" line included, to document_end; the whole text when it holds no
// document (comment lines alone) and `index` is none or 0. None as for
// document_end.
std::optional<std::pair<uint64_t, uint64_t>> document_lines(std::string_view text,
                                                           std::optional<uint64_t> index);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_DOCUMENT_BODY_H_
