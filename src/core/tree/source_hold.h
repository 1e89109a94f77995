// A hold on the text a tree is loaded from, for the texts of the tree that
// are that text's own bytes.
//
// Most scalars of a document read as they are written: a plain or quoted
// scalar on one line without escapes is a run of the text's bytes. A
// document that keeps its text anyway (to splice edits into it) need not
// copy those bytes out again: such a scalar's SharedText can point into the
// text (shared_text.h), and the text then lives as long as the last text
// that points into it, whatever happens to the tree meanwhile (edits,
// snapshots, copies, a flush that makes another text the document's).
#ifndef VESK_CORE_TREE_SOURCE_HOLD_H_
#define VESK_CORE_TREE_SOURCE_HOLD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

// The shortest run of a loaded text that a text points to: shorter texts
// are kept inside the text object itself (SharedText::kInlineCapacity).
inline constexpr size_t kShortestSourceRun = 14;

// The counted record behind every SourceHold and every text that points
// into its text: the text's bytes, and the owner that keeps them. Counted
// atomically, as trees that share it may live on different threads.
struct SourceBody {
  std::atomic<uint64_t> refs{1};
  const char* data = nullptr;
  size_t size = 0;
  std::shared_ptr<const std::string> text;

  void retain() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
  // `count` references taken at once (a loader hands out many).
  void retain(uint64_t count) noexcept { refs.fetch_add(count, std::memory_order_relaxed); }
  void release(uint64_t count = 1) noexcept {
    if (refs.fetch_sub(count, std::memory_order_acq_rel) == count) delete this;
  }
  // Whether `bytes` lie inside the text.
  bool holds(std::string_view bytes) const noexcept {
    const auto at = reinterpret_cast<uintptr_t>(bytes.data());
    const auto begin = reinterpret_cast<uintptr_t>(data);
    return at >= begin && at - begin <= size && bytes.size() <= size - (at - begin);
  }
};

// A counted hold on a loaded text; empty when there is none (a tree built
// from values, or a text that is not kept, or one too short to hold a run),
// and then every text is copied.
class SourceHold {
 public:
  SourceHold() noexcept = default;
  explicit SourceHold(std::shared_ptr<const std::string> text) {
    if (!text || text->size() < kShortestSourceRun) return;
    body_ = new SourceBody;
    body_->data = text->data();
    body_->size = text->size();
    body_->text = std::move(text);
  }
  SourceHold(const SourceHold& other) noexcept : body_(other.body_) {
    if (body_ != nullptr) body_->retain();
  }
  SourceHold(SourceHold&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  SourceHold& operator=(SourceHold other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }
  ~SourceHold() {
    if (body_ != nullptr) body_->release();
  }

  SourceBody* body() const noexcept { return body_; }
  explicit operator bool() const noexcept { return body_ != nullptr; }

 private:
  SourceBody* body_ = nullptr;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_SOURCE_HOLD_H_
