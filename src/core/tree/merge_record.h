// What a mapping's "<<" entry named, kept after the loader took its pairs in.
#ifndef VESK_CORE_TREE_MERGE_RECORD_H_
#define VESK_CORE_TREE_MERGE_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tree/comment.h"
#include "core/tree/heap_optional.h"

namespace vesk {

// The loader replaces "<<: *base" by copies of base's pairs (load/merge.h),
// so the tree alone cannot tell the writers that those pairs came from a
// merge. A mapping whose "<<" value was an alias or a list of aliases keeps
// this record, and the writers write the "<<" entry again where it can
// still bring in exactly the pairs it stands for (emit/merge_writing.h).
// Its merged pairs are the ones whose keys have no source range: keys the
// text wrote, and keys a later edit set or renamed, are the mapping's own.
struct MergeRecord {
  // The anchor names, in the order the entry listed them, each followed by
  // a blank (which no anchor name holds): one allocation for them all, as
  // the loader makes a record for every merging mapping.
  std::string sources;
  // Written as a list ("<<: [*a, *b]"), not a single alias.
  bool listed = false;
  // Where the "<<" key stood in the text: the entry goes back before the
  // first own key written after it.
  uint64_t offset = 0;
  // The comment after the entry on its line ("<<: *b   # why"), written
  // back with it.
  HeapOptional<Comment> comment;

  void add_source(std::string_view name) {
    sources += name;
    sources += ' ';
  }
  // The names, in order.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    std::string_view rest = sources;
    for (size_t blank; (blank = rest.find(' ')) != std::string_view::npos;) {
      out.push_back(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
    }
    return out;
  }

  friend bool operator==(const MergeRecord&, const MergeRecord&) = default;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_MERGE_RECORD_H_
