// The pending splice of a document: a piece table over the text it was
// loaded from.
//
// Edits of a loaded document change its tree at once and record the same
// change here as byte-range edits of the loaded text, always in that text's
// coordinates, so every later edit still finds its nodes by the source
// ranges the loader stored. Joining the pieces gives the new text; bytes
// outside the edited ranges come through unchanged.
//
// A pure insertion (new entries and items) remembers the range of the
// collection it went into, and a replacement or deletion the range of the
// node it rewrites or removes. That tells two things the offsets alone
// cannot: a later replacement or deletion drops an insertion only when its
// collection lies within that node (the node's new text then holds the
// inserted entry again, or the entry went with it), and at one offset an
// insertion into a nested collection comes before one into an enclosing
// collection, while insertions into the same collection keep the order in
// which they were made.
#ifndef VESK_CORE_SOURCE_SOURCE_SPLICE_H_
#define VESK_CORE_SOURCE_SOURCE_SPLICE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/source/added_run.h"
#include "core/source/block_layout.h"
#include "core/source/line_index.h"
#include "core/source/piece_list.h"
#include "core/source/text_facts.h"
#include "core/tree/node.h"

namespace vesk {

// A new item of a block sequence: its position among the items and how
// many items the sequence holds with it. The last insertion remembers it
// (SpliceState::LastInsertion), so that the next item added right before
// or right after it goes in beside its text at once, however many items
// earlier edits added there.
struct AddedItem {
  size_t position = 0;
  size_t items = 0;
  friend bool operator==(const AddedItem&, const AddedItem&) = default;
};

// One textual edit in the coordinates of the splice text. Callers give
// start < end for Replace and Delete.
struct SpliceEdit {
  // `node`: the range of the node whose text the edit rewrites or removes.
  // `owner`: for the lines of a sequence item whose new node has no range
  // (a collection set over it), the range of the sequence; later edits of
  // the item find its text by it.
  struct Replace {
    std::string text;
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<SourceRange> node;
    std::optional<SourceRange> owner = std::nullopt;
  };
  // `indent_after`: as for InsertedPiece (piece_list.h).
  struct Insert {
    std::string text;
    uint64_t position = 0;
    std::optional<SourceRange> owner;
    bool own_line = false;
    uint64_t indent_after = 0;
    std::optional<AddedItem> item = std::nullopt;
  };
  // A new line of the collection at `owner` that goes next to entries or
  // items earlier edits added to it (their texts are its pure insertions,
  // in the collection's order; an item set to a collection counts too, by
  // the replacement of its lines that the collection owns): before the
  // `index`-th of those `count` texts, or right after the last when
  // index == count. Refused when the pieces hold another number of them.
  // `own_line` as for Insert (an
  // entry of a flow collection goes on its neighbours' line).
  // With `at`, only the insertions at that offset count: the entries put
  // before one entry of a flow collection, or after its last, stand
  // together there, apart from those other places hold.
  struct InsertAmongAdded {
    std::string text;
    SourceRange owner;
    size_t index = 0;
    size_t count = 0;
    bool own_line = true;
    std::optional<uint64_t> at = std::nullopt;
    uint64_t indent_after = 0;
    std::optional<AddedItem> item = std::nullopt;
    // With `at`: the items of the sequence added there, as the edit found
    // them (the new one goes among them): the place is looked up in it
    // while it holds, and it is kept with the new item.
    std::optional<AddedRun> run = std::nullopt;
  };
  // A new item of the block sequence at `owner` right before (`before`) or
  // right after the item `beside` that the last pure insertion added
  // (SpliceState::last_insertion), its text next to that one's. Refused
  // unless the last insertion added that item and the pieces are as it
  // left them.
  struct InsertBesideLast {
    std::string text;
    SourceRange owner;
    AddedItem beside;
    bool before = false;
    bool own_line = true;
    uint64_t indent_after = 0;
  };
  struct Delete {
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<SourceRange> node;
  };
  // A new text for an entry an earlier edit inserted: the `ordinal`-th of
  // the `count` pure insertions at `position` into the collection at
  // `owner` (an empty text removes it). Refused when the pieces do not hold
  // exactly `count` such insertions (a later edit rewrote them with their
  // collection).
  // `takes_blank_lines`: a removal that leaves the blank lines after it
  // right below a block scalar that keeps its final line breaks takes them
  // too (they would join its value).
  struct Rewrite {
    std::string text;
    uint64_t position = 0;
    SourceRange owner;
    size_t ordinal = 0;
    size_t count = 0;
    bool takes_blank_lines = false;
    // The entries or items added there, as the edit found them, when they
    // are the `count` insertions: the piece is looked up in it while it
    // holds, and it is kept with the change.
    std::optional<AddedRun> run = std::nullopt;
  };
  // Replacements and deletions of disjoint ranges that stand or fall
  // together (a key written at several places changes at each of them).
  struct Several {
    std::vector<std::variant<Replace, Delete>> parts;
  };
  std::variant<Replace, Insert, Delete, Rewrite, InsertAmongAdded, InsertBesideLast, Several>
      change;
  // Set by the edit from its checks of the nodes involved; an edit that is
  // not spliceable is refused.
  bool spliceable = true;
};

// The pieces (in text order) over a shared, immutable splice text, and the
// line index of that text, built on first need. Copyable: a transaction
// snapshot shares the text and its line index (both fixed for the text's
// life) and the pieces' blocks until one side changes them, so a copy
// costs the block pointers alone.
// `layout`: what new lines look like in the text (the edits render them;
// their line breaks become "\r\n" here when the text's are).
struct SpliceState {
  PieceList pieces;
  std::shared_ptr<const LineIndex> line_starts;
  std::shared_ptr<const std::string> text;
  TextLayout layout;
  // Whether the text holds "<<" anywhere, so a merge key may be at work:
  // found once per text, so that edits of a text without merges never
  // search the whole of it for one.
  bool may_merge = true;
  // Where the text writes "<<" and "?" (merge_key_spots.h), when it may
  // merge.
  std::shared_ptr<const MergeKeySpots> merge_spots;
  // The anchor names the text defines more than once (text_facts.h): new
  // text that aliases one is refused.
  std::vector<std::string> redefined_anchors;
  // The anchor names whose definitions an edit moved into new text (an
  // anchored mapping moved into a "<<" entry, merged_anchor_move.h): a
  // later change that takes such text away is refused, as one that takes
  // away a definition the text wrote is.
  std::vector<std::string> moved_definitions;
  // Where the last pure insertion went: at `position` into the collection
  // at `owner`, the `index`-th of the pieces that start there, and the
  // pieces' count of changes after it. The next insertion at that place
  // into that collection goes right after it while the pieces are as it
  // left them, so that entries added one after another at one place do not
  // each walk past the ones before them. `item`: for a new item of a block
  // sequence, which one it is (InsertBesideLast). `last_of_owner`: no
  // insertion into its collection follows it there (one put in before an
  // added item has that item after it), so an Insert may go right after it.
  struct LastInsertion {
    uint64_t position = 0;
    SourceRange owner;
    size_t index = 0;
    uint64_t changes = 0;
    std::optional<AddedItem> item = std::nullopt;
    bool last_of_owner = true;
  };
  std::optional<LastInsertion> last_insertion;
  // The entries or items added to one collection that the last edit among
  // them left (added_run.h): the next one finds its piece by it.
  std::optional<AddedRun> added_run;

  // The line index, built now when absent.
  const LineIndex& lines();
};

// One Kept piece over the whole text, no line index yet. Whether a merge
// may be at work comes from `facts`, or without them from a search of the
// text.
SpliceState new_splice_state(std::shared_ptr<const std::string> text, TextLayout layout = {},
                             const TextFacts* facts = nullptr);

// Whether edits of `root` may be spliced into `text` (learn_text_layout
// finds its layout).
bool source_is_spliceable(const Node& root, std::string_view text);

// Applies one edit, its new text's line breaks made the text's own; false
// (pieces untouched) when it is not spliceable, an
// insertion lies past the text's end or strictly inside a replaced range,
// an insertion into a collection lies at the edge of a replaced range that
// holds the collection (its text was written again with it), or a
// replaced or deleted range cuts into one an earlier edit replaced.
bool apply_splice_edit(SpliceState& state, SpliceEdit edit);

// apply_splice_edit for an edit whose removed anchors go to other places
// of the text, which later edits write again (moved_anchors.h): the check
// that it drops no anchor an alias after it names is left to the caller,
// which looks at the text once every place holds its anchor.
bool apply_splice_edit_moving_anchors(SpliceState& state, SpliceEdit edit);

// The replacement (text) or deletion (none) of [start, end), which rewrites
// or removes the node at `node`; see apply_splice_edit. A pure insertion in
// the range stays unless it went into a collection within `node` (without
// a collection or a node: unless it lies within the range); one into such
// a collection past the blank and comment lines right after the range goes
// too. With `node`, false when the range lies wholly in bytes an earlier
// edit removed.
bool replace_piece_range(SpliceState& state, uint64_t start, uint64_t end,
                         std::optional<std::string> text,
                         std::optional<SourceRange> node = std::nullopt,
                         std::optional<SourceRange> owner = std::nullopt);

// The joined text of the pieces. An insertion that must start a line gets a
// line break before it where the text before it has none (at the end of a
// splice text without a final line break).
std::string join_splice_pieces(const SpliceState& state);

// The end of the blank lines (spaces alone) that follow `end` in the text
// as `pieces` join it: bytes earlier edits removed are passed over, and a
// text an earlier edit put among the lines ends them (one at `end` itself,
// which may stand before or after what ends there, does not).
uint64_t joined_blank_lines_end(const PieceList& pieces, std::string_view text, uint64_t end);

// Whether the bytes [start, end) of the splice text still stand as written
// in `pieces`: no edit replaced any of them or inserted text between them.
// Looks only at the pieces around the range (a binary search finds them).
bool bytes_unedited(const PieceList& pieces, uint64_t start, uint64_t end);

// Whether the bytes [start, end) stand in `pieces` as one whole: unedited,
// or replaced by one text of exactly their extent (a scalar an earlier
// edit wrote over its old bytes). False when they lie inside a text an
// earlier edit wrote for more than them (an entry's lines written anew).
bool bytes_stand_whole(const PieceList& pieces, uint64_t start, uint64_t end);

// Whether an earlier edit removed the byte at `p` of the splice text: no
// kept piece holds it, nor one that replaced it.
bool byte_removed(const PieceList& pieces, uint64_t p);

// Whether an earlier edit wrote anew a node around `own` (the range of a
// key, or of an item's dash): a replacement's bytes hold its start, and the
// node that replacement rewrote holds all of it and more. The lines of that
// entry or item are inside that node's new text, no longer lines of their
// own. (A replacement of the key itself, a rename, leaves them.)
bool rewritten_with_enclosing_node(const PieceList& pieces, const SourceRange& own);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_SOURCE_SPLICE_H_
