#include "python/direct/load_tape.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include <pthread.h>

namespace vesk::py {
namespace {

static_assert(std::is_trivially_copyable_v<TapeEntry> &&
                  std::is_trivially_destructible_v<TapeEntry>,
              "chunks are plain memory, freed without destroying their entries");

TapeEntry* new_chunk(size_t entries) {
  void* chunk = std::malloc(entries * sizeof(TapeEntry));
  if (chunk == nullptr) throw std::bad_alloc();
  return static_cast<TapeEntry*>(chunk);
}

// Chunks of kChunkEntries kept from one large load to the next. A tape is
// mostly written on a worker thread, whose allocator hands out fresh pages
// on every load (its heap shrinks again once the tape is freed), and the
// first write to each page costs a fault: on a 4 MB text that was a third
// of the parse. Chunks taken from here were written before. At most
// kMostPooledChunks are kept (about 16 MiB), whatever the largest tape.
class ChunkPool {
 public:
  static constexpr size_t kMostPooledChunks = (size_t{16} << 20) /
                                              (LoadTape::kChunkEntries * sizeof(TapeEntry));

  static ChunkPool& process() {
    // Never destroyed: no thread may find it gone at exit.
    static ChunkPool* const pool = [] {
      auto* made = new ChunkPool();
      // A fork copies the lock as it stands: held by a loading thread,
      // which the child does not have, it would stay held there forever.
      // The forking thread holds it across the fork instead, so both sides
      // start with it free.
      pthread_atfork([] { process().lock_.lock(); }, [] { process().lock_.unlock(); },
                     [] { process().lock_.unlock(); });
      return made;
    }();
    return *pool;
  }

  TapeEntry* take() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!kept_.empty()) {
        TapeEntry* chunk = kept_.back();
        kept_.pop_back();
        return chunk;
      }
    }
    return new_chunk(LoadTape::kChunkEntries);
  }

  // Keeps what it may of `chunks` (all of kChunkEntries) and frees the rest.
  void give_back(std::span<TapeEntry* const> chunks) {
    size_t kept = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      kept = std::min(chunks.size(), kMostPooledChunks - kept_.size());
      kept_.insert(kept_.end(), chunks.begin(), chunks.begin() + static_cast<ptrdiff_t>(kept));
    }
    for (TapeEntry* chunk : chunks.subspan(kept)) std::free(chunk);
  }

 private:
  ChunkPool() { kept_.reserve(kMostPooledChunks); }

  std::mutex lock_;
  std::vector<TapeEntry*> kept_;
};

}  // namespace

LoadTape::LoadTape(size_t first_chunk, bool two_threads) : two_threads_(two_threads) {
  first_chunk_small_ = first_chunk < kChunkEntries;
  if (first_chunk <= kInlineEntries) {
    capacity_ = kInlineEntries;
    current_ = reinterpret_cast<TapeEntry*>(inline_chunk_);
  } else {
    capacity_ = first_chunk_small_ ? first_chunk : kChunkEntries;
    current_ = first_chunk_small_ ? new_chunk(capacity_) : ChunkPool::process().take();
  }
}

LoadTape::~LoadTape() { release(); }

void LoadTape::release() {
  // Every chunk is in chunks_ but the writer's own, which comes last. Only
  // the first may be smaller than kChunkEntries; the others go to the pool.
  std::vector<TapeEntry*> pooled;
  bool first = true;
  const auto drop = [&](TapeEntry* chunk) {
    if (chunk == reinterpret_cast<TapeEntry*>(inline_chunk_)) {
      // Part of the tape itself.
    } else if (first && first_chunk_small_) {
      std::free(chunk);
    } else {
      pooled.push_back(chunk);
    }
    first = false;
  };
  for (std::span<TapeEntry> chunk : chunks_) drop(chunk.data());
  if (current_ != nullptr) drop(current_);
  if (!pooled.empty()) ChunkPool::process().give_back(pooled);
  chunks_.clear();
  current_ = nullptr;
  fill_ = capacity_ = 0;
  std::vector<kerval::ScanText>().swap(owned_texts);
}

void LoadTape::next_chunk() {
  std::unique_ptr<TapeEntry, decltype(&std::free)> fresh(ChunkPool::process().take(),
                                                         &std::free);
  publish([&] { chunks_.emplace_back(current_, fill_); });
  written_ += fill_;
  current_ = fresh.release();
  fill_ = 0;
  capacity_ = kChunkEntries;
  if (cancelled_.load(std::memory_order_relaxed)) stopped_ = true;
}

void LoadTape::finish(bool recorded) {
  const auto hand_over = [&] {
    if (recorded && fill_ != 0) {
      chunks_.emplace_back(current_, fill_);
      written_ += fill_;
      current_ = nullptr;
      fill_ = capacity_ = 0;
    }
    finished_ = true;
    recorded_ = recorded;
  };
  publish(hand_over);
}

void LoadTape::split() {
  // The chunk's room left stays unused: chunks handed over never change.
  std::unique_ptr<TapeEntry, decltype(&std::free)> fresh(
      fill_ != 0 ? ChunkPool::process().take() : nullptr, &std::free);
  const auto hand_over = [&] {
    if (fill_ != 0) {
      chunks_.emplace_back(current_, fill_);
      written_ += fill_;
      current_ = fresh.release();
      fill_ = 0;
      capacity_ = kChunkEntries;
    }
    split_at_ = chunks_.size();
  };
  publish(hand_over);
}

bool LoadTape::ready() {
  if (!two_threads_) return true;
  std::lock_guard<std::mutex> hold(lock_);
  return taken_ < chunks_.size() || finished_ || taken_ == split_at_;
}

void LoadTape::wait_ready() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] {
    return taken_ < chunks_.size() || finished_ || taken_ == split_at_;
  });
}

std::span<const TapeEntry> LoadTape::take() {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (two_threads_) hold.lock();
  if (taken_ < chunks_.size() && taken_ != split_at_) return chunks_[taken_++];
  return {};
}

bool LoadTape::at_split() {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (two_threads_) hold.lock();
  return taken_ == split_at_;
}

void LoadTape::pass_split() {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (two_threads_) hold.lock();
  split_at_ = kNoSplit;
}

}  // namespace vesk::py
