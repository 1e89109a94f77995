/*
 * Buffers text bound for a target path, so that the target is opened only once the whole text
 * exists. append grows an in-memory string up to kInMemoryBytes. The first piece that would pass
 * that limit calls spill, which opens a scratch file and moves the buffer into it, and later
 * pieces are written there directly. write_to_target then opens the target and either copies the
 * scratch file in with copy_from or writes the string. System calls run inside without_gil, and
 * NativeFileFailure values become OSError, or the signal handler's exception, through
 * write_failure and scratch_failure.
 */
#include "python/stream/spooled_text.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include "core/errors/messages.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/errors/os_errors.h"

namespace vesk::py {
namespace {

DeferredException write_failure(NativeFileFailure failure) {
  // A signal handler's exception passes through unchanged. Otherwise the errno picks the OSError
  // subclass, and failure.text() gives the detail.
  if (failure.interrupt) return std::move(*failure.interrupt);
  return DeferredException::pending(
      os_error_kind(failure.code),
      translate_message("file-write-error", {{"detail", failure.text()}}));
}

// A scratch file's failure: the note says where, since its file system
// need not be the target's.
DeferredException scratch_failure(NativeFileFailure failure, std::string_view directory) {
  // Read before the move: only operating-system failures get the note, and an interrupt passes
  // through bare.
  const bool os_error = !failure.interrupt;
  DeferredException error = write_failure(std::move(failure));
  if (os_error) {
    std::string note = "while keeping the text in a temporary file in '";
    note += directory;
    note += "' until it was complete";
    error.add_note(std::move(note));
  }
  return error;
}

std::string directory_of(const std::string& path) {
  // For example, "out/a.yaml" gives "out", "/a.yaml" gives "/", and "a.yaml" gives ".".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string temporary_directory() {
  const char* configured = std::getenv("TMPDIR");
  if (configured != nullptr && *configured != '\0') return configured;
  return "/tmp";
}

}  // namespace

SpooledText::SpooledText(std::string target_path)
    : target_path_(std::move(target_path)), temporary_directory_(temporary_directory()) {}

PyStatus SpooledText::append(std::string_view piece) {
  // A total exactly equal to kInMemoryBytes still stays in memory. Once the text has spilled,
  // every later piece goes to the file, however small.
  if (!scratch_.is_open() && in_memory_.size() + piece.size() <= kInMemoryBytes) {
    in_memory_ += piece;
    return ok_status();
  }
  if (!scratch_.is_open()) VESK_PY_RETURN_IF_ERROR(spill());
  std::optional<NativeFileFailure> failed = without_gil([&] { return scratch_.write_all(piece); });
  if (failed) return scratch_failure(std::move(*failed), scratch_directory_);
  // This is the length copy_from later takes from the scratch file.
  scratch_size_ += piece.size();
  return ok_status();
}

PyStatus SpooledText::spill() {
  std::variant<NativeFile, NativeFileFailure> opened = NativeFileFailure{};
  // Whether `opened` ends the search: a file, or a signal handler's
  // exception.
  auto settled = [&] {
    return std::holds_alternative<NativeFile>(opened) ||
           std::get<NativeFileFailure>(opened).interrupt.has_value();
  };
  // scratch_directory_ holds the last directory tried, so an error note names that one. Only a
  // signal handler's exception stops the fallbacks early.
  without_gil([&] {
    // Beside a regular file only (or one yet to be made): beside a FIFO or a
    // device the scratch file gains nothing, and /dev is memory.
    struct stat target;
    if (::stat(target_path_.c_str(), &target) != 0 || S_ISREG(target.st_mode)) {
      scratch_directory_ = directory_of(target_path_);
      opened = NativeFile::open_unnamed_in(scratch_directory_);
      if (settled()) return;
    }
    scratch_directory_ = temporary_directory_;
    opened = NativeFile::open_unnamed_in(scratch_directory_);
    if (settled()) return;
    opened = NativeFile::open_removed_in(scratch_directory_);
  });
  if (auto* failure = std::get_if<NativeFileFailure>(&opened)) {
    return scratch_failure(std::move(*failure), scratch_directory_);
  }
  scratch_ = std::move(std::get<NativeFile>(opened));
  std::optional<NativeFileFailure> failed =
      without_gil([&] { return scratch_.write_all(in_memory_); });
  if (failed) return scratch_failure(std::move(*failed), scratch_directory_);
  scratch_size_ = in_memory_.size();
  // Swapping with an empty string frees the buffer's capacity, not only its contents.
  std::string().swap(in_memory_);
  return ok_status();
}

PyStatus SpooledText::write_to_target() {
  // The target is opened, filled and closed in a single lock release. If writing fails, the
  // NativeFile destructor closes the target quietly.
  std::optional<NativeFileFailure> failure = without_gil([&]() -> std::optional<NativeFileFailure> {
    auto opened = NativeFile::open_for_writing(target_path_);
    if (auto* refused = std::get_if<NativeFileFailure>(&opened)) return std::move(*refused);
    NativeFile& target = std::get<NativeFile>(opened);
    std::optional<NativeFileFailure> written = scratch_.is_open()
                                                   ? target.copy_from(scratch_, scratch_size_)
                                                   : target.write_all(in_memory_);
    if (written) return written;
    return target.close();
  });
  if (failure) return write_failure(std::move(*failure));
  return ok_status();
}

}  // namespace vesk::py
