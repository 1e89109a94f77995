#include "core/source/document_text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kerval/parser.h"

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of `gap` (text outside every document: blanks, comments, the
// rest of a marker's line) from its first comment on, or nothing when it
// holds none.
std::string_view comment_lines(std::string_view gap) {
  const size_t hash = gap.find('#');
  if (hash == std::string_view::npos) return {};
  // From the start of the comment's line, unless that line began before
  // the gap (a comment after "..." on its line starts at the '#').
  const size_t line = gap.rfind('\n', hash);
  return gap.substr(line == std::string_view::npos ? hash : line + 1);
}

// The places of the documents of `text`; none when it does not parse.
std::optional<std::vector<DocumentPlace>> document_places(std::string_view text) {
  kerval::TextParser parser(text);
  DocumentPlaceRecorder recorder(text);
  for (;;) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) return std::nullopt;
    if (event->kind == kerval::EventKind::StreamEnd) break;
    recorder.see(*event);
  }
  return std::move(recorder.places());
}

}  // namespace

StreamDocuments::StreamDocuments(std::string_view text, std::vector<Place> places)
    : text_(text), places_(std::move(places)) {}

std::optional<StreamDocuments> StreamDocuments::of(std::string_view text) {
  std::optional<std::vector<DocumentPlace>> places = document_places(text);
  if (!places) return std::nullopt;
  return StreamDocuments(text, std::move(*places));
}

std::optional<std::pair<uint64_t, uint64_t>> document_lines(std::string_view text,
                                                           std::optional<uint64_t> index) {
  std::optional<std::vector<DocumentPlace>> places = document_places(text);
  if (!places) return std::nullopt;
  // A text of comment lines and blank lines alone holds no document; it is
  // the lines of the empty one a load makes of it.
  if (places->empty() && (!index || *index == 0)) {
    return std::make_pair<uint64_t, uint64_t>(
        text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0, text.size());
  }
  if (places->empty() || (index && *index >= places->size())) return std::nullopt;
  const DocumentPlace& place = (*places)[index ? *index : places->size() - 1];
  uint64_t start = place.gap_before;
  // The rest of an earlier document's "..." line is that document's.
  if (start > 0 && start < text.size() && text[start - 1] != '\n') {
    const size_t feed = text.find('\n', start);
    start = feed == std::string_view::npos ? text.size() : feed + 1;
  }
  return std::make_pair(std::min<uint64_t>(start, place.end), place.end);
}

std::optional<uint64_t> StreamDocuments::end_of(std::optional<uint64_t> index) const {
  if (places_.empty() || (index && *index >= places_.size())) return std::nullopt;
  return places_[index ? *index : places_.size() - 1].end;
}

std::optional<DocumentText> StreamDocuments::text_of(std::optional<uint64_t> index) const {
  const std::vector<DocumentPlace>& places = places_;
  const std::string_view text = text_;
  if (places.empty()) return std::nullopt;
  if (index && *index >= places.size()) return std::nullopt;
  const size_t at = index ? *index : places.size() - 1;
  const DocumentPlace& place = places[at];
  if (place.directives || place.end < place.start) return std::nullopt;
  DocumentText result;
  uint64_t body_end = place.end;
  // Blank lines that end the text after the last document's content
  // (after a flow collection, which ends the document at its line) are
  // its own: the document written back keeps them.
  if (at + 1 == places.size() && place.end_line_end == place.end &&
      text.find_first_not_of(" \t\r\n", place.end) == std::string_view::npos) {
    // (the line break of the content's own line alone is the writer's)
    const size_t feed = text.find_first_of("\r\n", place.end);
    const size_t next = feed == std::string_view::npos ? text.size()
                        : text.substr(feed).starts_with("\r\n") ? feed + 2
                                                                 : feed + 1;
    if (next < text.size()) body_end = text.size();
  }
  std::string_view body = text.substr(place.start, body_end - place.start);
  // The rest of the marker's line: blanks, and its line break when nothing
  // else stands there. Without a marker the body starts a line, and its
  // blanks are the indentation of its first content ("  - a").
  if (place.marker) {
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    if (body.starts_with("\r\n")) {
      body.remove_prefix(2);
    } else if (body.starts_with('\n') || body.starts_with('\r')) {
      body.remove_prefix(1);
    }
  }
  result.body = body;
  if (place.marker) {
    const uint64_t body_at = static_cast<uint64_t>(body.data() - text.data());
    result.start_marker = text.substr(place.marker_at, body_at - place.marker_at);
  }
  result.end_marker = text.substr(place.end, place.end_line_end - place.end);
  if (place.marker && place.gap_before < place.marker_at) {
    result.before = comment_lines(text.substr(place.gap_before, place.marker_at - place.gap_before));
  }
  if (at + 1 == places.size() && place.gap_after < text.size()) {
    result.after = comment_lines(text.substr(place.gap_after));
  }
  return result;
}

std::optional<uint64_t> document_end(std::string_view text, std::optional<uint64_t> index) {
  std::optional<StreamDocuments> documents = StreamDocuments::of(text);
  return documents ? documents->end_of(index) : std::nullopt;
}

std::optional<DocumentText> document_text(std::string_view text, std::optional<uint64_t> index) {
  std::optional<StreamDocuments> documents = StreamDocuments::of(text);
  return documents ? documents->text_of(index) : std::nullopt;
}

}  // namespace vesk
