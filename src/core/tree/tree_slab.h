// Small allocations of document trees, cut from shared chunks.
#ifndef VESK_CORE_TREE_TREE_SLAB_H_
#define VESK_CORE_TREE_TREE_SLAB_H_

#include <cstddef>
#include <new>

namespace vesk::tree_slab {

// A tree is mostly small allocations of a few sizes: the box of each
// mapping, sequence and alias (32 to 152 bytes) and each text of 14 bytes
// or more (a count and the bytes, most under 32). The general allocator
// adds a header and rounds each to its size classes: a record's box of 40
// bytes takes 48, a text of 23 bytes 32, a sixth of a loaded tree.
//
// These allocations are cut from chunks of kChunkSize instead: a thread
// bumps a pointer through a chunk of its own (no header, sizes rounded to
// eight bytes), and a chunk counts the allocations in it that are alive.
// Freeing one, from any thread, counts down; the chunk goes back to the
// general allocator when the count reaches zero after its thread has moved
// on to another. A freed allocation's bytes are not reused before that:
// loading builds a tree front to back and drops it whole, which this suits,
// while an edited document keeps the chunks of what it replaced until the
// rest of each chunk is gone too (at most a chunk per edit's worth of
// allocations, and a chunk per node that outlives the tree it was loaded
// with, e.g. a text shared with a copy).
//
// Allocations are aligned to eight bytes.
inline constexpr size_t kMaxSize = 256;
inline constexpr size_t kChunkSize = size_t{16} << 10;

// `size` bytes (1 to kMaxSize) of the calling thread's chunk. Throws
// std::bad_alloc when a new chunk cannot be had.
void* allocate(size_t size);

// Frees what allocate(size) gave, from any thread.
void deallocate(void* allocation, size_t size) noexcept;

// How many chunks are held now, by every thread (for tests and benchmarks).
size_t chunks_in_use() noexcept;

// An object of T made in the slab; freed with destroy().
template <class T, class... Args>
T* make(Args&&... args) {
  static_assert(sizeof(T) <= kMaxSize && alignof(T) <= 8);
  void* memory = allocate(sizeof(T));
  try {
    return ::new (memory) T(static_cast<Args&&>(args)...);
  } catch (...) {
    deallocate(memory, sizeof(T));
    throw;
  }
}
template <class T>
void destroy(T* object) noexcept {
  object->~T();
  deallocate(object, sizeof(T));
}

// An allocator for containers of a tree whose arrays are mostly small (a
// mapping's pairs): arrays of up to kMaxSize bytes come from the slab, with
// no header and no rounding past eight bytes, larger ones from the general
// allocator. Stateless: every Allocator frees what any other gave.
template <class T>
struct Allocator {
  using value_type = T;

  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}

  T* allocate(size_t count) {
    static_assert(alignof(T) <= 8);
    if (count > kMaxSize / sizeof(T)) return static_cast<T*>(::operator new(count * sizeof(T)));
    return static_cast<T*>(tree_slab::allocate(count * sizeof(T)));
  }
  void deallocate(T* array, size_t count) noexcept {
    if (count > kMaxSize / sizeof(T)) {
      ::operator delete(array);
    } else {
      tree_slab::deallocate(array, count * sizeof(T));
    }
  }

  friend bool operator==(const Allocator&, const Allocator&) noexcept { return true; }
};

}  // namespace vesk::tree_slab

#endif  // VESK_CORE_TREE_TREE_SLAB_H_
