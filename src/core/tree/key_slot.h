// The place a mapping keeps the key of one of its pairs.
#ifndef VESK_CORE_TREE_KEY_SLOT_H_
#define VESK_CORE_TREE_KEY_SLOT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/tree/source_range.h"

namespace vesk {

class Node;

// The key of a pair, in sixteen bytes rather than a node's twenty-four.
//
// Nearly every key of a document is a short plain word ("name", "image",
// "replicas") with a range in the text and nothing else: no style, tag,
// anchor or comment. Such a key is kept in its short form: its text of up to
// kMaxShortText bytes, its length, and where it starts in the loaded text
// (its range is as long as its text: a plain word is written as it reads),
// or no range at all. The whole node is made again from these whenever it
// is asked for (PairKey, WalkKeys). Any other key is a node of its own,
// cut from the tree slab, which the slot points to. A pair is then forty
// bytes, not forty-eight.
//
// Layout: short form, the start (four bytes), the text (eleven bytes, zero
// after its end) and the form byte: the length, with kNoRangeBit for a key
// without a range. Node form: the pointer, then kNodeForm in the form byte.
// Like a node, a slot holds no pointer into itself and moves by its bytes.
class KeySlot {
 public:
  static constexpr size_t kMaxShortText = 11;

  // The empty text without a range.
  KeySlot() noexcept { set_short_bytes(std::string_view(), nullptr); }
  // Takes `key`: the short form when it has one. Not explicit: a pair is
  // made of a key node and a value ({std::move(key), std::move(value)}).
  KeySlot(Node&& key);
  KeySlot(KeySlot&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_short_bytes(std::string_view(), nullptr);
  }
  KeySlot& operator=(KeySlot&& other) noexcept {
    if (this != &other) {
      KeySlot taken(static_cast<KeySlot&&>(other));
      release();
      std::memcpy(bytes_, taken.bytes_, sizeof bytes_);
      taken.set_short_bytes(std::string_view(), nullptr);
    }
    return *this;
  }
  KeySlot& operator=(Node&& key);
  // Whether a plain key of `text` written over `range` has the short form.
  static bool fits_short(std::string_view text, const SourceRange& range) noexcept {
    return fits(text, &range);
  }
  // The short key of `text` over `range`, which must fit (fits_short): what
  // a loader stores for a key it reads as a plain word, with no node made
  // on the way.
  static KeySlot short_key(std::string_view text, const SourceRange& range) noexcept {
    KeySlot slot;
    slot.set_short_bytes(text, &range);
    return slot;
  }
  KeySlot(const KeySlot&) = delete;
  KeySlot& operator=(const KeySlot&) = delete;
  ~KeySlot() { release(); }

  bool is_short() const noexcept { return form() != kNodeForm; }
  // The key's node in the node form; null in the short form.
  Node* node() const noexcept {
    if (is_short()) return nullptr;
    Node* n;
    std::memcpy(&n, bytes_, sizeof n);
    return n;
  }
  // Short form only: the text and the range.
  std::string_view short_text() const noexcept {
    return std::string_view(short_bytes(), form() & kLengthMask);
  }
  // The text's bytes, zero after its end: kMaxShortText of them.
  const char* short_bytes() const noexcept {
    return reinterpret_cast<const char*>(bytes_) + kTextAt;
  }
  bool has_short_range() const noexcept { return (form() & kNoRangeBit) == 0; }
  // Only when has_short_range().
  SourceRange short_range() const noexcept {
    uint32_t start;
    std::memcpy(&start, bytes_, sizeof start);
    return SourceRange{start, uint64_t{start} + (form() & kLengthMask)};
  }

  // The node the key is, made again in the short form (into `out`, raw
  // storage for a node: the node made needs no destruction, as it holds an
  // inline text and a packed range).
  const Node* view_into(void* out) const noexcept;
  // A node equal to the key, its own.
  Node make_node() const;
  // The key in the node form (made so when short), for changes in place.
  Node& as_node();
  // Moves the key out, leaving the empty text.
  Node take();
  // A copy (the node form's node cloned).
  KeySlot clone() const;
  // Gives the key `range` (none for nullopt) without leaving the short form
  // when the range still fits it; otherwise as in as_node().
  void set_range(const OptionalSourceRange& range);

  bool is_alias() const noexcept;
  // Two short keys of the same text (their ranges aside).
  bool same_short_text(const KeySlot& other) const noexcept {
    return ((form() ^ other.form()) & kLengthMask) == 0 &&
           std::memcmp(short_bytes(), other.short_bytes(), kMaxShortText) == 0;
  }

 private:
  static constexpr size_t kTextAt = 4;
  static constexpr size_t kFormAt = 15;
  static constexpr uint8_t kNodeForm = 0xFF;
  static constexpr uint8_t kNoRangeBit = 0x40;
  static constexpr uint8_t kLengthMask = 0x0F;
  static_assert(kTextAt + kMaxShortText == kFormAt);

  uint8_t form() const noexcept { return bytes_[kFormAt]; }
  // Whether the short form can hold a key of this text and range (none
  // for null).
  static bool fits(std::string_view text, const SourceRange* range) noexcept {
    if (text.size() > kMaxShortText) return false;
    if (range == nullptr) return true;
    return range->start <= 0xFFFF'FFFFULL && range->end >= range->start &&
           range->end - range->start == text.size();
  }
  void set_short_bytes(std::string_view text, const SourceRange* range) noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(bytes_ + kTextAt, text.data(), text.size());
    uint8_t f = static_cast<uint8_t>(text.size());
    if (range != nullptr) {
      const auto start = static_cast<uint32_t>(range->start);
      std::memcpy(bytes_, &start, sizeof start);
    } else {
      f |= kNoRangeBit;
    }
    bytes_[kFormAt] = f;
  }
  void set_node(Node* n) noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, &n, sizeof n);
    bytes_[kFormAt] = kNodeForm;
  }
  // Frees the node form's node.
  void release() noexcept;
  // Sets the slot to `key` in whichever form fits; the slot holds nothing.
  void store(Node&& key);

  alignas(8) uint8_t bytes_[16];
};
static_assert(sizeof(KeySlot) == 16);

}  // namespace vesk

#endif  // VESK_CORE_TREE_KEY_SLOT_H_
