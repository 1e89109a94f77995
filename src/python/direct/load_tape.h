// The tape of safe_load's direct road: a text's nodes in document order,
// written by the parse and read by the maker of Python values, possibly at
// the same time on two threads.
//
// A large text is parsed on a worker thread while the calling thread makes
// the values of what is parsed so far: the two halves of a load cost about
// the same, so the load takes about as long as the longer one instead of
// both. The entries are written into chunks that never move once written;
// a full chunk is handed to the reader whole, under a lock, so the reader
// touches only chunks the writer is done with, and the lock is taken once
// per chunk, not per entry. A small text is written whole first and read
// after, through the same calls, which then take no lock: on a text of a
// few lines the locks cost more than its values.
//
// Writer: append() per entry, stopped() to learn that the reader gave up,
// finish() once; split() at most once. Reader: ready()/wait_ready() and
// take() per chunk until take() gives an empty chunk, then at_split() (and
// pass_split() to read on) or recorded(); cancel() to give up.
// Pure C++: the reader may wait with the interpreter lock released.
#ifndef VESK_PYTHON_DIRECT_LOAD_TAPE_H_
#define VESK_PYTHON_DIRECT_LOAD_TAPE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "kerval/token.h"
#include "python/direct/tape_tags.h"

namespace vesk::py {

// One node of the tape; a collection is its start entry, its children, and
// an end entry. An alias is one entry naming the anchored node it stands
// for; a "<<" merge key is one entry, followed by its value. Collections do
// not carry their sizes: the reader may see a start entry long before its
// end is written.
struct TapeEntry {
  enum class Kind : uint8_t { Scalar, Sequence, Mapping, End, Alias, MergeKey };
  // A scalar's text: a slice of the input, or of a text of
  // LoadTape::owned_texts.
  std::string_view text;
  // An anchored node: its number among the anchored nodes, plus one (nodes
  // are numbered in tape order). An alias: the number of the node it names,
  // plus one. 0: neither.
  uint32_t anchor = 0;
  Kind kind = Kind::Scalar;
  bool plain = false;  // a plain scalar, which the schema types
  // A scalar tagged with a standard type, which its text is read as instead
  // (tape_tags.h).
  TagReading reading = TagReading::None;
};

class LoadTape {
 public:
  // `first_chunk`: entries of the first chunk, which a small text may
  // fill alone; later chunks take kChunkEntries. `two_threads`: the writer
  // and the reader may run at the same time; otherwise the writer finishes
  // before the reader's first call.
  LoadTape(size_t first_chunk, bool two_threads);
  LoadTape(const LoadTape&) = delete;
  LoadTape& operator=(const LoadTape&) = delete;
  ~LoadTape();

  // Writer.
  TapeEntry& append() {
    if (fill_ == capacity_) [[unlikely]] next_chunk();
    return *new (current_ + fill_++) TapeEntry();
  }
  // An entry made whole: its fields are stored once.
  void append(const TapeEntry& entry) {
    if (fill_ == capacity_) [[unlikely]] next_chunk();
    new (current_ + fill_++) TapeEntry(entry);
  }
  // The reader gave up: the writer may stop early (its outcome is unread).
  bool stopped() const { return stopped_; }
  // Hands the last chunk over when `recorded`, and the outcome: whether the
  // tape is whole (false: the text needs the tree road, or writing failed).
  void finish(bool recorded);
  // The entries written so far are read first and the rest later, after
  // other tapes (the first piece of a cut text holds what comes before and
  // after the other pieces).
  void split();

  // Reader.
  bool ready();
  void wait_ready();
  // The next chunk handed over; empty once the writer finished and every
  // chunk was taken. Call only when ready().
  std::span<const TapeEntry> take();
  // take() gave an empty chunk at the split, not at the end.
  bool at_split();
  void pass_split();
  // The writer's outcome, once take() gave an empty chunk at the end.
  bool recorded() const { return recorded_; }
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

  // The texts the parser had to build (unescaped, folded); written by the
  // writer only. A ScanText keeps its characters on the heap, so the
  // entries' views survive its moves.
  std::vector<kerval::ScanText> owned_texts;
  uint32_t anchors = 0;  // anchored nodes written; the writer's count
  // A piece's tape (tape_recorder.h): the most collections open at once, its
  // top one included; the writer's.
  size_t deepest = 0;
  // Every entry written so far, over all chunks.
  size_t size() const { return written_ + fill_; }
  // Drops the chunks and texts (the writer must be done).
  void release();

  static constexpr size_t kChunkEntries = 4096;
  // A first chunk of up to this many entries (a text of a few hundred
  // bytes) is part of the tape, which then allocates nothing for entries.
  static constexpr size_t kInlineEntries = 48;

 private:
  void next_chunk();
  // Makes `change` to what the reader sees: under the lock, and waking the
  // reader, when it runs on a thread of its own.
  template <class Change>
  void publish(Change change) {
    if (!two_threads_) {
      change();
      return;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
    }
    changed_.notify_one();
  }

  // The writer's chunk.
  TapeEntry* current_ = nullptr;
  size_t fill_ = 0;
  size_t capacity_ = 0;
  size_t written_ = 0;  // entries in chunks handed over
  bool stopped_ = false;
  bool first_chunk_small_ = false;  // smaller than kChunkEntries
  bool two_threads_;

  std::mutex lock_;
  std::condition_variable changed_;
  // Handed over, in order; a small text's one chunk needs no allocation.
  boost::container::small_vector<std::span<TapeEntry>, 2> chunks_;
  bool finished_ = false;  // under lock_
  bool recorded_ = false;  // under lock_; read once finished_ was seen
  size_t taken_ = 0;       // chunks the reader took; under lock_
  // The chunks handed over before the split, until the reader passes it;
  // under lock_.
  static constexpr size_t kNoSplit = SIZE_MAX;
  size_t split_at_ = kNoSplit;
  std::atomic<bool> cancelled_{false};
  alignas(TapeEntry) std::byte inline_chunk_[kInlineEntries * sizeof(TapeEntry)];
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_LOAD_TAPE_H_
