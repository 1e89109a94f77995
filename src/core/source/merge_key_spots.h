// Where a text writes "<<" and "?", read once per text.
//
// An edit of a mapping's own keys asks whether that mapping writes a merge
// key of its own (a merged value may show through or hide), which reads
// the mapping's text for a "<<" at its keys' column and for a "?" (keys
// written after one defeat the column test). For the root mapping of a
// large document that text is the whole document: read per edit, each new
// key of a large file with merges cost a pass over all of it. The spots
// answer the same questions for any byte range by binary searches.
#ifndef VESK_CORE_SOURCE_MERGE_KEY_SPOTS_H_
#define VESK_CORE_SOURCE_MERGE_KEY_SPOTS_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// The column of `offset` when what stands before it on its line can open
// an entry there: blanks, and the dashes and ":" a mapping's first entry
// may follow ("- a: 1", ": a: 1"); none for anything else (a comment, a
// property, a scalar's text). A byte-order mark stands before the first
// line's column 0.
std::optional<uint64_t> entry_column_on_line(std::string_view text, uint64_t offset);

class MergeKeySpots {
 public:
  // Reads `text` once: every "<<" with its entry column, and every "?".
  explicit MergeKeySpots(std::string_view text);

  // Whether a "<<" stands in [start, end) (both its bytes).
  bool merge_key_in(uint64_t start, uint64_t end) const;
  // Whether a "<<" in [start, end) stands at entry column `column`
  // (entry_column_on_line).
  bool merge_key_at_column(uint64_t start, uint64_t end, uint64_t column) const;
  // Whether a "?" stands in [start, end).
  bool question_mark_in(uint64_t start, uint64_t end) const;

 private:
  std::vector<uint64_t> merge_keys_;  // offsets, ascending
  // (column, offset) of the "<<" that stand at an entry column, ascending.
  std::vector<std::pair<uint64_t, uint64_t>> by_column_;
  std::vector<uint64_t> question_marks_;  // offsets, ascending
};

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_MERGE_KEY_SPOTS_H_
