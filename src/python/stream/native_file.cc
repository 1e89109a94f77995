#include "python/stream/native_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
                                                                  int flags) {
  if (std::optional<std::string> refused = unusable_path(path)) {
    return NativeFileFailure{0, std::nullopt, std::move(*refused)};
  }
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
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

std::optional<NativeFileFailure> NativeFile::close() {
  if (fd_ < 0) return std::nullopt;
  // The descriptor is gone after close() whatever it answers (EINTR
  // included), so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  if (result < 0 && errno != EINTR) return os_failure(errno);
  return std::nullopt;
}

}  // namespace vesk::py
