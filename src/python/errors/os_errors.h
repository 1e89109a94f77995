// The details of failed file operations, as the file-read-error and
// file-write-error messages show them.
#ifndef VESK_PYTHON_ERRORS_OS_ERRORS_H_
#define VESK_PYTHON_ERRORS_OS_ERRORS_H_

#include <optional>
#include <string>
#include <string_view>

#include "python/binding/exceptions.h"

namespace vesk::py {

// The class a failed file operation raises for the system's error `code`:
// the subclass of OSError that open() raises for it (FileNotFoundError for
// a missing file, PermissionError, IsADirectoryError, NotADirectoryError),
// so that callers catch our failures as they catch open()'s; OSError for any
// other code, and for 0 (a failure that is no system error).
ExceptionKind os_error_kind(int code);

// The operating system's text for `code`, as "<message> (os error <code>)".
std::string os_error_text(int code);

// Why `path` cannot name a file at all (it holds a NUL byte), or nothing.
std::optional<std::string> unusable_path(std::string_view path);

// The exception notes that name the file a failure belongs to (the messages
// of the file operations do not): "in file '<path>'" for reading and
// loading, "while writing file '<path>'" for writing.
std::string reading_file_note(std::string_view path);
std::string writing_file_note(std::string_view path);

}  // namespace vesk::py

#endif  // VESK_PYTHON_ERRORS_OS_ERRORS_H_
