/*
 * Turns the parser's document start and end events, passed one at a time to see(), into one
 * DocumentPlace per document in text order. previous_end_ holds where the text after the last
 * finished document begins. Each start event reads it to bound its gap before the marker and
 * pushes a new place. Each end event fills in the back place and moves previous_end_ on for the
 * next document, so an end only counts once a start has been seen.
 */
#include "core/load/document_places.h"

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

uint64_t offset_of(const kerval::Position& position) {
  // An event position without a byte offset counts as offset 0.
  return position.byte_offset.value_or(0);
}

// Whether a line of `lines` begins with "%".
bool has_directive_line(std::string_view lines) {
  for (size_t at = 0; at < lines.size();) {
    if (lines[at] == '%') return true;
    const size_t feed = lines.find('\n', at);
    if (feed == std::string_view::npos) break;
    at = feed + 1;
  }
  return false;
}

// Where the line of a "..." marker that ends at `at` ends, its line break
// included, when only blanks and a comment follow the marker there; `at`
// otherwise.
uint64_t rest_of_marker_line(std::string_view text, uint64_t at) {
  uint64_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '#') {
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
  }
  if (i == text.size()) return i;
  if (text[i] == '\r') return text.substr(i).starts_with("\r\n") ? i + 2 : i + 1;
  // Anything other than a line break after the blanks and comment, as in "... x", leaves the
  // marker line unclaimed, so the result is `at` itself.
  return text[i] == '\n' ? i + 1 : at;
}

}  // namespace

DocumentPlaceRecorder::DocumentPlaceRecorder(std::string_view text)
    : text_(text), previous_end_(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0) {}

void DocumentPlaceRecorder::see(const kerval::Event& e) {
  if (e.kind == kerval::EventKind::DocumentStart) {
    DocumentPlace place;
    // Without "---" a document's content begins where the text after the previous document begins.
    place.start = e.marker ? offset_of(e.span.end) : previous_end_;
    place.marker = e.marker;
    const uint64_t at = offset_of(e.span.start);
    place.gap_before = previous_end_;
    place.marker_at = at;
    place.directives = e.version.has_value() ||
                       has_directive_line(text_.substr(previous_end_, at - previous_end_));
    places_.push_back(place);
  } else if (e.kind == kerval::EventKind::DocumentEnd && !places_.empty()) {
    DocumentPlace& place = places_.back();
    place.end = offset_of(e.span.start);
    previous_end_ = e.marker ? rest_of_marker_line(text_, offset_of(e.span.end))
                             : offset_of(e.span.start);
    place.end_line_end = e.marker ? previous_end_ : place.end;
    place.gap_after = e.marker ? previous_end_ : text_.size();
  }
}

}  // namespace vesk
