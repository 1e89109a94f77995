// What a node of the document tree carries besides its content.
#ifndef VESK_CORE_TREE_NODE_META_H_
#define VESK_CORE_TREE_NODE_META_H_

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/tree/comment.h"
#include "core/tree/heap_optional.h"
#include "core/tree/merge_record.h"
#include "core/tree/source_range.h"
#include "core/tree/tag.h"

namespace vesk {

// A node's comment, anchor (the name without "&"), tag and source range.
// The source range is absent for nodes that were not loaded from text
// (built from values, merged copies, the null node of a blank document).
//
// Every node loaded from text has a source range, so it is kept in place.
// Comments, anchors and tags are rare (most nodes of a config have none, a
// text of records none at all), so the three live in one allocation that is
// made when the first of them is set and freed when the last is cleared: a
// node without them pays one pointer for all three. Comments, the commonest
// of them, sit in that allocation itself (a comment keeps its words and
// the text it was read from, so the allocation is 40 bytes); an anchor or a
// tag takes a second one for both.
//
// `comment()`, `anchor()` and `tag()` read and write like the optionals
// they stand for: `if (meta.tag())`, `*meta.anchor()`, `meta.comment()->text`,
// `meta.anchor() = "a"`, `meta.comment().reset()`, `meta.tag() == other.tag()`.
// On a const NodeMeta they give the optional itself (an empty one when the
// node has none of the three); on a mutable one, a `Field` that makes the
// shared allocation only when a value is written.
class NodeMeta {
 public:
  // The rarer fields: anchor and tag, the record of a mapping whose "<<"
  // entry the loader resolved (rarer still, so behind a pointer of its
  // own), and the comment lines a flow collection's text held after its
  // last entry, before its closing bracket ("[1,\n  # more to come\n]"),
  // which no entry's comment holds.
  struct Names {
    std::optional<std::string> anchor;
    std::optional<Tag> tag;
    HeapOptional<MergeRecord> merge;
    SharedText closing_lines;
  };
  // The three rare fields.
  struct Rare {
    std::optional<Comment> comment;
    HeapOptional<Names> names;

    // Out of line (node_meta.cc): destroying a node inlines NodeMeta's
    // destructor, and the rare case should not make it large.
    Rare() = default;
    Rare(const Rare&) = default;
    ~Rare();
  };

  // Where each rare field lives: `find` gives it or null when its
  // allocation is not there (its callers add const where `meta` is const),
  // `make` makes what is missing.
  struct CommentPlace {
    using Slot = std::optional<Comment>;
    static Slot* find(NodeMeta& meta) noexcept {
      return meta.rare_ ? &meta.rare_->comment : nullptr;
    }
    static Slot& make(NodeMeta& meta) { return meta.rare().comment; }
  };
  template <class S, S Names::*member>
  struct NamePlace {
    using Slot = S;
    static Slot* find(NodeMeta& meta) noexcept {
      return meta.rare_ && meta.rare_->names ? &((*meta.rare_->names).*member) : nullptr;
    }
    static Slot& make(NodeMeta& meta) {
      Rare& rare = meta.rare();
      if (!rare.names) rare.names.emplace();
      return (*rare.names).*member;
    }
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
      : source_range(range) {
    if (comment) this->comment() = std::move(*comment);
    if (anchor) this->anchor() = std::move(*anchor);
    if (tag) this->tag() = std::move(*tag);
  }

  OptionalSourceRange source_range;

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
    return rare_ && rare_->names ? rare_->names->closing_lines.view() : std::string_view();
  }
  void set_closing_lines(SharedText lines) {
    if (!lines.empty()) {
      Rare& r = rare();
      if (!r.names) r.names.emplace();
      r.names->closing_lines = std::move(lines);
    } else if (rare_ && rare_->names && !rare_->names->closing_lines.empty()) {
      rare_->names->closing_lines = SharedText();
      drop_empty();
    }
  }

  // The merge record of a mapping (merge_record.h), or null.
  const MergeRecord* merge_record() const noexcept {
    return rare_ && rare_->names && rare_->names->merge ? &*rare_->names->merge : nullptr;
  }
  void set_merge_record(const MergeRecord* record) {
    if (record != nullptr) {
      Rare& r = rare();
      if (!r.names) r.names.emplace();
      r.names->merge = *record;
    } else if (rare_ && rare_->names && rare_->names->merge) {
      rare_->names->merge.reset();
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
  Rare& rare() {
    if (!rare_) rare_.emplace();
    return *rare_;
  }
  // Frees what no longer holds a field.
  void drop_empty() noexcept {
    if (rare_->names && !rare_->names->anchor && !rare_->names->tag && !rare_->names->merge &&
        rare_->names->closing_lines.empty()) {
      rare_->names.reset();
    }
    if (!rare_->comment && !rare_->names) rare_.reset();
  }

  HeapOptional<Rare> rare_;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_META_H_
