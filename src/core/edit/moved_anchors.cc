#include "core/edit/moved_anchors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/enclosing_rewrite.h"
#include "core/edit/repeated_key.h"
#include "core/source/dropped_anchors.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

// One step down from a collection: a key's entry or an item's position.
struct Step {
  const Node* node;
  size_t depth;               // steps from the root
  const Node* key = nullptr;  // the entry's key; null for an item
  int64_t position = 0;
  bool nameable = true;  // every step down to it is one a path names
};

// Whether `key`, the key of the entry `at` of `m`, is what a path segment
// of its text finds in the text's own entries.
bool names_entry(const Mapping& m, const Node& key, MappingPairs::const_iterator at) {
  const Scalar* scalar = key.as_scalar();
  if (scalar == nullptr || range_of(key) == nullptr) return false;
  return find_entry_by_text(m, scalar->value.view()) == at;
}

// Where the alias that the item `index` of the block sequence `sequence`
// (a copy now, anchored `name`) was written: "*name" after its dash, the
// dash at the sequence's column on the first line after the item before it
// that is neither blank nor a comment (or the sequence's own first dash).
// None when the text does not show it so, or an edit changed those bytes.
std::optional<SourceRange> alias_item_place(const Node& sequence, size_t index,
                                            std::string_view name, SpliceState& state) {
  const Sequence* s = sequence.as_sequence();
  const OptionalSourceRange own = range_of(sequence);
  if (s == nullptr || s->flow_style || own == nullptr || index >= s->items.size()) {
    return std::nullopt;
  }
  const std::string_view text = *state.text;
  const LineIndex& lines = state.lines();
  uint64_t dash = own->start;
  if (index > 0) {
    const OptionalSourceRange before = range_of(s->items[index - 1]);
    if (before == nullptr || dash >= text.size() || text[dash] != '-') return std::nullopt;
    const uint64_t column = column_of(lines, dash);
    uint64_t line = region_end_of(lines, before->end, text);
    for (;;) {
      if (line >= text.size()) return std::nullopt;
      const uint64_t indent = line_indent_at(lines, line, text);
      const uint64_t first = line + indent;
      if (first < text.size() && text[first] != '\n' && text[first] != '\r' &&
          text[first] != '#') {
        if (indent != column) return std::nullopt;
        dash = first;
        break;
      }
      const size_t next = text.find('\n', line);
      if (next == std::string_view::npos) return std::nullopt;
      line = next + 1;
    }
  }
  if (dash >= text.size() || text[dash] != '-') return std::nullopt;
  uint64_t at = dash + 1;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const uint64_t end = at + 1 + name.size();
  if (at == dash + 1 || end > text.size() || text[at] != '*' ||
      text.substr(at + 1, name.size()) != name ||
      (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
       text[end] != '\r')) {
    return std::nullopt;
  }
  if (!bytes_stand_whole(state.pieces, dash, end)) return std::nullopt;
  return SourceRange{at, end};
}

// Writes the copy at `place` again where it stands. An item has no range
// to find its lines by: while they are planned, it takes its alias's.
bool write_moved_anchor(SpliceState& state, Node& root, std::span<const PathSegment> place) {
  if (!place.empty() && std::holds_alternative<int64_t>(place.back())) {
    auto walked = collect_path_nodes(root, place);
    if (!walked) return false;
    const std::vector<Node*>& stack = walked.value();
    Node& copy = *stack.back();
    Sequence* holder = stack[stack.size() - 2]->as_sequence();
    NodeMeta* meta = copy.meta();
    const int64_t index = std::get<int64_t>(place.back());
    // (A block sequence's dash is found by its first item's range, which
    // the copy lacks.)
    const Sequence* nested = copy.as_sequence();
    if (holder != nullptr && meta != nullptr && meta->anchor() && index >= 0 &&
        (nested == nullptr || nested->flow_style)) {
      const std::optional<SourceRange> alias = alias_item_place(
          *stack[stack.size() - 2], static_cast<size_t>(index), *meta->anchor(), state);
      if (alias) {
        untally_item(*holder, copy);
        meta->source_range = *alias;
        tally_item(*holder, copy);
        const size_t t = stack.size() - 1;
        const EditSource source{*state.text, &state.lines(), state.layout.style, &state.pieces,
                                state.may_merge, state.merge_spots.get()};
        EntryLines lines = plan_entry_lines(stack, t, nullptr, source);
        bool fits = lines.region.spliceable;
        auto text = fits ? render_region(stack, place, t, lines.region, fits)
                         : Result<std::string, EmitError>(std::string());
        untally_item(*holder, copy);
        copy.meta()->source_range.reset();
        tally_item(*holder, copy);
        if (text && fits) {
          // Its sequence owns the new lines, as those of any node set over
          // an item: later edits of the item find them so.
          SpliceEdit edit =
              entry_lines_change(std::move(lines), std::move(text).value(), *alias, true);
          if (auto* replace = std::get_if<SpliceEdit::Replace>(&edit.change)) {
            replace->owner = *range_of(*stack[t - 1]);
          }
          if (apply_splice_edit(state, std::move(edit))) return true;
        }
      }
    }
  }
  return splice_enclosing_rewrite(state, root, place);
}

}  // namespace

std::optional<std::vector<std::vector<PathSegment>>> moved_anchor_places(
    const Node& root, std::span<const Node* const> took) {
  std::vector<std::vector<PathSegment>> places;
  if (took.empty()) return places;
  std::unordered_set<const Node*> copies;
  for (const Node* node : took) {
    if (node == nullptr) return std::nullopt;
    copies.insert(node);
  }
  // A walk in text order keeping the steps to the node it stands on.
  std::vector<Step> trail;
  std::vector<Step> pending{{&root, 0}};
  WalkKeys keys;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    trail.resize(step.depth);
    trail.push_back(step);
    if (copies.contains(step.node)) {
      // The copies inside it are written with it.
      std::vector<const Node*> inside{step.node};
      while (!inside.empty()) {
        const Node* node = inside.back();
        inside.pop_back();
        copies.erase(node);
        if (const Mapping* m = node->as_mapping()) {
          for (const auto& pair : m->pairs) inside.push_back(&pair.second);
        } else if (const Sequence* s = node->as_sequence()) {
          for (const Node& item : s->items) inside.push_back(&item);
        }
      }
      if (!step.nameable) return std::nullopt;
      std::vector<PathSegment> path;
      path.reserve(trail.size() - 1);
      for (size_t k = 1; k < trail.size(); ++k) {
        if (trail[k].key != nullptr) {
          path.emplace_back(std::string(trail[k].key->as_scalar()->value.view()));
        } else {
          path.emplace_back(trail[k].position);
        }
      }
      places.push_back(std::move(path));
      if (copies.empty()) return places;
      continue;
    }
    if (const Mapping* m = step.node->as_mapping()) {
      for (auto it = m->pairs.end(); it != m->pairs.begin();) {
        --it;
        pending.push_back({&it->second, step.depth + 1, keys.hold(*it), 0,
                           step.nameable && names_entry(*m, *it.key(), it)});
      }
    } else if (const Sequence* s = step.node->as_sequence()) {
      for (size_t i = s->items.size(); i-- > 0;) {
        pending.push_back({&s->items[i], step.depth + 1, nullptr, static_cast<int64_t>(i),
                           step.nameable});
      }
    }
  }
  // A copy the walk did not reach is not where the tree's paths lead.
  if (!copies.empty()) return std::nullopt;
  return places;
}

bool splice_moving_anchors(SpliceState& state, Node& root, SpliceEdit edit,
                           std::span<const std::vector<PathSegment>> places) {
  if (!state.redefined_anchors.empty()) return false;
  // The anchors the edit's removed bytes define: those the copies do not
  // carry must be named by no alias left before a definition either.
  std::vector<std::string> names;
  auto note_removed = [&](uint64_t start, uint64_t end) {
    for (std::string& name : anchor_names_defined(*state.text, start, end)) {
      names.push_back(std::move(name));
    }
  };
  auto note_part = [&](const auto& part) {
    using Part = std::decay_t<decltype(part)>;
    if constexpr (std::is_same_v<Part, SpliceEdit::Replace> ||
                  std::is_same_v<Part, SpliceEdit::Delete>) {
      note_removed(part.start, part.end);
    }
  };
  std::visit([&](const auto& change) {
    using Change = std::decay_t<decltype(change)>;
    if constexpr (std::is_same_v<Change, SpliceEdit::Several>) {
      for (const auto& part : change.parts) std::visit(note_part, part);
    } else {
      note_part(change);
    }
  }, edit.change);
  PieceList before = state.pieces;
  auto refuse = [&] {
    state.pieces = std::move(before);
    return false;
  };
  if (!apply_splice_edit_moving_anchors(state, std::move(edit))) return refuse();
  for (const std::vector<PathSegment>& place : places) {
    if (!write_moved_anchor(state, root, place)) return refuse();
    auto walked = collect_path_nodes(root, place);
    if (!walked) return refuse();
    std::vector<const Node*> pending{walked.value().back()};
    while (!pending.empty()) {
      const Node* node = pending.back();
      pending.pop_back();
      if (const NodeMeta* meta = node->meta(); meta != nullptr && meta->anchor()) {
        names.emplace_back(*meta->anchor());
      }
      if (const Mapping* m = node->as_mapping()) {
        for (const auto& pair : m->pairs) pending.push_back(&pair.second);
      } else if (const Sequence* s = node->as_sequence()) {
        for (const Node& item : s->items) pending.push_back(&item);
      }
    }
  }
  if (aliases_before_definition(join_splice_pieces(state), names)) return refuse();
  return true;
}

}  // namespace vesk
