// Where each document of a stream stands in its text, noted from the
// parser's events as they pass, so that a load finds them without a second
// parse.
#ifndef VESK_CORE_LOAD_DOCUMENT_PLACES_H_
#define VESK_CORE_LOAD_DOCUMENT_PLACES_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "kerval/event.h"

namespace vesk {

// Where one document stands: its content [start, end), from after its
// "---" (or from where it begins) to its "..." or where the next document
// or the text's end begins.
struct DocumentPlace {
  uint64_t start = 0;
  uint64_t end = 0;
  // The text outside documents before this one's "---" marker:
  // [gap_before, marker_at); and where the text after its "..." begins
  // (the end of the text when it has no such marker).
  uint64_t gap_before = 0;
  uint64_t marker_at = 0;
  uint64_t gap_after = 0;
  // [end, end_line_end): the "..." marker's line, when it has one.
  uint64_t end_line_end = 0;
  // Directives came before it.
  bool directives = false;
  // It began with "---".
  bool marker = false;
};

// Takes the events of one parse of `text` in order and notes each
// document's place.
class DocumentPlaceRecorder {
 public:
  explicit DocumentPlaceRecorder(std::string_view text);

  void see(const kerval::Event& event);

  // The places so far, in the text's order.
  std::vector<DocumentPlace>& places() { return places_; }

 private:
  std::string_view text_;
  std::vector<DocumentPlace> places_;
  // Where the text after the last document's end begins.
  uint64_t previous_end_ = 0;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_DOCUMENT_PLACES_H_
