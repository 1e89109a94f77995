#include "core/edit/anchor_index.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/tree/node_search.h"

namespace vesk {
namespace {

bool starts_with_path(std::span<const PathSegment> path, std::span<const PathSegment> prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

AnchorIndex AnchorIndex::build(const Node& root) {
  AnchorIndex index;
  // One step of the walk: a collection, how deep it stands, what leads to
  // it from its parent (a key's pair, or a position when `pair` is null), and
  // whether a path reaches it at all (not inside a key, not under a key
  // that is no scalar). Most nodes are scalars: those are looked at where
  // they stand and never become steps, and segments are made only for the
  // path of an anchored node.
  struct Step {
    const Node* node;
    const MappingPairs::value_type* pair;
    int64_t position;
    size_t depth;
    bool reachable;
  };
  std::vector<Step> pending{{&root, nullptr, 0, 0, true}};
  // The steps from the root's child down to the one walked.
  std::vector<Step> way_steps;
  auto define = [&](const Node& node, const Step* leading, bool reachable) {
    const NodeMeta* meta = node.meta();
    if (meta == nullptr || !meta->anchor()) return;
    std::string name(*meta->anchor());
    if (!reachable || !meta->source_range) {
      index.unreachable_.insert(std::move(name));
      return;
    }
    std::vector<PathSegment> path;
    path.reserve(way_steps.size() + 1);
    auto segment = [](const Step& step) -> PathSegment {
      // A step a path reaches has a scalar key, whose text the mapping keeps.
      if (step.pair == nullptr) return step.position;
      return std::string(scalar_key_text(*step.pair).value_or(std::string_view()));
    };
    for (const Step& step : way_steps) path.push_back(segment(step));
    if (leading != nullptr) path.push_back(segment(*leading));
    index.definitions_[std::move(name)].push_back(
        Definition{meta->source_range->start, std::move(path)});
  };
  // Keys are anchored rarely and never reached by a path.
  auto key_anchors = [&](const Node& key) {
    if (key.kind() == NodeKind::Scalar) {
      define(key, nullptr, false);
    } else {
      any_node(key, [&](const Node& inner) {
        define(inner, nullptr, false);
        return false;
      });
    }
  };
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const bool is_root = step.node == &root;
    if (step.reachable) {
      // The steps of the way above this one stay; the root has none.
      way_steps.resize(is_root ? 0 : step.depth - 1);
      if (!is_root) way_steps.push_back(step);
    }
    if (is_root) define(root, nullptr, true);
    const size_t below = step.reachable ? way_steps.size() + 1 : 0;
    auto visit = [&](const Node& child, const MappingPairs::value_type* pair, int64_t position,
                     bool reachable) {
      const Step next{&child, pair, position, reachable ? below : 0, reachable};
      if (child.kind() == NodeKind::Mapping || child.kind() == NodeKind::Sequence) {
        // Its own anchor is looked at once it is a step on the way.
        pending.push_back(next);
        return;
      }
      define(child, &next, reachable);
    };
    if (const Mapping* m = step.node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        // A short key is a plain word: no anchor, and a scalar a path takes.
        const Node* key = key_node_of(pair);
        if (key != nullptr) key_anchors(*key);
        visit(pair.second, &pair, 0,
              step.reachable && (key == nullptr || key->kind() == NodeKind::Scalar));
      }
    } else if (const Sequence* s = step.node->as_sequence()) {
      int64_t position = 0;
      for (const Node& item : s->items) visit(item, nullptr, position++, step.reachable);
    }
    if (!is_root) {
      // A collection's own anchor: its way is `way_steps` up to and
      // including its own step.
      const NodeMeta* meta = step.node->meta();
      if (meta != nullptr && meta->anchor()) {
        if (step.reachable) {
          way_steps.pop_back();
          define(*step.node, &step, true);
          way_steps.push_back(step);
        } else {
          define(*step.node, nullptr, false);
        }
      }
    }
  }
  for (auto& [name, list] : index.definitions_) {
    std::sort(list.begin(), list.end(),
              [](const Definition& a, const Definition& b) { return a.start < b.start; });
  }
  return index;
}

const Node* AnchorIndex::named(Node& root, std::string_view name, uint64_t place,
                               std::span<const PathSegment> within) const {
  const std::string key(name);
  if (unreachable_.contains(key)) return nullptr;
  auto found = definitions_.find(key);
  if (found == definitions_.end()) return nullptr;
  const std::vector<Definition>& list = found->second;
  const Definition* latest = nullptr;
  for (const Definition& definition : list) {
    // A definition that encloses the alias is left to a load to judge.
    if (starts_with_path(within, definition.path)) {
      return nullptr;
    }
    if (definition.start < place) latest = &definition;
  }
  if (latest == nullptr) return nullptr;
  auto nodes = collect_path_nodes(root, latest->path);
  if (!nodes) return nullptr;
  const Node* node = nodes.value().back();
  const NodeMeta* meta = node->meta();
  if (meta == nullptr || !meta->anchor() || *meta->anchor() != name || !meta->source_range ||
      meta->source_range->start != latest->start) {
    return nullptr;
  }
  return node;
}

}  // namespace vesk
