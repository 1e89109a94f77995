// The document tree: one YAML document as written, not as interpreted.
//
// Scalars keep their text and written style, aliases stay unexpanded
// `Alias` nodes that name their anchor, and tags, anchors, comments and
// byte ranges in the source travel with the nodes. Schemas and alias
// expansion act only when a tree is converted to values.
//
// A node owns its children; a tree has no sharing and no cycles. Trees may
// be arbitrarily deep (a million nested flow sequences is valid input), so
// every walk in this file -- destruction, cloning, comparing, hashing,
// rendering -- runs on an explicit stack, never on the C stack. The one
// exception is bounded by the tree builder: comparing a mapping looks its
// keys up in the other mapping, which compares keys, so mappings nested
// inside keys nest those calls (see kMaxKeyNesting in tree_builder.h).
#ifndef VESK_CORE_TREE_NODE_H_
#define VESK_CORE_TREE_NODE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/tree/item_vector.h"
#include "core/tree/keyed_hasher.h"
#include "core/tree/mapping_pairs.h"
#include "core/tree/node_meta.h"
#include "core/tree/shared_text.h"
#include "core/tree/tree_slab.h"

namespace vesk {

// How a scalar was written. The numbers are stable.
enum class ScalarNotation : uint8_t {
  Plain = 0,
  SingleQuoted = 1,
  DoubleQuoted = 2,
  Literal = 3,
  Folded = 4,
};

// The chomping indicator of a block scalar: Strip "-", Clip (none), Keep
// "+". Every scalar that is not a block scalar carries Clip.
enum class ChompingMode : uint8_t { Strip = 0, Clip = 1, Keep = 2 };

std::string_view scalar_notation_name(ScalarNotation style);
std::string_view chomping_mode_name(ChompingMode chomping);

class Node;

// A scalar: its text (escapes resolved, block folding and chomping applied)
// and how it was written.
struct Scalar {
  SharedText value;
  ScalarNotation style = ScalarNotation::Plain;
  ChompingMode chomping = ChompingMode::Clip;
  NodeMeta meta;
};

// The text a writer writes for `scalar`: the text the document wrote where
// a tag handler replaced it (NodeMeta::text_as_written), else its value.
inline std::string_view written_text(const Scalar& scalar) {
  const SharedText* as_written = scalar.meta.text_as_written();
  return as_written != nullptr ? as_written->view() : scalar.value.view();
}

// A mapping. `flow_style()`: written in braces. Use `insert_pair_at` (below)
// to insert at a place, `erase` to remove keeping order, and `it.value()` to
// replace a value in place (the entry keeps its position and its first key).
//
// Mappings are the commonest box of a tree (a record dump is mostly
// mappings), so the flow style is a bit the pairs keep for it
// (MappingPairs::owner_bit): a byte of its own would take a word of padding.
// A mapping moved, or moved onto, takes the other's style with its pairs.
struct Mapping {
  Mapping() noexcept = default;
  Mapping(Mapping&& other) noexcept : pairs(std::move(other.pairs)), meta(std::move(other.meta)) {
    set_flow_style(other.flow_style());
  }
  Mapping& operator=(Mapping&& other) noexcept {
    if (this != &other) {
      pairs = std::move(other.pairs);
      meta = std::move(other.meta);
      set_flow_style(other.flow_style());
    }
    return *this;
  }

  bool flow_style() const noexcept { return pairs.owner_bit(); }
  void set_flow_style(bool flow) noexcept { pairs.set_owner_bit(flow); }

  MappingPairs pairs;
  NodeMeta meta;
};
static_assert(sizeof(Mapping) == 24, "a mapping's box is its pairs' array and its metadata's word");

// A sequence. `flow_style`: written in brackets. Its items are an
// ItemVector (item_vector.h): contiguous as loaded, in chunks once a long
// sequence is edited in its middle, so such an edit moves few items.
//
// `ranged_items` counts the items that carry a source range and
// `alias_items` those that are aliases: an edit of one item of a long
// sequence asks both (may it be spliced? how many items did earlier edits
// add?) without reading every other item. The loader, clone_node,
// clear_source_ranges and the item functions below keep them; code that
// replaces an item in place calls untally_item before and tally_item after.
// A sequence built from values (no ranges, no aliases) is right with both
// at zero. The counts take 32 and 31 bits, and the flow style the last bit
// of the second word, which keeps the box within 40 bytes: a sequence of
// 2^31 items would take fifty gigabytes of nodes.
struct Sequence {
  ItemVector<Node> items;
  NodeMeta meta;
  uint32_t ranged_items = 0;
  uint32_t alias_items : 31 = 0;
  bool flow_style : 1 = false;
};
static_assert(sizeof(Sequence) == 40, "a sequence's box is its items, its metadata and the tallies");

// The null node: what a blank document or a stream of comments loads as,
// and what values convert to for None. Loaded empty values are scalars "~".
struct Null {
  NodeMeta meta;
};

// A reference to an anchored node by its name. It carries no metadata
// (meta() is null), only the comments a text had around it, so that they
// are written back with it: `comment` followed it on its line, `lead`
// stood on the lines before it (comment.h). `key_range`: where an alias
// used as a mapping key ("*a : 1") is written in the loaded text, so that
// edits find its entry's lines as they find any key's (an alias elsewhere
// has none: its text belongs to the collection around it).
struct Alias {
  Alias() = default;
  explicit Alias(std::string name, std::optional<Comment> comment = std::nullopt,
                 std::optional<Comment> lead = std::nullopt)
      : name(std::move(name)), comment(std::move(comment)), lead(std::move(lead)) {}

  std::string name;
  std::optional<Comment> comment;
  std::optional<Comment> lead;
  std::optional<SourceRange> key_range;
};

// The number of each kind; also the marker that starts its hash.
enum class NodeKind : uint8_t { Scalar = 0, Mapping = 1, Sequence = 2, Null = 3, Alias = 4 };

// One node of a document tree. Move-only: copies are deep and explicit
// (clone_node). Destroying a node of any depth uses constant C stack.
//
// A node is as small as a scalar, the common node (24 bytes: text, style
// and chomping in sixteen, then the metadata's word): a mapping, sequence or alias
// lives in an allocation of its own (moving one moves a pointer; it is cut
// from the tree slab, tree_slab.h), and a null
// is kept in place behind a sixteen-byte header. The kind is told by the
// node's byte at SharedText::kFormByteOffset: in a scalar that is its
// text's form byte, which
// holds 0 to SharedText::kInlineCapacity, SharedText::kSharedForm or
// SharedText::kSourceForm (shared_text.h); every other kind puts a mark between the two there. So a
// node carries no separate kind field.
//
// A node moved from is a Null when it was a mapping, sequence or alias, an
// empty scalar when it was a scalar.
class Node {
 public:
  Node() noexcept { ::new (&null_) NullSlot(); }
  Node(Scalar v) noexcept { ::new (&scalar_) Scalar(std::move(v)); }
  Node(Mapping v) { ::new (&box_) BoxSlot(NodeKind::Mapping, tree_slab::make<Mapping>(std::move(v))); }
  Node(Sequence v) { ::new (&box_) BoxSlot(NodeKind::Sequence, tree_slab::make<Sequence>(std::move(v))); }
  Node(Null v) noexcept { ::new (&null_) NullSlot(std::move(v)); }
  Node(Alias v) { ::new (&box_) BoxSlot(NodeKind::Alias, tree_slab::make<Alias>(std::move(v))); }

  Node(Node&& other) noexcept {
    // Scalars, the common node, inline; the other kinds in take().
    if (other.kind() == NodeKind::Scalar) {
      ::new (&scalar_) Scalar(std::move(other.scalar_));
    } else {
      take(other);
    }
  }
  // Safe when `other` lives inside this node's own subtree.
  Node& operator=(Node&& other) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (kind() == NodeKind::Scalar) {
      scalar_.~Scalar();
    } else {
      release();
    }
  }

  NodeKind kind() const noexcept {
    const uint8_t mark = mark_byte();
    return mark >= kMarkBase && mark <= kMarkBase + static_cast<uint8_t>(NodeKind::Alias)
               ? static_cast<NodeKind>(mark - kMarkBase)
               : NodeKind::Scalar;
  }

  Scalar* as_scalar() { return kind() == NodeKind::Scalar ? &scalar_ : nullptr; }
  const Scalar* as_scalar() const { return kind() == NodeKind::Scalar ? &scalar_ : nullptr; }
  Mapping* as_mapping() { return boxed<Mapping>(NodeKind::Mapping); }
  const Mapping* as_mapping() const { return boxed<Mapping>(NodeKind::Mapping); }
  Sequence* as_sequence() { return boxed<Sequence>(NodeKind::Sequence); }
  const Sequence* as_sequence() const { return boxed<Sequence>(NodeKind::Sequence); }
  Null* as_null() { return kind() == NodeKind::Null ? &null_.value : nullptr; }
  const Null* as_null() const { return kind() == NodeKind::Null ? &null_.value : nullptr; }
  Alias* as_alias() { return boxed<Alias>(NodeKind::Alias); }
  const Alias* as_alias() const { return boxed<Alias>(NodeKind::Alias); }

  // The metadata; null for an alias, which has none.
  NodeMeta* meta() {
    switch (kind()) {
      case NodeKind::Scalar: return &scalar_.meta;
      case NodeKind::Mapping: return &static_cast<Mapping*>(box_.pointer)->meta;
      case NodeKind::Sequence: return &static_cast<Sequence*>(box_.pointer)->meta;
      case NodeKind::Null: return &null_.value.meta;
      case NodeKind::Alias: break;
    }
    return nullptr;
  }
  const NodeMeta* meta() const { return const_cast<Node*>(this)->meta(); }

 private:
  // The byte that tells the kind, and the marks of the kinds other than
  // Scalar: kMarkBase + the kind's number.
  static constexpr size_t kMarkOffset = SharedText::kFormByteOffset;
  static constexpr uint8_t kMarkBase = 0x40;
  static_assert(kMarkBase > SharedText::kInlineCapacity &&
                kMarkBase + static_cast<uint8_t>(NodeKind::Alias) < SharedText::kSourceForm &&
                SharedText::kSourceForm < SharedText::kSharedForm);

  // A mapping, sequence or alias: its allocation and the mark.
  struct BoxSlot {
    BoxSlot(NodeKind kind, void* object) noexcept
        : pointer(object), mark(static_cast<uint8_t>(kMarkBase + static_cast<uint8_t>(kind))) {}
    void* pointer;
    uint8_t unused[kMarkOffset - sizeof(void*)] = {};
    uint8_t mark;
  };
  // A null: the mark, then the node itself.
  struct NullSlot {
    NullSlot() noexcept = default;
    explicit NullSlot(Null&& v) noexcept : value(std::move(v)) {}
    uint8_t unused[kMarkOffset] = {};
    uint8_t mark = kMarkBase + static_cast<uint8_t>(NodeKind::Null);
    Null value;
  };

  uint8_t mark_byte() const noexcept {
    // Every member of the union starts at the node's first byte, and each
    // has a byte of its own at kMarkOffset: the scalar's text's form byte
    // (its first member's last byte), or the slots' mark.
    return reinterpret_cast<const unsigned char*>(this)[kMarkOffset];
  }
  template <class T>
  T* boxed(NodeKind want) const {
    return kind() == want ? static_cast<T*>(box_.pointer) : nullptr;
  }
  // Moves `other`'s content into this node's raw storage.
  void take(Node& other) noexcept;
  // Destroys a node that is not a scalar (see ~Node).
  void release() noexcept;
  // Ends the content's lifetime, leaving raw storage.
  void destroy() noexcept;

  // How many levels release_children descends on the C stack.
  static constexpr unsigned kInPlaceReleaseDepth = 32;

  // Destroys the children's subtrees and then the children, `depth` levels
  // below the node being destroyed; see ~Node.
  void release_children(unsigned depth) noexcept;
  // Takes the subtree apart level by level on a heap stack.
  void dismantle() noexcept;

  union {
    Scalar scalar_;
    BoxSlot box_;
    NullSlot null_;
  };
};

// Structural equality of trees. Equal nodes have the same kind and
//   Scalar    byte-equal text, equal style and chomping;
//   Mapping   the same number of pairs, each key of one found in the other
//             with an equal value (order does not matter), equal flow_style;
//   Sequence  equal items position by position, equal flow_style;
//   Alias     byte-equal names;
// and, for all but aliases, equal tags. A node's comment and anchor are not
// content and never take part, nor does its source range: `a` with a
// comment line above it repeats `a`, and so does `&x a`.
bool node_eq(const Node& a, const Node& b);

// The identity of mapping keys. Keys become Python str by their text, so two
// scalar keys are one key when their texts are byte-equal, whatever their
// style, chomping or tag ("a", 'a' and a are one key; a mapping holding two
// of them would lose one of its values on conversion). Any other key is the
// same key as a node_eq-equal one.
bool key_eq(const Node& a, const Node& b);

// The keyed hash of a node; node_eq-equal nodes hash equally.
uint64_t node_hash(uint64_t k0, uint64_t k1, const Node& node);
// Feeds exactly the parts that node_eq compares into a running hash. A
// mapping's pairs are combined independently of their order, each hashed
// with the hasher's own keys.
void hash_node_into(const Node& node, KeyedHasher& hasher);

// A deep copy, source ranges included; texts are shared with `node`.
Node clone_node(const Node& node);

// Inserts the pair at `position` of `pairs` (at most its size), unless a key
// equal to `key` is there already (then nothing changes; false).
// O(pairs).
bool insert_pair_at(MappingPairs& pairs, size_t position, Node key, Node value);

// Inserts `item` at `position` of a sequence's items (at most their count),
// or removes the item at `position` and gives it back, the others keeping
// their order (and the tallies kept). A node holds no pointer into itself (a
// scalar's text is inline or in a shared block, every other kind sits behind
// a pointer), so the items move by their bytes, as ItemVector asks: an edit
// of a long sequence moves at most a chunk's worth of them.
void insert_item_at(Sequence& sequence, size_t position, Node item);
Node erase_item_at(Sequence& sequence, size_t position);

// Adds `item` after the last item of `sequence`.
void push_item(Sequence& sequence, Node item);

// The sequence's tallies without `item` (which is leaving it) or with it
// (which has just taken a place in it).
void untally_item(Sequence& sequence, const Node& item);
void tally_item(Sequence& sequence, const Node& item);

// Whether the tallies of `sequence` match its items (a check for tests and
// debug builds: it reads every item).
bool tallies_hold(const Sequence& sequence);

// Removes the source range of `node`, of every mapping value and of every
// sequence item below it. Mapping keys keep theirs.
void clear_source_ranges(Node& node);

// The number of nodes in the subtree: the node itself, every item, key and
// value below it.
uint64_t count_nodes(const Node& node);

// The one-line debug rendering, e.g.
//   Scalar { value: "a", style: Plain, chomping: Clip, meta: NodeMeta {
//   comment: None, anchor: None, tag: None, source_range: Some((0, 1)) } }
// (on one line). Texts are quoted with \" \\ \t \r \n \0 escaped and
// control, format and combining characters written as \u{hex}.
std::string node_debug_text(const Node& node);

// The text a mapping key that is not a scalar is known by among plain
// values (a Python dict key) and in failure texts: "null" for a Null, as
// the written "null" loads; the debug text without source ranges for
// anything else, so that it stays the same when text before the key moves.
std::string node_key_text(const Node& key);

// Whether `text` may be what node_key_text gives for a key that is not a
// scalar (a collection's debug text, or "null"): a cheap test that spares
// the lookups of other texts a scan of the keys.
bool may_be_key_text_of_collection(std::string_view text);

// The members of ItemVector<Node> that are not inline are made once, in
// node.cc.
extern template class ItemVector<Node>;

// The key of a pair met while walking a mapping's pairs (see PairKey). A
// walk that keeps pointers to keys between its steps asks them of a WalkKeys
// (walk_keys.h).
inline PairKey key_of(const MappingPairs::value_type& pair) noexcept { return PairKey(pair.first); }
inline Node& MappingPairs::key_for_writing(const_iterator it) noexcept {
  return const_cast<Node&>(it->first);
}
inline Node MappingPairs::take_key(const_iterator it) noexcept {
  return std::move(const_cast<Node&>(it->first));
}

inline size_t MappingPairs::size() const noexcept {
  const PairHoles* h = holes();
  return values_.size() - (h != nullptr ? h->count() : 0);
}
inline bool MappingPairs::empty() const noexcept { return size() == 0; }
inline MappingPairs::iterator MappingPairs::at_place(size_t place) noexcept {
  return iterator(values_.data() + place, this);
}
inline MappingPairs::const_iterator MappingPairs::at_place(size_t place) const noexcept {
  return const_iterator(values_.data() + place, this);
}
inline size_t MappingPairs::place_of(size_t n) const noexcept {
  const PairHoles* h = holes();
  return h != nullptr ? h->select_live(n) : n;
}
// The first live place is most often place 0: its word answers.
inline MappingPairs::iterator MappingPairs::begin() noexcept {
  const PairHoles* h = holes();
  return at_place(h != nullptr ? h->next_live(0) : 0);
}
inline MappingPairs::iterator MappingPairs::end() noexcept { return at_place(values_.size()); }
inline MappingPairs::const_iterator MappingPairs::begin() const noexcept {
  const PairHoles* h = holes();
  return at_place(h != nullptr ? h->next_live(0) : 0);
}
inline MappingPairs::const_iterator MappingPairs::end() const noexcept {
  return at_place(values_.size());
}
inline void MappingPairs::reserve(size_t count) { values_.reserve(count); }
inline MappingPairs::iterator MappingPairs::nth(size_t n) noexcept {
  return at_place(place_of(n));
}
inline MappingPairs::const_iterator MappingPairs::nth(size_t n) const noexcept {
  return at_place(place_of(n));
}
inline MappingPairs::reverse_iterator MappingPairs::rbegin() noexcept {
  return reverse_iterator(end());
}
inline MappingPairs::reverse_iterator MappingPairs::rend() noexcept {
  return reverse_iterator(begin());
}
inline MappingPairs::const_reverse_iterator MappingPairs::rbegin() const noexcept {
  return const_reverse_iterator(end());
}
inline MappingPairs::const_reverse_iterator MappingPairs::rend() const noexcept {
  return const_reverse_iterator(begin());
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_H_
