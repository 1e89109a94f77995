// The event parser over its two inputs, the whole text and the character
// stream: both must hand out the same events and, when the text is not
// YAML, the same failure after them. Any crash, hang or sanitizer report
// is a finding too.
#include <cstdint>
#include <string>
#include <string_view>

#include "event_notation.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string whole_failure;
  std::string stream_failure;
  const std::string whole = kerval_tools::suite_events(text, false, &whole_failure);
  const std::string stream = kerval_tools::suite_events(text, true, &stream_failure);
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
  return 0;
}
