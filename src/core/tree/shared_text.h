// Immutable text shared by reference, for scalar values and comments: copies
// of trees (snapshots, merged pairs, document lists) share it instead of
// copying characters.
#ifndef VESK_CORE_TREE_SHARED_TEXT_H_
#define VESK_CORE_TREE_SHARED_TEXT_H_

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/tree/source_hold.h"
#include "core/tree/tree_slab.h"

namespace vesk {

// A text that never changes once made.
//
// A text of up to kInlineCapacity bytes (most keys and values of a config)
// is kept inside the object itself: it needs no allocation, and copying it
// costs what copying a reference would. A longer text is one allocation
// holding a four-byte reference count and the bytes, made once and shared by
// every copy; the object keeps the pointer and the length. Allocations of
// up to tree_slab::kMaxSize bytes (nearly every text of a tree) are cut
// from the tree slab, which rounds them to eight bytes only. The count is
// atomic, since trees that share texts may live on different threads. The
// default value is the empty text.
//
// An inline text keeps the bytes after it zero, so two inline texts are
// equal exactly when their fourteen bytes are: comparing mapping keys, the
// commonest comparison of a tree, is two (overlapping) word compares.
//
// A text that is a run of bytes of a loaded text held by a SourceHold
// (source_hold.h), as most scalars of a document are, points into it
// instead: the hold's record, the run's offset and its length, and a
// reference that keeps the loaded text alive. Runs of up to kMaxSourceRun
// bytes at offsets below 4 GiB take that form; longer ones are copied.
//
// The object is fourteen bytes with no alignment of its own (the pointer of
// a long text is read and written by copying its bytes), so the two bytes a
// scalar keeps beside its text (style and chomping) fill the rest of a
// sixteen-byte slot: a scalar node takes 24 bytes instead of 32. The price
// is texts of 14 and 15 bytes, which now take an allocation.
class SharedText {
 public:
  static constexpr size_t kInlineCapacity = 13;
  // The byte of the object that tells its form: the length of an inline
  // text (0 to kInlineCapacity), kSharedForm (an allocation) or kSourceForm
  // (a run of a loaded text), never anything else. Node
  // tells a scalar from its other kinds by it.
  static constexpr size_t kFormByteOffset = kInlineCapacity;
  static constexpr uint8_t kSharedForm = 0xFF;
  static constexpr uint8_t kSourceForm = 0xFE;
  // The longest run of a loaded text that is pointed to, not copied.
  static constexpr size_t kMaxSourceRun = 0xFF;

  SharedText() noexcept { clear_raw(raw_); }
  explicit SharedText(std::string_view text) { assign(text); }
  explicit SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
  explicit SharedText(const char* text) : SharedText(std::string_view(text)) {}
  // `text`, pointing into the text `source` holds when it is a run of its
  // bytes (and long enough to need an allocation otherwise), else copied.
  SharedText(const SourceHold& source, std::string_view text) {
    SourceBody* body = source.body();
    if (body != nullptr && text.size() > kInlineCapacity && points_into(*body, text)) {
      body->retain();
      assign_run(body, text);
    } else {
      assign(text);
    }
  }
  // As above, with a reference to `body` that the caller took for the text
  // (SourceBody::retain): a loader that makes many texts takes their
  // references at once. Only for a text that may_point_into accepts.
  static SharedText adopting_run(SourceBody* body, std::string_view text) noexcept {
    SharedText made;
    made.assign_run(body, text);
    return made;
  }
  // Whether a text of these bytes would point into `body`'s text.
  static bool may_point_into(const SourceBody& body, std::string_view text) noexcept {
    return text.size() > kInlineCapacity && points_into(body, text);
  }

  SharedText(const SharedText& other) noexcept {
    copy_raw(raw_, other.raw_);
    if (is_inline()) [[likely]] return;
    if (is_shared()) {
      add_ref(block());
    } else {
      source_body()->retain();
    }
  }
  SharedText(SharedText&& other) noexcept {
    copy_raw(raw_, other.raw_);
    clear_raw(other.raw_);  // empty, nothing to release
  }
  SharedText& operator=(const SharedText& other) noexcept {
    if (this != &other) {
      SharedText copy(other);
      swap(copy);
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      SharedText taken(static_cast<SharedText&&>(other));
      swap(taken);
    }
    return *this;
  }
  ~SharedText() { release(); }

  std::string_view view() const noexcept {
    const uint8_t form = static_cast<uint8_t>(raw_[kTagByte]);
    if (form <= kInlineCapacity) [[likely]] return std::string_view(raw_, form);
    if (form == kSharedTag) return std::string_view(block()->bytes(), shared_size());
    return run_view();
  }
  bool empty() const noexcept { return raw_[kTagByte] == 0; }
  // True when neither holds a copy of the other's characters apart: both
  // hold the very same bytes (an allocation, or a run of a loaded text), or
  // both keep the same short text inline (inline texts have nothing to
  // share).
  bool shares_with(const SharedText& other) const noexcept {
    if (is_inline() && other.is_inline()) return view() == other.view();
    if (is_inline() || other.is_inline()) return false;
    const std::string_view a = view();
    const std::string_view b = other.view();
    return a.data() == b.data() && a.size() == b.size();
  }
  // An inline text keeps zero bytes after its end, so a holder that keeps
  // texts of at most N bytes in N bytes of its own, zero after the end (a
  // short mapping key, key_slot.h), copies, compares and makes them by
  // moves of a fixed size. copy_short_padded gives the length, or -1 for a
  // text it cannot hold.
  template <size_t N>
  int copy_short_padded(char* out) const noexcept {
    static_assert(N <= kInlineCapacity);
    const auto form = static_cast<uint8_t>(raw_[kTagByte]);
    if (form > N) return -1;
    std::memcpy(out, raw_, N);
    return form;
  }
  template <size_t N>
  bool equals_short_padded(const char* bytes, size_t size) const noexcept {
    static_assert(N <= kInlineCapacity);
    return static_cast<uint8_t>(raw_[kTagByte]) == size && std::memcmp(raw_, bytes, N) == 0;
  }
  template <size_t N>
  static SharedText from_short_padded(const char* bytes, size_t size) noexcept {
    static_assert(N <= kInlineCapacity);
    SharedText made;
    std::memcpy(made.raw_, bytes, N);
    made.raw_[kTagByte] = static_cast<char>(size);
    return made;
  }

  // Whether the text points into a loaded text (see SourceHold).
  bool points_into_source() const noexcept { return is_run(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    if (a.is_inline() && b.is_inline()) return same_raw(a.raw_, b.raw_);
    return a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  // The last byte tells the form: 0 to kInlineCapacity, an inline text of
  // that length in the bytes before it; kSharedTag, a Block pointer at the
  // start and the length in the kSizeBytes after it; kSourceForm, a run of
  // a loaded text (see assign_run).
  static constexpr size_t kTagByte = kFormByteOffset;
  static constexpr uint8_t kSharedTag = kSharedForm;

  static constexpr size_t kSizeOffset = sizeof(void*);
  static constexpr size_t kSizeBytes = kTagByte - kSizeOffset;
  // No text of a terabyte is ever made (a longer one is refused).
  static constexpr uint64_t kMaxShared = (uint64_t{1} << (8 * kSizeBytes)) - 1;

  // The header of a long text's allocation; the bytes follow it. Four bytes
  // rather than sixteen keep most names, e-mail addresses and host names of
  // a data text within 24 bytes.
  struct Block {
    std::atomic<uint32_t> refs;
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  // A count that reaches this stays there and the text is never freed: two
  // billion copies of one text at once are far beyond any tree, and a text
  // that lives on is better than a count that wraps around to a free.
  static constexpr uint32_t kPinnedRefs = uint32_t{1} << 31;

  static void add_ref(Block* b) noexcept {
    if (b->refs.fetch_add(1, std::memory_order_relaxed) >= kPinnedRefs) {
      b->refs.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  uint64_t shared_size() const noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      // One load of the word that ends with the form byte.
      uint64_t word;
      std::memcpy(&word, raw_ + kTagByte + 1 - 8, 8);
      return (word >> (8 * (kSizeOffset - (kTagByte + 1 - 8)))) & kMaxShared;
    }
    uint64_t size = 0;
    for (size_t i = 0; i < kSizeBytes; ++i) {
      size |= uint64_t{static_cast<uint8_t>(raw_[kSizeOffset + i])} << (8 * i);
    }
    return size;
  }

  bool is_shared() const noexcept { return static_cast<uint8_t>(raw_[kTagByte]) == kSharedTag; }
  bool is_run() const noexcept { return static_cast<uint8_t>(raw_[kTagByte]) == kSourceForm; }
  bool is_inline() const noexcept {
    return static_cast<uint8_t>(raw_[kTagByte]) <= kInlineCapacity;
  }

  // A run of a loaded text: the SourceBody pointer at the start, then its
  // offset in four bytes and its length in one.
  static constexpr size_t kRunOffsetAt = sizeof(void*);
  static constexpr size_t kRunSizeAt = kRunOffsetAt + sizeof(uint32_t);
  static_assert(kRunSizeAt + 1 == kTagByte);

  static bool points_into(const SourceBody& body, std::string_view text) noexcept {
    return text.size() <= kMaxSourceRun && body.holds(text) &&
           static_cast<uint64_t>(text.data() - body.data) <= UINT32_MAX;
  }
  SourceBody* source_body() const noexcept {
    SourceBody* b;
    std::memcpy(&b, raw_, sizeof b);
    return b;
  }
  std::string_view run_view() const noexcept {
    uint32_t offset;
    std::memcpy(&offset, raw_ + kRunOffsetAt, sizeof offset);
    return std::string_view(source_body()->data + offset, static_cast<uint8_t>(raw_[kRunSizeAt]));
  }
  // Makes this empty text the run `text` of `body`'s text, with a
  // reference the caller took.
  void assign_run(SourceBody* body, std::string_view text) noexcept {
    const uint32_t offset = static_cast<uint32_t>(text.data() - body->data);
    std::memcpy(raw_, &body, sizeof body);
    std::memcpy(raw_ + kRunOffsetAt, &offset, sizeof offset);
    raw_[kRunSizeAt] = static_cast<char>(text.size());
    raw_[kTagByte] = static_cast<char>(kSourceForm);
  }
  Block* block() const noexcept {
    Block* b;
    std::memcpy(&b, raw_, sizeof b);
    return b;
  }

  void assign(std::string_view text) {
    clear_raw(raw_);
    if (text.size() <= kInlineCapacity) {
      copy_short(text.data(), text.size());
      raw_[kTagByte] = static_cast<char>(text.size());
      return;
    }
    if (text.size() > kMaxShared) throw std::length_error("text too long");
    void* memory = allocate_block(text.size());
    Block* b = ::new (memory) Block{{1}};
    std::memcpy(b->bytes(), text.data(), text.size());
    std::memcpy(raw_, &b, sizeof b);
    for (size_t i = 0; i < kSizeBytes; ++i) {
      raw_[kSizeOffset + i] = static_cast<char>(static_cast<uint64_t>(text.size()) >> (8 * i));
    }
    raw_[kTagByte] = static_cast<char>(kSharedTag);
  }

  // Copies 0 to kInlineCapacity bytes into the zeroed raw_ with at most two
  // fixed-size moves (overlapping when the size is between two widths)
  // instead of a call for a copy of variable length.
  void copy_short(const char* from, size_t size) noexcept {
    if (size >= 8) {
      std::memcpy(raw_, from, 8);
      std::memcpy(raw_ + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(raw_, from, 4);
      std::memcpy(raw_ + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      // An empty view may hold a null pointer, which must not be read.
      raw_[0] = from[0];
      raw_[size / 2] = from[size / 2];
      raw_[size - 1] = from[size - 1];
    }
  }

  // The object's bytes as two overlapping words: two moves or compares
  // where a copy of fourteen bytes would take three.
  static constexpr size_t kTailWord = kInlineCapacity + 1 - 8;
  static void copy_raw(char* to, const char* from) noexcept {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + kTailWord, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + kTailWord, &tail, 8);
  }
  static void clear_raw(char* to) noexcept {
    const uint64_t zero = 0;
    std::memcpy(to, &zero, 8);
    std::memcpy(to + kTailWord, &zero, 8);
  }
  static bool same_raw(const char* a, const char* b) noexcept {
    uint64_t a_head, a_tail, b_head, b_tail;
    std::memcpy(&a_head, a, 8);
    std::memcpy(&a_tail, a + kTailWord, 8);
    std::memcpy(&b_head, b, 8);
    std::memcpy(&b_tail, b + kTailWord, 8);
    return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
  }

  // Short blocks, most of a tree's texts, come from the tree slab.
  static constexpr bool in_slab(uint64_t size) noexcept {
    return sizeof(Block) + size <= tree_slab::kMaxSize;
  }
  static void* allocate_block(uint64_t size) {
    return in_slab(size) ? tree_slab::allocate(sizeof(Block) + size)
                         : ::operator new(sizeof(Block) + size);
  }
  static void free_block(Block* b, uint64_t size) noexcept {
    if (in_slab(size)) {
      tree_slab::deallocate(b, sizeof(Block) + size);
    } else {
      ::operator delete(b);
    }
  }

  void release() noexcept {
    if (is_inline()) [[likely]] return;
    if (is_run()) {
      source_body()->release();
      return;
    }
    Block* b = block();
    if (b->refs.load(std::memory_order_relaxed) >= kPinnedRefs) return;
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      b->~Block();
      free_block(b, shared_size());
    }
  }

  void swap(SharedText& other) noexcept {
    char temp[sizeof raw_];
    copy_raw(temp, raw_);
    copy_raw(raw_, other.raw_);
    copy_raw(other.raw_, temp);
  }

  // Every constructor writes all of it (clear_raw or copy_raw).
  char raw_[kInlineCapacity + 1];
};

static_assert(sizeof(SharedText) == SharedText::kInlineCapacity + 1,
              "the form byte is the object's last byte");
static_assert(kShortestSourceRun == SharedText::kInlineCapacity + 1);

}  // namespace vesk

#endif  // VESK_CORE_TREE_SHARED_TEXT_H_
