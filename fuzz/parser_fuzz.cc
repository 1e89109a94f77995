// The event parser over its two inputs, the whole text and the streaming
// input (in blocks of 1 to 8 bytes or one block, chosen by the text's
// length): both must hand out the same events and, when the text is not
// YAML, the same failure after them; and a parser without comment events
// must give the same other events, field by field, and the same failure
// (see comments_off_disagreement for the two differences allowed).
// Any crash, hang or sanitizer report is a finding too.
//
// Text that is not well-formed UTF-8 is outside that rule: the whole text
// is refused before its first token, at its first bad byte, while a
// block source ends its stream there and leaves the error to its owner
// (kerval/stream_input.h). For such text the refusal is checked, and the stream
// must only run without fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "event_notation.h"
#include "fuzz_check.h"
#include "kerval/chars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t block_size = size % 9 == 0 ? 65536 : size % 9;
  const size_t valid = kerval::utf8_valid_prefix(text);
  if (valid != text.size()) {
    std::string failure;
    const std::string events = kerval_tools::suite_events(text, false, &failure);
    const std::string expected = "invalid UTF-8 at byte " + std::to_string(valid) + " ";
    if (!events.empty() || failure.find(expected) == std::string::npos) {
      vesk_fuzz::fail("text that is not UTF-8 is refused at its first bad byte",
                      events + "failure: " + failure, text);
    }
    std::string ignored;
    kerval_tools::suite_events(text, true, &ignored, block_size);
    return 0;
  }
  std::string whole_failure;
  std::string stream_failure;
  const std::string whole = kerval_tools::suite_events(text, false, &whole_failure);
  const std::string stream =
      kerval_tools::suite_events(text, true, &stream_failure, block_size);
  if (whole != stream) {
    vesk_fuzz::fail("both inputs give the same events",
                    "whole text:\n" + whole + "failure: " + whole_failure + "\nstream:\n" +
                        stream + "failure: " + stream_failure,
                    text);
  }
  if (whole_failure != stream_failure) {
    vesk_fuzz::fail("both inputs fail alike",
                    "whole text: " + whole_failure + "\nstream: " + stream_failure, text);
  }
  for (const bool ring : {false, true}) {
    const std::string disagreement =
        ring ? kerval_tools::stream_comments_off_disagreement(text, block_size)
             : kerval_tools::comments_off_disagreement(text);
    if (!disagreement.empty()) {
      vesk_fuzz::fail(ring ? "a stream parser without comment events gives the other events "
                             "and failure alike"
                           : "a parser without comment events gives the other events and "
                             "failure alike",
                      disagreement, text);
    }
  }
  return 0;
}
