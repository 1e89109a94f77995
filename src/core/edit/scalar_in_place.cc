/*
 * Lets a set that swaps one scalar for another change only the old scalar's bytes in the text.
 * scalar_in_place runs before the tree changes: it accepts only a plain or quoted scalar with a
 * range on one line whose parent is a block collection, and records that range with its anchor and
 * tag. rewrite_scalar_in_place runs after the change and emits the new node alone. It returns a
 * replacement of exactly those bytes when the properties still match and the emitted text is one
 * line.
 */
#include "core/edit/scalar_in_place.h"

#include <limits>
#include <string>
#include <utility>

#include "core/emit/emitter.h"

namespace vesk {
namespace {

bool is_flow_scalar(const Scalar& scalar) {
  return scalar.style == ScalarNotation::Plain || scalar.style == ScalarNotation::SingleQuoted ||
         scalar.style == ScalarNotation::DoubleQuoted;
}

}  // namespace

std::optional<OldScalar> scalar_in_place(Node& root, std::span<const PathSegment> path,
                                           std::string_view text) {
  // An empty path names the root, which has no parent; any other path gives the stack at least two
  // nodes for the next lines.
  if (path.empty()) return std::nullopt;
  auto walked = collect_path_nodes(root, path);
  if (!walked) return std::nullopt;
  const std::vector<Node*>& stack = walked.value();
  const Node& parent = *stack[stack.size() - 2];
  if (const Mapping* m = parent.as_mapping(); m != nullptr && m->flow_style()) return std::nullopt;
  if (const Sequence* s = parent.as_sequence(); s != nullptr && s->flow_style) return std::nullopt;
  const Scalar* old = stack.back()->as_scalar();
  if (old == nullptr || !is_flow_scalar(*old) || !old->meta.source_range) return std::nullopt;
  const SourceRange range = *old->meta.source_range;
  if (range.start >= range.end || range.end > text.size()) return std::nullopt;
  // A scalar whose bytes span a line break is refused.
  if (text.substr(range.start, range.end - range.start).find_first_of("\r\n") !=
      std::string_view::npos) {
    return std::nullopt;
  }
  return OldScalar{range, old->meta.anchor(), old->meta.tag()};
}

std::optional<SpliceEdit> rewrite_scalar_in_place(Node& root, std::span<const PathSegment> path,
                                                  const OldScalar& old) {
  auto walked = collect_path_nodes(root, path);
  if (!walked) return std::nullopt;
  Node& node = *walked.value().back();
  Scalar* scalar = node.as_scalar();
  if (scalar == nullptr || !is_flow_scalar(*scalar)) return std::nullopt;
  // The old anchor and tag stay in the text before the replaced bytes, so they must be unchanged.
  if (scalar->meta.anchor() != old.anchor || scalar->meta.tag() != old.tag) return std::nullopt;
  // The properties stand before the old bytes and the comment after them:
  // only the scalar itself is written.
  std::optional<Comment> comment = scalar->meta.comment();
  std::optional<std::string> anchor = scalar->meta.anchor();
  std::optional<Tag> tag = scalar->meta.tag();
  scalar->meta.comment().reset();
  scalar->meta.anchor().reset();
  scalar->meta.tag().reset();
  EmitOptions options;
  // A near-unbounded width keeps the emitter from folding the scalar onto several lines.
  options.width = std::numeric_limits<size_t>::max() / 2;
  auto text = emit_document(node, options);
  // The properties are restored before the result is checked, so the node keeps them even when
  // this returns none.
  scalar->meta.comment() = std::move(comment);
  scalar->meta.anchor() = std::move(anchor);
  scalar->meta.tag() = std::move(tag);
  if (!text) return std::nullopt;
  std::string written = std::move(text).value();
  // Drops the emitter's final line break.
  if (!written.empty() && written.back() == '\n') written.pop_back();
  if (written.empty() || written.find('\n') != std::string::npos || written.front() == '#') {
    return std::nullopt;
  }
  return SpliceEdit{
      SpliceEdit::Replace{std::move(written), old.range.start, old.range.end, old.range}, true};
}

}  // namespace vesk
