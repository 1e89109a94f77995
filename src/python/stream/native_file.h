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

#include <cstddef>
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

  // Up to `size` bytes into `buffer`: the count (0 at the end of the file).
  std::variant<size_t, NativeFileFailure> read_some(char* buffer, size_t size);
  // All of `bytes`.
  std::optional<NativeFileFailure> write_all(std::string_view bytes);
  // Closes the descriptor; a failure here can be the report of an earlier
  // write (deferred EIO, a full quota on a network file system).
  std::optional<NativeFileFailure> close();

  bool is_open() const { return fd_ >= 0; }

 private:
  explicit NativeFile(int fd) : fd_(fd) {}
  static std::variant<NativeFile, NativeFileFailure> open_path(const std::string& path,
                                                               int flags);
  int fd_ = -1;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_NATIVE_FILE_H_
