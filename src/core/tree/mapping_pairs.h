// The pairs of one mapping: insertion order, lookup by key identity.
//
// Most mappings of real documents are small (a record of five fields, a
// service's settings), and a hash table costs them more than it saves: a
// bucket array beside the pairs, and a keyed hash of every key as it goes
// in. So a mapping of up to kLinearLimit pairs is only its vector of pairs
// and finds a key by comparing it with each; one that grows past the limit
// gets an index (open addressing over positions, keyed with fresh per-map
// keys, so the layout of one map tells nothing about another's), kept up to
// date while pairs are added at the end.
//
// Removing a pair from a mapping of more than kHolesFrom pairs leaves a hole
// in the vector (PairHoles): nothing moves and the index keeps its
// positions, so an editor deleting keys of a file of a million keys pays
// O(log n) per key, not the move of every pair after it. Holes are never
// seen from outside: iterators step over them, size() and positions (`nth`,
// `it - begin()`, `insert_at`, `replace_key`) count live pairs only. Once
// holes make up a quarter of the vector they are closed up in one pass
// (amortised constant time per removal), and an insertion in the middle,
// linear anyway, closes them first. While a mapping has no hole, which is
// always so for a loaded one, its iterators walk a plain array.
//
// Lookups never change the map, so const lookups may run on many threads.
//
// The interface is the part of an ordered hash map the tree uses:
// iterators over the pairs in order, `it.value()` to replace a value in
// place (the key is read-only while indexed), `insert`/`emplace` (which
// consume their arguments even when the key is there) and `try_emplace`
// (which leaves them untouched then), `erase` keeping order, and `nth`.
// Iterators point into their mapping: they stay valid through the removal
// of other pairs, not through a move of the MappingPairs itself (a Node
// holds its Mapping in an allocation of its own, which never moves).
#ifndef VESK_CORE_TREE_MAPPING_PAIRS_H_
#define VESK_CORE_TREE_MAPPING_PAIRS_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/tree/key_slot.h"
#include "core/tree/keyed_hasher.h"
#include "core/tree/pair_array.h"
#include "core/tree/pair_holes.h"
#include "core/tree/tree_slab.h"

namespace vesk {

class Node;

// The hasher of one mapping's key index: keyed with fresh keys when the
// index is made (fresh_hash_keys), so the layout of one map tells nothing
// about another's. It feeds what key_eq compares: a scalar key's text only.
struct NodeKeyHash {
  HashKeys keys = fresh_hash_keys();
  size_t operator()(const Node& key) const;
  size_t operator()(const KeySlot& key) const;
};

// A read-only handle on the key of one pair of a mapping: what `it.key()`
// and `key_of(pair)` give. Use it as a pointer to the key node (`*key`,
// `key->as_scalar()`), and keep the handle itself, by value, for as long as
// the node is read: a key need not be stored as a node, and a handle may hold
// the node it hands out, so never keep a `const Node&` or `const Node*` taken
// from a handle that has gone (bind `const PairKey key = it.key();`, not
// `const Node& key = *it.key();`). The same holds for what the node hands
// out, its text's bytes too: `scalar_key_text(pair)` (node.h) gives a key's
// text as the mapping keeps it, valid while the pair stands.
//
// Changing a key goes through MappingPairs: `replace_key` for another key,
// `key_for_writing` for its metadata (ranges, comments) or an alias or
// collection inside it, `take_key` to move it out of a mapping being taken
// apart.
//
// A default-made handle holds no key (false when tested): what a lookup
// that found none gives. `get()` is the node or null, for a call that reads
// it while the handle lives.
class PairKey {
 public:
  PairKey() noexcept = default;
  explicit PairKey(const Node& node) noexcept : node_(&node) {}
  // The key in `slot`; a short one is made again here (KeySlot::view_into).
  explicit PairKey(const KeySlot& slot) noexcept : node_(slot.view_into(made_)) {}
  PairKey(const PairKey& other) noexcept { copy_from(other); }
  PairKey& operator=(const PairKey& other) noexcept {
    copy_from(other);
    return *this;
  }
  const Node& operator*() const noexcept { return *node_; }
  const Node* operator->() const noexcept { return node_; }
  const Node* get() const noexcept { return node_; }
  explicit operator bool() const noexcept { return node_ != nullptr; }

 private:
  // A node made again holds an inline text and a packed range, which need
  // no destruction and move by their bytes. Out of line: it needs Node
  // complete, which this header cannot include.
  void copy_from(const PairKey& other) noexcept;

  const Node* node_ = nullptr;
  alignas(8) unsigned char made_[24];
};

class MappingPairs {
 public:
  // A key in sixteen bytes (KeySlot), read through PairKey, and the value.
  using value_type = std::pair<KeySlot, Node>;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;

  // Mappings of at most this many pairs find keys by comparison alone.
  static constexpr size_t kLinearLimit = 8;
  // A removal leaves a hole in a mapping of more pairs than this; smaller
  // ones move the pairs after it down (a few kilobytes at most).
  static constexpr size_t kHolesFrom = 64;

  // The key index of a mapping of more than kLinearLimit pairs, and the
  // holes of its vector. Open addressing with linear probing over the
  // positions of the pairs: a slot is 0 when empty, else the low 32 bits of
  // the key's hash above the position plus one. The hash bits give the
  // slot's home (tables have far fewer than 2^32 slots) and tell most
  // probes that miss apart without comparing keys, so the table can be
  // edited in place (backward-shift deletion, positions moved by one)
  // without hashing a key again. The table is at most half full. Positions
  // fit in 32 bits: a mapping of 2^32 pairs would take half a terabyte.
  struct Index {
    NodeKeyHash hash;  // fresh keys for every index
    std::vector<uint64_t> slots;
    // How many keys are aliases.
    size_t alias_keys = 0;
    // Present exactly while the vector has a hole.
    std::unique_ptr<PairHoles> holes;

    static uint64_t slot_of(uint64_t h, size_t position) {
      return (h << 32) | (static_cast<uint64_t>(position) + 1);
    }
    static size_t position_in(uint64_t slot) {
      return static_cast<size_t>(slot & 0xFFFF'FFFFULL) - 1;
    }
    size_t mask() const { return slots.size() - 1; }
    size_t home(uint64_t slot) const { return static_cast<size_t>(slot >> 32) & mask(); }
    void add(uint64_t h, size_t position);
    // Takes out the slot of the pair at `position`, whose key hashes to `h`.
    void remove(uint64_t h, size_t position);
    // Moves every position at or after `from` by `delta` (+1 or -1).
    void shift_positions(size_t from, int delta);
  };

  // The pairs in order, holes included. Its head word (pair_array.h) holds
  // the index: only a mapping of more than kLinearLimit pairs has one, and
  // its array then has room for the word, so a Mapping keeps no pointer of
  // its own for it.
  using values_container_type = PairArray<value_type, Index, kLinearLimit + 1>;

  // Random access over the pairs in order. `*it` and `it->` give the pair
  // read-only (keys must not change while indexed); `value()` gives the
  // value for writing through a non-const iterator.
  template <bool IsConst>
  class basic_iterator {
    using base = std::conditional_t<IsConst, const MappingPairs::value_type*, MappingPairs::value_type*>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MappingPairs::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;

    basic_iterator() noexcept = default;
    // A mutable iterator converts to a const one.
    template <bool C = IsConst, std::enable_if_t<C, int> = 0>
    basic_iterator(const basic_iterator<false>& other) noexcept
        : it_(other.it_), owner_(other.owner_) {}

    reference operator*() const { return *it_; }
    pointer operator->() const { return &*it_; }
    reference operator[](difference_type n) const { return *(*this + n); }
    PairKey key() const { return PairKey(it_->first); }
    std::conditional_t<IsConst, const Node&, Node&> value() const { return it_->second; }

    // Without holes each step is a pointer's; with them a step lands on the
    // next live pair.
    basic_iterator& operator++() {
      ++it_;
      if (owner_->holes()) [[unlikely]] it_ += owner_->step_to_live(it_);
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator was = *this;
      ++*this;
      return was;
    }
    basic_iterator& operator--() {
      if (owner_->holes()) [[unlikely]] {
        it_ += owner_->step_back_to_live(it_);
      } else {
        --it_;
      }
      return *this;
    }
    basic_iterator operator--(int) {
      basic_iterator was = *this;
      --*this;
      return was;
    }
    basic_iterator& operator+=(difference_type n) {
      if (owner_->holes()) [[unlikely]] {
        it_ += owner_->step_over_live(it_, n);
      } else {
        it_ += n;
      }
      return *this;
    }
    basic_iterator& operator-=(difference_type n) { return *this += -n; }
    friend basic_iterator operator+(basic_iterator a, difference_type n) { return a += n; }
    friend basic_iterator operator+(difference_type n, basic_iterator a) { return a += n; }
    friend basic_iterator operator-(basic_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
      return a.distance_from(b);
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) {
      return a.it_ == b.it_;
    }
    friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) {
      return a.it_ <=> b.it_;
    }

   private:
    friend class MappingPairs;
    friend class basic_iterator<!IsConst>;
    basic_iterator(base it, const MappingPairs* owner) noexcept : it_(it), owner_(owner) {}
    difference_type distance_from(const basic_iterator& from) const {
      if (owner_ != nullptr && owner_->holes()) [[unlikely]] {
        return owner_->live_between(from.it_, it_);
      }
      return it_ - from.it_;
    }
    base it_{};
    const MappingPairs* owner_ = nullptr;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  MappingPairs() noexcept;
  MappingPairs(MappingPairs&&) noexcept;
  MappingPairs& operator=(MappingPairs&&) noexcept;
  MappingPairs(const MappingPairs&) = delete;
  MappingPairs& operator=(const MappingPairs&) = delete;
  ~MappingPairs();

  // The members that touch the pairs are defined in node.h, where Node is
  // complete.
  size_t size() const noexcept;
  bool empty() const noexcept;

  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept;
  reverse_iterator rend() noexcept;
  const_reverse_iterator rbegin() const noexcept;
  const_reverse_iterator rend() const noexcept;
  iterator nth(size_t n) noexcept;
  const_iterator nth(size_t n) const noexcept;

  void reserve(size_t count);
  // Gives back the room past the last pair (a loaded mapping that outgrew
  // the size its loader guessed), in place where it can.
  void shrink_to_fit();
  // The room for pairs: at least size().
  size_t capacity() const noexcept { return values_.capacity(); }
  void clear() noexcept;
  // Removes the last pair.
  void pop_back();

  iterator find(const Node& key);
  const_iterator find(const Node& key) const;
  bool contains(const Node& key) const { return find(key) != end(); }
  // Whether a pair has the key that `key` holds (another mapping's, say).
  bool contains(const KeySlot& key) const { return position_of(key, nullptr) != values_.size(); }

  // Appends the pair unless its key is there already; the iterator points
  // at the pair with that key either way.
  std::pair<iterator, bool> insert(value_type&& pair);
  std::pair<iterator, bool> emplace(Node&& key, Node&& value);
  // As emplace, but `key` and `value` are moved from only when the pair is
  // added.
  std::pair<iterator, bool> try_emplace(Node&& key, Node&& value);
  // As try_emplace(Node&&, Node&&) for a key already in its slot (a loader's
  // short key, read without a node).
  std::pair<iterator, bool> try_emplace(KeySlot&& key, Node&& value);
  // Adds the key with a null value when it is not there.
  std::pair<iterator, bool> try_emplace(Node&& key);
  // Inserts the pair before `position` (at most size()), unless its key is
  // there already (then nothing changes; false). O(pairs), except at the
  // end and where a hole stands right before `position` (the place of a
  // pair just removed): that hole takes the pair.
  bool insert_at(size_t position, Node&& key, Node&& value);

  // Puts `key` in place of the key at `position` (less than size()), the
  // value and the order staying; false, with nothing changed, when another
  // pair has that key. Constant time, indexed or not.
  bool replace_key(size_t position, Node&& key);

  // The key of the pair at `it`, to change its metadata, or an alias or a
  // collection inside it, in place. Not its identity (its text, or what
  // key_eq compares) while the mapping holds it.
  // A short key (KeySlot) takes the node form for good.
  Node& key_for_writing(const_iterator it);
  // The key of `it` when it is kept as a node, for changes in place as with
  // key_for_writing; null for a short key, which is a plain text with at
  // most a range: no alias, anchor, tag, comment or node inside. Walks that
  // look for those pass short keys over without making them nodes.
  Node* key_node(const_iterator it) noexcept;
  // Gives the key of `it` `range` (its place in the text moved), keeping a
  // short key short.
  void set_key_range(const_iterator it, const OptionalSourceRange& range);
  // Moves the key of the pair at `it` out, leaving a key that must not be
  // looked up again: for taking a mapping apart (the pairs are cleared or
  // the mapping destroyed next).
  Node take_key(const_iterator it);

  // Makes this empty mapping a copy of `original`: `pairs` holds copies of
  // its pairs in its order and is moved from. The pairs go in without a
  // lookup each, and the index is the original's (the same keys at the
  // same positions hash alike under its keys), so a copy costs no hashing.
  void adopt_copied_pairs(std::vector<value_type>& pairs, const MappingPairs& original);

  // Makes this empty mapping hold `pairs` in their order (moved from), whose
  // keys the caller knows to be distinct: they go in without a lookup each.
  void adopt_distinct_pairs(std::vector<value_type>& pairs);

  // A bit the mapping that holds these pairs keeps here (its flow style),
  // for want of a spare byte of its own; see PairArray::owner_bit. Moving
  // or clearing the pairs leaves it as it is.
  bool owner_bit() const noexcept { return values_.owner_bit(); }
  void set_owner_bit(bool bit) noexcept { values_.set_owner_bit(bit); }

  // Whether a key is an alias ("*a : 1"); counted as pairs come and go, so
  // asking costs nothing in a large mapping.
  bool has_alias_key() const;

  // Removes a pair keeping the order of the others; returns the position
  // after it. O(log pairs) in a large mapping (amortised: it may close up
  // the holes), O(pairs) in a small one.
  iterator erase(const_iterator position);
  iterator erase(iterator position) { return erase(const_iterator(position)); }

 private:

  // The position of the pair whose key is `key`, or size(). `hash_out`, if
  // given, receives the key's hash when the mapping is indexed.
  size_t position_of(const Node& key, uint64_t* hash_out) const;
  size_t position_of(const KeySlot& key, uint64_t* hash_out) const;
  // The probe both run: `same` tells a pair's key equal to `key`.
  template <class Key, class Same>
  size_t probe_position(const Key& key, uint64_t* hash_out, const Same& same) const;
  // Appends a pair known to have a new key (a Node or a KeySlot, made into
  // the pair's slot in place); `hash` is its hash when indexed.
  template <class Key>
  void append_new(Key&& key, Node&& value, uint64_t hash);
  // Makes the index match the pairs: none up to kLinearLimit pairs.
  void rebuild_index();
  // Moves the live pairs together and renumbers the index to match.
  void close_holes();

  // The key index, or null.
  Index* index() const noexcept { return values_.head(); }
  // Makes the index, empty, if there is none; only while there are more
  // than kLinearLimit pairs.
  Index& make_index();
  // Frees the index, if any.
  void drop_index() noexcept;
  // The holes of the vector, if it has any.
  PairHoles* holes() const noexcept {
    const Index* i = index();
    return i != nullptr ? i->holes.get() : nullptr;
  }
  // The iterator at the pair at `place` in the vector.
  iterator at_place(size_t place) noexcept;
  const_iterator at_place(size_t place) const noexcept;
  // The place in the vector of the pair at position `n` (values_.size() for
  // size()).
  size_t place_of(size_t n) const noexcept;
  // For iterators while there are holes: the step from `pair` to the first
  // live pair at or after it, to the last live pair before it, and to the
  // live pair `n` live pairs away; and the number of live pairs in
  // [from, to).
  difference_type step_to_live(const value_type* pair) const noexcept;
  difference_type step_back_to_live(const value_type* pair) const noexcept;
  difference_type step_over_live(const value_type* pair, difference_type n) const noexcept;
  difference_type live_between(const value_type* from, const value_type* to) const noexcept;

  // The pairs and holes, in order, and the index in the array's head word:
  // present exactly when there are more than kLinearLimit pairs. The holes
  // live in the index rather than beside it: a Mapping stays within its
  // allocation size.
  values_container_type values_;
};


}  // namespace vesk

#endif  // VESK_CORE_TREE_MAPPING_PAIRS_H_
