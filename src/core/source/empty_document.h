// Where the first content of a document that has none goes.
//
// A document of comment lines alone (a config template: "# settings go
// here") loads as an empty node with no text of its own. Writing a whole
// new document over it would lose those lines, so the first entry set into
// such a document is written after them instead, and the text keeps every
// byte it had.
#ifndef VESK_CORE_SOURCE_EMPTY_DOCUMENT_H_
#define VESK_CORE_SOURCE_EMPTY_DOCUMENT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The end of `text` when the text holds no content: only blank lines,
// comment lines, directives and at most one "---" line (with nothing but a
// comment after it).
std::optional<uint64_t> empty_document_end(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_EMPTY_DOCUMENT_H_
