#include "core/tree/tree_slab.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VESK_SLAB_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define VESK_SLAB_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define VESK_SLAB_POISON(at, size) ((void)(at), (void)(size))
#define VESK_SLAB_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace vesk::tree_slab {
namespace {

// The head of a chunk: how many of its allocations are alive, plus kOpen
// while its thread may still cut more from it. The thread counts what it
// cuts in its Cursor and settles with the chunk once, when it moves on, so
// that an allocation costs no atomic operation; a free costs one.
struct Chunk {
  std::atomic<uint64_t> live;
};
constexpr uint64_t kOpen = uint64_t{1} << 62;
// The allocations start past the head, at an eight-byte boundary.
constexpr size_t kHead = 16;
static_assert(sizeof(Chunk) <= kHead && (kChunkSize & (kChunkSize - 1)) == 0);
// A chunk asks the general allocator for this much less than kChunkSize:
// the room of the allocator's header before the next chunk. Chunks taken
// one after another then lie back to back (each aligned, its header in the
// last bytes of the one before), where whole chunks would each leave a gap
// of nearly a chunk before the next aligned place: pages that hold nothing
// and yet are touched by the allocator's bookkeeping at both their ends.
constexpr size_t kAllocatorHeader = 16;
constexpr size_t kChunkBytes = kChunkSize - kAllocatorHeader;

std::atomic<size_t> chunks{0};

constexpr size_t rounded(size_t size) { return (size + 7) & ~size_t{7}; }

void release(Chunk* chunk, uint64_t count) noexcept {
  if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    VESK_SLAB_UNPOISON(chunk, kChunkBytes);
    chunk->~Chunk();
    std::free(chunk);
    chunks.fetch_sub(1, std::memory_order_relaxed);
  }
}

// The chunk the calling thread cuts allocations from.
struct Cursor {
  Chunk* chunk = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  uint64_t made = 0;  // allocations cut from `chunk` so far

  // Settles with the chunk: from now on only frees count it down.
  void retire() noexcept {
    if (chunk != nullptr) release(chunk, kOpen - made);
    chunk = nullptr;
    next = end = nullptr;
    made = 0;
  }
};

// Trivial to make and to destroy, so that reading it costs no test of
// whether the thread made it yet: allocating reads it once per allocation.
// Its chunk is settled at the thread's end by a second object, made when
// the thread takes its first chunk.
constinit thread_local Cursor cursor;

struct CursorRetirer {
  ~CursorRetirer() { cursor.retire(); }
};

[[gnu::noinline]] void refill(Cursor& c) {
  static thread_local CursorRetirer retirer;
  (void)retirer;
  // posix_memalign, as aligned_alloc may refuse a size that is not a
  // multiple of the alignment.
  void* memory = nullptr;
  if (posix_memalign(&memory, kChunkSize, kChunkBytes) != 0) throw std::bad_alloc();
  chunks.fetch_add(1, std::memory_order_relaxed);
  c.retire();
  c.chunk = ::new (memory) Chunk{kOpen};
  c.next = static_cast<char*>(memory) + kHead;
  c.end = static_cast<char*>(memory) + kChunkBytes;
  VESK_SLAB_POISON(c.next, c.end - c.next);
}

// Cuts `size` bytes (rounded) from the cursor's chunk, which has room.
void* cut(Cursor& c, size_t size) noexcept {
  char* at = c.next;
  c.next += size;
  ++c.made;
  VESK_SLAB_UNPOISON(at, size);
  return at;
}

[[gnu::noinline]] void* cut_from_new_chunk(Cursor& c, size_t size) {
  refill(c);
  return cut(c, size);
}

}  // namespace

void* allocate(size_t size) {
  size = rounded(size);
  // The two ways part here and do not meet again: the cursor's address is
  // then worked out once (a call in a shared object), not again after the
  // test.
  Cursor& c = cursor;
  if (static_cast<size_t>(c.end - c.next) < size) [[unlikely]] return cut_from_new_chunk(c, size);
  return cut(c, size);
}

size_t chunks_in_use() noexcept { return chunks.load(std::memory_order_relaxed); }

void deallocate(void* allocation, size_t size) noexcept {
  VESK_SLAB_POISON(allocation, rounded(size));
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(allocation) & ~uintptr_t{kChunkSize - 1};
  release(reinterpret_cast<Chunk*>(chunk), 1);
}

}  // namespace vesk::tree_slab
