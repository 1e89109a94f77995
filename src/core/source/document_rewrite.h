// A document written anew into the text it was loaded from.
//
// When an edit cannot be spliced, the whole tree is written out again. The
// text around the root -- a byte-order mark, directives and the "---"
// marker, comment lines above and below it, and the other documents of a
// stream -- is no part of the tree's content, so the new root replaces only
// the old root's lines (root_region.h) and the rest stays byte for byte.
#ifndef VESK_CORE_SOURCE_DOCUMENT_REWRITE_H_
#define VESK_CORE_SOURCE_DOCUMENT_REWRITE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/emit/emit_options.h"
#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/tree/node.h"

namespace vesk {

// The new text of `text` with `root` written with `options` in place of
// the root of its `index`-th document (the last when none). A document
// without content (comment lines, markers) gets the root after them, where
// it ends. Where the document cannot be found (the text no longer loads),
// the result is the root alone, with the text's byte-order mark and line
// ends. New lines end like the text's
// first line. `root` is the same tree again on return (its comment is set
// aside while it is written when the comment stands outside the replaced
// lines).
Result<std::string, EmitError> write_document_anew(std::string_view text,
                                                   std::optional<uint64_t> index, Node& root,
                                                   const EmitOptions& options);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_DOCUMENT_REWRITE_H_
