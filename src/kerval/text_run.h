// A token text that stays a borrowed stretch of the input while it can.
#ifndef VESK_KERVAL_TEXT_RUN_H_
#define VESK_KERVAL_TEXT_RUN_H_

#include <cstdint>
#include <optional>
#include <string>

#include "kerval/chars.h"
#include "kerval/token.h"

namespace kerval {

// Collects the text of a tag, anchor or directive part as the scanner
// consumes it: over a whole text it stays a borrowed stretch of the input
// until something that is not a verbatim copy (a %-escape) has to go in;
// over a streaming input it is built character by character.
template <class Input>
class TextRun {
 public:
  TextRun(uint64_t from, std::string prefix)
      : borrowed_(Input::kLendsText), from_(from), owned_(std::move(prefix)) {}

  // Call before consuming a character that goes in as written.
  void take(char32_t c) {
    if (!borrowed_) append_utf8(owned_, c);
  }
  // Call with a decoded character; `now` is the byte offset of the cursor
  // before the escape was read.
  void add_decoded(const Input& input, uint64_t now, char32_t c) {
    if (borrowed_) {
      owned_.assign(*input.slice_text(from_, now));
      borrowed_ = false;
    }
    append_utf8(owned_, c);
  }
  std::optional<ScanText> finish(const Input& input, uint64_t now) {
    if (!borrowed_) return ScanText::owned(std::move(owned_));
    std::optional<std::string_view> slice = input.slice_text(from_, now);
    if (!slice) return std::nullopt;
    return ScanText::borrowed(*slice);
  }

 private:
  bool borrowed_;
  uint64_t from_;
  std::string owned_;
};

}  // namespace kerval

#endif  // VESK_KERVAL_TEXT_RUN_H_
