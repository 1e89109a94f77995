/*
 * Helpers for the module's loading functions. schema_named turns a schema name into a handle or a
 * pending YamlTypeError. file_read_error builds a pending OSError from a translated message.
 * read_text_file reads a whole file into memory and checks that it is UTF-8. It touches no
 * interpreter state, so callers run it with the lock released and afterwards turn its failure
 * detail into an exception with file_read_error.
 */
#include "python/loading_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/messages.h"
#include "core/schema_registry.h"
#include "python/exceptions.h"
#include "python/loading_functions.h"

namespace vesk::py {
namespace {

// The operating system's text for `code`, as "<message> (os error <code>)".
std::string os_error_text(int code) {
  // std::system_category gives the platform's text for an errno value; the number is kept beside
  // it so both appear in the detail.
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

PyResult<SchemaHandle> schema_named(std::string_view name) {
  auto resolved = resolve_schema_name(name);
  if (auto* refused = std::get_if<UnknownSchemaName>(&resolved)) {
    // The registry's refusal text is moved unchanged into the exception message.
    return DeferredException::pending(ExceptionKind::kYamlTypeError, std::move(refused->message));
  }
  return std::get<SchemaHandle>(std::move(resolved));
}

DeferredException file_read_error(std::string_view detail, std::string_view path) {
  return DeferredException::pending(
      ExceptionKind::kOSError,
      translate_message("file-read-error", {{"detail", detail}, {"path", path}}));
}

// The whole file as UTF-8 text, or the detail of why it could not be read.
// Touches nothing of the interpreter: runs with the lock released.
std::variant<std::string, std::string> read_text_file(const std::string& path) {
  using Outcome = std::variant<std::string, std::string>;
  auto failure = [](std::string detail) { return Outcome(std::in_place_index<1>, std::move(detail)); };
  // open() takes a NUL-terminated name, so an embedded NUL would cut the path short; such a name
  // is refused before any system call.
  if (path.find('\0') != std::string::npos) {
    return failure("file name contained an unexpected NUL byte");
  }
  int fd = -1;
  // open() is retried while a signal interrupts it (EINTR); any other failure is reported with
  // errno's text.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(os_error_text(errno));
  // Closer closes the descriptor on every return below, including read and UTF-8 failures.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  std::string text;
  struct stat info {};
  // The size from fstat only reserves capacity. The loop reads until end of file either way, so a
  // file that reports size 0, grows or shrinks is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  // Each read takes up to 64 KiB into this stack buffer before it is appended.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(os_error_text(errno));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  // UTF-8 is checked once over the whole text after reading, so a multi-byte character split
  // across two reads is not misjudged.
  if (utf8_error(text)) return failure("stream did not contain valid UTF-8");
  return Outcome(std::in_place_index<0>, std::move(text));
}

}  // namespace vesk::py
