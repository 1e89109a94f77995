// The items of a sequence: a vector whose inserts and erases in the middle
// stay cheap at any length.
//
// A sequence is loaded, built and read front to back far more often than it
// is edited in its middle, so its items start as one contiguous array,
// exactly like a std::vector: reads are pointer walks and push_back doubles
// the capacity, so a loaded tree takes no more memory than a vector's. An
// insert or erase away from the end of a vector of at least kChunkedFrom
// items moves them once into chunks: allocations of at most kChunkCapacity
// items each, and a directory of where each chunk starts. From then on an
// edit moves only the items behind it in its own chunk and shifts the chunk
// starts after it, O(kChunkCapacity + size / kChunkCapacity) instead of
// O(size): at a million items a few microseconds instead of milliseconds.
// The cut itself moves no item either: the chunks start out as stretches of
// the contiguous array (borrowed), and a chunk moves into a block of its own
// only when an edit changes it; the array goes once no chunk borrows from
// it. So the first edit costs what the later ones do.
// A full chunk splits in two; a chunk that runs low joins a neighbour with
// room. Indexing a chunked vector searches the directory (O(log size));
// iterators walk chunk by chunk, so a loop over the items stays a pointer
// walk that steps to the next chunk at each chunk's end. A chunked vector
// that shrinks below kFlattenBelow items, or is resized, is contiguous again.
//
// Elements move by their bytes (memmove), never by move construction: T must
// hold no pointer into itself, so that copying its bytes elsewhere and
// forgetting the old ones is a move (Node is such a type, see node.h). Like
// a vector's, every iterator, pointer and reference into the items is
// invalid after an insert or erase. T may be incomplete where an
// ItemVector<T> member is declared; the members are defined here and
// instantiated where T is complete.
#ifndef VESK_CORE_TREE_ITEM_VECTOR_H_
#define VESK_CORE_TREE_ITEM_VECTOR_H_

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

template <class T>
class ItemVector {
  struct Chunks;

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;

  // The most items a chunk holds.
  static constexpr size_t kChunkCapacity = 512;
  // The least items a contiguous vector has when an edit inside it turns it
  // into chunks: below, moving all the items behind the place costs about
  // what moving them within one chunk does.
  static constexpr size_t kChunkedFrom = 2 * kChunkCapacity;
  // A chunked vector with fewer items goes back to one array. Far below
  // kChunkedFrom, so that edits near the boundary do not switch back and
  // forth.
  static constexpr size_t kFlattenBelow = kChunkCapacity / 2;
  // How full the chunks are that a contiguous vector is cut into: room for
  // a quarter more, so that inserts spread over a long sequence seldom
  // split a chunk (a split takes a fresh allocation, whose first touch is
  // the dearest part of an edit).
  static constexpr size_t kCutChunk = kChunkCapacity * 3 / 4;

  // Random access over the items in order. Stepping is a pointer increment
  // that looks at the directory only at a chunk's end; arithmetic by more
  // than one on a chunked vector finds the chunk again (O(log size)).
  template <bool IsConst>
  class basic_iterator {
    using Element = std::conditional_t<IsConst, const T, T>;
    using Owner = std::conditional_t<IsConst, const ItemVector, ItemVector>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    basic_iterator() noexcept = default;
    // A mutable iterator converts to a const one.
    template <bool C = IsConst, std::enable_if_t<C, int> = 0>
    basic_iterator(const basic_iterator<false>& other) noexcept
        : at_(other.at_),
          chunk_begin_(other.chunk_begin_),
          chunk_end_(other.chunk_end_),
          owner_(other.owner_),
          chunk_(other.chunk_) {}

    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    reference operator[](difference_type n) const { return *(*this + n); }

    basic_iterator& operator++() {
      if (++at_ == chunk_end_) [[unlikely]] {
        next_chunk();
      }
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator before = *this;
      ++*this;
      return before;
    }
    basic_iterator& operator--() {
      if (at_ == chunk_begin_) [[unlikely]] {
        previous_chunk();
      }
      --at_;
      return *this;
    }
    basic_iterator operator--(int) {
      basic_iterator before = *this;
      --*this;
      return before;
    }
    basic_iterator& operator+=(difference_type n) {
      if (owner_->chunks() == nullptr) {
        at_ += n;
      } else {
        *this = owner_->template iterator_at<IsConst>(
            static_cast<size_t>(static_cast<difference_type>(index()) + n));
      }
      return *this;
    }
    basic_iterator& operator-=(difference_type n) { return *this += -n; }
    friend basic_iterator operator+(basic_iterator a, difference_type n) { return a += n; }
    friend basic_iterator operator+(difference_type n, basic_iterator a) { return a += n; }
    friend basic_iterator operator-(basic_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
      return static_cast<difference_type>(a.index()) - static_cast<difference_type>(b.index());
    }
    // Chunks are distinct allocations and only end() rests at a chunk's
    // end (that of the last chunk, which has a slot to spare past its
    // capacity, so no other chunk starts there): the position alone tells
    // iterators apart.
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) {
      return a.at_ == b.at_;
    }
    friend std::strong_ordering operator<=>(const basic_iterator& a, const basic_iterator& b) {
      return a.index() <=> b.index();
    }

   private:
    friend class ItemVector;
    friend class basic_iterator<!IsConst>;

    basic_iterator(Element* at, Element* chunk_begin, Element* chunk_end, Owner* owner,
                   size_t chunk) noexcept
        : at_(at), chunk_begin_(chunk_begin), chunk_end_(chunk_end), owner_(owner),
          chunk_(chunk) {}

    // The position among all the items.
    size_t index() const {
      const size_t offset = static_cast<size_t>(at_ - chunk_begin_);
      const Chunks* chunks = owner_ == nullptr ? nullptr : owner_->chunks();
      return chunks == nullptr ? offset : chunks->starts[chunk_] + offset;
    }
    // Past the last item of a chunk: on to the next chunk's first, unless
    // this was the last (or only) one and the iterator is end().
    void next_chunk() {
      const Chunks* chunks = owner_->chunks();
      if (chunks == nullptr || chunk_ + 1 >= chunks->blocks.size()) return;
      ++chunk_;
      chunk_begin_ = at_ = chunks->blocks[chunk_];
      chunk_end_ = chunk_begin_ + chunks->count(chunk_);
    }
    // Before the first item of a chunk: to just past the previous chunk's
    // last (the caller then steps back one).
    void previous_chunk() {
      const Chunks* chunks = owner_->chunks();
      if (chunks == nullptr || chunk_ == 0) return;
      --chunk_;
      chunk_begin_ = chunks->blocks[chunk_];
      chunk_end_ = at_ = chunk_begin_ + chunks->count(chunk_);
    }

    Element* at_ = nullptr;
    Element* chunk_begin_ = nullptr;
    Element* chunk_end_ = nullptr;
    Owner* owner_ = nullptr;
    size_t chunk_ = 0;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ItemVector() noexcept : data_(nullptr), size_(0), capacity_(0) {}
  ItemVector(ItemVector&& other) noexcept : ItemVector() { take_storage(other); }
  // `other` may live inside one of the items: it is taken before they go.
  ItemVector& operator=(ItemVector&& other) noexcept {
    if (this != &other) {
      ItemVector old(std::move(*this));
      take_storage(other);
    }
    return *this;
  }
  ItemVector(const ItemVector&) = delete;
  ItemVector& operator=(const ItemVector&) = delete;
  ~ItemVector() { release(); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Whether the items are in chunks (for tests).
  bool chunked() const noexcept { return chunks() != nullptr; }

  T& operator[](size_t i) { return data_ != nullptr ? data_[i] : *chunked_at(i); }
  const T& operator[](size_t i) const { return data_ != nullptr ? data_[i] : *chunked_at(i); }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  iterator begin() noexcept { return iterator_at<false>(0); }
  iterator end() noexcept { return iterator_at<false>(size_); }
  const_iterator begin() const noexcept { return iterator_at<true>(0); }
  const_iterator end() const noexcept { return iterator_at<true>(size_); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  // Room for `count` items without another allocation; nothing for a
  // chunked vector.
  void reserve(size_t count);
  // The slots of a contiguous vector's array (its size when chunked).
  size_t capacity() const noexcept { return data_ != nullptr ? capacity_ : size_; }
  // Gives back the unused end of a contiguous vector's array.
  void shrink_to_fit() noexcept;
  // Adds default-constructed items or destroys the last ones. A chunked
  // vector becomes contiguous first.
  void resize(size_t count);

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (data_ != nullptr && size_ < capacity_) {
      T* slot = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
      ++size_;
      return *slot;
    }
    return *insert_at(size_, T(std::forward<Args>(args)...));
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() { erase_at(size_ - 1); }

  // Inserts `value` at `position` (at most size()); a pointer to it.
  T* insert_at(size_t position, T value);
  // Removes the item at `position` (below size()) and gives it back.
  T take_at(size_t position);
  void erase_at(size_t position) { take_at(position); }

  iterator insert(const_iterator position, T value) {
    const size_t at = position.index();
    insert_at(at, std::move(value));
    return iterator_at<false>(at);
  }
  iterator erase(const_iterator position) {
    const size_t at = position.index();
    erase_at(at);
    return iterator_at<false>(at);
  }

  // Destroys every item. A contiguous vector keeps its capacity.
  void clear() noexcept;

 private:
  // The chunked layout: chunk c holds items starts[c] .. starts[c + 1] - 1
  // in blocks[c]. Each block has kChunkCapacity + 1 slots: the last is never
  // used, so that no block's end is another block's start (see the
  // iterator's operator==). No chunk is empty. A borrowed chunk's block is
  // a stretch of `array`, the contiguous array the items were cut from:
  // it has no slot past its items and is never written to (own_chunk moves
  // it out first). The last chunk, where end() rests, is never borrowed, so
  // only chunk ends that iterators step over meet another chunk's start.
  struct Chunks {
    std::vector<T*> blocks;
    std::vector<size_t> starts;  // blocks.size() + 1 entries, the last the size
    T* array = nullptr;          // null once no chunk borrows from it
    size_t array_slots = 0;
    size_t borrowed = 0;  // how many chunks do

    bool is_borrowed(size_t c) const {
      const std::less_equal<const T*> at_or_before;
      return array != nullptr && at_or_before(array, blocks[c]) &&
             std::less<const T*>()(blocks[c], array + array_slots);
    }

    size_t count(size_t c) const { return starts[c + 1] - starts[c]; }
    // The chunk holding item `i` (below the size).
    size_t chunk_of(size_t i) const {
      return static_cast<size_t>(std::upper_bound(starts.begin() + 1, starts.end(), i) -
                                 (starts.begin() + 1));
    }
  };
  static constexpr size_t kBlockSlots = kChunkCapacity + 1;

  // Items move by their bytes, so the storage is the C allocator's: realloc
  // grows or shrinks it in place where it can (a long sequence's array is
  // remapped rather than copied, and giving back its unused end costs no
  // second array).
  static T* allocate(size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = std::malloc(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  static void deallocate(T* block, size_t /*count*/) { std::free(block); }
  // Moves `count` items from `from` to `to` by their bytes; the ranges may
  // overlap.
  static void relocate(T* to, T* from, size_t count) {
    if (count != 0) {
      std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(T));
    }
  }

  // Contiguous: data_ holds the items (or is null while there are none) and
  // capacity_ counts its slots. Chunked: data_ is null, there are items, and
  // chunks_ is the directory.
  const Chunks* chunks() const noexcept {
    return data_ == nullptr && size_ != 0 ? chunks_ : nullptr;
  }
  Chunks* chunks() noexcept { return data_ == nullptr && size_ != 0 ? chunks_ : nullptr; }

  T* chunked_at(size_t i) const {
    const size_t c = chunks_->chunk_of(i);
    return chunks_->blocks[c] + (i - chunks_->starts[c]);
  }

  template <bool IsConst>
  basic_iterator<IsConst> iterator_at(size_t i) const {
    using It = basic_iterator<IsConst>;
    using Element = typename It::Element;
    using Owner = typename It::Owner;
    Owner* owner = const_cast<Owner*>(this);
    const Chunks* chunks = this->chunks();
    if (chunks == nullptr) {
      Element* data = data_;
      return It(data + i, data, data + size_, owner, 0);
    }
    // end() rests at the end of the last chunk.
    const size_t c = i == size_ ? chunks->blocks.size() - 1 : chunks->chunk_of(i);
    Element* block = chunks->blocks[c];
    return It(block + (i - chunks->starts[c]), block, block + chunks->count(c), owner, c);
  }

  // Grows the contiguous array to hold at least `count` items.
  void grow_to(size_t count);
  // Moves the contiguous items into chunks, and back.
  void make_chunked();
  void make_contiguous();
  // Adds an empty chunk after the last, for an append.
  void add_last_chunk(Chunks& chunks);
  // Splits the full chunk `c` in two halves.
  void split_chunk(Chunks& chunks, size_t c);
  // Joins the chunk `c` to a neighbour when it has run low and one of its
  // own (not borrowed: that would take an allocation) has room.
  void join_low_chunk(Chunks& chunks, size_t c);
  // Moves a borrowed chunk `c` into a block of its own, before it changes.
  static void own_chunk(Chunks& chunks, size_t c);
  // Frees chunk `c`'s block (a borrowed one's array once none borrows).
  static void free_block(Chunks& chunks, size_t c) noexcept;
  // Destroys the items and frees all storage.
  void release() noexcept;
  // Takes the storage of `other`, leaving it empty; this one must be empty.
  void take_storage(ItemVector& other) noexcept {
    if (other.chunks() != nullptr) {
      chunks_ = other.chunks_;
    } else {
      capacity_ = other.capacity_;
    }
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }

  T* data_;
  size_t size_;
  union {
    size_t capacity_;
    Chunks* chunks_;
  };
};

template <class T>
void ItemVector<T>::reserve(size_t count) {
  if (chunks() == nullptr && count > capacity_) grow_to(count);
}

template <class T>
void ItemVector<T>::grow_to(size_t count) {
  if (data_ == nullptr) {
    data_ = allocate(count);
  } else {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(static_cast<void*>(data_), count * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
  }
  capacity_ = count;
}

template <class T>
void ItemVector<T>::shrink_to_fit() noexcept {
  if (data_ == nullptr || capacity_ == size_) return;
  if (size_ == 0) {
    deallocate(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  // A shrinking realloc that fails leaves the array as it was.
  if (void* shrunk = std::realloc(static_cast<void*>(data_), size_ * sizeof(T))) {
    data_ = static_cast<T*>(shrunk);
    capacity_ = size_;
  }
}

template <class T>
void ItemVector<T>::resize(size_t count) {
  if (chunks() != nullptr) make_contiguous();
  if (count < size_) {
    std::destroy(data_ + count, data_ + size_);
    size_ = count;
    return;
  }
  if (count > capacity_) grow_to(std::max(count, 2 * capacity_));
  for (; size_ < count; ++size_) ::new (static_cast<void*>(data_ + size_)) T();
}

template <class T>
T* ItemVector<T>::insert_at(size_t position, T value) {
  if (Chunks* chunks = this->chunks(); chunks == nullptr) {
    if (position == size_ || size_ < kChunkedFrom) {
      if (size_ == capacity_) grow_to(size_ == 0 ? 1 : 2 * size_);
      relocate(data_ + position + 1, data_ + position, size_ - position);
      T* slot = ::new (static_cast<void*>(data_ + position)) T(std::move(value));
      ++size_;
      return slot;
    }
    make_chunked();
  }
  Chunks& chunks = *chunks_;
  size_t c;
  size_t offset;
  if (position == size_) {
    c = chunks.blocks.size() - 1;
    offset = chunks.count(c);
    // Appending past a full chunk starts another rather than halving it.
    if (offset == kChunkCapacity) {
      add_last_chunk(chunks);
      ++c;
      offset = 0;
    }
  } else {
    c = chunks.chunk_of(position);
    offset = position - chunks.starts[c];
    // At a chunk's start, the end of the chunk before moves nothing.
    if (offset == 0 && c > 0 && chunks.count(c - 1) < kChunkCapacity) {
      --c;
      offset = chunks.count(c);
    }
  }
  own_chunk(chunks, c);
  if (chunks.count(c) == kChunkCapacity) {
    split_chunk(chunks, c);
    if (offset > chunks.count(c)) {
      offset -= chunks.count(c);
      ++c;
    }
  }
  T* block = chunks.blocks[c];
  relocate(block + offset + 1, block + offset, chunks.count(c) - offset);
  T* slot = ::new (static_cast<void*>(block + offset)) T(std::move(value));
  for (size_t k = c + 1; k < chunks.starts.size(); ++k) ++chunks.starts[k];
  ++size_;
  return slot;
}

template <class T>
T ItemVector<T>::take_at(size_t position) {
  if (chunks() == nullptr) {
    if (position + 1 == size_ || size_ < kChunkedFrom) {
      T taken(std::move(data_[position]));
      std::destroy_at(data_ + position);
      relocate(data_ + position, data_ + position + 1, size_ - position - 1);
      --size_;
      return taken;
    }
    make_chunked();
  }
  Chunks& chunks = *chunks_;
  const size_t c = chunks.chunk_of(position);
  own_chunk(chunks, c);
  // Emptied, the last chunk goes and the one before becomes the last,
  // which must not be borrowed; owned now, nothing after the item is taken
  // can fail.
  if (c > 0 && c + 1 == chunks.blocks.size() && chunks.count(c) == 1) own_chunk(chunks, c - 1);
  T* block = chunks.blocks[c];
  const size_t offset = position - chunks.starts[c];
  T taken(std::move(block[offset]));
  std::destroy_at(block + offset);
  relocate(block + offset, block + offset + 1, chunks.count(c) - offset - 1);
  for (size_t k = c + 1; k < chunks.starts.size(); ++k) --chunks.starts[k];
  --size_;
  if (size_ < kFlattenBelow) {
    // Fewer items than a chunk's capacity, so never empty here.
    make_contiguous();
  } else {
    join_low_chunk(chunks, c);
  }
  return taken;
}

template <class T>
void ItemVector<T>::split_chunk(Chunks& chunks, size_t c) {
  T* fresh = allocate(kBlockSlots);
  const size_t half = kChunkCapacity / 2;
  relocate(fresh, chunks.blocks[c] + half, kChunkCapacity - half);
  // The block is the caller's until both directory entries are in.
  try {
    chunks.blocks.insert(chunks.blocks.begin() + static_cast<std::ptrdiff_t>(c) + 1, fresh);
    try {
      chunks.starts.insert(chunks.starts.begin() + static_cast<std::ptrdiff_t>(c) + 1,
                           chunks.starts[c] + half);
    } catch (...) {
      chunks.blocks.erase(chunks.blocks.begin() + static_cast<std::ptrdiff_t>(c) + 1);
      throw;
    }
  } catch (...) {
    relocate(chunks.blocks[c] + half, fresh, kChunkCapacity - half);
    deallocate(fresh, kBlockSlots);
    throw;
  }
}

template <class T>
void ItemVector<T>::add_last_chunk(Chunks& chunks) {
  T* fresh = allocate(kBlockSlots);
  try {
    chunks.blocks.push_back(fresh);
    try {
      chunks.starts.push_back(size_);
    } catch (...) {
      chunks.blocks.pop_back();
      throw;
    }
  } catch (...) {
    deallocate(fresh, kBlockSlots);
    throw;
  }
}

template <class T>
void ItemVector<T>::join_low_chunk(Chunks& chunks, size_t c) {
  const size_t count = chunks.count(c);
  if (count >= kChunkCapacity / 4) return;
  const auto drop = [&](size_t chunk, size_t start_entry) {
    free_block(chunks, chunk);
    chunks.blocks.erase(chunks.blocks.begin() + static_cast<std::ptrdiff_t>(chunk));
    chunks.starts.erase(chunks.starts.begin() + static_cast<std::ptrdiff_t>(start_entry));
  };
  if (count == 0) {
    drop(c, c);
  } else if (c > 0 && !chunks.is_borrowed(c - 1) &&
             chunks.count(c - 1) + count <= kChunkCapacity) {
    relocate(chunks.blocks[c - 1] + chunks.count(c - 1), chunks.blocks[c], count);
    drop(c, c);
  } else if (c + 1 < chunks.blocks.size() && !chunks.is_borrowed(c + 1) &&
             chunks.count(c + 1) + count <= kChunkCapacity) {
    T* next = chunks.blocks[c + 1];
    relocate(next + count, next, chunks.count(c + 1));
    relocate(next, chunks.blocks[c], count);
    drop(c, c + 1);
  }
}

template <class T>
void ItemVector<T>::own_chunk(Chunks& chunks, size_t c) {
  if (!chunks.is_borrowed(c)) return;
  T* fresh = allocate(kBlockSlots);
  relocate(fresh, chunks.blocks[c], chunks.count(c));
  free_block(chunks, c);
  chunks.blocks[c] = fresh;
}

template <class T>
void ItemVector<T>::free_block(Chunks& chunks, size_t c) noexcept {
  if (!chunks.is_borrowed(c)) {
    deallocate(chunks.blocks[c], kBlockSlots);
  } else if (--chunks.borrowed == 0) {
    deallocate(chunks.array, chunks.array_slots);
    chunks.array = nullptr;
  }
}

template <class T>
void ItemVector<T>::make_chunked() {
  // Called with at least kChunkedFrom items: two chunks or more.
  auto chunks = std::make_unique<Chunks>();
  const size_t count = (size_ + kCutChunk - 1) / kCutChunk;
  chunks->blocks.reserve(count);
  chunks->starts.reserve(count + 1);
  T* last = allocate(kBlockSlots);
  // Nothing below throws.
  for (size_t c = 0; c + 1 < count; ++c) {
    chunks->blocks.push_back(data_ + c * kCutChunk);
    chunks->starts.push_back(c * kCutChunk);
  }
  const size_t last_start = (count - 1) * kCutChunk;
  relocate(last, data_ + last_start, size_ - last_start);
  chunks->blocks.push_back(last);
  chunks->starts.push_back(last_start);
  chunks->starts.push_back(size_);
  chunks->array = data_;
  chunks->array_slots = capacity_;
  chunks->borrowed = count - 1;
  data_ = nullptr;
  chunks_ = chunks.release();
}

template <class T>
void ItemVector<T>::make_contiguous() {
  Chunks* chunks = chunks_;
  T* fresh = allocate(size_);
  for (size_t c = 0; c < chunks->blocks.size(); ++c) {
    relocate(fresh + chunks->starts[c], chunks->blocks[c], chunks->count(c));
    free_block(*chunks, c);
  }
  delete chunks;
  data_ = fresh;
  capacity_ = size_;
}

template <class T>
void ItemVector<T>::clear() noexcept {
  if (chunks() != nullptr) {
    release();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return;
  }
  std::destroy(data_, data_ + size_);
  size_ = 0;
}

template <class T>
void ItemVector<T>::release() noexcept {
  if (Chunks* chunks = this->chunks()) {
    for (size_t c = 0; c < chunks->blocks.size(); ++c) {
      std::destroy(chunks->blocks[c], chunks->blocks[c] + chunks->count(c));
      free_block(*chunks, c);
    }
    delete chunks;
    return;
  }
  if (data_ != nullptr) {
    std::destroy(data_, data_ + size_);
    deallocate(data_, capacity_);
  }
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_ITEM_VECTOR_H_
