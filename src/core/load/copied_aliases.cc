#include "core/load/copied_aliases.h"
#include "core/tree/walk_keys.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace vesk {
namespace {

uint64_t start_of(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->source_range ? meta->source_range->start : UINT64_MAX;
}

}  // namespace

CopiedAliases CopiedAliases::note(const Node& root) {
  CopiedAliases out;
  std::vector<const Node*> stack{&root};
  WalkKeys keys;
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    out.note_node(*node);
    if (const Mapping* m = node->as_mapping()) {
      for (auto it = m->pairs.rbegin(); it != m->pairs.rend(); ++it) {
        stack.push_back(&it->second);
        stack.push_back(keys.hold(*it));
      }
    } else if (const Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
    }
  }
  out.end_notes();
  return out;
}

void CopiedAliases::note_node(const Node& node) {
  if (const Alias* alias = node.as_alias()) {
    auto found = definitions_.find(alias->name);
    met_aliases_.emplace_back(alias,
                              found == definitions_.end() ? kUnknown : found->second.size() - 1);
    return;
  }
  if (const auto& anchor = node.meta()->anchor()) {
    definitions_[*anchor].push_back(start_of(node));
  }
}

void CopiedAliases::end_notes() {
  // Most names are defined once, and every alias of such a name names that
  // definition: only the aliases of the others need a note of their own.
  for (const auto& [alias, named] : met_aliases_) {
    auto defined = definitions_.find(alias->name);
    if (defined != definitions_.end() && defined->second.size() > 1) {
      noted_.emplace(alias, named);
    }
  }
  met_aliases_ = {};
}

namespace {

// A copy's metadata: the original's without its source range and anchor.
NodeMeta meta_for_copy(const NodeMeta& original) {
  NodeMeta meta(original);
  meta.source_range.reset();
  if (std::as_const(meta).anchor()) meta.anchor().reset();
  return meta;
}

Scalar scalar_copy(const Scalar& scalar) {
  return Scalar{scalar.value, scalar.style, scalar.chomping, meta_for_copy(scalar.meta)};
}

// A copy of a sequence of scalars (the lists of a template: scripts, tags),
// made in one pass; none when an item is not a scalar.
std::optional<Node> copy_of_scalar_list(const Sequence& sequence) {
  if (sequence.alias_items != 0) return std::nullopt;
  Sequence copy;
  copy.flow_style = sequence.flow_style;
  copy.meta = meta_for_copy(sequence.meta);
  copy.items.reserve(sequence.items.size());
  for (const Node& item : sequence.items) {
    const Scalar* scalar = item.as_scalar();
    if (scalar == nullptr) return std::nullopt;
    copy.items.emplace_back(scalar_copy(*scalar));
  }
  // No item has a range or is an alias: the tallies are both zero.
  return Node(std::move(copy));
}

// A copy of a leaf value (a scalar or a null) below a copied node: without
// its range and anchor.
std::optional<Node> leaf_value_copy(const Node& value) {
  if (const Scalar* scalar = value.as_scalar()) return Node(scalar_copy(*scalar));
  if (const Null* null = value.as_null()) return Node(Null{meta_for_copy(null->meta)});
  return std::nullopt;
}

// How deep copy_of_plain_mapping goes into mappings inside mappings, on
// the C stack; deeper ones take the general way.
constexpr int kPlainMappingDepth = 8;

// A copy of a mapping of scalar keys whose values are scalars, nulls,
// lists of scalars or such mappings again (a template's settings), made in
// one pass; none for any other. As a copy of the whole: the keys keep
// their ranges (keys are copied as they stand), the values lose theirs,
// and no node keeps an anchor.
std::optional<Node> copy_of_plain_mapping(const Mapping& mapping, int depth = 0) {
  std::vector<MappingPairs::value_type> pairs;
  pairs.reserve(mapping.pairs.size());
  for (const auto& pair : mapping.pairs) {
    // A short key is a scalar key with no anchor: it is copied as it stands.
    const Node* key = key_node_of(pair);
    const Scalar* key_scalar = key != nullptr ? key->as_scalar() : nullptr;
    if (key != nullptr && key_scalar == nullptr) return std::nullopt;
    const Node& value = pair.second;
    std::optional<Node> value_copy = leaf_value_copy(value);
    if (!value_copy) {
      if (const Sequence* list = value.as_sequence()) {
        value_copy = copy_of_scalar_list(*list);
      } else if (const Mapping* inner = value.as_mapping(); inner && depth < kPlainMappingDepth) {
        value_copy = copy_of_plain_mapping(*inner, depth + 1);
      }
      if (!value_copy) return std::nullopt;
    }
    if (key_scalar == nullptr) {
      pairs.emplace_back(pair.first.clone(), std::move(*value_copy));
      continue;
    }
    NodeMeta key_meta(key_scalar->meta);
    if (std::as_const(key_meta).anchor()) key_meta.anchor().reset();
    pairs.emplace_back(Node(Scalar{key_scalar->value, key_scalar->style, key_scalar->chomping,
                                   std::move(key_meta)}),
                       std::move(*value_copy));
  }
  Mapping copy;
  copy.set_flow_style(mapping.flow_style());
  copy.meta = meta_for_copy(mapping.meta);
  copy.pairs.adopt_copied_pairs(pairs, mapping.pairs);
  return Node(std::move(copy));
}

}  // namespace

Node CopiedAliases::copy_of(const Node& original) {
  if (const Scalar* scalar = original.as_scalar()) return Node(scalar_copy(*scalar));
  if (const Sequence* sequence = original.as_sequence()) {
    if (std::optional<Node> copy = copy_of_scalar_list(*sequence)) return std::move(*copy);
  }
  if (const Mapping* mapping = original.as_mapping()) {
    if (std::optional<Node> copy = copy_of_plain_mapping(*mapping)) return std::move(*copy);
  }
  Node copy = clone_node(original);
  copied(original, copy);
  return copy;
}

void CopiedAliases::copied(const Node& original, Node& copy) {
  // Most copied keys and values are scalars: nothing to walk.
  if (original.kind() == NodeKind::Scalar || original.kind() == NodeKind::Null) {
    if (NodeMeta* meta = copy.meta(); meta != nullptr) {
      meta->source_range.reset();
      if (std::as_const(*meta).anchor()) meta->anchor().reset();
    }
    return;
  }
  if (Alias* alias = copy.as_alias()) alias->key_range.reset();
  // A clone has its original's shape: the two are walked side by side.
  // Copies are small, and there is one per copied key and value: the walk
  // keeps its first steps in place. Ranges go as clear_source_ranges
  // takes them: the copy's own, and those of the values and items below
  // it, not those inside keys.
  struct Step {
    const Node* from;
    Node* to;
    bool clear_range;
  };
  boost::container::small_vector<Step, 32> stack{{&original, &copy, true}};
  WalkKeys keys;
  while (!stack.empty()) {
    auto [from, to, clear_range] = stack.back();
    stack.pop_back();
    if (const Alias* alias = from->as_alias()) {
      copied_.insert_or_assign(to->as_alias(), definition_named(*alias).value_or(kUnknown));
      continue;
    }
    NodeMeta& meta = *to->meta();
    if (clear_range) meta.source_range.reset();
    if (std::as_const(meta).anchor()) meta.anchor().reset();
    if (const Mapping* m = from->as_mapping()) {
      Mapping* n = to->as_mapping();
      auto it = m->pairs.begin();
      for (auto jt = n->pairs.begin(); jt != n->pairs.end(); ++it, ++jt) {
        // A short key (its copy's too) holds no alias and no anchor.
        if (Node* key = n->pairs.key_node(jt)) stack.push_back(Step{keys.hold(*it), key, false});
        stack.push_back(Step{&it->second, &jt.value(), clear_range});
      }
    } else if (const Sequence* s = from->as_sequence()) {
      Sequence* t = to->as_sequence();
      if (clear_range) t->ranged_items = 0;
      auto it = s->items.begin();
      for (auto jt = t->items.begin(); jt != t->items.end(); ++it, ++jt) {
        stack.push_back(Step{&*it, &*jt, clear_range});
      }
    }
  }
}

std::optional<uint64_t> CopiedAliases::definition_named(const Alias& alias) const {
  uint64_t named = kUnknown;
  if (auto found = copied_.find(&alias); found != copied_.end()) {
    named = found->second;
  } else if (auto noted = noted_.find(&alias); noted != noted_.end()) {
    named = noted->second;
  } else if (auto defined = definitions_.find(alias.name);
             defined != definitions_.end() && defined->second.size() == 1) {
    named = 0;
  }
  if (named == kUnknown) return std::nullopt;
  return named;
}

void CopiedAliases::forget(const Node& copy) {
  std::vector<const Node*> stack{&copy};
  WalkKeys keys;
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const Alias* alias = node->as_alias()) copied_.erase(alias);
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        const Node& value = pair.second;
        stack.push_back(keys.hold(pair));
        stack.push_back(&value);
      }
    } else if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) stack.push_back(&item);
    }
  }
}

std::optional<uint64_t> CopiedAliases::number_among(std::string_view name, uint64_t start,
                                                    uint64_t after, bool in_order) const {
  auto found = definitions_.find(std::string(name));
  if (found == definitions_.end()) return std::nullopt;
  const std::vector<uint64_t>& starts = found->second;
  if (start != kUnknown) {
    for (uint64_t i = after; i < starts.size(); ++i) {
      if (starts[i] == start) return i;
    }
  }
  // A definition without a place in the text (one an edit made) is the
  // next of its name in the tree's order.
  if (in_order && after < starts.size()) return after;
  return std::nullopt;
}

bool CopiedAliases::settle(Node& root, const Node& dropped, uint64_t& budget) {
  if (copied_.empty()) return true;
  // The anchored nodes by name and number: the tree's own (copies define
  // none) in the order of the text, then those that left it.
  std::map<std::pair<std::string_view, uint64_t>, const Node*> anchored;
  std::unordered_map<const Node*, uint64_t> number_of;
  std::unordered_map<std::string_view, uint64_t> last;
  // The walk's keys stand as long as `anchored` points to them.
  WalkKeys keys;
  for (const Node* top : {static_cast<const Node*>(&root), &dropped}) {
    const bool in_tree = top == &root;
    std::vector<const Node*> stack{top};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      if (node->as_alias() != nullptr) continue;
      if (const auto& anchor = node->meta()->anchor()) {
        auto it = last.find(*anchor);
        const uint64_t after = in_tree && it != last.end() ? it->second + 1 : 0;
        const std::optional<uint64_t> number = number_among(*anchor, start_of(*node), after, in_tree);
        if (number) {
          anchored.try_emplace({*anchor, *number}, node);
          if (in_tree) {
            number_of.emplace(node, *number);
            last[*anchor] = *number;
          }
        }
      }
      if (const Mapping* m = node->as_mapping()) {
        for (auto it = m->pairs.rbegin(); it != m->pairs.rend(); ++it) {
          stack.push_back(&it->second);
          stack.push_back(keys.hold(*it));
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
      }
    }
  }

  struct Visit {
    Node* node = nullptr;      // null: the copy of `expansion` is walked
    Mapping* owner = nullptr;  // a key is replaced through its mapping
    size_t index = 0;
    Sequence* holder = nullptr;  // the sequence the node is an item of
    bool in_key = false;         // inside a key, which is not changed
    const Node* expansion = nullptr;
  };
  std::unordered_map<std::string_view, uint64_t> latest;
  // The anchored nodes whose copies are being walked: a copy of one inside
  // its own copy would never end.
  std::unordered_map<const Node*, unsigned> expanding;
  std::vector<Visit> stack{Visit{&root}};
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    if (visit.node == nullptr) {
      if (--expanding[visit.expansion] == 0) expanding.erase(visit.expansion);
      continue;
    }
    Node* node = visit.node;
    if (const Alias* alias = node->as_alias()) {
      if (visit.in_key) continue;
      auto wanted = copied_.find(alias);
      if (wanted == copied_.end() || wanted->second == kUnknown) continue;
      const uint64_t named = wanted->second;
      auto found = latest.find(alias->name);
      if (found != latest.end() && found->second == named) continue;
      auto target = anchored.find({alias->name, named});
      if (target == anchored.end() || expanding.contains(target->second)) continue;
      const Node& original = *target->second;
      const uint64_t size = count_nodes(original);
      if (size > budget) return false;
      budget -= size;
      // Before the copy takes its place, which may be inside `original`.
      Node copy = copy_of(original);
      Node* placed = node;
      if (visit.owner != nullptr) {
        if (!visit.owner->pairs.replace_key(visit.index, std::move(copy))) {
          // Another key of the mapping is that node already: the alias stays.
          forget(copy);
          continue;
        }
        placed = visit.owner->pairs.key_node(visit.owner->pairs.nth(visit.index));
      } else {
        if (visit.holder != nullptr) untally_item(*visit.holder, *node);
        *node = std::move(copy);
        if (visit.holder != nullptr) tally_item(*visit.holder, *node);
      }
      copied_.erase(alias);
      // The copy is walked where the alias stood, its own aliases with it.
      ++expanding[&original];
      stack.push_back(Visit{nullptr, nullptr, 0, nullptr, false, &original});
      // A copy that is a short key holds nothing to walk.
      if (placed != nullptr) {
        stack.push_back(Visit{placed, visit.owner, visit.index, visit.holder, visit.in_key});
      }
      continue;
    }
    if (node->meta()->anchor()) {
      if (auto number = number_of.find(node); number != number_of.end()) {
        latest[*node->meta()->anchor()] = number->second;
      }
    }
    const bool in_key = visit.in_key || visit.owner != nullptr;
    if (Mapping* m = node->as_mapping()) {
      for (size_t i = m->pairs.size(); i-- > 0;) {
        auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
        stack.push_back(Visit{&it.value(), nullptr, 0, nullptr, in_key});
        if (Node* key = m->pairs.key_node(it)) {
          stack.push_back(Visit{key, in_key ? nullptr : m, i, nullptr, in_key});
        }
      }
    } else if (Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) {
        stack.push_back(Visit{&*it, nullptr, 0, s, in_key});
      }
    }
  }
  return true;
}

}  // namespace vesk
