#include "core/tree/node.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/tree/node_search.h"
#include "core/tree/walk_keys.h"

namespace vesk {

std::string_view scalar_notation_name(ScalarNotation style) {
  switch (style) {
    case ScalarNotation::Plain: return "Plain";
    case ScalarNotation::SingleQuoted: return "SingleQuoted";
    case ScalarNotation::DoubleQuoted: return "DoubleQuoted";
    case ScalarNotation::Literal: return "Literal";
    case ScalarNotation::Folded: return "Folded";
  }
  return "Plain";
}

std::string_view chomping_mode_name(ChompingMode chomping) {
  switch (chomping) {
    case ChompingMode::Strip: return "Strip";
    case ChompingMode::Clip: return "Clip";
    case ChompingMode::Keep: return "Keep";
  }
  return "Clip";
}

// --- lifetime ---------------------------------------------------------------

// Node reads a scalar's kind from its text's form byte (node.h): the text
// is the scalar's first member, so at the node's first byte (a class
// without bases or virtual functions starts with its first member; the
// NodeKinds tests check it).
static_assert(sizeof(Node) == sizeof(Scalar));
// Pairs and items are most of a tree's bytes: a node grows only with reason.
static_assert(sizeof(Node) == 24);

template class ItemVector<Node>;

namespace {

bool has_children(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return !m->pairs.empty();
  if (const Sequence* s = node.as_sequence()) return !s->items.empty();
  return false;
}

// Moves the children of `node` to the end of `out` and leaves `node`
// without children.
void take_children(Node& node, std::vector<Node>& out) {
  if (Mapping* m = node.as_mapping()) {
    for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
      // The container stores non-const keys; the map only hands them out
      // const so they cannot change while indexed. The map is cleared
      // right after, so nothing looks at the moved-from keys.
      out.push_back(m->pairs.take_key(it));
      out.push_back(std::move(it.value()));
    }
    m->pairs.clear();
  } else if (Sequence* s = node.as_sequence()) {
    for (Node& item : s->items) out.push_back(std::move(item));
    s->items.clear();
  }
}

}  // namespace

void Node::take(Node& other) noexcept {
  switch (other.kind()) {
    case NodeKind::Scalar:
      ::new (&scalar_) Scalar(std::move(other.scalar_));
      return;
    case NodeKind::Null:
      ::new (&null_) NullSlot(std::move(other.null_.value));
      return;
    case NodeKind::Mapping:
    case NodeKind::Sequence:
    case NodeKind::Alias:
      ::new (&box_) BoxSlot(other.box_);
      // The allocation changed hands: `other` becomes a Null (BoxSlot
      // needs no destruction).
      ::new (&other.null_) NullSlot();
      return;
  }
}

void Node::destroy() noexcept {
  switch (kind()) {
    case NodeKind::Scalar: scalar_.~Scalar(); return;
    case NodeKind::Null: null_.~NullSlot(); return;
    case NodeKind::Mapping: tree_slab::destroy(static_cast<Mapping*>(box_.pointer)); return;
    case NodeKind::Sequence: tree_slab::destroy(static_cast<Sequence*>(box_.pointer)); return;
    case NodeKind::Alias: tree_slab::destroy(static_cast<Alias*>(box_.pointer)); return;
  }
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) {
    // `other` may live below this node; detach it before the old value
    // goes.
    Node detached(std::move(other));
    Node old(std::move(*this));
    destroy();
    take(detached);
  }
  return *this;
}

void Node::release() noexcept {
  if (has_children(*this)) release_children(0);
  destroy();
}

void Node::release_children(unsigned depth) noexcept {
  // Children that hold children of their own are emptied first, so that the
  // containers below destroy only childless nodes. Shallow trees are taken
  // apart in place this way, without moving a node; below
  // kInPlaceReleaseDepth levels a subtree goes to dismantle(), whose stack is
  // on the heap, so a tree of any depth uses bounded C stack.
  auto release = [depth](Node& child) {
    if (!has_children(child)) return;
    if (depth + 1 < kInPlaceReleaseDepth) {
      child.release_children(depth + 1);
    } else {
      child.dismantle();
    }
  };
  if (Mapping* m = as_mapping()) {
    for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
      // Emptying a key changes what it hashes to; the map is cleared right
      // after and looks nothing up before.
      release(m->pairs.key_for_writing(it));
      release(it.value());
    }
    m->pairs.clear();
  } else if (Sequence* s = as_sequence()) {
    for (Node& item : s->items) release(item);
    s->items.clear();
  }
}

void Node::dismantle() noexcept {
  // Every node popped from `pending` loses its children to `pending` before
  // it is destroyed, so no destructor ever sees a grandchild.
  std::vector<Node> pending;
  take_children(*this, pending);
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    take_children(node, pending);
  }
}


// --- equality ---------------------------------------------------------------

namespace {

bool same_tag(const NodeMeta& a, const NodeMeta& b) { return a.tag() == b.tag(); }

bool scalar_eq(const Scalar& s, const Scalar& t) {
  return s.style == t.style && s.chomping == t.chomping && s.value == t.value &&
         same_tag(s.meta, t.meta);
}

}  // namespace

bool node_eq(const Node& a, const Node& b) {
  // Scalar keys are the common case: compare them without the walk's stack.
  if (const Scalar* s = a.as_scalar()) {
    const Scalar* t = b.as_scalar();
    return t != nullptr && scalar_eq(*s, *t);
  }
  std::vector<std::pair<const Node*, const Node*>> pending;
  pending.emplace_back(&a, &b);
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case NodeKind::Scalar: {
        if (!scalar_eq(*x->as_scalar(), *y->as_scalar())) return false;
        break;
      }
      case NodeKind::Null:
        if (!same_tag(x->as_null()->meta, y->as_null()->meta)) return false;
        break;
      case NodeKind::Alias:
        if (x->as_alias()->name != y->as_alias()->name) return false;
        break;
      case NodeKind::Sequence: {
        const Sequence& s = *x->as_sequence();
        const Sequence& t = *y->as_sequence();
        if (s.items.size() != t.items.size() || s.flow_style != t.flow_style ||
            !same_tag(s.meta, t.meta)) {
          return false;
        }
        // Iterators, not indices: they step through chunked items.
        auto there = t.items.end();
        for (auto here = s.items.end(); here != s.items.begin();) {
          --here;
          --there;
          pending.emplace_back(&*here, &*there);
        }
        break;
      }
      case NodeKind::Mapping: {
        const Mapping& m = *x->as_mapping();
        const Mapping& n = *y->as_mapping();
        if (m.pairs.size() != n.pairs.size() || m.flow_style() != n.flow_style() ||
            !same_tag(m.meta, n.meta)) {
          return false;
        }
        for (const auto& pair : m.pairs) {
          const PairKey key = key_of(pair);
          const Node& value = pair.second;
          // The lookup finds the one key of `n` with the same identity,
          // which for a collection key is equality already; a scalar key
          // must also have the same style and tag ('a' and a are not equal).
          auto found = n.pairs.find(*key);
          if (found == n.pairs.end()) return false;
          if (const Scalar* k = key->as_scalar()) {
            if (!scalar_eq(*k, *found.key()->as_scalar())) return false;
          }
          pending.emplace_back(&value, &found->second);
        }
        break;
      }
    }
  }
  return true;
}

bool key_eq(const Node& a, const Node& b) {
  const Scalar* s = a.as_scalar();
  const Scalar* t = b.as_scalar();
  if (s != nullptr || t != nullptr) return s != nullptr && t != nullptr && s->value == t->value;
  return node_eq(a, b);
}

// --- hashing ----------------------------------------------------------------

namespace {

constexpr uint8_t kTextEnd = 0xFF;

void hash_text(KeyedHasher& h, std::string_view text) {
  h.write_bytes(text);
  h.write_u8(kTextEnd);
}

void hash_tag(KeyedHasher& h, const NodeMeta& meta) {
  if (!meta.tag()) {
    h.write_u8(0);
    return;
  }
  h.write_u8(1);
  hash_text(h, meta.tag()->handle);
  hash_text(h, meta.tag()->suffix);
}

// Feeds a scalar, null or alias completely (its kind marker first); false,
// with nothing fed, for a collection.
bool hash_leaf(const Node& node, KeyedHasher& out) {
  switch (node.kind()) {
    case NodeKind::Scalar: {
      // The same bytes as the fields one by one (text, end marker, style,
      // chomping, tag), with the small fields after the text fed in one
      // step: most keys are short untagged scalars.
      const Scalar& s = *node.as_scalar();
      out.write_u8(static_cast<uint8_t>(NodeKind::Scalar));
      out.write_bytes(s.value.view());
      const uint64_t trailer = kTextEnd | uint64_t{static_cast<uint8_t>(s.style)} << 8 |
                               uint64_t{static_cast<uint8_t>(s.chomping)} << 16;
      if (!s.meta.tag()) {
        out.write_packed(trailer, 4);  // the fourth byte, 0, is "no tag"
      } else {
        out.write_packed(trailer, 3);
        hash_tag(out, s.meta);
      }
      return true;
    }
    case NodeKind::Null:
      out.write_u8(static_cast<uint8_t>(NodeKind::Null));
      hash_tag(out, node.as_null()->meta);
      return true;
    case NodeKind::Alias:
      out.write_u8(static_cast<uint8_t>(NodeKind::Alias));
      hash_text(out, node.as_alias()->name);
      return true;
    case NodeKind::Sequence:
    case NodeKind::Mapping:
      break;
  }
  return false;
}

// One open collection of the hash walk. A mapping's pairs are hashed each in
// a hasher of its own (pushed on the hasher stack) and summed, so their
// order does not matter.
struct HashFrame {
  const Node* node;
  size_t hasher;     // index into the hasher stack the node feeds
  size_t next = 0;   // next item or pair
  bool in_pair = false;  // a mapping's pair hasher is open, key done
  uint64_t pair_sum = 0;
};

}  // namespace

void hash_node_into(const Node& root, KeyedHasher& hasher) {
  // Most keys are scalars: hash them without setting up the walk's stacks.
  if (hash_leaf(root, hasher)) return;
  const HashKeys keys = hasher.keys();
  std::vector<KeyedHasher> hashers{hasher};
  std::vector<HashFrame> frames;

  // Hashes a leaf completely, or opens a frame for a collection.
  auto enter = [&](const Node& node, size_t h) {
    KeyedHasher& out = hashers[h];
    if (hash_leaf(node, out)) return;
    out.write_u8(static_cast<uint8_t>(node.kind()));
    if (const Sequence* s = node.as_sequence()) {
      out.write_u64(s->items.size());
    } else {
      out.write_u64(node.as_mapping()->pairs.size());
    }
    frames.push_back(HashFrame{&node, h});
  };

  enter(root, 0);
  while (!frames.empty()) {
    HashFrame& f = frames.back();
    if (const Sequence* s = f.node->as_sequence()) {
      if (f.next < s->items.size()) {
        enter(s->items[f.next++], f.hasher);
        continue;
      }
      KeyedHasher& out = hashers[f.hasher];
      out.write_u8(s->flow_style ? 1 : 0);
      hash_tag(out, s->meta);
      frames.pop_back();
      continue;
    }
    const Mapping& m = *f.node->as_mapping();
    if (f.in_pair) {
      // The key is done (its frames, if any, have closed): feed the value.
      f.in_pair = false;
      const Node& value = m.pairs.nth(f.next)->second;
      ++f.next;
      // enter() may push a frame and move `f`: it is not used after.
      enter(value, hashers.size() - 1);
      continue;
    }
    if (f.next > 0 && hashers.size() - 1 > f.hasher) {
      // The previous pair's value is done: close its hasher.
      f.pair_sum += hashers.back().finish();
      hashers.pop_back();
    }
    if (f.next < m.pairs.size()) {
      hashers.emplace_back(keys);
      f.in_pair = true;
      enter(*m.pairs.nth(f.next).key(), hashers.size() - 1);
      continue;
    }
    KeyedHasher& out = hashers[f.hasher];
    out.write_u64(f.pair_sum);
    out.write_u8(m.flow_style() ? 1 : 0);
    hash_tag(out, m.meta);
    frames.pop_back();
  }
  hasher = hashers[0];
}

uint64_t node_hash(uint64_t k0, uint64_t k1, const Node& node) {
  KeyedHasher hasher(HashKeys{k0, k1});
  hash_node_into(node, hasher);
  return hasher.finish();
}

size_t NodeKeyHash::operator()(const Node& key) const {
  KeyedHasher hasher(keys);
  if (const Scalar* s = key.as_scalar()) {
    // Only what key_eq compares of a scalar: its text.
    hasher.write_u8(static_cast<uint8_t>(NodeKind::Scalar));
    hash_text(hasher, s->value.view());
  } else {
    hash_node_into(key, hasher);
  }
  return static_cast<size_t>(hasher.finish());
}

// --- copies and walks -------------------------------------------------------

namespace {

NodeMeta copy_meta(const NodeMeta& meta) { return meta; }

// Whether `node` holds no other nodes (a scalar, a null or an alias): the
// walks below take such a node, most keys and many values, without setting
// up their stacks.
bool is_leaf(const Node& node) {
  return node.as_mapping() == nullptr && node.as_sequence() == nullptr;
}

// The copy of a node that holds no other nodes.
Node clone_leaf(const Node& leaf) {
  if (const Scalar* s = leaf.as_scalar()) {
    return Scalar{s->value, s->style, s->chomping, copy_meta(s->meta)};
  }
  if (const Alias* a = leaf.as_alias()) {
    Alias copy{a->name, a->comment, a->lead};
    copy.key_range = a->key_range;
    return copy;
  }
  return Null{copy_meta(leaf.as_null()->meta)};
}

// A mapping being copied: its pairs are built in `pairs` (stable slots for
// the walk to fill) and moved into the map once all of them are complete,
// since a key can only be hashed when it is whole.
struct PendingPairs {
  Node* target;
  const MappingPairs* original;
  std::vector<std::pair<Node, Node>> pairs;
};

}  // namespace

Node clone_node(const Node& root) {
  if (is_leaf(root)) return clone_leaf(root);
  Node result;
  struct Task {
    const Node* source;  // null: finish the innermost pending mapping
    Node* target;
  };
  std::vector<Task> tasks{{&root, &result}};
  WalkKeys keys;
  std::vector<PendingPairs> pending;
  while (!tasks.empty()) {
    Task task = tasks.back();
    tasks.pop_back();
    if (task.source == nullptr) {
      PendingPairs done = std::move(pending.back());
      pending.pop_back();
      done.target->as_mapping()->pairs.adopt_copied_pairs(done.pairs, *done.original);
      continue;
    }
    const Node& source = *task.source;
    switch (source.kind()) {
      case NodeKind::Scalar:
      case NodeKind::Null:
      case NodeKind::Alias:
        *task.target = clone_leaf(source);
        break;
      case NodeKind::Sequence: {
        const Sequence& s = *source.as_sequence();
        Sequence copy;
        copy.flow_style = s.flow_style;
        copy.meta = copy_meta(s.meta);
        copy.ranged_items = s.ranged_items;
        copy.alias_items = s.alias_items;
        copy.items.resize(s.items.size());
        *task.target = std::move(copy);
        ItemVector<Node>& items = task.target->as_sequence()->items;
        auto from = s.items.end();
        for (size_t i = items.size(); i-- > 0;) tasks.push_back({&*--from, &items[i]});
        break;
      }
      case NodeKind::Mapping: {
        const Mapping& m = *source.as_mapping();
        Mapping copy;
        copy.set_flow_style(m.flow_style());
        copy.meta = copy_meta(m.meta);
        *task.target = std::move(copy);
        pending.push_back(PendingPairs{task.target, &m.pairs, {}});
        std::vector<std::pair<Node, Node>>& slots = pending.back().pairs;
        slots.resize(m.pairs.size());
        tasks.push_back({nullptr, nullptr});
        size_t i = slots.size();
        for (auto it = m.pairs.rbegin(); it != m.pairs.rend(); ++it) {
          --i;
          tasks.push_back({&it->second, &slots[i].second});
          tasks.push_back({keys.hold(*it), &slots[i].first});
        }
        break;
      }
    }
  }
  return result;
}

bool insert_pair_at(MappingPairs& pairs, size_t position, Node key, Node value) {
  return pairs.insert_at(position, std::move(key), std::move(value));
}

void tally_item(Sequence& sequence, const Node& item) {
  if (item.kind() == NodeKind::Alias) ++sequence.alias_items;
  if (const NodeMeta* meta = item.meta(); meta != nullptr && meta->source_range) {
    ++sequence.ranged_items;
  }
}

void untally_item(Sequence& sequence, const Node& item) {
  if (item.kind() == NodeKind::Alias) --sequence.alias_items;
  if (const NodeMeta* meta = item.meta(); meta != nullptr && meta->source_range) {
    --sequence.ranged_items;
  }
}

bool tallies_hold(const Sequence& sequence) {
  Sequence counted;
  for (const Node& item : sequence.items) tally_item(counted, item);
  return counted.ranged_items == sequence.ranged_items &&
         counted.alias_items == sequence.alias_items;
}

void push_item(Sequence& sequence, Node item) {
  tally_item(sequence, item);
  sequence.items.push_back(std::move(item));
}

void insert_item_at(Sequence& sequence, size_t position, Node item) {
  tally_item(sequence, item);
  sequence.items.insert_at(position, std::move(item));
}

Node erase_item_at(Sequence& sequence, size_t position) {
  Node removed = sequence.items.take_at(position);
  untally_item(sequence, removed);
  return removed;
}

void clear_source_ranges(Node& root) {
  if (is_leaf(root)) {
    if (NodeMeta* meta = root.meta()) meta->source_range.reset();
    if (Alias* alias = root.as_alias()) alias->key_range.reset();
    return;
  }
  for_each_value(root, [](Node& node) {
    if (NodeMeta* meta = node.meta()) meta->source_range.reset();
    if (Sequence* s = node.as_sequence()) s->ranged_items = 0;
  });
}

uint64_t count_nodes(const Node& root) {
  if (is_leaf(root)) return 1;
  uint64_t count = 0;
  any_node(root, [&count](const Node&) {
    ++count;
    return false;
  });
  return count;
}

}  // namespace vesk
