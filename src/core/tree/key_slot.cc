/*
 * Moves a key between a KeySlot's two forms. store packs a plain, clip-chomped scalar with
 * range-only metadata into the sixteen bytes when its text and range fit, and otherwise allocates
 * a tree-slab node. view_into, make_node, as_node and take rebuild or promote that node on demand,
 * and release frees only the node form.
 */
#include "core/tree/key_slot.h"

#include <new>
#include <utility>

#include "core/tree/node.h"

namespace vesk {
namespace {

// The text and range of a key that the short form holds whole: a plain
// scalar whose metadata is its range alone (no comment, anchor or tag, and
// a range that packs into the metadata's word).
const Scalar* short_candidate(const Node& key) noexcept {
  const Scalar* s = key.as_scalar();
  if (s == nullptr || s->style != ScalarNotation::Plain || s->chomping != ChompingMode::Clip ||
      !s->meta.holds_only_range()) {
    return nullptr;
  }
  return s;
}

}  // namespace

void KeySlot::store(Node&& key) {
  // Every key a loader reads comes this way: fixed-size moves, no call.
  if (const Scalar* s = short_candidate(key)) {
    char text[kMaxShortText];
    const int length = s->value.copy_short_padded<kMaxShortText>(text);
    const NodeSourceRange& range = s->meta.source_range;
    // Only a non-negative length lets the short form be tried; otherwise the key falls through to
    // the node form below.
    if (length >= 0) {
      uint32_t start = 0;
      uint8_t f = static_cast<uint8_t>(length);
      bool fit = true;
      if (range) {
        const SourceRange r = *range;
        // short_range rebuilds the end as start plus length, so the range must span exactly the
        // text: text "name" over 100..104 fits, over 100..106 does not.
        fit = r.start <= 0xFFFF'FFFFULL && r.end - r.start == static_cast<uint64_t>(length);
        start = static_cast<uint32_t>(r.start);
      } else {
        f |= kNoRangeBit;
      }
      if (fit) {
        std::memcpy(bytes_, &start, sizeof start);
        std::memcpy(bytes_ + kTextAt, text, kMaxShortText);
        bytes_[kFormAt] = f;
        return;
      }
    }
  }
  set_node(tree_slab::make<Node>(std::move(key)));
}

KeySlot::KeySlot(Node&& key) { store(std::move(key)); }

KeySlot& KeySlot::operator=(Node&& key) {
  // `key` may live inside the node this slot frees.
  Node taken(std::move(key));
  release();
  store(std::move(taken));
  return *this;
}

void KeySlot::release() noexcept {
  if (Node* n = node()) tree_slab::destroy(n);
}

const Node* KeySlot::view_into(void* out) const noexcept {
  if (Node* n = node()) return n;
  // The short form's node is built in the caller's storage from the padded text and the length
  // bits.
  Node* made = ::new (out) Node(
      Scalar{SharedText::from_short_padded<kMaxShortText>(short_bytes(), form() & kLengthMask),
             ScalarNotation::Plain, ChompingMode::Clip, NodeMeta()});
  if (has_short_range()) made->as_scalar()->meta.source_range = short_range();
  return made;
}

Node KeySlot::make_node() const {
  if (const Node* n = node()) return clone_node(*n);
  alignas(Node) unsigned char storage[sizeof(Node)];
  // The view needs no destruction, so moving it into the returned node leaves nothing to clean up.
  return std::move(*const_cast<Node*>(view_into(storage)));
}

Node& KeySlot::as_node() {
  if (Node* n = node()) return *n;
  Node made = make_node();
  // After promotion node() is non-null, so later calls return this same node.
  set_node(tree_slab::make<Node>(std::move(made)));
  return *node();
}

Node KeySlot::take() {
  Node out = is_short() ? make_node() : std::move(*node());
  release();
  // Resetting to the empty short text keeps the destructor's release from freeing anything.
  set_short_bytes(std::string_view(), nullptr);
  return out;
}

KeySlot KeySlot::clone() const {
  KeySlot copy;
  if (const Node* n = node()) {
    copy.set_node(tree_slab::make<Node>(clone_node(*n)));
  } else {
    // The short form owns no storage, so copying its bytes copies the whole key.
    std::memcpy(copy.bytes_, bytes_, sizeof bytes_);
  }
  return copy;
}

void KeySlot::set_range(const OptionalSourceRange& range) {
  if (is_short()) {
    const std::string_view text = short_text();
    const SourceRange r = range ? *range : SourceRange{};
    const SourceRange* given = range ? &r : nullptr;
    if (fits(text, given)) {
      char kept[kMaxShortText];
      // The text is copied out first because set_short_bytes zeroes bytes_, which short_text
      // points into.
      std::memcpy(kept, text.data(), text.size());
      set_short_bytes(std::string_view(kept, text.size()), given);
      return;
    }
  }
  // A range that no longer fits promotes the key to a node, whose metadata takes it.
  as_node().meta()->source_range = range;
}

bool KeySlot::is_alias() const noexcept {
  const Node* n = node();
  return n != nullptr && n->kind() == NodeKind::Alias;
}

}  // namespace vesk
