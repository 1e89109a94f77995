// The details of failed file operations, as the file-read-error and
// file-write-error messages show them.
#ifndef VESK_PYTHON_ERRORS_OS_ERRORS_H_
#define VESK_PYTHON_ERRORS_OS_ERRORS_H_

#include <optional>
#include <string>
#include <string_view>

namespace vesk::py {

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
