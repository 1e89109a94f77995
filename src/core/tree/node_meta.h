// What a node of the document tree carries besides its content.
#ifndef VESK_CORE_TREE_NODE_META_H_
#define VESK_CORE_TREE_NODE_META_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/tree/comment.h"
#include "core/tree/heap_optional.h"
#include "core/tree/merge_record.h"
#include "core/tree/source_range.h"
#include "core/tree/tag.h"
#include "core/tree/tree_slab.h"

namespace vesk {

struct InlineMerge;  // inline_merge.h

// The rarer fields of a node's metadata: anchor and tag, the record of a
// mapping whose "<<" entry the loader resolved (the names it gave, or the
// value it wrote in place), and a source range that does
// not pack into a word (rarer still, so each behind a pointer of its own);
// and the comment lines a flow collection's text held after its last entry,
// before its closing bracket ("[1,\n  # more to come\n]"), which no entry's
// comment holds.
struct NodeMetaNames {
  std::optional<std::string> anchor;
  std::optional<Tag> tag;
  HeapOptional<MergeRecord> merge;
  std::shared_ptr<const InlineMerge> inline_merge;
  HeapOptional<SourceRange> unpacked_range;
  SharedText closing_lines;
  std::optional<SharedText> text_as_written;
};

// The rare fields of a node's metadata (see NodeMeta), with the node's source
// range while they exist: `range` is a packed range, PackedSourceRange::kNone,
// or PackedSourceRange::kUnpacked when the range sits in `names`. Its
// allocation, cut from the tree slab, is aligned to eight bytes, which
// leaves the pointer's lowest bit to NodeSourceRange.
struct NodeMetaRare {
  uint64_t range = PackedSourceRange::kNone;
  std::optional<Comment> comment;
  HeapOptional<NodeMetaNames> names;

  // Out of line (node_meta.cc): destroying a node inlines NodeMeta's
  // destructor, and the rare case should not make it large.
  NodeMetaRare() = default;
  NodeMetaRare(const NodeMetaRare&) = default;
  ~NodeMetaRare();
};

class NodeMetaStorage;

// A node's source range: NodeMeta's `source_range`, never an object of its
// own. It reads like OptionalSourceRange (`if (meta.source_range)`,
// `*meta.source_range`, `meta.source_range->start`, a copy into an
// OptionalSourceRange or std::optional<SourceRange>) and is written by
// assigning a whole range or none (`meta.source_range = other.source_range`
// copies the range only).
//
// It is the whole of its metadata's storage: one word that holds, by its
// lowest bit,
//   0  a packed range, or none (PackedSourceRange): a node without a
//      comment, anchor or tag, which is nearly every node;
//   1  a pointer (plus one) to the node's NodeMetaRare, which holds the
//      range beside the rare fields.
// Moving and destroying nodes is most of what building and editing a tree
// does, so the common node moves and dies like an integer.
class NodeSourceRange {
 public:
  using Arrow = OptionalSourceRange::Arrow;

  bool has_value() const noexcept { return range_word() != PackedSourceRange::kNone; }
  explicit operator bool() const noexcept { return has_value(); }
  // Only when there is a range, as with an optional.
  SourceRange operator*() const noexcept {
    const uint64_t word = range_word();
    return word != PackedSourceRange::kUnpacked ? PackedSourceRange::unpack(word) : unpacked();
  }
  Arrow operator->() const noexcept { return Arrow(**this); }
  SourceRange value() const noexcept { return **this; }
  SourceRange value_or(const SourceRange& fallback) const noexcept {
    return has_value() ? **this : fallback;
  }
  operator OptionalSourceRange() const {
    return has_value() ? OptionalSourceRange(**this) : OptionalSourceRange();
  }
  operator std::optional<SourceRange>() const noexcept {
    return has_value() ? std::optional<SourceRange>(**this) : std::nullopt;
  }

  NodeSourceRange& operator=(const SourceRange& range) {
    set(range);
    return *this;
  }
  NodeSourceRange& operator=(const std::optional<SourceRange>& range) {
    if (range) {
      set(*range);
    } else {
      reset();
    }
    return *this;
  }
  NodeSourceRange& operator=(const OptionalSourceRange& range) {
    return *this = static_cast<std::optional<SourceRange>>(range);
  }
  // Copies the range of another node (or of this one).
  NodeSourceRange& operator=(const NodeSourceRange& other) {
    return *this = static_cast<std::optional<SourceRange>>(other);
  }
  NodeSourceRange& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  void reset() noexcept;
  SourceRange emplace(uint64_t start, uint64_t end) {
    set(SourceRange{start, end});
    return SourceRange{start, end};
  }

  friend bool operator==(const NodeSourceRange& a, const NodeSourceRange& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const NodeSourceRange& a, const SourceRange& b) noexcept {
    return a.has_value() && *a == b;
  }
  friend bool operator==(const NodeSourceRange& a, const OptionalSourceRange& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const NodeSourceRange& a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  friend bool operator==(const NodeSourceRange& a, std::nullptr_t) noexcept {
    return !a.has_value();
  }

 private:
  friend class NodeMetaStorage;

  NodeSourceRange() noexcept = default;
  // The word is copied, moved and freed only by its metadata
  // (NodeMetaStorage), which owns what it points to.
  NodeSourceRange(const NodeSourceRange&) = delete;

  static constexpr uint64_t kRareBit = 1;

  NodeMetaRare* rare() const noexcept {
    return (word_ & kRareBit) != 0 ? reinterpret_cast<NodeMetaRare*>(static_cast<uintptr_t>(word_ - kRareBit))
                                   : nullptr;
  }
  // The range's own word: packed, kNone or kUnpacked.
  uint64_t range_word() const noexcept {
    if ((word_ & kRareBit) != 0) [[unlikely]] return rare()->range;
    return word_;
  }

  // Inline wherever it is used: the loader sets a range on every node, and
  // a call would cost more than the packing.
  [[gnu::always_inline]] void set(const SourceRange& range) {
    const uint64_t word = PackedSourceRange::pack(range);
    if (word == PackedSourceRange::kUnpacked) {
      set_unpacked(range);
    } else if ((word_ & kRareBit) != 0) [[unlikely]] {
      set_beside_rare(word);
    } else {
      word_ = word;
    }
  }
  // The rare cases, out of line below NodeMetaStorage.
  SourceRange unpacked() const noexcept;
  void set_unpacked(const SourceRange& range);
  void set_beside_rare(uint64_t word) noexcept;

  uint64_t word_ = PackedSourceRange::kNone;
};

// What a NodeMeta holds: its source range's word, which finds the rare fields
// when there are any.
class NodeMetaStorage {
 public:
  NodeMetaStorage() noexcept = default;
  NodeMetaStorage(const NodeMetaStorage& other) { source_range.word_ = copy_of(other); }
  NodeMetaStorage(NodeMetaStorage&& other) noexcept {
    source_range.word_ = std::exchange(other.source_range.word_, PackedSourceRange::kNone);
  }
  NodeMetaStorage& operator=(const NodeMetaStorage& other) {
    if (this != &other) {
      const uint64_t copy = copy_of(other);
      free_rare();
      source_range.word_ = copy;
    }
    return *this;
  }
  NodeMetaStorage& operator=(NodeMetaStorage&& other) noexcept {
    if (this != &other) {
      free_rare();
      source_range.word_ = std::exchange(other.source_range.word_, PackedSourceRange::kNone);
    }
    return *this;
  }
  ~NodeMetaStorage() { free_rare(); }

 protected:
  friend class NodeSourceRange;

  NodeMetaRare* rare_if_any() const noexcept { return source_range.rare(); }
  NodeMetaNames* names_if_any() const noexcept {
    NodeMetaRare* r = source_range.rare();
    return r != nullptr && r->names ? &*r->names : nullptr;
  }
  NodeMetaRare& rare() {
    if (NodeMetaRare* r = source_range.rare()) return *r;
    auto* made = tree_slab::make<NodeMetaRare>();
    made->range = source_range.word_;
    source_range.word_ = reinterpret_cast<uintptr_t>(made) + NodeSourceRange::kRareBit;
    return *made;
  }
  NodeMetaNames& names() {
    NodeMetaRare& r = rare();
    if (!r.names) r.names.emplace();
    return *r.names;
  }
  // Frees what no longer holds a field; the range goes back into the word.
  void drop_empty() noexcept {
    NodeMetaRare* r = source_range.rare();
    if (r == nullptr) return;
    if (r->names && !r->names->anchor && !r->names->tag && !r->names->merge &&
        !r->names->inline_merge && !r->names->unpacked_range && r->names->closing_lines.empty() &&
        !r->names->text_as_written) {
      r->names.reset();
    }
    if (!r->comment && !r->names) {
      // Without names the range is packed or none.
      source_range.word_ = r->range;
      tree_slab::destroy(r);
    }
  }

  NodeSourceRange source_range;

 private:
  static uint64_t copy_of(const NodeMetaStorage& other) {
    if (const NodeMetaRare* r = other.source_range.rare()) [[unlikely]] {
      return reinterpret_cast<uintptr_t>(tree_slab::make<NodeMetaRare>(*r)) + NodeSourceRange::kRareBit;
    }
    return other.source_range.word_;
  }
  void free_rare() noexcept {
    if (NodeMetaRare* r = source_range.rare()) [[unlikely]] tree_slab::destroy(r);
  }
};

static_assert(sizeof(NodeMetaStorage) == sizeof(uint64_t),
              "a node's metadata is one word: nodes move and die like integers");

inline SourceRange NodeSourceRange::unpacked() const noexcept {
  const NodeMetaRare* r = rare();
  return r != nullptr && r->names && r->names->unpacked_range ? *r->names->unpacked_range
                                                              : SourceRange{};
}
inline void NodeSourceRange::set_unpacked(const SourceRange& range) {
  NodeMetaStorage& meta = *reinterpret_cast<NodeMetaStorage*>(this);
  meta.names().unpacked_range = range;
  meta.rare().range = PackedSourceRange::kUnpacked;
}
inline void NodeSourceRange::set_beside_rare(uint64_t word) noexcept {
  NodeMetaRare* r = rare();
  r->range = word;
  if (r->names && r->names->unpacked_range) {
    r->names->unpacked_range.reset();
    reinterpret_cast<NodeMetaStorage*>(this)->drop_empty();
  }
}
inline void NodeSourceRange::reset() noexcept {
  if ((word_ & kRareBit) != 0) [[unlikely]] {
    set_beside_rare(PackedSourceRange::kNone);
  } else {
    word_ = PackedSourceRange::kNone;
  }
}

// A node's comment, anchor (the name without "&"), tag and source range.
// The source range is absent for nodes that were not loaded from text
// (built from values, merged copies, the null node of a blank document).
//
// Every node loaded from text has a source range, so it is kept in place,
// in the metadata's one word (NodeSourceRange).
// Comments, anchors and tags are rare (most nodes of a config have none, a
// text of records none at all), so the three live in one allocation
// (NodeMetaRare) that is made when the first of them is set and freed when
// the last is cleared; while it lives, the word points to it and the range
// moves into it. A node without them pays nothing beyond its range.
// Comments, the commonest of them, sit in that allocation itself; an anchor
// or a tag takes a second one for both, as does the rare range that does
// not pack into a word.
//
// `comment()`, `anchor()` and `tag()` read and write like the optionals
// they stand for: `if (meta.tag())`, `*meta.anchor()`, `meta.comment()->text`,
// `meta.anchor() = "a"`, `meta.comment().reset()`, `meta.tag() == other.tag()`.
// On a const NodeMeta they give the optional itself (an empty one when the
// node has none of the three); on a mutable one, a `Field` that makes the
// shared allocation only when a value is written.
class NodeMeta : private NodeMetaStorage {
 public:
  using Names = NodeMetaNames;
  using Rare = NodeMetaRare;

  // Where each rare field lives: `find` gives it or null when its
  // allocation is not there (its callers add const where `meta` is const),
  // `make` makes what is missing.
  struct CommentPlace {
    using Slot = std::optional<Comment>;
    static Slot* find(NodeMeta& meta) noexcept {
      NodeMetaRare* r = meta.rare_if_any();
      return r != nullptr ? &r->comment : nullptr;
    }
    static Slot& make(NodeMeta& meta) { return meta.rare().comment; }
  };
  template <class S, S Names::*member>
  struct NamePlace {
    using Slot = S;
    static Slot* find(NodeMeta& meta) noexcept {
      NodeMetaRare* r = meta.rare_if_any();
      return r != nullptr && r->names ? &((*r->names).*member) : nullptr;
    }
    static Slot& make(NodeMeta& meta) { return meta.names().*member; }
  };
  using AnchorPlace = NamePlace<std::optional<std::string>, &Names::anchor>;
  using TagPlace = NamePlace<std::optional<Tag>, &Names::tag>;

  // One of the rare fields of a mutable NodeMeta, read and written like the
  // optional it stands for.
  template <class Place>
  class Field {
   public:
    using Slot = typename Place::Slot;
    using value_type = typename Slot::value_type;

    explicit Field(NodeMeta& meta) noexcept : meta_(meta) {}

    // Assignments write the value, never rebind the field. Assigning a
    // field copies its value: `a.comment() = b.comment()` leaves b as it was.
    Field& operator=(const Field& other) { return assign(Slot(other.get())); }
    Field& operator=(const Slot& value) { return assign(Slot(value)); }
    Field& operator=(Slot&& value) { return assign(std::move(value)); }
    Field& operator=(std::nullopt_t) {
      reset();
      return *this;
    }
    template <class U>
      requires(std::is_constructible_v<value_type, U &&> &&
               !std::is_same_v<std::remove_cvref_t<U>, Field> &&
               !std::is_same_v<std::remove_cvref_t<U>, Slot> &&
               !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>)
    Field& operator=(U&& value) {
      slot() = value_type(std::forward<U>(value));
      return *this;
    }

    template <class... Args>
    value_type& emplace(Args&&... args) {
      return slot().emplace(std::forward<Args>(args)...);
    }
    void reset() noexcept {
      if (Slot* slot = Place::find(meta_)) {
        slot->reset();
        meta_.drop_empty();
      }
    }

    bool has_value() const noexcept { return get().has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    // Only when there is a value, as with an optional.
    value_type& operator*() const noexcept { return **Place::find(meta_); }
    value_type* operator->() const noexcept { return &**this; }
    template <class U>
    value_type value_or(U&& fallback) const {
      return get().value_or(std::forward<U>(fallback));
    }
    operator const Slot&() const noexcept { return get(); }

    friend bool operator==(const Field& a, const Field& b) { return a.get() == b.get(); }
    friend bool operator==(const Field& a, const Slot& b) { return a.get() == b; }
    friend bool operator==(const Field& a, std::nullopt_t) { return !a.has_value(); }
    template <class U>
      requires(!std::is_same_v<U, Field> && !std::is_same_v<U, Slot> &&
               !std::is_same_v<U, std::nullopt_t>)
    friend bool operator==(const Field& a, const U& value) {
      return a.has_value() && *a == value;
    }

   private:
    const Slot& get() const noexcept { return meta_.rare_field<Place>(); }
    Slot& slot() { return Place::make(meta_); }
    Field& assign(Slot&& value) {
      if (!value.has_value()) {
        reset();
      } else {
        slot() = std::move(value);
      }
      return *this;
    }

    NodeMeta& meta_;
  };

  NodeMeta() noexcept = default;
  // All four at once: NodeMeta{comment, "anchor", Tag{"!", "x"}, SourceRange{0, 1}}.
  NodeMeta(std::optional<Comment> comment, std::optional<std::string> anchor,
           std::optional<Tag> tag, OptionalSourceRange range)
      : NodeMetaStorage() {
    source_range = range;
    if (comment) this->comment() = std::move(*comment);
    if (anchor) this->anchor() = std::move(*anchor);
    if (tag) this->tag() = std::move(*tag);
  }

  using NodeMetaStorage::source_range;

  // Whether the metadata is its range alone (or nothing): no comment,
  // anchor, tag or other rare field, and a range that packs into its word.
  bool holds_only_range() const noexcept { return rare_if_any() == nullptr; }

  Field<CommentPlace> comment() noexcept { return Field<CommentPlace>(*this); }
  Field<AnchorPlace> anchor() noexcept { return Field<AnchorPlace>(*this); }
  Field<TagPlace> tag() noexcept { return Field<TagPlace>(*this); }
  const std::optional<Comment>& comment() const noexcept { return rare_field<CommentPlace>(); }
  const std::optional<std::string>& anchor() const noexcept { return rare_field<AnchorPlace>(); }
  const std::optional<Tag>& tag() const noexcept { return rare_field<TagPlace>(); }

  // A flow collection's comment lines before its closing bracket, in the
  // form of a standalone comment's `written` (comment.h): each line as it
  // stood, blank lines empty, each ended by a line feed. Empty when there
  // are none. Written back before the bracket, so they stay inside it.
  std::string_view closing_lines() const noexcept {
    const NodeMetaNames* n = names_if_any();
    return n != nullptr ? n->closing_lines.view() : std::string_view();
  }
  void set_closing_lines(SharedText lines) {
    if (!lines.empty()) {
      names().closing_lines = std::move(lines);
    } else if (NodeMetaNames* n = names_if_any(); n != nullptr && !n->closing_lines.empty()) {
      n->closing_lines = SharedText();
      drop_empty();
    }
  }

  // The text a tag handler replaced in a scalar, as the document wrote it
  // ("DB_PASS" of `!env DB_PASS`), or null when no handler did. The tree
  // holds the handler's result as the scalar's value, for reads; writers
  // write this text, so that a text written from the tree reads back,
  // through the same handler, as the tree's value (and a handler's result,
  // a secret say, never goes into the file). Changing a scalar's value
  // means a new scalar, without it.
  const SharedText* text_as_written() const noexcept {
    const NodeMetaNames* n = names_if_any();
    return n != nullptr && n->text_as_written
               ? &*n->text_as_written
               : nullptr;
  }
  void set_text_as_written(SharedText text) { names().text_as_written = std::move(text); }

  // The merge record of a mapping (merge_record.h), or null.
  const MergeRecord* merge_record() const noexcept {
    const NodeMetaNames* n = names_if_any();
    return n != nullptr && n->merge ? &*n->merge : nullptr;
  }
  void set_merge_record(const MergeRecord* record) {
    if (record != nullptr) {
      names().merge = *record;
    } else if (NodeMetaNames* n = names_if_any(); n != nullptr && n->merge) {
      n->merge.reset();
      drop_empty();
    }
  }

  // The "<<" value a mapping's text wrote in place (inline_merge.h), or
  // null.
  const InlineMerge* inline_merge() const noexcept {
    const NodeMetaNames* n = names_if_any();
    return n != nullptr ? n->inline_merge.get() : nullptr;
  }
  const std::shared_ptr<const InlineMerge>& shared_inline_merge() const noexcept {
    static const std::shared_ptr<const InlineMerge> kNone;
    const NodeMetaNames* n = names_if_any();
    return n != nullptr ? n->inline_merge : kNone;
  }
  void set_inline_merge(std::shared_ptr<const InlineMerge> merge) {
    if (merge != nullptr) {
      names().inline_merge = std::move(merge);
    } else if (NodeMetaNames* n = names_if_any(); n != nullptr && n->inline_merge) {
      n->inline_merge.reset();
      drop_empty();
    }
  }

 private:
  template <class Place>
  const typename Place::Slot& rare_field() const noexcept {
    static const typename Place::Slot kNone;
    const typename Place::Slot* slot = Place::find(const_cast<NodeMeta&>(*this));
    return slot ? *slot : kNone;
  }
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_META_H_
