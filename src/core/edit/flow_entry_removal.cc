/*
 * Takes one key out of a flow mapping as a deletion of its bytes. It walks the path to the
 * mapping, refusing any alias or node without bytes on the way. It then finds the entry's span and
 * its separator through flow_entry_span and flow_entry_with_separator, and erases the pair from
 * the tree only after every check has passed, so a refusal leaves the tree as it was.
 */
#include "core/edit/flow_entry_removal.h"

#include <string>
#include <vector>

#include "core/edit/flow_entries.h"
#include "core/edit/source_regions.h"
#include "core/tree/node_properties.h"

namespace vesk {

std::optional<SpliceEdit> remove_flow_entry(Node& root, std::span<const PathSegment> path,
                                            const EditSource& src) {
  if (path.empty()) return std::nullopt;
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return std::nullopt;
  for (const Node* node : walked.value()) {
    if (node->kind() == NodeKind::Alias || range_of(*node) == nullptr) return std::nullopt;
  }
  Mapping* m = walked.value().back()->as_mapping();
  const std::string* key = std::get_if<std::string>(&path.back());
  if (m == nullptr || !m->flow_style() || key == nullptr) return std::nullopt;
  auto it = find_entry_by_text(*m, *key);
  if (it == m->pairs.end() || it->second.kind() == NodeKind::Alias) return std::nullopt;
  const OptionalSourceRange kr = range_of(*it.key());
  const OptionalSourceRange vr = range_of(it->second);
  if (kr == nullptr || vr == nullptr || vr->end < kr->end) return std::nullopt;
  // An anchor defined in the key or value would leave the text with the entry's bytes.
  if (defines_anchor(*it.key()) || defines_anchor(it->second)) return std::nullopt;
  const auto i = static_cast<size_t>(it - m->pairs.begin());
  const std::optional<FlowEntrySpan> own = flow_entry_span(*walked.value().back(), i, src.text);
  const std::optional<SourceRange> gone =
      flow_entry_with_separator(*walked.value().back(), i, src.text);
  if (!own || !gone) return std::nullopt;
  // The entry's own bytes on one line, with no comment.
  if (src.text.substr(own->start, own->end - own->start).find_first_of("\r\n#") !=
      std::string_view::npos) {
    return std::nullopt;
  }
  const uint64_t start = gone->start;
  const uint64_t end = gone->end;
  // Each byte the deletion takes must still stand as written, since the span was read from the
  // original text.
  if (!is_unedited(src, start, end)) return std::nullopt;
  // The ranges live in the pair that goes.
  const SourceRange removed{kr->start, vr->end};
  m->pairs.erase(it);
  return SpliceEdit{SpliceEdit::Delete{start, end, removed}, true};
}

}  // namespace vesk
