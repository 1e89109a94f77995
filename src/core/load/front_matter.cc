#include "core/load/front_matter.h"

#include "core/scalars/unicode_text.h"

namespace vesk {
namespace {

// True when `line` (without its LF) is a closing line: "---", then only
// spaces or tabs, then at most the CR of a CRLF.
bool is_closing_line(std::string_view line) {
  if (!line.starts_with(kFrontMatterMarker)) return false;
  line.remove_prefix(kFrontMatterMarker.size());
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string_view skip_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    const DecodedChar c = decode_utf8_at(text);
    if (!is_unicode_white_space(c.code)) break;
    text.remove_prefix(c.length);
  }
  return text;
}

std::optional<FrontMatterParts> split_front_matter_text(std::string_view rest) {
  if (!rest.starts_with(kFrontMatterMarker)) return std::nullopt;
  // Candidate lines start after a LF; the opening marker's own line never
  // closes.
  size_t line_start = rest.find('\n', kFrontMatterMarker.size());
  while (line_start != std::string_view::npos) {
    ++line_start;
    const size_t line_end = rest.find('\n', line_start);
    const std::string_view line = rest.substr(
        line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                      : line_end - line_start);
    if (is_closing_line(line)) {
      const std::string_view yaml = skip_leading_white_space(rest.substr(
          kFrontMatterMarker.size(), line_start - kFrontMatterMarker.size()));
      if (yaml.empty()) return std::nullopt;
      return FrontMatterParts{
          .yaml = yaml,
          .body = trim_unicode_white_space(
              rest.substr(line_start + kFrontMatterMarker.size())),
      };
    }
    line_start = line_end;
  }
  return std::nullopt;
}

}  // namespace vesk
