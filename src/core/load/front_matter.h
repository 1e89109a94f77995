// Markdown front matter: a YAML document at the top of a Markdown text,
// between a line that opens with "---" and a later line that is "---".
//
//     ---
//     title: Notes
//     ---
//     # The body
//
// The closing line holds "---" and nothing else but trailing spaces or tabs,
// ended by LF, CRLF or the end of the text. So a "---" inside a value, or an
// indented "---" line of a block scalar, never closes the front matter: in
// YAML such a line cannot end a document either.
//
// Pure text work, no parsing: the caller loads `yaml` as a document.
#ifndef VESK_CORE_LOAD_FRONT_MATTER_H_
#define VESK_CORE_LOAD_FRONT_MATTER_H_

#include <optional>
#include <string_view>

namespace vesk {

inline constexpr std::string_view kFrontMatterMarker = "---";

// The two parts of a text with front matter; views into the text.
struct FrontMatterParts {
  // From after the opening "---" (leading White_Space removed) to the start
  // of the closing line, its end kept: a final "|+" scalar keeps its lines.
  std::string_view yaml;
  // Everything after the closing "---", White_Space removed at both ends.
  std::string_view body;
};

// `text` without its leading White_Space (a byte-order mark is not white
// space): where the opening marker must stand.
std::string_view skip_leading_white_space(std::string_view text);

// The parts of `rest` (a text whose leading White_Space is already skipped),
// or nothing when it has no usable front matter: it does not begin with
// "---", no closing line follows, or only White_Space stands between the
// markers.
std::optional<FrontMatterParts> split_front_matter_text(std::string_view rest);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_FRONT_MATTER_H_
