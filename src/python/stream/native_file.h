// A file descriptor used by the streaming reader and writer, with the
// interpreter lock released around every system call that may block.
//
// A call interrupted by a signal (EINTR) takes the lock for a moment and
// runs the interpreter's signal handlers: an exception a handler raises
// (KeyboardInterrupt, say) is handed back unchanged and ends the operation;
// otherwise the call is retried. So Ctrl-C stops a blocked read or write
// instead of turning into an I/O error.
//
// Must be used from a thread that holds the interpreter lock or has released
// it with GilRelease (the lock is taken through GilAcquire).
#ifndef VESK_PYTHON_STREAM_NATIVE_FILE_H_
#define VESK_PYTHON_STREAM_NATIVE_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "python/binding/py_result.h"

namespace vesk::py {

// Why a native file operation stopped: the operating system's error
// (`errno` value), or an exception raised by a signal handler.
struct NativeFileFailure {
  int code = 0;                                 // 0 when `interrupt` or `refusal` is set
  std::optional<DeferredException> interrupt;  // made with the lock held
  std::string refusal;                          // a path no file can have
  std::string text() const;                     // the refusal, or os_error_text(code)
};

class NativeFile {
 public:
  NativeFile() = default;
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();  // closes quietly; use close() to learn of a failure

  // Opens `path` for reading, or for writing (created, truncated). The caller
  // has released the interpreter lock (a FIFO blocks here until its other
  // end opens, and that may be a thread of this process).
  static std::variant<NativeFile, NativeFileFailure> open_for_reading(const std::string& path);
  static std::variant<NativeFile, NativeFileFailure> open_for_writing(const std::string& path);
  // A scratch file (read and write) in `directory` that vanishes when
  // closed: unnamed (O_TMPFILE), which not every file system allows, or
  // made with a unique name that is removed at once. The caller has
  // released the interpreter lock.
  static std::variant<NativeFile, NativeFileFailure> open_unnamed_in(const std::string& directory);
  static std::variant<NativeFile, NativeFileFailure> open_removed_in(const std::string& directory);

  // Up to `size` bytes into `buffer`: the count (0 at the end of the file).
  std::variant<size_t, NativeFileFailure> read_some(char* buffer, size_t size);
  // All of `bytes`.
  std::optional<NativeFileFailure> write_all(std::string_view bytes);
  // The first `size` bytes of `source` (whatever its position), written at
  // this file's position: copied in the kernel where the two files allow it
  // (copy_file_range, then sendfile), through a buffer otherwise.
  std::optional<NativeFileFailure> copy_from(const NativeFile& source, uint64_t size);
  // Closes the descriptor; a failure here can be the report of an earlier
  // write (deferred EIO, a full quota on a network file system).
  std::optional<NativeFileFailure> close();

  bool is_open() const { return fd_ >= 0; }

 private:
  explicit NativeFile(int fd) : fd_(fd) {}
  static std::variant<NativeFile, NativeFileFailure> open_path(const std::string& path,
                                                               int flags, mode_t mode = 0666);
  int fd_ = -1;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_NATIVE_FILE_H_
