// Edits inside a flow collection as changes of their own bytes.
//
// Flow collections are written by hand in many layouts: "[ x,   y ]" with
// its own spacing, one item per line with a comment after some and a comma
// after the last, or a whole JSON document ("{\n  \"name\": \"pkg\", ...").
// Writing such a collection again from the tree (flow_region.h) would fold
// it onto one line with the writer's spacing. Instead:
//   - a set over a value written in the text replaces that value's bytes
//     alone, the new value written for flow context ("a,b" quoted, a new
//     collection in flow style);
//   - a removal takes the entry and one separator: on one line the comma
//     before it (after it, for the first entry), on lines of their own the
//     entry's whole line, the comma after the new last entry going when the
//     collection writes none after its last;
//   - a new item or key goes next to its siblings: ", new" after the last
//     entry or "new, " before entry i on one line; on lines of their own, a
//     new line at the siblings' column with their comma habit.
// New strings take the quotes their siblings share (a JSON document stays
// JSON). What cannot be placed this plainly (an empty collection, aliases
// or entries earlier edits added at the place of the change, comments where
// a separator would go) is left to the rewrite of the whole flow
// collection, which the caller also keeps to fall back on when the pending
// splice refuses the finer change.
#ifndef VESK_CORE_EDIT_FLOW_SPLICE_H_
#define VESK_CORE_EDIT_FLOW_SPLICE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The edit a flow splice is planned for.
struct FlowEditRequest {
  // kRename: no finer change than writing again the innermost flow
  // collection around it.
  enum class Kind { kNone, kSet, kDelete, kInsert, kRename };
  Kind kind = Kind::kNone;
  // kInsert: the position of the new item (negative counts from the end),
  // none to append.
  std::optional<int64_t> index;
};

// What a flow edit changes in the text, found before the tree changes (the
// old nodes' ranges go with them).
struct FlowEditPlan {
  // A value's bytes written anew: the node now at `path` in place of
  // `old_value`.
  //
  // `fresh` is the entry or item that the edit puts in at or below `path`
  // (the value replaced, an empty collection filled, a new entry or item of
  // a collection written anew around it); its plain strings, and its key
  // when `fresh_key`, take the quotes of the collections around. Entries
  // that earlier edits added keep the quotes they were written in, though
  // they have no bytes of their own to show it: giving them new ones would
  // change text outside the edit, and a tree a rolled-back block left them
  // in. None when the edit puts nothing in (a removal, a rename).
  struct Replace {
    std::vector<PathSegment> path;
    SourceRange old_value;
    std::optional<std::string> anchor;
    std::optional<Tag> tag;
    std::optional<std::vector<PathSegment>> fresh;
    bool fresh_key = false;
  };
  // A removal, complete before the tree changes.
  struct Remove {
    SpliceEdit change;
  };
  // A new entry of the flow collection at `collection`, at `position` among
  // its entries after the edit, written between `before` and `after`: an
  // insertion, or a replacement of the comment after the last entry by the
  // comma, the comment and the new line.
  struct Add {
    std::vector<PathSegment> collection;
    size_t position = 0;
    std::variant<SpliceEdit::Insert, SpliceEdit::InsertAmongAdded, SpliceEdit::Replace> where;
    std::string before;
    std::string after;
  };
  std::variant<Replace, Remove, Add> change;
};

// The plan for `request` at `path` (for an insertion, the sequence's path),
// or none when the change does not stand plainly in a flow collection.
std::optional<FlowEditPlan> plan_flow_edit(Node& root, std::span<const PathSegment> path,
                                           const FlowEditRequest& request,
                                           const EditSource& src);

// The text change of a planned edit now that the tree holds it; none when
// the new node cannot be written on its line as planned.
std::optional<SpliceEdit> finish_flow_edit(Node& root, const FlowEditPlan& plan);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_FLOW_SPLICE_H_
