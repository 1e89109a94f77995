// The text meant for a file, gathered whole before the file is touched, so
// that a write which fails half way (a value the dumper refuses, a disk that
// fills) leaves the file as it was, while the text never has to fit in
// memory.
//
// Pieces are kept in memory while they add up to kInMemoryBytes or less;
// beyond that they go to an unnamed scratch file, made beside the target
// when that is a regular file (or not there yet) and its file system allows
// one (a kernel copy within one file system is cheapest, and a large text
// does not land in a /tmp that may be memory), else in $TMPDIR or /tmp. The
// system removes the scratch file when it is closed, whatever ends the
// write.
//
// write_to_target() then opens the target (created or truncated, never
// replaced: it keeps its inode, owner, mode and hard links, and a FIFO or
// device works as well as a file) and copies the text into it. A failure
// from then on (the target's own disk fills) leaves the target partly
// written, as any write in place must.
//
// Used with the interpreter lock held; it is released around each system
// call (a FIFO blocks in open until its reader comes, and that may be a
// thread of this process).
#ifndef VESK_PYTHON_STREAM_SPOOLED_TEXT_H_
#define VESK_PYTHON_STREAM_SPOOLED_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "python/binding/py_result.h"
#include "python/stream/native_file.h"

namespace vesk::py {

class SpooledText {
 public:
  // Text up to this size never reaches a scratch file.
  static constexpr size_t kInMemoryBytes = size_t{4} << 20;

  explicit SpooledText(std::string target_path);

  // Adds `piece` to the text. Failures (a full disk under the scratch file)
  // are OSError "file-write-error" with a note naming the scratch file's
  // directory; the target is untouched.
  PyStatus append(std::string_view piece);

  // Opens the target and writes the whole text: OSError "file-write-error"
  // when that fails, a close that reports an earlier write's failure
  // included.
  PyStatus write_to_target();

 private:
  PyStatus spill();

  std::string target_path_;
  std::string in_memory_;
  // $TMPDIR or /tmp, read with the lock held (the environment is Python's
  // to change).
  std::string temporary_directory_;
  std::string scratch_directory_;  // the one the scratch file is in
  NativeFile scratch_;
  uint64_t scratch_size_ = 0;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_SPOOLED_TEXT_H_
