// The pairs of one mapping: insertion order, lookup by key identity.
//
// Most mappings of real documents are small (a record of five fields, a
// service's settings), and a hash table costs them more than it saves: a
// bucket array beside the pairs, and a keyed hash of every key as it goes
// in. So a mapping of up to kLinearLimit pairs is only its vector of pairs
// and finds a key by comparing it with each; one that grows past the limit
// gets an index (open addressing over positions, keyed with fresh per-map
// keys, so the layout of one map tells nothing about another's), kept up to
// date while pairs are added at the end. Removing or inserting a pair
// elsewhere rebuilds the index, O(pairs) like the shift of the pairs itself.
// Lookups never change the map, so const lookups may run on many threads.
//
// The interface is the part of an ordered hash map the tree uses:
// iterators over the pairs in order, `it.value()` to replace a value in
// place (the key is read-only while indexed), `insert`/`emplace` (which
// consume their arguments even when the key is there) and `try_emplace`
// (which leaves them untouched then), `erase` keeping order, `nth`, and
// `values_container()` for the underlying vector.
#ifndef VESK_CORE_TREE_MAPPING_PAIRS_H_
#define VESK_CORE_TREE_MAPPING_PAIRS_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/container/options.hpp>
#include <boost/container/vector.hpp>

namespace vesk {

class Node;

class MappingPairs {
 public:
  using value_type = std::pair<Node, Node>;
  // Sizes are kept in 32 bits (a mapping of 2^32 pairs would take hundreds
  // of gigabytes), which makes the vector 16 bytes instead of 24 and so
  // keeps a Mapping within a smaller allocation size.
  using values_container_type = boost::container::vector<
      value_type, void,
      boost::container::vector_options_t<boost::container::stored_size<uint32_t>>>;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;

  // Mappings of at most this many pairs find keys by comparison alone.
  static constexpr size_t kLinearLimit = 8;

  // Random access over the pairs in order. `*it` and `it->` give the pair
  // read-only (keys must not change while indexed); `value()` gives the
  // value for writing through a non-const iterator.
  template <bool IsConst>
  class basic_iterator {
    using base = std::conditional_t<IsConst, const std::pair<Node, Node>*, std::pair<Node, Node>*>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MappingPairs::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;

    basic_iterator() noexcept = default;
    explicit basic_iterator(base it) noexcept : it_(it) {}
    // A mutable iterator converts to a const one.
    template <bool C = IsConst, std::enable_if_t<C, int> = 0>
    basic_iterator(const basic_iterator<false>& other) noexcept : it_(other.it_) {}

    reference operator*() const { return *it_; }
    pointer operator->() const { return &*it_; }
    reference operator[](difference_type n) const { return it_[n]; }
    const Node& key() const { return it_->first; }
    std::conditional_t<IsConst, const Node&, Node&> value() const { return it_->second; }

    basic_iterator& operator++() { ++it_; return *this; }
    basic_iterator operator++(int) { return basic_iterator(it_++); }
    basic_iterator& operator--() { --it_; return *this; }
    basic_iterator operator--(int) { return basic_iterator(it_--); }
    basic_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    basic_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend basic_iterator operator+(basic_iterator a, difference_type n) { return a += n; }
    friend basic_iterator operator+(difference_type n, basic_iterator a) { return a += n; }
    friend basic_iterator operator-(basic_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
      return a.it_ - b.it_;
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
    base it_{};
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
  const values_container_type& values_container() const noexcept { return values_; }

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
  void clear() noexcept;
  // Removes the last pair (O(pairs) in an indexed mapping).
  void pop_back();

  iterator find(const Node& key);
  const_iterator find(const Node& key) const;
  bool contains(const Node& key) const { return find(key) != end(); }

  // Appends the pair unless its key is there already; the iterator points
  // at the pair with that key either way.
  std::pair<iterator, bool> insert(value_type&& pair);
  std::pair<iterator, bool> emplace(Node&& key, Node&& value);
  // As emplace, but `key` and `value` are moved from only when the pair is
  // added.
  std::pair<iterator, bool> try_emplace(Node&& key, Node&& value);
  // Adds the key with a null value when it is not there.
  std::pair<iterator, bool> try_emplace(Node&& key);
  // Inserts the pair before `position` (at most size()), unless its key is
  // there already (then nothing changes; false).
  bool insert_at(size_t position, Node&& key, Node&& value);

  // Puts `key` in place of the key at `position` (less than size()), the
  // value and the order staying; false, with nothing changed, when another
  // pair has that key. Constant time, indexed or not.
  bool replace_key(size_t position, Node&& key);

  // Makes this empty mapping a copy of `original`: `pairs` holds copies of
  // its pairs in its order and is moved from. The pairs go in without a
  // lookup each, and the index is the original's (the same keys at the
  // same positions hash alike under its keys), so a copy costs no hashing.
  void adopt_copied_pairs(std::vector<value_type>& pairs, const MappingPairs& original);

  // Whether a key is an alias ("*a : 1"); counted as pairs come and go, so
  // asking costs nothing in a large mapping.
  bool has_alias_key() const;

  // Removes a pair keeping the order of the others; returns the position
  // after it.
  iterator erase(const_iterator position);
  iterator erase(iterator position) { return erase(const_iterator(position)); }

 private:
  struct Index;

  // The position of the pair whose key is `key`, or size(). `hash_out`, if
  // given, receives the key's hash when the mapping is indexed.
  size_t position_of(const Node& key, uint64_t* hash_out) const;
  // Appends a pair known to have a new key; `hash` is its hash when indexed.
  void append_new(Node&& key, Node&& value, uint64_t hash);
  // Makes the index match the pairs: none up to kLinearLimit pairs.
  void rebuild_index();

  values_container_type values_;
  // Present exactly when there are more than kLinearLimit pairs.
  std::unique_ptr<Index> index_;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_MAPPING_PAIRS_H_
