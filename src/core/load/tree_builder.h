// The tree builder: parse events in, document trees out.
//
// The loaders feed it one event at a time together with the name the
// parser gave the event's anchor; it never stops the feeding itself. A
// repeated key or too deep nesting is recorded and read by the caller after
// the last event.
//
// What the tree gets here that the events do not hand over as they are:
// byte source ranges, comment attachment, duplicate-key detection and the
// depth limit. Anchor names come from the parser's own id-to-name table
// (never from a search of the text), and a block scalar's chomping from
// its event.
#ifndef VESK_CORE_LOAD_TREE_BUILDER_H_
#define VESK_CORE_LOAD_TREE_BUILDER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/errors/errors.h"
#include "core/errors/text_place.h"
#include "core/load/anchor_ledger.h"
#include "core/load/merge_walk_hint.h"
#include "core/tree/node.h"
#include "kerval/event.h"

namespace vesk {

// How many collections may stand inside one another's keys (a mapping used
// as a key of a mapping used as a key ...). Comparing such keys nests one
// call per level (node.h), so the builder refuses deeper input with the
// depth failure. No document written for use comes near it.
inline constexpr uint64_t kMaxKeyNesting = 256;

// The failure when repeated keys replace anchored nodes so often that keeping
// their aliases right would take work beyond the size of the text.
inline constexpr std::string_view kRescueBudgetMessage =
    "repeated keys replace anchored values too often to keep their aliases (more work than the "
    "size of the document)";

// The tree's tag for an event's tag (see tag.h for the forms).
std::optional<Tag> tag_from_event(const kerval::EventTag* tag);

class TreeBuilder {
 public:
  // `source` is the whole text the events come from; it must outlive the
  // builder. Collections opened when `max_depth` are already open are
  // refused. `hold`, when given, holds a text that `source` lies in: the
  // tree's texts that are runs of its bytes point into it (source_hold.h)
  // instead of copying them.
  TreeBuilder(std::string_view source, uint64_t max_depth, bool allow_duplicate_keys,
              SourceHold hold = SourceHold());
  ~TreeBuilder();

  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // Set (the default): every document end moves the finished root into
  // documents(). Cleared: the root of the last document stays in root().
  void set_collect_documents(bool collect) { collect_documents_ = collect; }

  // Consumes one event. `anchor_name` is the parser's name for the
  // event's anchor id (Parser::anchor_name): for a scalar or collection
  // start the anchor it defines, for an alias the anchor it refers to;
  // empty when there is none.
  void build_from_event(const kerval::Event& event, std::string_view anchor_name);

  // Read after the last event.
  std::optional<Node>& root() { return root_; }
  std::vector<Node>& documents() { return documents_; }
  // The last duplicate-key failure met before the depth limit was.
  const std::optional<LoadError>& stored_error() const { return stored_error_; }
  // A collection was refused because of the depth limit (or because keys
  // nested deeper than kMaxKeyNesting); nothing is built after that.
  bool depth_exceeded() const { return exceeded_limit_.has_value(); }
  // The limit that refused it: max_depth, or kMaxKeyNesting when keys
  // nested too deep first; empty while nothing was refused.
  std::optional<uint64_t> exceeded_limit() const { return exceeded_limit_; }
  // A scalar with the text "<<" was met, in any style or place.
  bool saw_merge_key() const { return saw_merge_key_; }
  // Which collections of the trees a merge pass must enter (see
  // merge_walk_hint.h). Read after the last event; consumes the notes.
  MergeWalkHint take_merge_walk_hint();

 private:
  // The node anchored `name` whose text starts at byte `offset` among those
  // built so far (the ledger's TreeFinder), or null.
  const Node* find_anchored(std::string_view name, uint64_t offset) const;

  // One open collection. `node` is the Mapping or Sequence being filled.
  struct Frame {
    // The collection is made in the frame's node: a node made apart and
    // moved in would leave a moved-from node to destroy on every open.
    explicit Frame(Mapping&& collection) : node(std::move(collection)) {}
    explicit Frame(Sequence&& collection) : node(std::move(collection)) {}
    Node node;
    // A mapping's key waiting for its value. A plain word goes straight into
    // its short form (KeySlot), with no node made and dropped on the way.
    std::optional<KeySlot> pending_key;
    uint64_t start = 0;               // byte offset of the collection's start
    uint64_t children_end = 0;        // largest end among the children's ranges
    bool has_children_end = false;
    // The collection holds, at any depth, an anchor, an alias or a "<<"
    // scalar: a merge pass enters it (merge_walk_hint.h).
    bool holds_merge_matter = false;
    uint64_t key_nesting = 0;         // collections in key position down to here
    // The keys named by alias keys of this mapping (of scalar anchors): a
    // scalar key of the same text repeats the key.
    std::vector<SharedText> alias_key_texts;
    // Where the last alias key of this mapping stands: an alias node has no
    // source range, and a repeated key's failure says where the key is.
    uint64_t alias_key_start = 0;
    // The place of the pair whose value was attached last when a repeated
    // key put it into an earlier pair (not the mapping's last): a comment on
    // that value's line is that value's.
    std::optional<size_t> repeated_pair;
  };
  // Whether `key`, about to be added to `frame`'s mapping, names the same
  // key as one there through an alias; its text when it does.
  // Inline where nothing can repeat that way (no alias key in the mapping
  // yet and the key is no alias), which is nearly every key.
  const SharedText* repeated_through_alias(Frame& frame, const Node& key) {
    if (frame.alias_key_texts.empty() && key.as_alias() == nullptr) return nullptr;
    return repeated_through_alias_key(frame, key);
  }
  const SharedText* repeated_through_alias_key(Frame& frame, const Node& key);
  // A repeated key keeps its first node, but the value the tree keeps is
  // the later one's: the comment on the later key's line (after "key:" of
  // a block value) describes that value, so the kept key takes it in place
  // of its own line's.
  static void take_line_comment(Node& kept, Node& dropped);
  // Adds to a duplicate-key failure the note that says where the repeated
  // key stands (its message names only the key).
  void note_repeated_key_place(LoadError& error, const Frame& frame, const Node& repeated_key);

  // Inline: asked two or three times an event, and a whole-text parser's
  // positions carry their byte offset.
  uint64_t byte_offset(const kerval::Position& position) {
    if (position.byte_offset) [[likely]] return *position.byte_offset;
    return byte_offset_from_char_index(position);
  }
  uint64_t byte_offset_from_char_index(const kerval::Position& position);
  // A text of the tree with the bytes `text`: a run of the held text when
  // they are its own bytes, else a copy.
  SharedText text_of(std::string_view text) {
    SourceBody* body = hold_.body();
    if (body == nullptr || !SharedText::may_point_into(*body, text)) return SharedText(text);
    if (spare_refs_ == 0) take_refs();
    --spare_refs_;
    return SharedText::adopting_run(body, text);
  }
  // As text_of for `text`, made apart, whose bytes may be the source's
  // bytes that end at `end`.
  SharedText text_ending_at(std::string_view text, uint64_t end);
  void take_refs();
  // Adds a finished node to the innermost open collection, or makes it
  // the root; attach_to adds it to `frame`, or makes it the root when null.
  void attach_node(Node&& node);
  void attach_to(Frame* frame, Node&& node);
  // As attach_to for a node whose source range (if any) is `range`: the
  // caller that has just set it passes it instead of having it decoded.
  void attach_to(Frame* frame, Node&& node, const SourceRange* range);
  // Widens `frame`'s children_end over a child whose range is `range`.
  void note_child_end(Frame& frame, const SourceRange& range) {
    uint64_t end = range.end;
    // An empty node stands at the indicator that introduced it (":" of
    // ": " or a lone ":"): the indicator is the collection's text, so that
    // a mapping of empty nodes alone has lines of its own.
    if (end == range.start && end < source_.size() && source_[end] == ':') ++end;
    if (!frame.has_children_end || end > frame.children_end) {
      frame.children_end = end;
      frame.has_children_end = true;
    }
  }
  // A repeated key whose later value wins, where anchors are involved: the
  // pair moves to the end of the mapping (see AnchorLedger).
  void replace_keeping_anchors(MappingPairs& pairs, MappingPairs::iterator found, Node&& key,
                               Node&& value);
  // A trailing comment that no scalar before it ends on its line, with its
  // byte offset: when a block scalar's header stands on that line ("- |  #
  // why", read before the scalar), it is that scalar's; when it stands on
  // a bare dash's line or after a key that has a comment already, it is the
  // item's or value's below.
  struct HeaderComment {
    Comment comment;
    uint64_t offset = 0;
  };
  // The dash of a block sequence at its key's column whose first item
  // starts at `start` (see the definition).
  uint64_t bare_sequence_dash(uint64_t start) const;
  void open_collection(const kerval::Event& event, std::string_view anchor_name,
                       HeaderComment* header_comment);
  void close_collection(const kerval::Event& event);
  void take_comment(const kerval::Event& event);
  // A comment at `at` (its words `text`) after a bracket, a "?" or a comma
  // inside a flow collection, with no node on its line before it to
  // follow: it joins the waiting comment lines as a line of its own, for
  // the next entry or, after the last, the closing bracket.
  void hold_as_line(std::string_view text, uint64_t at);
  // The innermost open collection is a flow collection.
  bool in_flow() const;
  // The comment lines and blank lines waiting before a node that starts at
  // `node_start`, as its standalone comment; none when there are neither.
  // `line` is the line of the node's event start, at or below the line
  // `node_start` stands on; `exact`: node_start is that start (not a block
  // scalar's header above it).
  //
  // Inline: it runs for every node, and nearly every node follows what came
  // before it on the same or the next line, where no line can lie between
  // the two: the line numbers tell so without a look at the text.
  std::optional<Comment> take_lead(uint64_t node_start, uint64_t line, bool exact) {
    if (!pending_run_ && line < lead_line_ + 2) {
      advance_lead(node_start, exact ? line : 0);
      return std::nullopt;
    }
    return take_lead_from_text(node_start, line, exact);
  }
  std::optional<Comment> take_lead_from_text(uint64_t node_start, uint64_t line, bool exact);
  // Moves lead_from_ on to `offset` when that lies further; `line` is a
  // line at or above the one `offset` stands on.
  void advance_lead(uint64_t offset, uint64_t line) {
    if (offset > lead_from_) {
      lead_from_ = offset;
      lead_line_ = line;
    } else if (offset == lead_from_ && line > lead_line_) {
      lead_line_ = line;
    }
  }
  // A node's comment from the lines above it (`lead`, if any) and the one
  // on the line that introduces it.
  static std::optional<Comment> with_line_comment(std::optional<Comment> lead, Comment line);
  // Whether a trailing comment that no node took belongs to the value,
  // item or key that starts at `node_start` below it.
  bool takes_stray_comment(const HeaderComment& comment, uint64_t node_start) const;
  static size_t shape_index(bool sequence, bool flow) { return (sequence ? 2 : 0) + (flow ? 1 : 0); }
  void remember_size(size_t depth, size_t shape, size_t size);
  // The node a trailing comment may follow: the last scalar or flow
  // collection finished in the innermost open collection.
  Node* most_recent_node();
  uint64_t block_scalar_header_start(uint64_t content_start) const;
  // Where the line holding `offset` ends: its line feed, or the carriage
  // return before it. A lone carriage return ends a line too, so a comment
  // after one is on the next line, as the parser counts lines.
  uint64_t line_end_from(uint64_t offset) const;
  uint64_t block_scalar_end(const SourceRange& range, std::string_view value,
                            ChompingMode chomping) const;
  void refuse_for_depth(uint64_t limit);
  // The innermost open collection holds something a merge pass reads. Out
  // of line and cold, as is the note of a closed collection that holds
  // such: anchors, aliases and "<<" are rare, and the hot paths that meet
  // them must not grow past what the compiler inlines into them.
  [[gnu::cold, gnu::noinline]] void note_merge_matter();
  [[gnu::cold, gnu::noinline]] void note_closed_merge_matter(const Frame& frame, Frame* parent);

  std::string_view source_;
  SourceHold hold_;
  // References to hold_'s text taken ahead for the runs to come: one
  // atomic step per batch of texts, not per text.
  uint64_t spare_refs_ = 0;
  // The places of repeated keys, which come in text order.
  TextPlaceFinder repeated_key_places_{source_};
  // Byte offset of each character index, built only when a position comes
  // without its byte offset and the source is not pure ASCII.
  std::optional<std::vector<uint64_t>> char_offsets_;
  std::optional<Node> root_;
  // Room for the nesting of most documents inside the builder itself: a
  // small text would otherwise pay an allocation too large for the
  // allocator's quick path (a frame is about 170 bytes) on every load.
  // Deeper documents move their frames to the heap once.
  static constexpr size_t kInlineFrames = 8;
  boost::container::small_vector<Frame, kInlineFrames> frames_;
  std::vector<Node> documents_;
  std::optional<LoadError> stored_error_;
  // The size of the collection last closed at each depth, one for each
  // shape (block or flow, mapping or sequence; see shape_index), reserved
  // for the next one of that shape opened there: documents tend to repeat a
  // shape (a list of records, a service's settings), so this saves the
  // growth steps of most collections and the room they would leave unused.
  boost::container::small_vector<std::array<uint32_t, 4>, kInlineFrames> last_size_at_depth_;
  // The comment lines waiting for the next node: their texts, one a line,
  // joined by line feeds (made into the node's comment once, when a node
  // takes them, however long the run).
  bool pending_run_ = false;
  std::string pending_text_;
  // The text of the waiting run while it is one comment: a view of the
  // event's text, which may be the source's own bytes.
  std::string_view pending_single_;
  // The written lines (comment.h) of the waiting run that come before
  // pending_from_ and stand on no line of their own in the text (a comment
  // after a flow collection's bracket, held as a line).
  std::string pending_lines_;
  // A node's comment lines as written, made here and then copied into
  // the comment once: reused from one run to the next.
  std::string lead_scratch_;
  std::optional<HeaderComment> header_comment_;
  // Where the text no node or comment has taken begins: the blank lines
  // between there and the next node in block context are that node's
  // (comment.h), written back before it.
  uint64_t lead_from_ = 0;
  // A line at or above the one lead_from_ stands on (a line's number
  // counts the line breaks before it, so a node on a line less than two
  // below has no line between it and lead_from_).
  uint64_t lead_line_ = 0;
  // Where the lines of the waiting comment run begin (those pending_lines_
  // does not hold already).
  uint64_t pending_from_ = 0;
  // Where the last alias ends: an alias has no source range, and a comment
  // on its line is its.
  uint64_t last_alias_end_ = 0;
  AnchorLedger anchors_;
  uint64_t max_depth_;
  bool collect_documents_ = true;
  bool in_document_ = false;  // between a document's start and end events
  std::optional<uint64_t> exceeded_limit_;
  bool allow_duplicate_keys_;
  bool saw_merge_key_ = false;
  // The bodies of the closed collections that hold merge matter; and
  // whether they are all of them (a repeated key that moves anchored
  // nodes around puts collections where no close noted them).
  std::vector<const void*> merge_matter_bodies_;
  bool merge_notes_complete_ = true;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_TREE_BUILDER_H_
