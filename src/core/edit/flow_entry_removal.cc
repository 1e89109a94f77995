#include "core/edit/flow_entry_removal.h"

#include <string>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/tree/node_properties.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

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
  if (m == nullptr || !m->flow_style || key == nullptr) return std::nullopt;
  auto it = find_entry_by_text(*m, *key);
  if (it == m->pairs.end() || it->second.kind() == NodeKind::Alias) return std::nullopt;
  const OptionalSourceRange kr = range_of(it->first);
  const OptionalSourceRange vr = range_of(it->second);
  if (kr == nullptr || vr == nullptr || vr->end < kr->end) return std::nullopt;
  if (defines_anchor(it->first) || defines_anchor(it->second)) return std::nullopt;
  const std::string_view text = src.text;
  uint64_t start = kr->start;
  uint64_t end = vr->end;
  // The entry's own bytes on one line, with no comment.
  const std::string_view own = text.substr(start, end - start);
  if (own.find_first_of("\n#") != std::string_view::npos) return std::nullopt;
  // Its separator: the comma after it and the blanks up to the next entry,
  // or, for the last entry, the blanks and comma before it.
  uint64_t after = end;
  while (after < text.size() && is_blank(text[after])) ++after;
  if (after < text.size() && text[after] == ',') {
    ++after;
    while (after < text.size() && is_blank(text[after])) ++after;
    if (after >= text.size() || text[after] == '\n' || text[after] == '\r' ||
        text[after] == '#') {
      return std::nullopt;
    }
    end = after;
  } else if (after < text.size() && text[after] == '}') {
    uint64_t before = start;
    while (before > 0 && is_blank(text[before - 1])) --before;
    if (before == 0 || text[before - 1] != ',') return std::nullopt;  // the only entry
    start = before - 1;
    end = vr->end;
  } else {
    return std::nullopt;
  }
  if (!is_unedited(src, start, end)) return std::nullopt;
  // The ranges live in the pair that goes.
  const SourceRange removed{kr->start, vr->end};
  m->pairs.erase(it);
  return SpliceEdit{SpliceEdit::Delete{start, end, removed}, true};
}

}  // namespace vesk
