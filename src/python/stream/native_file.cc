#include "python/stream/native_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "python/binding/gil.h"
#include "python/errors/os_errors.h"
#include "python/stream/loading_support.h"

namespace vesk::py {
namespace {

// After EINTR: the handlers' exception, if one of them raised.
std::optional<DeferredException> run_signal_handlers() {
  GilAcquire lock;
  if (PyErr_CheckSignals() < 0) return DeferredException::fetch();
  return std::nullopt;
}

NativeFileFailure os_failure(int code) { return NativeFileFailure{code, std::nullopt, {}}; }

NativeFileFailure interrupted(DeferredException raised) {
  return NativeFileFailure{0, std::move(raised), {}};
}

// One kernel copy call moves at most this much, so a signal is answered
// between calls even on a slow device.
constexpr size_t kCopyCallBytes = size_t{1} << 30;
constexpr size_t kCopyBufferBytes = 65536;

// The roads a copy tries in turn: a kernel copy between files (which may
// share the blocks on a file system that can), a kernel copy into any
// writable file, and a read and write through a buffer.
enum class CopyRoad { kCopyFileRange, kSendfile, kBuffer };

// Whether an error of a kernel copy means only that this road is closed to
// these two files (another file system, a FIFO or device at either end, a
// kernel or sandbox without the call): the next road may still carry them.
bool road_closed(int code) {
  return code == EXDEV || code == EINVAL || code == EOPNOTSUPP || code == ENOSYS ||
         code == EBADF || code == EPERM;
}

}  // namespace

std::string NativeFileFailure::text() const {
  return refusal.empty() ? os_error_text(code) : refusal;
}

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<NativeFile, NativeFileFailure> NativeFile::open_path(const std::string& path,
                                                                  int flags, mode_t mode) {
  if (std::optional<std::string> refused = unusable_path(path)) {
    return NativeFileFailure{0, std::nullopt, std::move(*refused)};
  }
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return NativeFile(fd);
    if (errno != EINTR) return os_failure(errno);
    if (auto raised = run_signal_handlers()) return interrupted(std::move(*raised));
  }
}

std::variant<NativeFile, NativeFileFailure> NativeFile::open_for_reading(const std::string& path) {
  return open_path(path, O_RDONLY);
}

std::variant<NativeFile, NativeFileFailure> NativeFile::open_for_writing(const std::string& path) {
  return open_path(path, O_WRONLY | O_CREAT | O_TRUNC);
}

std::variant<NativeFile, NativeFileFailure> NativeFile::open_unnamed_in(
    const std::string& directory) {
  return open_path(directory, O_TMPFILE | O_RDWR, 0600);
}

std::variant<NativeFile, NativeFileFailure> NativeFile::open_removed_in(
    const std::string& directory) {
  std::string name = directory + "/.vesk_yaml-XXXXXX";
  for (;;) {
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return NativeFile(fd);
    }
    if (errno != EINTR) return os_failure(errno);
    if (auto raised = run_signal_handlers()) return interrupted(std::move(*raised));
  }
}

std::variant<size_t, NativeFileFailure> NativeFile::read_some(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return os_failure(errno);
    if (auto raised = run_signal_handlers()) return interrupted(std::move(*raised));
  }
}

std::optional<NativeFileFailure> NativeFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // A write that takes nothing and reports no error would loop forever.
    if (n == 0) return os_failure(EIO);
    if (errno != EINTR) return os_failure(errno);
    if (auto raised = run_signal_handlers()) return interrupted(std::move(*raised));
  }
  return std::nullopt;
}

std::optional<NativeFileFailure> NativeFile::copy_from(const NativeFile& source, uint64_t size) {
  CopyRoad road = CopyRoad::kCopyFileRange;
  std::unique_ptr<char[]> buffer;
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, kCopyCallBytes));
    ssize_t n = 0;
    if (road == CopyRoad::kCopyFileRange) {
      loff_t from = static_cast<loff_t>(done);
      n = ::copy_file_range(source.fd_, &from, fd_, nullptr, want, 0);
      // Some file systems answer 0 instead of refusing.
      if (n == 0 || (n < 0 && road_closed(errno))) {
        road = CopyRoad::kSendfile;
        continue;
      }
    } else if (road == CopyRoad::kSendfile) {
      off_t from = static_cast<off_t>(done);
      n = ::sendfile(fd_, source.fd_, &from, want);
      if (n == 0 || (n < 0 && road_closed(errno))) {
        road = CopyRoad::kBuffer;
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kCopyBufferBytes);
      n = ::pread(source.fd_, buffer.get(), std::min(want, kCopyBufferBytes),
                  static_cast<off_t>(done));
      // The source ends before `size`: what the caller wrote to it is lost.
      if (n == 0) return os_failure(EIO);
      if (n > 0) {
        if (auto failed = write_all(std::string_view(buffer.get(), static_cast<size_t>(n)))) {
          return failed;
        }
      }
    }
    if (n > 0) {
      done += static_cast<uint64_t>(n);
      continue;
    }
    if (errno != EINTR) return os_failure(errno);
    if (auto raised = run_signal_handlers()) return interrupted(std::move(*raised));
  }
  return std::nullopt;
}

std::optional<NativeFileFailure> NativeFile::close() {
  if (fd_ < 0) return std::nullopt;
  // The descriptor is gone after close() whatever it answers (EINTR
  // included), so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  if (result < 0 && errno != EINTR) return os_failure(errno);
  return std::nullopt;
}

}  // namespace vesk::py
