#include "core/tree/mapping_pairs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "core/tree/node.h"

namespace vesk {

void PairKey::copy_from(const PairKey& other) noexcept {
  if (other.node_ != nullptr && static_cast<const void*>(other.node_) == other.made_) {
    std::memcpy(made_, other.made_, sizeof made_);
    node_ = std::launder(reinterpret_cast<const Node*>(made_));
  } else {
    node_ = other.node_;
  }
}

void MappingPairs::Index::add(uint64_t h, size_t position) {
  size_t i = static_cast<size_t>(h) & mask();
  while (slots[i] != 0) i = (i + 1) & mask();
  slots[i] = slot_of(h, position);
}

void MappingPairs::Index::remove(uint64_t h, size_t position) {
  size_t hole = static_cast<size_t>(h) & mask();
  while (position_in(slots[hole]) != position) hole = (hole + 1) & mask();
  // Slots after the hole that may move back into it do, so that no probe
  // meets an empty slot before its key.
  for (size_t j = (hole + 1) & mask(); slots[j] != 0; j = (j + 1) & mask()) {
    const size_t k = home(slots[j]);
    // The slot at j stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (!stays) {
      slots[hole] = slots[j];
      hole = j;
    }
  }
  slots[hole] = 0;
}

void MappingPairs::Index::shift_positions(size_t from, int delta) {
  // Without a branch, so the loop runs vectorized: an empty slot holds
  // position + 1 == 0, below every `from + 1`.
  const uint64_t first = static_cast<uint64_t>(from) + 1;
  const auto step = static_cast<uint64_t>(static_cast<int64_t>(delta));
  for (uint64_t& slot : slots) {
    slot += (slot & 0xFFFF'FFFFULL) >= first ? step : 0;
  }
}

namespace {

// The identity of keys (key_eq), with the common case of a scalar probe
// against scalar keys done without a call.
inline bool same_key(const Node& probe, const Scalar* probe_scalar, const KeySlot& key) {
  const Node* node = key.node();
  if (probe_scalar != nullptr) {
    if (node == nullptr) {
      return probe_scalar->value.equals_short_padded<KeySlot::kMaxShortText>(
          key.short_bytes(), key.short_text().size());
    }
    const Scalar* s = node->as_scalar();
    return s != nullptr && s->value == probe_scalar->value;
  }
  // A short key is a scalar, which only a scalar is the same key as.
  return node != nullptr && key_eq(probe, *node);
}

// As same_key for a probe in the short form: a short key is a scalar key of
// its text.
inline bool same_key(const KeySlot& probe, const KeySlot& key) {
  const Node* node = key.node();
  if (node == nullptr) return probe.same_short_text(key);
  const Scalar* s = node->as_scalar();
  return s != nullptr && s->value.equals_short_padded<KeySlot::kMaxShortText>(
                             probe.short_bytes(), probe.short_text().size());
}

}  // namespace

MappingPairs::MappingPairs() noexcept = default;
MappingPairs::MappingPairs(MappingPairs&&) noexcept = default;
MappingPairs& MappingPairs::operator=(MappingPairs&& other) noexcept {
  if (this != &other) {
    drop_index();
    values_ = std::move(other.values_);
  }
  return *this;
}
MappingPairs::~MappingPairs() { drop_index(); }

MappingPairs::Index& MappingPairs::make_index() {
  if (Index* existing = index()) return *existing;
  auto made = std::make_unique<Index>();
  values_.set_head(made.get());
  return *made.release();
}

void MappingPairs::drop_index() noexcept {
  if (Index* existing = index()) {
    values_.set_head(nullptr);
    delete existing;
  }
}

void MappingPairs::clear() noexcept {
  drop_index();
  values_.clear();
}

void MappingPairs::pop_back() { erase(end() - 1); }

void MappingPairs::shrink_to_fit() {
  if (holes() == nullptr) values_.shrink_to_fit();
}

void MappingPairs::rebuild_index() {
  if (holes()) close_holes();
  if (values_.size() <= kLinearLimit) {
    drop_index();
    return;
  }
  Index& index = make_index();
  // At most half full after the table's size doubles from here.
  const size_t wanted = std::bit_ceil(std::max<size_t>(values_.size() * 2, 2 * kLinearLimit));
  index.slots.assign(wanted, 0);
  index.alias_keys = 0;
  for (size_t i = 0; i < values_.size(); ++i) {
    index.add(index.hash(values_[i].first), i);
    if (values_[i].first.is_alias()) ++index.alias_keys;
  }
}

void MappingPairs::close_holes() {
  Index& index = *this->index();
  const PairHoles& holes = *index.holes;
  const std::vector<uint32_t> closed = holes.closed_up_places();
  for (uint64_t& slot : index.slots) {
    if (slot != 0) slot = Index::slot_of(slot >> 32, closed[Index::position_in(slot)]);
  }
  // Pairs move by their bytes, as in erase below; a hole's pair is empty.
  value_type* pairs = values_.data();
  const size_t count = values_.size();
  size_t kept = 0;
  for (size_t place = 0; place < count; ++place) {
    if (holes.is_hole(place)) {
      std::destroy_at(pairs + place);
      continue;
    }
    if (kept != place) {
      std::memcpy(static_cast<void*>(pairs + kept), static_cast<const void*>(pairs + place),
                  sizeof(value_type));
    }
    ++kept;
  }
  // The places from `kept` on hold bytes that moved down or a destroyed
  // pair: empty pairs take them, for the vector to destroy.
  for (size_t place = kept; place < count; ++place) {
    ::new (static_cast<void*>(pairs + place)) value_type();
  }
  values_.truncate(kept);
  index.holes.reset();
}

MappingPairs::difference_type MappingPairs::step_to_live(const value_type* pair) const noexcept {
  const auto place = static_cast<size_t>(pair - values_.data());
  return static_cast<difference_type>(index()->holes->next_live(place) - place);
}

MappingPairs::difference_type MappingPairs::step_back_to_live(
    const value_type* pair) const noexcept {
  const auto place = static_cast<size_t>(pair - values_.data());
  return static_cast<difference_type>(index()->holes->prev_live(place)) -
         static_cast<difference_type>(place);
}

MappingPairs::difference_type MappingPairs::step_over_live(const value_type* pair,
                                                           difference_type n) const noexcept {
  const auto place = static_cast<size_t>(pair - values_.data());
  const auto rank = static_cast<difference_type>(place - index()->holes->holes_before(place));
  return static_cast<difference_type>(index()->holes->select_live(static_cast<size_t>(rank + n))) -
         static_cast<difference_type>(place);
}

MappingPairs::difference_type MappingPairs::live_between(const value_type* from,
                                                         const value_type* to) const noexcept {
  const auto a = static_cast<size_t>(from - values_.data());
  const auto b = static_cast<size_t>(to - values_.data());
  return static_cast<difference_type>(b - index()->holes->holes_before(b)) -
         static_cast<difference_type>(a - index()->holes->holes_before(a));
}

void MappingPairs::adopt_copied_pairs(std::vector<value_type>& pairs,
                                      const MappingPairs& original) {
  values_.clear();
  values_.reserve(pairs.size());
  for (value_type& pair : pairs) values_.emplace_back(std::move(pair));
  if (const Index* theirs = original.index();
      theirs != nullptr && !original.holes() && values_.size() == original.values_.size()) {
    Index& index = make_index();
    index.hash = theirs->hash;
    index.slots = theirs->slots;
    index.alias_keys = theirs->alias_keys;
  } else {
    rebuild_index();
  }
}

void MappingPairs::adopt_distinct_pairs(std::vector<value_type>& pairs) {
  values_.clear();
  values_.reserve(pairs.size());
  for (value_type& pair : pairs) values_.emplace_back(std::move(pair));
  rebuild_index();
}

bool MappingPairs::has_alias_key() const {
  if (const Index* index = this->index()) return index->alias_keys != 0;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i].first.is_alias()) return true;
  }
  return false;
}

template <class Key, class Same>
size_t MappingPairs::probe_position(const Key& key, uint64_t* hash_out, const Same& same) const {
  const Index* table = index();
  if (table == nullptr) {
    for (size_t i = 0; i < values_.size(); ++i) {
      if (same(values_[i].first)) return i;
    }
    return values_.size();
  }
  const uint64_t h = table->hash(key);
  if (hash_out != nullptr) *hash_out = h;
  const uint64_t fragment = h & 0xFFFF'FFFFULL;
  for (size_t i = static_cast<size_t>(h) & table->mask();; i = (i + 1) & table->mask()) {
    const uint64_t slot = table->slots[i];
    if (slot == 0) return values_.size();
    if (slot >> 32 == fragment) {
      const size_t position = Index::position_in(slot);
      if (same(values_[position].first)) return position;
    }
  }
}

size_t MappingPairs::position_of(const Node& key, uint64_t* hash_out) const {
  const Scalar* probe_scalar = key.as_scalar();
  return probe_position(key, hash_out,
                        [&](const KeySlot& slot) { return same_key(key, probe_scalar, slot); });
}

size_t MappingPairs::position_of(const KeySlot& key, uint64_t* hash_out) const {
  if (const Node* node = key.node()) return position_of(*node, hash_out);
  return probe_position(key, hash_out, [&](const KeySlot& slot) { return same_key(key, slot); });
}

MappingPairs::iterator MappingPairs::find(const Node& key) {
  return at_place(position_of(key, nullptr));
}

MappingPairs::const_iterator MappingPairs::find(const Node& key) const {
  return at_place(position_of(key, nullptr));
}

template <class Key>
void MappingPairs::append_new(Key&& key, Node&& value, uint64_t hash) {
  values_.emplace_back(std::forward<Key>(key), std::move(value));
  if (PairHoles* holes = this->holes()) holes->grow(values_.size());
  if (Index* table = index()) {
    if (values_.size() * 2 > table->slots.size()) {
      rebuild_index();
    } else {
      table->add(hash, values_.size() - 1);
      if (values_.back().first.is_alias()) ++table->alias_keys;
    }
  } else if (values_.size() > kLinearLimit) {
    rebuild_index();
  }
}

std::pair<MappingPairs::iterator, bool> MappingPairs::try_emplace(Node&& key, Node&& value) {
  uint64_t hash = 0;
  const size_t at = position_of(key, &hash);
  if (at != values_.size()) return {at_place(at), false};
  append_new(std::move(key), std::move(value), hash);
  return {at_place(values_.size() - 1), true};
}

std::pair<MappingPairs::iterator, bool> MappingPairs::try_emplace(KeySlot&& key, Node&& value) {
  uint64_t hash = 0;
  const size_t at = position_of(key, &hash);
  if (at != values_.size()) return {at_place(at), false};
  append_new(std::move(key), std::move(value), hash);
  return {at_place(values_.size() - 1), true};
}

std::pair<MappingPairs::iterator, bool> MappingPairs::try_emplace(Node&& key) {
  uint64_t hash = 0;
  const size_t at = position_of(key, &hash);
  if (at != values_.size()) return {at_place(at), false};
  append_new(std::move(key), Node(), hash);
  return {at_place(values_.size() - 1), true};
}

std::pair<MappingPairs::iterator, bool> MappingPairs::emplace(Node&& key, Node&& value) {
  // Consumed either way, as a map's emplace builds its pair first.
  Node k(std::move(key));
  Node v(std::move(value));
  return try_emplace(std::move(k), std::move(v));
}

std::pair<MappingPairs::iterator, bool> MappingPairs::insert(value_type&& pair) {
  return emplace(pair.first.take(), std::move(pair.second));
}

bool MappingPairs::insert_at(size_t position, Node&& key, Node&& value) {
  uint64_t hash = 0;
  if (position_of(key, &hash) != values_.size()) return false;
  position = std::min(position, size());
  if (PairHoles* holes = this->holes()) {
    const size_t place = holes->select_live(position);
    if (place > 0 && holes->is_hole(place - 1)) {
      // The hole right before the place (a pair removed there, put back)
      // takes the pair: nothing moves.
      values_[place - 1] = value_type(std::move(key), std::move(value));
      holes->unmark(place - 1);
      Index* table = index();
      table->add(hash, place - 1);
      if (values_[place - 1].first.is_alias()) ++table->alias_keys;
      if (holes->count() == 0) table->holes.reset();
      return true;
    }
    if (position == size()) {
      append_new(std::move(key), std::move(value), hash);
      return true;
    }
    close_holes();
  }
  values_.emplace_at(position, std::move(key), std::move(value));
  Index* table = index();
  if (table == nullptr || values_.size() * 2 > table->slots.size()) {
    rebuild_index();
  } else {
    table->shift_positions(position, +1);
    table->add(hash, position);
    if (values_[position].first.is_alias()) ++table->alias_keys;
  }
  return true;
}

bool MappingPairs::replace_key(size_t position, Node&& key) {
  uint64_t hash = 0;
  const size_t place = place_of(position);
  const size_t at = position_of(key, &hash);
  if (at != values_.size() && at != place) return false;
  KeySlot& slot = values_[place].first;
  if (Index* table = index()) {
    table->remove(table->hash(slot), place);
    if (slot.is_alias()) --table->alias_keys;
    if (key.kind() == NodeKind::Alias) ++table->alias_keys;
    table->add(hash, place);
  }
  slot = std::move(key);
  return true;
}

MappingPairs::iterator MappingPairs::erase(const_iterator position) {
  auto place = static_cast<size_t>(position.it_ - values_.data());
  Index* table = index();
  if (table != nullptr && values_.size() > kHolesFrom && size() - 1 > kLinearLimit) {
    table->remove(table->hash(values_[place].first), place);
    if (values_[place].first.is_alias()) --table->alias_keys;
    values_[place] = value_type();
    if (!table->holes) table->holes = std::make_unique<PairHoles>(values_.size());
    PairHoles& holes = *table->holes;
    holes.mark(place);
    if (holes.count() * 4 < values_.size()) return at_place(holes.next_live(place));
    const size_t at = place - holes.holes_before(place);
    close_holes();
    return at_place(at);
  }
  if (const PairHoles* holes = this->holes()) {
    // Too few pairs are left for holes to pay.
    place -= holes->holes_before(place);
    close_holes();
  }
  const size_t at = place;
  if (table != nullptr && values_.size() - 1 > kLinearLimit) {
    table->remove(table->hash(values_[place].first), place);
    // No position lies past the last pair: taking that one (pop_back, an
    // added entry taken back) leaves the table's other slots as they are.
    if (place + 1 < values_.size()) table->shift_positions(place + 1, -1);
    if (values_[place].first.is_alias()) --table->alias_keys;
  } else {
    drop_index();
  }
  // A node holds no pointer into itself (a scalar's text is inline or in a
  // shared block, everything else sits behind a pointer), so the pairs after
  // the removed one move down by their bytes, one memmove, instead of a move
  // assignment each.
  value_type* pairs = values_.data();
  const size_t count = values_.size();
  std::destroy_at(pairs + place);
  std::memmove(static_cast<void*>(pairs + place), static_cast<const void*>(pairs + place + 1),
               (count - place - 1) * sizeof(value_type));
  // The last slot's bytes moved down; an empty pair takes its place, for
  // pop_back to destroy.
  ::new (static_cast<void*>(pairs + count - 1)) value_type();
  values_.pop_back();
  return at_place(at);
}

}  // namespace vesk
