// The text of one document of a stream, as a writer can take it over.
//
// A document's own text keeps everything its tree does not: comments with
// their spacing, blank lines, quoting, the layout of its collections. A
// writer that puts the document into a stream of its own ("---" between
// documents) takes the lines between the document's start marker (or the
// stream's start, or the end of the previous document) and its end: no
// directive, no "---" and no "..." of the text come with them.
#ifndef VESK_CORE_SOURCE_DOCUMENT_TEXT_H_
#define VESK_CORE_SOURCE_DOCUMENT_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load/document_places.h"

namespace vesk {

// What a writer takes of one document of a stream. `body`: from after its
// "---" (and the blanks after it) or from where the document begins, to
// where its end marker or the next document begins. The comment lines a
// stream holds outside every document come along with the document beside
// them, so that a stream written back document by document keeps them:
// `before`, those between the previous document's end (or the stream's
// start) and this document's "---"; `after`, for the text's last document,
// those after its "..." marker. Each is empty when it holds no comment.
// `start_marker`: the document's own "---" as its text wrote it, with what
// stood between it and `body` on its line ("--- " before a root on the
// marker's line, "---\n" alone); `end_marker`: its "..." line, line break
// included. Both are empty when the document has no such marker, so a
// writer that has them writes the document back byte for byte.
struct DocumentText {
  std::string_view before;
  std::string_view start_marker;
  std::string_view body;
  std::string_view end_marker;
  std::string_view after;
};

// The documents of one stream's text, found by one parse of it, so that a
// writer taking many documents of the same stream parses it once (a
// thousand documents of one manifest are a thousand lookups, not a
// thousand parses). Holds a view of the text: the text must outlive it.
class StreamDocuments {
 public:
  // None when the text does not parse.
  static std::optional<StreamDocuments> of(std::string_view text);

  // As document_text and document_end below.
  std::optional<DocumentText> text_of(std::optional<uint64_t> index) const;
  std::optional<uint64_t> end_of(std::optional<uint64_t> index) const;

  // Where one document stands (document_places.h).
  using Place = DocumentPlace;
  // Every document's place, in the text's order.
  const std::vector<Place>& places() const { return places_; }

 private:
  StreamDocuments(std::string_view text, std::vector<Place> places);

  std::string_view text_;
  std::vector<Place> places_;
};

// The text of document `index` (the last when none) of `text`. None when
// the text does not parse, holds no such document, or the document depends
// on a directive (%TAG, %YAML) the writer would not carry along.
std::optional<DocumentText> document_text(std::string_view text, std::optional<uint64_t> index);

// Where document `index` (the last when none) of `text` ends: its "..."
// marker, or where the next document or the text's end begins. None as
// for document_text, directives aside.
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

#endif  // VESK_CORE_SOURCE_DOCUMENT_TEXT_H_
