// A comment as it travels with a node.
#ifndef VESK_CORE_COMMENT_H_
#define VESK_CORE_COMMENT_H_

#include <optional>
#include <utility>

#include "core/shared_text.h"

namespace vesk {

// A comment attached to a node. `text` has no "#" and no surrounding
// blanks. `standalone`: the comment stood on a line of its own before the
// node (written back as a comment line above it); otherwise it trailed the
// node on the node's own line (written back after the node on that line).
struct Comment {
  SharedText text;
  bool standalone = false;

  friend bool operator==(const Comment& a, const Comment& b) {
    return a.standalone == b.standalone && a.text == b.text;
  }
};

// A comment or none, read and written like std::optional<Comment> but in the
// size of the comment alone: the flag sits in the comment's padding, after
// `standalone`, where std::optional would add eight bytes. Most of what
// NodeMeta's rare fields cost is comments (a config has a few; anchors and
// tags are rarer still), so their shared allocation stays in a smaller size
// class.
class OptionalComment {
 public:
  using value_type = Comment;

  OptionalComment() noexcept = default;
  OptionalComment(std::nullopt_t) noexcept {}
  OptionalComment(Comment comment) noexcept : comment_(std::move(comment)), present_(true) {}
  OptionalComment(std::optional<Comment> comment) noexcept {
    if (comment) emplace(std::move(*comment));
  }

  template <class... Args>
  Comment& emplace(Args&&... args) {
    comment_ = Comment{std::forward<Args>(args)...};
    present_ = true;
    return comment_;
  }
  void reset() noexcept {
    comment_ = Comment{};
    present_ = false;
  }

  bool has_value() const noexcept { return present_; }
  explicit operator bool() const noexcept { return present_; }
  Comment& operator*() noexcept { return comment_; }
  const Comment& operator*() const noexcept { return comment_; }
  Comment* operator->() noexcept { return &comment_; }
  const Comment* operator->() const noexcept { return &comment_; }
  Comment value_or(Comment fallback) const { return present_ ? comment_ : fallback; }

  friend bool operator==(const OptionalComment& a, const OptionalComment& b) {
    return a.present_ == b.present_ && (!a.present_ || a.comment_ == b.comment_);
  }
  friend bool operator==(const OptionalComment& a, const Comment& b) {
    return a.present_ && a.comment_ == b;
  }

 private:
  // Comment is not a plain-old-data type (its text has its own copy), so the
  // flag may take the bytes after `standalone`.
  [[no_unique_address]] Comment comment_;
  bool present_ = false;
};

static_assert(sizeof(OptionalComment) == sizeof(Comment), "the flag is in the comment's padding");

}  // namespace vesk

#endif  // VESK_CORE_COMMENT_H_
