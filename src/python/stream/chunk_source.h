// ChunkCharIter: the block source behind a YamlStream. It reads YAML text
// in chunks of 65536 bytes from a Python file object (its `read` method) or
// from a native file, checks that they are well-formed UTF-8, and hands the
// scanner's StreamInput each chunk's whole characters as one block. At most
// one chunk is held, so any input size runs in constant memory; an
// incomplete UTF-8 sequence at the end of a chunk is carried into the next.
//
// The scanner sees no failures: a failing source ends its input early and
// records why in its StreamErrorSlot, which the stream reads after every
// step. The first failure recorded is the one reported; later ones are
// consequences of it. An exception that must not become a data error
// (KeyboardInterrupt, SystemExit, MemoryError, RecursionError, an exception
// from a signal handler) is kept unchanged for the stream to raise.
//
// `next_block` runs with the interpreter lock released; it takes the lock
// only around the call of `read` and the conversion of its result. The
// source must be destroyed with the lock held (it may own a reference to
// the file object).
#ifndef VESK_PYTHON_STREAM_CHUNK_SOURCE_H_
#define VESK_PYTHON_STREAM_CHUNK_SOURCE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kerval/stream_input.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/stream/native_file.h"

namespace vesk::py {

// Why a ChunkCharIter stopped early. Read by its stream between steps, from
// the thread that holds the stream's exclusive borrow, so it needs no lock.
struct StreamErrorSlot {
  // A reader failure, in its fixed English text ("file read failed: ...",
  // "Invalid UTF-8: [...]", ...).
  std::optional<std::string> failure;
  // An exception to raise unchanged instead.
  std::optional<DeferredException> interrupt;

  bool empty() const { return !failure && !interrupt; }
};

class ChunkCharIter final : public kerval::BlockSource {
 public:
  static constexpr size_t kChunkSize = 65536;

  // Reads through `file_obj.read(65536)`, looked up anew on every refill.
  explicit ChunkCharIter(PyRef file_obj);
  // Reads the open file directly.
  explicit ChunkCharIter(NativeFile file);
  ~ChunkCharIter() override;

  // The well-formed characters of the next chunk that holds any (reading
  // on past chunks that only carry a cut character); empty at the end.
  std::string_view next_block() override;

  StreamErrorSlot& slot() { return slot_; }
  uint64_t reads() const { return reads_; }
  // Nothing more will be read: the input ended or failed.
  bool at_eof() const { return eof_; }

 private:
  void refill();
  void refill_from_object();
  void refill_from_file();
  // Checks `bytes` after the carried tail and makes its whole characters
  // the block to hand out.
  void feed_chunk(const char* bytes, size_t size);
  void record_failure(std::string text);
  void end_input() { eof_ = true; }

  PyRef file_obj_;    // set for a file object
  NativeFile file_;   // open for a native file
  // The block handed out last: a view into `joined_`, `chunk_` or
  // `buffer_`, valid until the next refill.
  std::string_view block_;
  std::string chunk_;   // the bytes of a file object's last `read`
  std::string joined_;  // the carried tail and the chunk after it
  std::string carry_;   // 0 to 3 bytes of an incomplete UTF-8 sequence
  std::vector<char> buffer_;  // one chunk of a native file
  bool eof_ = false;
  uint64_t reads_ = 0;
  StreamErrorSlot slot_;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_CHUNK_SOURCE_H_
