/*
 * Rewrites the outermost flow collection on an edit's path from the tree, in place of exactly its
 * old bytes. enclosing_flow picks the target before the tree changes, and the node pointer it
 * returns stays valid across the edit. rewrite_flow then emits that node in flow style at the
 * column of its line. It detaches the node's comment, anchor and tag during the emit so that they
 * stay in the surrounding text. holds_merge_key guards both steps against subtrees whose merges
 * the tree holds as copies.
 */
#include "core/edit/flow_region.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/emit/emitter.h"

namespace vesk {
namespace {

bool is_flow_collection(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return m->flow_style();
  if (const Sequence* s = node.as_sequence()) return s->flow_style;
  return false;
}

}  // namespace

bool holds_merge_key(const Node& node) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* here = stack.back();
    stack.pop_back();
    if (const Mapping* m = here->as_mapping()) {
      for (const auto& pair : m->pairs) {
        const PairKey key = key_of(pair);
        const Node& value = pair.second;
        // Only keys are tested and only values are pushed, so a "<<" nested inside a collection
        // key is not found.
        if (const Scalar* k = key->as_scalar(); k != nullptr && k->value.view() == "<<") {
          return true;
        }
        stack.push_back(&value);
      }
    } else if (const Sequence* s = here->as_sequence()) {
      for (const Node& item : s->items) stack.push_back(&item);
    }
  }
  return false;
}

std::optional<FlowTarget> enclosing_flow(Node& root, std::span<const PathSegment> container,
                                         bool may_merge) {
  // Prefixes run from the whole path down to the root. A prefix that does not exist is skipped,
  // and the first that does decides the result.
  for (size_t length = container.size() + 1; length-- > 0;) {
    auto walked = collect_path_nodes(root, container.first(length));
    if (!walked) continue;
    // The nodes run from the root down, so the first flow collection met is the outermost. An
    // alias or a node without bytes above it refuses the edit.
    for (Node* node : walked.value()) {
      if (node->kind() == NodeKind::Alias) return std::nullopt;
      const NodeMeta* meta = node->meta();
      if (meta == nullptr || !meta->source_range) return std::nullopt;
      if (!is_flow_collection(*node)) continue;
      if (may_merge && holds_merge_key(*node)) return std::nullopt;
      return FlowTarget{node, *meta->source_range};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<SpliceEdit> rewrite_flow(const FlowTarget& target, std::string_view text) {
  // The properties and the comment stand outside the bytes replaced.
  NodeMeta& meta = *target.node->meta();
  std::optional<Comment> comment = meta.comment();
  std::optional<std::string> anchor = meta.anchor();
  std::optional<Tag> tag = meta.tag();
  meta.comment().reset();
  meta.anchor().reset();
  meta.tag().reset();
  EmitOptions options;
  // The width is made large enough that the emitter never wraps the collection by width.
  options.width = std::numeric_limits<size_t>::max() / 2;
  // The column its lines after the first are indented from: that of the
  // line's first node, past the dashes of the items it starts ("- key: {"
  // goes on right of the key, which a line at the dash's column would end).
  const size_t start = std::min<uint64_t>(target.range.start, text.size());
  const size_t feed = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
  const size_t line = feed == std::string_view::npos ? 0 : feed + 1;
  size_t indent = text.find_first_not_of(' ', line);
  while (indent != std::string_view::npos && indent + 1 < start && text[indent] == '-' &&
         (text[indent + 1] == ' ' || text[indent + 1] == '\t')) {
    indent = text.find_first_not_of(" \t", indent + 1);
  }
  options.indent_offset = (indent == std::string_view::npos ? text.size() : indent) - line;
  auto written = emit_document(*target.node, options);
  // The properties are put back before the result is checked, so a failed emit leaves the node's
  // metadata unchanged.
  meta.comment() = std::move(comment);
  meta.anchor() = std::move(anchor);
  meta.tag() = std::move(tag);
  if (!written) return std::nullopt;
  std::string flow = std::move(written).value();
  while (!flow.empty() && flow.back() == '\n') flow.pop_back();
  if (flow.empty()) return std::nullopt;
  // Output that does not open with a bracket is not flow text, so it is refused.
  if (flow.front() != '[' && flow.front() != '{') return std::nullopt;
  return SpliceEdit{SpliceEdit::Replace{std::move(flow), target.range.start, target.range.end,
                                        target.range},
                    true};
}

}  // namespace vesk
