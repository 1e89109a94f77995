/*
 * Turns errno codes and paths into the exception kinds, detail texts and notes that the file
 * functions report, using only the C++ library and no interpreter calls.
 */
#include "python/errors/os_errors.h"

#include <cerrno>
#include <system_error>

namespace vesk::py {

ExceptionKind os_error_kind(int code) {
  switch (code) {
    case ENOENT: return ExceptionKind::kFileNotFoundError;
    case EACCES:
    case EPERM: return ExceptionKind::kPermissionError;
    case EISDIR: return ExceptionKind::kIsADirectoryError;
    case ENOTDIR: return ExceptionKind::kNotADirectoryError;
    default: return ExceptionKind::kOSError;
  }
}

std::string os_error_text(int code) {
  // For ENOENT on Linux this gives "No such file or directory (os error 2)".
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::optional<std::string> unusable_path(std::string_view path) {
  // Checked before open(), because c_str() would cut the path at the first NUL and name a
  // different file.
  if (path.find('\0') != std::string_view::npos) {
    return "file name contained an unexpected NUL byte";
  }
  return std::nullopt;
}

std::string reading_file_note(std::string_view path) {
  std::string note = "in file '";
  note += path;
  note += "'";
  return note;
}

std::string writing_file_note(std::string_view path) {
  std::string note = "while writing file '";
  note += path;
  note += "'";
  return note;
}

}  // namespace vesk::py
