// Document loading: YAML text into one document tree or all of them.
//
// Every load road of the module ends here. A load parses the text once,
// feeds each event with its anchor name to a TreeBuilder, turns the outcome
// into trees or a LoadError, and resolves "<<" merge keys when asked and a
// "<<" scalar was seen. No schema is applied: scalars stay text.
//
// Text that is not well-formed UTF-8 fails like any other parser failure.
//
// Outcome, first match wins: a parser failure (the feeding stops at
// once); else the last duplicate key found; else the depth failure; else
// the trees (after merging, which can fail on its copy budget).
#ifndef VESK_CORE_LOAD_LOAD_H_
#define VESK_CORE_LOAD_LOAD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/load/document_places.h"
#include "core/load/tree_builder.h"
#include "core/tree/node.h"
#include "kerval/parser.h"
#include "kerval/status.h"

namespace vesk {

// Whether `text` holds no document: White_Space alone, after a byte-order
// mark if one leads (the mark is no content). Asked by every load: most
// texts start with a visible ASCII byte, which settles it at once.
bool blank_after_byte_order_mark(std::string_view text);
inline bool holds_no_document(std::string_view text) {
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (first > 0x20 && first < 0x7F) return false;
  }
  return blank_after_byte_order_mark(text);
}

// The text put before a parser failure's own text in LoadError::Message.
inline constexpr std::string_view kParseErrorPrefix = "YAML parse error: ";

// The tree of one document; for a text of several documents the last
// one's. A blank text (only White_Space) or a text of comments gives a
// Null node without metadata.
//
// `hold`, in every load below: when it holds a text that `text` lies in
// (a caller that keeps the text, as an editable document does), the
// tree's texts that are runs of its bytes point into it instead of
// copying them (source_hold.h); the tree then keeps that text alive.
Result<Node, LoadError> load_document(std::string_view text, bool resolve_merges,
                                      uint64_t max_depth, bool allow_duplicate_keys,
                                      SourceHold hold = SourceHold());

// The trees of all documents in order. A blank text gives none; a text of
// comments one Null node.
Result<std::vector<Node>, LoadError> load_all_documents(std::string_view text,
                                                        bool resolve_merges, uint64_t max_depth,
                                                        bool allow_duplicate_keys,
                                                        SourceHold hold = SourceHold());

// As above, and where each document stands in the text, one place per
// tree (document_places.h): the parse that builds the trees notes them. A
// text of comments, whose one Null tree stands for no document of the
// text, has none.
Result<std::vector<Node>, LoadError> load_all_documents(std::string_view text,
                                                        bool resolve_merges, uint64_t max_depth,
                                                        bool allow_duplicate_keys,
                                                        std::vector<DocumentPlace>& places,
                                                        SourceHold hold = SourceHold());

// Feeds every event of `parser`, the stream end included, to `builder`,
// each with the parser's name for its anchor id. Stops at the first parser
// failure and returns it.
// `places`, when given, sees each event too.
kerval::Status drive_tree_builder(kerval::TextParser& parser, TreeBuilder& builder,
                                  DocumentPlaceRecorder* places = nullptr);

// The LoadError of a parser failure: kParseErrorPrefix and the failure's
// display text, which ends with its position; for an alias that names no
// anchor, a note with the alias (the display leaves its name out).
LoadError load_error_from_parse_failure(const kerval::ParseFailure& failure);

// The note that names an alias naming no anchor: "the alias is '*name'".
std::string unknown_alias_note(std::string_view alias_name);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_LOAD_H_
