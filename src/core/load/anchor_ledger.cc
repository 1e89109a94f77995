#include "core/load/anchor_ledger.h"

#include <unordered_set>
#include <utility>

#include "core/load/merge.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

const std::string* anchor_of(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->anchor() ? &*meta->anchor() : nullptr;
}

// Calls `visit` on `root` and every node below it, keys included, until it
// returns true.
template <class Visit>
bool any_node(const Node& root, Visit visit) {
  std::vector<const Node*> pending{&root};
  WalkKeys keys;
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (visit(*node)) return true;
    if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    } else if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        const Node& value = pair.second;
        pending.push_back(keys.hold(pair));
        pending.push_back(&value);
      }
    }
  }
  return false;
}

bool defines_anchor(const Node& node) {
  return any_node(node, [](const Node& n) { return anchor_of(n) != nullptr; });
}

bool holds_alias_or_anchor(const Node& node) {
  return any_node(node, [](const Node& n) { return n.as_alias() != nullptr || anchor_of(n); });
}

// A step of the walks in text order that look for the first alias of a
// name: a node, whether it stands in a key, and where it stands when it is
// an item or a key (so that an alias found there can be replaced).
struct TextOrderItem {
  Node* node;
  bool in_key;
  Sequence* holder = nullptr;     // the sequence the node is an item of
  MappingPairs* owner = nullptr;  // the mapping the node is a key of
  size_t index = 0;               // ... and the key's position there
};

// Pushes the nodes inside `node` so that they come off `pending` in text
// order (each pair's key before its value); keys count as keys, the rest
// stand where `node` does.
void push_inside_in_text_order(std::vector<TextOrderItem>& pending, Node& node, bool in_key) {
  if (Sequence* s = node.as_sequence()) {
    for (size_t i = s->items.size(); i-- > 0;) pending.push_back({&s->items[i], in_key, s});
  } else if (Mapping* m = node.as_mapping()) {
    for (size_t i = m->pairs.size(); i-- > 0;) {
      auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
      pending.push_back({&it.value(), in_key});
      if (Node* key = m->pairs.key_node(it)) pending.push_back({key, true});
    }
  }
}

}  // namespace

void AnchorLedger::define(std::string_view name, uint64_t offset, const SharedText* text) {
  // Nodes wait, and aliases inside them, only after a repeated key dropped
  // an anchored node: nearly never.
  if (!waiting_alias_names_.empty() && waiting_alias_names_.contains(name)) {
    bind_waiting_aliases(std::string(name));
  }
  if (!waiting_.empty()) {
    if (auto waiting = waiting_.find(name); waiting != waiting_.end()) {
      // Hidden by the new definition, it may still hold anchored nodes
      // that later aliases name.
      auto earlier = definitions_.find(name);
      if (earlier != definitions_.end() && !earlier->second.empty() &&
          any_node(waiting->second, [&](const Node& n) {
            return &n != &waiting->second && anchor_of(n) != nullptr;
          })) {
        hidden_.push_back(Hidden{std::move(waiting->second), earlier->second.back().offset});
      }
      waiting_.erase(waiting);
    }
  }
  Definition definition{offset, false, false, std::nullopt};
  if (text != nullptr) definition.text = *text;
  definitions_[std::string(name)].push_back(std::move(definition));
}

const SharedText* AnchorLedger::scalar_text(std::string_view name) const {
  if (definitions_.empty()) return nullptr;
  auto found = definitions_.find(name);
  if (found == definitions_.end() || !found->second.back().text) return nullptr;
  return &*found->second.back().text;
}

std::optional<Node> AnchorLedger::read_alias(std::string_view name) {
  if (definitions_.empty()) return std::nullopt;
  auto found = definitions_.find(name);
  if (auto waiting = waiting_.empty() ? waiting_.end() : waiting_.find(name);
      waiting != waiting_.end()) {
    Node node = std::move(waiting->second);
    waiting_.erase(waiting);
    if (found != definitions_.end()) {
      found->second.back().moved_away = true;
      // Past the budget the node stands as it is; the loader reports it.
      take_waiting_into(node, found->second.back().offset);
    }
    mark_moved(node);
    return node;
  }
  if (found == definitions_.end()) return std::nullopt;
  found->second.back().aliased = true;
  return copy_from_waiting(found->first, found->second.back());
}

template <class Visit>
void AnchorLedger::each_waiting(Visit visit) {
  for (auto& [waits_for, parked] : waiting_) {
    auto own = definitions_.find(waits_for);
    if (own != definitions_.end()) visit(parked, own->second.back().offset);
  }
  for (Hidden& hidden : hidden_) visit(hidden.node, hidden.defined_at);
}

void AnchorLedger::cut_own_aliases(Node& parked, const std::string& name) {
  bool any = false;
  any_node(parked, [&](const Node& n) {
    if (!spend(1)) return true;
    const Alias* alias = n.as_alias();
    any = alias != nullptr && alias->name == name;
    return any;
  });
  if (!any) return;
  // The copy a reader of the alias gets: the node with its own aliases of
  // the name cut (they would copy it again without end), no anchors (the
  // nodes they name stand in `parked`) and no ranges (its text is
  // elsewhere).
  Node copy = clone_node(parked);
  clear_source_ranges(copy);
  {
    std::vector<TextOrderItem> pending{{&copy, false}};
    while (!pending.empty()) {
      if (!spend(1)) return;
      const TextOrderItem item = pending.back();
      pending.pop_back();
      Node& node = *item.node;
      if (const Alias* alias = node.as_alias()) {
        if (alias->name == name && !item.in_key) {
          if (item.holder != nullptr) untally_item(*item.holder, node);
          node = Node(Null{});
          if (item.holder != nullptr) tally_item(*item.holder, node);
        }
        continue;
      }
      if (NodeMeta* meta = node.meta(); meta != nullptr && meta->anchor()) meta->anchor().reset();
      push_inside_in_text_order(pending, node, item.in_key);
    }
  }
  // Text order inside `parked`: a newer anchor of the name ends the aliases
  // that name `parked` itself.
  std::vector<TextOrderItem> pending;
  push_inside_in_text_order(pending, parked, false);
  while (!pending.empty()) {
    if (!spend(1)) return;
    const TextOrderItem item = pending.back();
    pending.pop_back();
    Node& node = *item.node;
    if (const Alias* alias = node.as_alias()) {
      if (alias->name != name || item.in_key) continue;
      if (item.holder != nullptr) untally_item(*item.holder, node);
      node = clone_node(copy);
      if (item.holder != nullptr) tally_item(*item.holder, node);
      continue;
    }
    if (const std::string* anchor = anchor_of(node); anchor != nullptr && *anchor == name) return;
    push_inside_in_text_order(pending, node, item.in_key);
  }
}

std::optional<Node> AnchorLedger::copy_from_waiting(const std::string& name, Definition& latest) {
  // The latest definition may be inside a node that waits for an alias of
  // its own name (it left the tree with an overridden value): the alias
  // takes a copy, and the node waits whole. A node that moved (to an
  // alias's place, without its range) may stand inside a waiting one too;
  // else it stands in the tree, before the alias, which names it there,
  // as it names a copy an earlier alias took.
  const uint64_t offset = latest.offset;
  const bool moved = latest.moved_away;
  std::optional<Node> copy;
  each_waiting([&](const Node& parked, uint64_t) {
    if (copy) return;
    any_node(parked, [&](const Node& n) {
      if (!spend(1)) return true;
      const std::string* anchor = anchor_of(n);
      if (anchor == nullptr || *anchor != name) return false;
      const OptionalSourceRange& range = n.meta()->source_range;
      if (moved ? range != nullptr : (!range || range->start != offset)) return false;
      copy = clone_node(n);
      return true;
    });
  });
  if (copy) latest.moved_away = true;
  return copy;
}

bool AnchorLedger::take_waiting_into(Node& placed, uint64_t start) {
  if (waiting_.empty()) return true;
  // Text order, keys before their values; an anchor met on the way is the
  // one the aliases after it name. Alias keys keep their own rescue.
  struct Item {
    Node* node;
    bool key;
    Sequence* holder;  // the sequence the node is an item of
    uint64_t start;    // where the node that holds it was defined
    MappingPairs* owner = nullptr;  // the mapping the node is a key of
    size_t index = 0;               // ... and the key's position there
  };
  std::unordered_set<std::string> defined;
  std::vector<Item> pending{{&placed, false, nullptr, start}};
  while (!pending.empty() && !waiting_.empty()) {
    if (!spend(1)) return false;
    const Item item = pending.back();
    pending.pop_back();
    Node& node = *item.node;
    if (const Alias* alias = node.as_alias()) {
      // An alias key takes the node as its key, as the loader's own alias
      // keys do; aliases inside a collection key stay.
      if ((item.key && item.owner == nullptr) || defined.contains(alias->name)) continue;
      auto found = definitions_.find(alias->name);
      if (found == definitions_.end() || found->second.back().offset >= item.start) continue;
      // The node itself waits, or stands inside one that waits (then the
      // alias takes a copy, as one read now would).
      std::optional<Node> taken;
      const bool from_waiting = waiting_.contains(alias->name);
      if (auto waiting = waiting_.find(alias->name); waiting != waiting_.end()) {
        taken = std::move(waiting->second);
        waiting_.erase(waiting);
        found->second.back().moved_away = true;
      } else {
        taken = copy_from_waiting(alias->name, found->second.back());
        if (!taken) continue;
        clear_source_ranges(*taken);  // no longer where its text is
      }
      if (item.owner != nullptr) {
        // As a key it stands where the alias is written: the entry's lines
        // are found from there. A key of its text beside it keeps it out.
        if (alias->key_range && taken->meta() != nullptr) {
          taken->meta()->source_range = *alias->key_range;
        }
        const std::string name = alias->name;
        if (!item.owner->replace_key(item.index, std::move(*taken)) && from_waiting) {
          found->second.back().moved_away = false;
          waiting_.emplace(name, std::move(*taken));
        }
        continue;
      }
      if (item.holder != nullptr) untally_item(*item.holder, node);
      node = std::move(*taken);
      if (item.holder != nullptr) tally_item(*item.holder, node);
      pending.push_back({&node, false, item.holder, found->second.back().offset});
      continue;
    }
    if (const std::string* anchor = anchor_of(node)) defined.insert(*anchor);
    if (Sequence* s = node.as_sequence()) {
      for (size_t i = s->items.size(); i-- > 0;) {
        pending.push_back({&s->items[i], item.key, s, item.start});
      }
    } else if (Mapping* m = node.as_mapping()) {
      for (size_t i = m->pairs.size(); i-- > 0;) {
        auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
        pending.push_back({&it.value(), item.key, nullptr, item.start});
        // A short key holds no alias and no anchor.
        if (Node* key = m->pairs.key_node(it)) {
          pending.push_back({key, true, nullptr, item.start, item.key ? nullptr : &m->pairs, i});
        }
      }
    }
  }
  return true;
}

void AnchorLedger::note_waiting_aliases(const Node& parked) {
  any_node(parked, [this](const Node& n) {
    if (!spend(1)) return true;
    if (const Alias* alias = n.as_alias()) waiting_alias_names_.insert(alias->name);
    return false;
  });
}

void AnchorLedger::bind_waiting_aliases(const std::string& name) {
  waiting_alias_names_.erase(name);
  auto found = definitions_.find(name);
  if (found == definitions_.end() || waiting_.empty()) return;
  const Definition& latest = found->second.back();
  // The node the present definition stands for: one that waits itself, one
  // inside a node that waits, or one in the tree.
  std::optional<Node> named;
  if (auto waiting = waiting_.find(name); waiting != waiting_.end()) {
    named = clone_node(waiting->second);
  } else if (!latest.moved_away) {
    each_waiting([&](const Node& parked, uint64_t) {
      if (named) return;
      any_node(parked, [&](const Node& n) {
        if (!spend(1)) return true;
        const std::string* anchor = anchor_of(n);
        if (anchor == nullptr || *anchor != name) return false;
        const OptionalSourceRange& range = n.meta()->source_range;
        if (!range || range->start != latest.offset) return false;
        named = clone_node(n);
        return true;
      });
    });
    if (!named && tree_finder_) {
      if (const Node* node = tree_finder_(name, latest.offset)) named = clone_node(*node);
    }
  }
  if (!named) return;
  clear_source_ranges(*named);  // its text is elsewhere
  if (NodeMeta* meta = named->meta()) meta->anchor().reset();
  // Text order, keys before their values; an anchor of the name met on the
  // way is the one the aliases after it name.
  bool spent = false;
  each_waiting([&](Node& parked, uint64_t defined_at) {
    // Its aliases named the present definition only if that stands before
    // it (one inside it is met on the way); one that came after its text
    // hid the definition they named, which is not known here.
    if (spent || latest.offset >= defined_at) return;
    std::vector<TextOrderItem> pending{{&parked, false}};
    while (!pending.empty()) {
      if (!spend(1)) {
        spent = true;
        return;
      }
      const TextOrderItem item = pending.back();
      pending.pop_back();
      Node& node = *item.node;
      if (const Alias* alias = node.as_alias()) {
        if (alias->name != name) continue;
        if (item.owner != nullptr) {
          // A key of its text beside it keeps the alias as it is.
          item.owner->replace_key(item.index, clone_node(*named));
        } else if (!item.in_key) {
          if (item.holder != nullptr) untally_item(*item.holder, node);
          node = clone_node(*named);
          if (item.holder != nullptr) tally_item(*item.holder, node);
        }
        continue;
      }
      if (const std::string* anchor = anchor_of(node); anchor != nullptr && *anchor == name) break;
      if (Sequence* s = node.as_sequence()) {
        for (size_t i = s->items.size(); i-- > 0;) {
          pending.push_back({&s->items[i], item.in_key, s});
        }
      } else if (Mapping* m = node.as_mapping()) {
        for (size_t i = m->pairs.size(); i-- > 0;) {
          auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
          pending.push_back({&it.value(), item.in_key});
          // A short key holds no alias and no anchor.
          if (Node* key = m->pairs.key_node(it)) {
            pending.push_back({key, true, nullptr, item.in_key ? nullptr : &m->pairs, i});
          }
        }
      }
    }
  });
}

void AnchorLedger::clear() {
  // Asked at every document's start and end, nearly always of an empty
  // ledger: clearing an empty hash map still wipes its bucket array.
  if (!definitions_.empty()) definitions_.clear();
  if (!waiting_.empty()) waiting_.clear();
  if (!waiting_alias_names_.empty()) waiting_alias_names_.clear();
  if (!hidden_.empty()) hidden_.clear();
}

bool AnchorLedger::involved(const Node& old_key, const Node& old_value, const Node& new_key,
                            const Node& new_value) const {
  if (definitions_.empty()) return false;
  return defines_anchor(old_key) || defines_anchor(old_value) || defines_anchor(new_key) ||
         holds_alias_or_anchor(new_value);
}

AnchorLedger::Definition* AnchorLedger::definition_of(const Node& node) {
  const std::string* name = anchor_of(node);
  if (name == nullptr) return nullptr;
  auto found = definitions_.find(*name);
  if (found == definitions_.end()) return nullptr;
  if (const OptionalSourceRange& range = node.meta()->source_range) {
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
      if (it->offset == range->start) return &*it;
    }
  }
  for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
    if (it->moved_away) return &*it;
  }
  return nullptr;
}

void AnchorLedger::mark_moved(const Node& node) {
  any_node(node, [this](const Node& n) {
    if (!spend(1)) return true;
    const NodeMeta* meta = n.meta();
    if (meta == nullptr || !meta->anchor() || !meta->source_range) return false;
    if (Definition* definition = definition_of(n)) definition->moved_away = true;
    return false;
  });
}

void AnchorLedger::moved(const Node& node, uint64_t offset) {
  if (Definition* definition = definition_of(node)) definition->offset = offset;
}

bool AnchorLedger::is_latest(const std::string& name, uint64_t offset) const {
  auto found = definitions_.find(name);
  return found != definitions_.end() && found->second.back().offset == offset;
}

bool AnchorLedger::move_to_first_alias(Node& anchored, const std::string& name,
                                       MappingPairs& pairs, size_t first_later,
                                       Node** landed) {
  // Text order: each pair's key, then its value. An alias that is a key
  // itself ("*a : 1") takes the node's place as the key, when no other key
  // of its mapping has that text; aliases inside a collection key stay.
  // A newer anchor of the name, also in a key, ends the search, as every
  // alias after it names that one.
  std::vector<TextOrderItem> pending;
  auto push_pairs = [&pending](MappingPairs& of, size_t from, bool in_key) {
    for (size_t i = of.size(); i-- > from;) {
      auto it = of.begin() + static_cast<std::ptrdiff_t>(i);
      pending.push_back({&it.value(), in_key});
      // A short key holds no alias and no anchor.
      if (Node* key = of.key_node(it)) {
        pending.push_back({key, true, nullptr, in_key ? nullptr : &of, i});
      }
    }
  };
  push_pairs(pairs, first_later, false);
  while (!pending.empty()) {
    if (work_left_ == 0) return false;
    --work_left_;
    TextOrderItem item = pending.back();
    pending.pop_back();
    Node& node = *item.node;
    if (const Alias* alias = node.as_alias()) {
      if (alias->name != name || (item.in_key && item.owner == nullptr)) continue;
      Node moved = std::move(anchored);
      mark_moved(moved);
      clear_source_ranges(moved);  // no longer where its text is
      if (item.owner != nullptr) {
        // As a key it stands where the alias is written: the entry's lines
        // are found from there.
        if (alias->key_range && moved.meta() != nullptr) {
          moved.meta()->source_range = *alias->key_range;
        }
        if (item.owner->replace_key(item.index, std::move(moved))) return true;
        anchored = std::move(moved);  // a key of its text stands beside it
        continue;
      }
      if (item.holder != nullptr) untally_item(*item.holder, node);
      node = std::move(moved);
      if (item.holder != nullptr) tally_item(*item.holder, node);
      *landed = &node;
      return true;
    }
    if (const std::string* anchor = anchor_of(node); anchor != nullptr && *anchor == name) {
      return false;
    }
    if (Sequence* s = node.as_sequence()) {
      for (size_t i = s->items.size(); i-- > 0;) {
        pending.push_back({&s->items[i], item.in_key, s});
      }
    } else if (Mapping* m = node.as_mapping()) {
      push_pairs(m->pairs, 0, item.in_key);
    }
  }
  return false;
}

void AnchorLedger::copy_forward_merge_sources(const Node& moved, MappingPairs& pairs,
                                              size_t first_later) {
  // The last anchored node of each name inside it: the one the aliases
  // after it named.
  std::unordered_map<std::string, const Node*> inside;
  const std::string* own = anchor_of(moved);
  any_node(moved, [&](const Node& node) {
    if (!spend(1)) return true;
    const std::string* anchor = anchor_of(node);
    if (anchor != nullptr && &node != &moved && (own == nullptr || *anchor != *own)) {
      inside[*anchor] = &node;
    }
    return false;
  });
  if (inside.empty()) return;
  // Text order up to the moved node: keys before their values. A newer
  // anchor of a name on the way is the one its aliases name from there on.
  struct Item {
    Node* node;
    bool source;  // a "<<" entry's value, or an item of it
  };
  std::vector<Item> pending;
  auto push_pairs = [&pending](MappingPairs& of, size_t from) {
    for (size_t i = of.size(); i-- > from;) {
      auto it = of.begin() + static_cast<std::ptrdiff_t>(i);
      pending.push_back({&it.value(), is_merge_key_of(*it)});
      if (Node* key = of.key_node(it)) pending.push_back({key, false});
    }
  };
  push_pairs(pairs, first_later);
  while (!pending.empty()) {
    if (!spend(1)) return;
    const Item item = pending.back();
    pending.pop_back();
    Node& node = *item.node;
    if (&node == &moved) return;
    if (const Alias* alias = node.as_alias()) {
      auto found = inside.find(alias->name);
      if (!item.source || found == inside.end()) continue;
      Node copy = clone_node(*found->second);
      clear_source_ranges(copy);
      if (NodeMeta* meta = copy.meta()) meta->anchor().reset();
      node = std::move(copy);
      continue;
    }
    if (const std::string* anchor = anchor_of(node)) inside.erase(*anchor);
    if (Sequence* s = node.as_sequence()) {
      for (size_t i = s->items.size(); i-- > 0;) pending.push_back({&s->items[i], item.source});
    } else if (Mapping* m = node.as_mapping()) {
      push_pairs(m->pairs, 0);
    }
  }
}

bool AnchorLedger::rescue(std::vector<Node>& dropped, MappingPairs& pairs, size_t first_later) {
  // Outer nodes first: an anchored node that moves takes what it holds
  // along; one that does not is looked into. One that waits for a later
  // alias waits whole: the aliases read since that name anchored nodes
  // inside it take copies of them.
  struct Pending {
    Node* node;
    bool copy;  // inside a node that waits
  };
  std::vector<Pending> pending;
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) pending.push_back({&*it, false});
  std::vector<std::pair<std::string, Node*>> parked;
  // Nodes moved to an alias's place, with where they were defined.
  std::vector<std::pair<Node*, uint64_t>> landed;
  bool within_budget = true;
  while (!pending.empty()) {
    const auto [node, copy] = pending.back();
    pending.pop_back();
    bool waits = false;
    if (Definition* definition = definition_of(*node)) {
      const std::string name = *anchor_of(*node);
      const uint64_t offset = definition->offset;
      if (definition->aliased) {
        Node taken = copy ? clone_node(*node) : Node();
        Node* place = nullptr;
        if (move_to_first_alias(copy ? taken : *node, name, pairs, first_later, &place)) {
          definition->moved_away = true;
          if (place != nullptr) {
            if (!copy) copy_forward_merge_sources(*place, pairs, first_later);
            landed.emplace_back(place, offset);
          }
          if (work_left_ == 0) within_budget = false;
          continue;
        }
        if (work_left_ == 0) within_budget = false;
      }
      waits = !copy && is_latest(name, offset);
    }
    if (Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) {
        pending.push_back({&*it, copy || waits});
      }
    } else if (Mapping* m = node->as_mapping()) {
      // The mapping is dropped: its keys may be moved from.
      for (size_t i = m->pairs.size(); i-- > 0;) {
        auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
        pending.push_back({&it.value(), copy || waits});
        if (Node* key = m->pairs.key_node(it)) pending.push_back({key, copy || waits});
      }
    }
    // Looked into first (the pending entries point into it): it moves to
    // wait once the search is done.
    if (waits) parked.emplace_back(*anchor_of(*node), node);
  }
  for (auto& [name, node] : parked) {
    cut_own_aliases(*node, name);
    Node& waits = waiting_[name] = std::move(*node);
    note_waiting_aliases(waits);
  }
  // A moved node may hold aliases of an anchored node that now waits.
  for (auto& [node, offset] : landed) {
    if (!take_waiting_into(*node, offset)) within_budget = false;
  }
  return within_budget;
}

}  // namespace vesk
