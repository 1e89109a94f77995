// Finding where a line ends in a source text.
#ifndef VESK_CORE_SOURCE_LINE_BREAK_H_
#define VESK_CORE_SOURCE_LINE_BREAK_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vesk {

// The first line break at or after `from`: a line feed, or a carriage return
// (a CRLF's, or one alone, which ends a line as well); npos when the text
// has none there. As text.find_first_of("\r\n", from), which compares every
// byte with each of the two; this is two vectorised scans instead (the
// loader asks it for every comment on a line after a node).
inline size_t find_line_break(std::string_view text, size_t from = 0) noexcept {
  if (from >= text.size()) return std::string_view::npos;
  const char* begin = text.data() + from;
  const size_t rest = text.size() - from;
  const void* feed = std::memchr(begin, '\n', rest);
  const size_t until =
      feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - begin) : rest;
  if (const void* cr = std::memchr(begin, '\r', until); cr != nullptr) {
    return from + static_cast<size_t>(static_cast<const char*>(cr) - begin);
  }
  return feed != nullptr ? from + until : std::string_view::npos;
}

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_LINE_BREAK_H_
