#include "core/source/stream_parts.h"

#include <algorithm>

#include "core/scalars/unicode_text.h"
#include "core/source/document_text.h"

namespace vesk {
namespace {

// `at`, or where the line holding it ends (its line break included) when
// `at` is not at a line's start.
uint64_t line_start_from(std::string_view text, uint64_t at) {
  if (at == 0 || at >= text.size()) return std::min<uint64_t>(at, text.size());
  const char before = text[at - 1];
  if (before == '\n' || (before == '\r' && text[at] != '\n')) return at;
  for (uint64_t i = at; i < text.size(); ++i) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return i + 1;
  }
  return text.size();
}

}  // namespace

std::optional<std::vector<StreamPart>> stream_parts(std::string_view text, size_t documents) {
  std::optional<StreamDocuments> found = StreamDocuments::of(text);
  if (!found) return std::nullopt;
  return stream_parts(text, found->places(), documents);
}

std::optional<std::vector<StreamPart>> stream_parts(std::string_view text,
                                                    const std::vector<DocumentPlace>& places,
                                                    size_t documents) {
  if (places.empty() && documents == 1) return std::vector<StreamPart>{{0, text.size()}};
  if (places.size() != documents || documents == 0) return std::nullopt;
  std::vector<StreamPart> parts(documents);
  for (size_t i = 1; i < documents; ++i) {
    const DocumentPlace& place = places[i];
    // What stood after the previous document's end on its line (the rest
    // of a "..." line, a comment after content) is that document's.
    uint64_t start = line_start_from(text, place.gap_before);
    start = std::min(start, place.marker ? place.marker_at : place.start);
    if (start < parts[i - 1].start) return std::nullopt;
    parts[i - 1].end = start;
    parts[i].start = start;
  }
  parts.back().end = text.size();
  // A part of white space alone loads as no document at all (as a text of
  // Unicode white space does, though the stream read a scalar in it).
  for (const StreamPart& part : parts) {
    if (trim_unicode_white_space(text.substr(part.start, part.end - part.start)).empty()) {
      return std::nullopt;
    }
  }
  return parts;
}

}  // namespace vesk
