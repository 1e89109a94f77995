#include "core/tree/key_index.h"

#include <bit>

namespace vesk {
namespace {

// The key text of the entry at `position`, or null for a key that is not a
// scalar (those never match a text).
const SharedText* key_text_at(const Mapping& mapping, size_t position) {
  const Scalar* scalar = mapping.pairs.values_container()[position].first.as_scalar();
  return scalar == nullptr ? nullptr : &scalar->value;
}

}  // namespace

const Node* find_entry_by_scan(const Mapping& mapping, std::string_view text) {
  for (const auto& [key, value] : mapping.pairs.values_container()) {
    const Scalar* scalar = key.as_scalar();
    if (scalar != nullptr && scalar->value.view() == text) return &value;
  }
  return nullptr;
}

const Node* KeyIndex::find(const Mapping& mapping, std::string_view text,
                           uint64_t revision) const {
  const auto& entries = mapping.pairs.values_container();
  if (entries.size() <= kScanLimit) return find_entry_by_scan(mapping, text);

  std::lock_guard lock(mutex_);
  const Stamp stamp{&mapping, entries.data(), entries.size(), revision};
  if (!(stamp_ == stamp)) rebuild(mapping, stamp);

  const uint64_t hash = hash_of(text);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.position_plus_one == 0) return nullptr;
    if (slot.hash != hash) continue;
    const size_t position = slot.position_plus_one - 1;
    const SharedText* key = key_text_at(mapping, position);
    if (key != nullptr && key->view() == text) return &entries[position].second;
  }
}

void KeyIndex::clear() noexcept {
  std::lock_guard lock(mutex_);
  stamp_ = Stamp{};
  slots_.clear();
}

uint64_t KeyIndex::hash_of(std::string_view text) const {
  KeyedHasher hasher(keys_);
  hasher.write_bytes(text);
  return hasher.finish();
}

void KeyIndex::rebuild(const Mapping& mapping, const Stamp& stamp) const {
  const auto& entries = mapping.pairs.values_container();
  stamp_ = Stamp{};  // an allocation failure below leaves no stale stamp
  // At most half full, so probe runs stay short.
  const size_t capacity = std::bit_ceil(entries.size() * 2);
  slots_.assign(capacity, Slot{});
  const size_t mask = capacity - 1;
  for (size_t position = 0; position < entries.size(); ++position) {
    const SharedText* key = key_text_at(mapping, position);
    if (key == nullptr) continue;
    const std::string_view text = key->view();
    const uint64_t hash = hash_of(text);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position_plus_one == 0) {
        slot = Slot{hash, position + 1};
        break;
      }
      // The first entry with a text keeps it; later ones are never found.
      if (slot.hash == hash && key_text_at(mapping, slot.position_plus_one - 1)->view() == text) {
        break;
      }
    }
  }
  stamp_ = stamp;
}

}  // namespace vesk
