#include "core/source/document_text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kerval/parser.h"

namespace vesk {
namespace {

// Where one document stands: [start, end) and whether directives came
// before it.
struct DocumentPlace {
  uint64_t start = 0;
  uint64_t end = 0;
  // The text outside documents before this one's "---" marker:
  // [gap_before, marker_at); and where the text after its "..." begins (the
  // end of the text when it has no such marker).
  uint64_t gap_before = 0;
  uint64_t marker_at = 0;
  uint64_t gap_after = 0;
  bool directives = false;
  bool marker = false;
};

uint64_t offset_of(const kerval::Position& position) {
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
  std::vector<DocumentPlace> places;
  uint64_t previous_end = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  for (;;) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) return std::nullopt;
    const kerval::Event& e = *event;
    if (e.kind == kerval::EventKind::StreamEnd) break;
    if (e.kind == kerval::EventKind::DocumentStart) {
      DocumentPlace place;
      place.start = e.marker ? offset_of(e.span.end) : previous_end;
      place.marker = e.marker;
      const uint64_t at = offset_of(e.span.start);
      place.gap_before = previous_end;
      place.marker_at = at;
      place.directives =
          e.version.has_value() || has_directive_line(text.substr(previous_end, at - previous_end));
      places.push_back(place);
    } else if (e.kind == kerval::EventKind::DocumentEnd && !places.empty()) {
      places.back().end = offset_of(e.span.start);
      previous_end = e.marker ? offset_of(e.span.end) : offset_of(e.span.start);
      places.back().gap_after = e.marker ? previous_end : text.size();
    }
  }
  return places;
}

}  // namespace

std::optional<uint64_t> document_end(std::string_view text, std::optional<uint64_t> index) {
  std::optional<std::vector<DocumentPlace>> places = document_places(text);
  if (!places || places->empty() || (index && *index >= places->size())) return std::nullopt;
  return (*places)[index ? *index : places->size() - 1].end;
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

std::optional<DocumentText> document_text(std::string_view text, std::optional<uint64_t> index) {
  std::optional<std::vector<DocumentPlace>> found = document_places(text);
  if (!found) return std::nullopt;
  const std::vector<DocumentPlace>& places = *found;
  if (places.empty()) return std::nullopt;
  if (index && *index >= places.size()) return std::nullopt;
  const size_t at = index ? *index : places.size() - 1;
  const DocumentPlace& place = places[at];
  if (place.directives || place.end < place.start) return std::nullopt;
  DocumentText result;
  std::string_view body = text.substr(place.start, place.end - place.start);
  // The rest of the marker's line: blanks, and its line break when nothing
  // else stands there.
  while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
  if (place.marker && body.starts_with("\r\n")) body.remove_prefix(2);
  if (place.marker && body.starts_with('\n')) body.remove_prefix(1);
  result.body = body;
  if (place.marker && place.gap_before < place.marker_at) {
    result.before = comment_lines(text.substr(place.gap_before, place.marker_at - place.gap_before));
  }
  if (at + 1 == places.size() && place.gap_after < text.size()) {
    result.after = comment_lines(text.substr(place.gap_after));
  }
  return result;
}

}  // namespace vesk
