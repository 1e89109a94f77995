#include "core/load/tree_builder.h"

#include "core/tree/walk_keys.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/errors/text_place.h"
#include "core/load/comment_lines.h"
#include "core/scalars/unicode_text.h"
#include "core/source/line_break.h"
#include "core/tree/walk_keys.h"

namespace vesk {

using kerval::Event;
using kerval::EventKind;

std::optional<Tag> tag_from_event(const kerval::EventTag* tag) {
  if (tag == nullptr) return std::nullopt;
  // A lone "!" (the non-specific tag) in its written form; verbatim tags
  // (empty prefix) and all others as shorten_tag keeps them.
  if (tag->prefix.empty() && tag->handle.empty() && tag->suffix == "!") return Tag{"!", ""};
  return shorten_tag(tag->prefix, tag->suffix);
}

TreeBuilder::TreeBuilder(std::string_view source, uint64_t max_depth, bool allow_duplicate_keys,
                         SourceHold hold)
    : source_(source),
      hold_(std::move(hold)),
      max_depth_(max_depth),
      allow_duplicate_keys_(allow_duplicate_keys) {
  // About a step a byte: rescues are rare in any text written for use.
  anchors_.set_work_budget(static_cast<uint64_t>(source.size()) + 100'000);
  anchors_.set_tree_finder([this](std::string_view name, uint64_t offset) {
    return find_anchored(name, offset);
  });
}

const Node* TreeBuilder::find_anchored(std::string_view name, uint64_t offset) const {
  // Asked only when a name is defined again while a dropped value holds an
  // alias of it: a walk of what is built so far.
  WalkKeys keys;
  std::vector<const Node*> pending;
  if (root_) pending.push_back(&*root_);
  for (const Frame& frame : frames_) {
    pending.push_back(&frame.node);
    // A short key defines no anchor.
    if (frame.pending_key && frame.pending_key->node() != nullptr) {
      pending.push_back(frame.pending_key->node());
    }
  }
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const NodeMeta* meta = node->meta(); meta != nullptr && meta->anchor() &&
                                             *meta->anchor() == name && meta->source_range &&
                                             meta->source_range->start == offset) {
      return node;
    }
    if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    } else if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        pending.push_back(keys.hold(pair));
        pending.push_back(&pair.second);
      }
    }
  }
  return nullptr;
}

TreeBuilder::~TreeBuilder() {
  if (spare_refs_ != 0) hold_.body()->release(spare_refs_);
}

void TreeBuilder::note_merge_matter() {
  if (!frames_.empty()) frames_.back().holds_merge_matter = true;
}

void TreeBuilder::note_closed_merge_matter(const Frame& frame, Frame* parent) {
  // Room for the few paths of a text written for use at once, not grown
  // one step at a time.
  if (merge_matter_bodies_.capacity() == 0) merge_matter_bodies_.reserve(16);
  const Sequence* sequence = frame.node.as_sequence();
  merge_matter_bodies_.push_back(sequence != nullptr
                                     ? static_cast<const void*>(sequence)
                                     : static_cast<const void*>(frame.node.as_mapping()));
  if (parent != nullptr) parent->holds_merge_matter = true;
}

MergeWalkHint TreeBuilder::take_merge_walk_hint() {
  if (!merge_notes_complete_) return MergeWalkHint::walks_all();
  return MergeWalkHint::entering(std::move(merge_matter_bodies_));
}

void TreeBuilder::take_refs() {
  constexpr uint64_t kBatch = 1024;
  hold_.body()->retain(kBatch);
  spare_refs_ = kBatch;
}

SharedText TreeBuilder::text_ending_at(std::string_view text, uint64_t end) {
  if (hold_ && text.size() > SharedText::kInlineCapacity && end <= source_.size() &&
      text.size() <= end) {
    const std::string_view there = source_.substr(end - text.size(), text.size());
    if (there == text) return text_of(there);
  }
  return SharedText(text);
}

uint64_t TreeBuilder::byte_offset_from_char_index(const kerval::Position& position) {
  // Positions from a whole-text parser carry their byte offset; this is
  // for any other producer of events over the same text.
  if (!char_offsets_) {
    const bool ascii =
        std::all_of(source_.begin(), source_.end(), [](char c) { return (c & 0x80) == 0; });
    std::vector<uint64_t> offsets;
    if (!ascii) {
      offsets.reserve(source_.size() + 1);
      uint64_t at = 0;
      while (at < source_.size()) {
        offsets.push_back(at);
        at += decode_utf8_at(source_.substr(at)).length;
      }
      offsets.push_back(at);
    }
    char_offsets_ = std::move(offsets);
  }
  if (char_offsets_->empty()) return position.char_index;
  return (*char_offsets_)[std::min<uint64_t>(position.char_index, char_offsets_->size() - 1)];
}

void TreeBuilder::build_from_event(const Event& event, std::string_view anchor_name) {
  if (exceeded_limit_) return;  // the tree is forfeit; only the flag counts
  // A header comment belongs to the block scalar right after it, or to
  // nothing.
  // (Read in place and let go when the event is done: a copy taken out of
  // the member would be made and destroyed on every event.)
  struct LetGo {
    std::optional<HeaderComment>* taken = nullptr;
    ~LetGo() {
      if (taken != nullptr) taken->reset();
    }
  } let_go;
  HeaderComment* header_comment = nullptr;
  if (header_comment_ && event.kind != EventKind::Comment) [[unlikely]] {
    header_comment = &*header_comment_;
    let_go.taken = &header_comment_;
  }
  switch (event.kind) {
    case EventKind::StreamStart:
    case EventKind::StreamEnd:
      return;
    case EventKind::DocumentStart:
      in_document_ = true;
      anchors_.clear();
      if (event.marker) advance_lead(byte_offset(event.span.end), event.span.end.line);
      return;
    case EventKind::DocumentEnd:
      in_document_ = false;
      anchors_.clear();
      // Comment lines after a document's last node are no next document's.
      pending_run_ = false;
      pending_lines_.clear();
      if (event.marker) advance_lead(byte_offset(event.span.end), event.span.end.line);
      if (collect_documents_ && root_) {
        documents_.push_back(std::move(*root_));
        root_.reset();
      }
      return;
    case EventKind::Comment:
      take_comment(event);
      return;
    case EventKind::Alias: {
      note_merge_matter();
      std::string name(anchor_name);
      if (name.empty()) name = "alias_" + std::to_string(event.anchor_id);
      // An alias node carries no range of its own, yet its text is the
      // collection's: the collection's range runs over it, so that a
      // collection ending in aliases is removed or written anew whole.
      if (!frames_.empty()) {
        Frame& frame = frames_.back();
        const uint64_t end = byte_offset(event.span.end);
        if (!frame.has_children_end || end > frame.children_end) {
          frame.children_end = end;
          frame.has_children_end = true;
        }
      }
      // The anchored node left the tree (a repeated key replaced it): it
      // stands here now.
      std::optional<SourceRange> key_range;
      if (!frames_.empty() && frames_.back().node.as_mapping() != nullptr &&
          !frames_.back().pending_key) {
        frames_.back().alias_key_start = byte_offset(event.span.start);
        key_range = SourceRange{byte_offset(event.span.start), byte_offset(event.span.end)};
      }
      if (std::optional<Node> dropped = anchors_.read_alias(name)) {
        merge_notes_complete_ = false;
        if (anchors_.exhausted() && !stored_error_) {
          stored_error_ = LoadError::message(std::string(kRescueBudgetMessage));
        }
        clear_source_ranges(*dropped);  // no longer where its text is
        // As a key it stands where the alias is written: the entry's lines
        // are found from there.
        if (key_range && dropped->meta() != nullptr) dropped->meta()->source_range = key_range;
        attach_node(std::move(*dropped));
        return;
      }
      std::optional<Comment> lead =
          take_lead(byte_offset(event.span.start), event.span.start.line, true);
      last_alias_end_ = byte_offset(event.span.end);
      advance_lead(last_alias_end_, event.span.end.line);
      Alias alias{std::move(name), std::nullopt, std::move(lead)};
      alias.key_range = key_range;
      attach_node(Node(std::move(alias)));
      return;
    }
    case EventKind::Scalar: {
      std::string_view text = event.value();
      if (text == "<<") {
        saw_merge_key_ = true;
        note_merge_matter();
      }
      const auto style = static_cast<ScalarNotation>(event.style);
      const bool block = style == ScalarNotation::Literal || style == ScalarNotation::Folded;
      const ChompingMode chomping =
          block ? static_cast<ChompingMode>(event.chomping) : ChompingMode::Clip;
      SourceRange range{byte_offset(event.span.start), byte_offset(event.span.end)};
      if (block) {
        range.end = block_scalar_end(range, text, chomping);
        // The scanner knows where the indicator stood; the look back over the
        // text is for events that do not carry it.
        const std::optional<kerval::Position> indicator = event.block_indicator();
        range.start =
            indicator ? byte_offset(*indicator) : block_scalar_header_start(range.start);
      }
      std::optional<Comment> lead =
          take_lead(range.start, event.span.start.line, !block);
      if (header_comment &&
          ((block && range.start <= header_comment->offset &&
            line_end_from(range.start) >= header_comment->offset) ||
           takes_stray_comment(*header_comment, range.start))) {
        lead = with_line_comment(std::move(lead), std::move(header_comment->comment));
      }
      // A block scalar's range ends before the line breaks its text ends
      // with, somewhere below its first line of text.
      advance_lead(range.end,
                   block ? event.span.start.line : event.span.end.line);
      const bool anchored = event.anchor_id != 0 && !anchor_name.empty();
      Frame* frame = frames_.empty() ? nullptr : &frames_.back();
      // Most keys are plain words with nothing else: they go into their
      // short form as they are, with no text shared and no node made.
      if (style == ScalarNotation::Plain && !lead && !anchored && !event.tag &&
          frame != nullptr && !frame->pending_key && frame->node.as_mapping() != nullptr &&
          KeySlot::fits_short(text, range)) {
        note_child_end(*frame, range);
        frame->pending_key.emplace(KeySlot::short_key(text, range));
        return;
      }
      Node node{Scalar{text_of(text), style, chomping, NodeMeta()}};
      Scalar& scalar = *node.as_scalar();
      scalar.meta.source_range = range;
      if (lead) scalar.meta.comment() = std::move(*lead);
      if (anchored) {
        scalar.meta.anchor() = std::string(anchor_name);
        anchors_.define(anchor_name, range.start, &scalar.value);
        note_merge_matter();
      }
      if (event.tag) scalar.meta.tag() = tag_from_event(event.tag.get());
      attach_to(frame, std::move(node), &range);
      return;
    }
    case EventKind::SequenceStart:
    case EventKind::MappingStart:
      open_collection(event, anchor_name, header_comment);
      return;
    case EventKind::SequenceEnd:
    case EventKind::MappingEnd:
      close_collection(event);
      return;
  }
}

// A block scalar's span runs to where its reader stopped: after the
// indentation of the line that follows it, and over the blank lines before
// that line. Those blank lines are text of the value only when it keeps
// them (`Keep` chomping); otherwise they are the layout between it and what
// follows, so its range stops at the end of its last line of text, as a
// plain scalar's does, and an edit that rewrites the scalar leaves them
// where they are. A last line of blanks that is text of the value
// (indented deeper) keeps the blank lines in the range.
uint64_t TreeBuilder::block_scalar_end(const SourceRange& range, std::string_view value,
                                       ChompingMode chomping) const {
  uint64_t end = std::min<uint64_t>(range.end, source_.size());
  uint64_t line = end;
  while (line > range.start && source_[line - 1] == ' ') --line;
  if (line > range.start && source_[line - 1] == '\n') end = line;
  const std::string_view body = value.substr(0, value.find_last_not_of('\n') + 1);
  if (chomping == ChompingMode::Keep || body.empty() || body.back() == ' ' ||
      body.back() == '\t') {
    return end;
  }
  // A line break may be a CR LF pair: the CR is the break's, not a blank
  // of the line (taken as text, it would hold the blank lines after the
  // scalar in its range, and an edit of the scalar would drop them).
  const auto before_break = [&](uint64_t feed) {
    return feed > range.start && source_[feed - 1] == '\r' ? feed - 1 : feed;
  };
  while (end > range.start && source_[end - 1] == '\n') {
    line = before_break(end - 1);
    while (line > range.start && source_[line - 1] == ' ') --line;
    if (line <= range.start || source_[line - 1] != '\n') break;
    end = line;
  }
  // The line break after the text ends the line, not the scalar.
  return end > range.start && source_[end - 1] == '\n' ? before_break(end - 1) : end;
}

// A block scalar's span starts at its first line of text; its range starts
// at its indicator ('|' or '>') on the header line, as every other node's
// range starts on the line that introduces it, so that an item written
// "- |" is found on its dash line. The indicator is the one the rest of the
// header follows: indentation and chomping indicators, blanks, a comment.
uint64_t TreeBuilder::line_end_from(uint64_t offset) const {
  const size_t end = find_line_break(source_, offset);
  return end == std::string_view::npos ? source_.size() : end;
}

uint64_t TreeBuilder::block_scalar_header_start(uint64_t content_start) const {
  if (content_start >= source_.size()) return content_start;
  if (source_[content_start] == '|' || source_[content_start] == '>') return content_start;
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  // Back over the empty lines before the text to the header line.
  uint64_t line_end = source_.rfind('\n', content_start == 0 ? 0 : content_start - 1);
  while (line_end != std::string_view::npos) {
    const size_t before = line_end == 0 ? std::string_view::npos : source_.rfind('\n', line_end - 1);
    const uint64_t line_start = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view line = source_.substr(line_start, line_end - line_start);
    if (std::all_of(line.begin(), line.end(), is_blank)) {
      if (line_start == 0) return content_start;
      line_end = line_start - 1;
      continue;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '|' && line[i] != '>') continue;
      size_t j = i + 1;
      while (j < line.size() && j < i + 3 &&
             (line[j] == '+' || line[j] == '-' || (line[j] >= '1' && line[j] <= '9'))) {
        ++j;
      }
      const size_t blanks = j;
      while (j < line.size() && is_blank(line[j])) ++j;
      if (j == line.size() || (line[j] == '#' && j > blanks)) return line_start + i;
    }
    return content_start;
  }
  return content_start;
}

void TreeBuilder::take_comment(const Event& event) {
  const uint64_t at = byte_offset(event.span.start);
  const std::string_view text = trim_unicode_white_space(event.value());
  if (event.placement != kerval::CommentPlacement::Trailing) {
    // A run of comment lines before a node stays whole, one line each, and
    // so do the blank lines among them: the node that takes the run reads
    // its lines from the text (take_lead).
    if (pending_run_) {
      pending_text_ += '\n';
      pending_single_ = std::string_view();
    } else {
      pending_run_ = true;
      pending_text_.clear();
      pending_lines_.clear();
      pending_from_ = lead_from_;
      // Kept only while it lies in the source: an event's own text dies
      // with the event.
      const bool in_source = text.data() >= source_.data() &&
                             text.data() + text.size() <= source_.data() + source_.size();
      pending_single_ = in_source ? text : std::string_view();
    }
    pending_text_ += text;
    advance_lead(byte_offset(event.span.end), event.span.end.line);
    return;
  }
  Comment comment{text_of(text), false, SharedText()};
  // Its line holds more than a comment, so it stays out of the lines above
  // the next node whatever lead_from_ says (a bare dash's comment stands
  // below the blank lines before the dash).
  comment.written = text_of(comment_tail(source_, at));
  // A trailing comment after a document's end (on its "..." line) belongs
  // to no node of it, whether or not the finished root is kept.
  if (!in_document_) return;
  // A scalar, a flow collection ("a: [1, 2]  # why") or an alias takes the
  // comment on the line it ends on.
  Node* target = most_recent_node();
  if (Alias* alias = target != nullptr ? target->as_alias() : nullptr) {
    if (!alias->comment && last_alias_end_ <= at &&
        line_end_from(last_alias_end_) >= at) {
      alias->comment = std::move(comment);
      return;
    }
  }
  NodeMeta* meta = nullptr;
  if (target != nullptr) {
    if (Scalar* scalar = target->as_scalar()) {
      meta = &scalar->meta;
    } else if (Sequence* sequence = target->as_sequence(); sequence && sequence->flow_style) {
      meta = &sequence->meta;
    } else if (Mapping* mapping = target->as_mapping(); mapping && mapping->flow_style()) {
      meta = &mapping->meta;
    }
  }
  // A comment on a later line than the node ends on stands on the header
  // line of a node still to come: a sequence item's "- |  # why", say, or
  // a bare dash's "- # why". A range that ends at the start of a line (a
  // "|+" scalar's, which keeps the line breaks before it) ended on the
  // line above.
  const uint64_t end = meta != nullptr && meta->source_range ? meta->source_range->end : 0;
  // An empty node ("-  # why" with nothing after the dash) stands at the
  // end of the comment's line: the comment is its own.
  const bool empty_after = meta != nullptr && meta->source_range &&
                           end == meta->source_range->start && at < end &&
                           line_end_from(at) >= end;
  const bool same_line = meta != nullptr && meta->source_range &&
                         ((end <= at && line_end_from(end) >= at &&
                           (end == meta->source_range->start ||
                            (source_[end - 1] != '\n' && source_[end - 1] != '\r'))) ||
                          empty_after);
  if (!same_line) {
    if (in_flow()) {
      hold_as_line(text, at);
      return;
    }
    header_comment_ = HeaderComment{std::move(comment), at};
    return;
  }
  if (!meta->comment()) {
    meta->comment() = std::move(comment);
  } else if (meta->comment()->standalone && !meta->comment()->trailing) {
    meta->comment()->trailing = std::move(comment);
  } else if (!meta->comment()->standalone) {
    // The node took the comment of the line that introduced it (a bare
    // dash's, "- # x" above "  plain # y"): a node has one place after it,
    // so that comment goes above it as a line of its own, and this one
    // after it.
    std::string_view line = meta->comment()->written.view();
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::string written(line);
    if (!written.empty()) written += '\n';
    Comment lead{meta->comment()->text, true, SharedText(written)};
    lead.trailing = std::move(comment);
    meta->comment() = std::move(lead);
  }
}

void TreeBuilder::hold_as_line(std::string_view text, uint64_t at) {
  const uint64_t line = line_start_at(source_, at);
  // The comment's line ends at a line feed or a carriage return (alone, or
  // a CRLF's): what follows a lone one is the next line's content.
  const size_t brk = find_line_break(source_, at);
  const uint64_t next_line =
      brk == std::string_view::npos ? source_.size()
      : source_[brk] == '\r' && brk + 1 < source_.size() && source_[brk + 1] == '\n' ? brk + 2
                                                                                    : brk + 1;
  if (pending_run_) {
    append_lead_lines(pending_lines_, source_, pending_from_, line);
    pending_text_ += '\n';
  } else {
    pending_run_ = true;
    pending_text_.clear();
    pending_lines_.clear();
  }
  pending_single_ = std::string_view();
  pending_text_ += text;
  std::string_view written = source_.substr(at, next_line - at);
  while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) {
    written.remove_suffix(1);
  }
  pending_lines_ += written;
  pending_lines_ += '\n';
  pending_from_ = next_line;
}

std::optional<Comment> TreeBuilder::with_line_comment(std::optional<Comment> lead,
                                                      Comment line) {
  if (!lead) return line;
  if (lead->standalone && !lead->trailing) lead->trailing = std::move(line);
  return lead;
}

bool TreeBuilder::in_flow() const {
  if (frames_.empty()) return false;
  const Node& node = frames_.back().node;
  if (const Sequence* s = node.as_sequence()) return s->flow_style;
  return node.as_mapping()->flow_style();
}

std::optional<Comment> TreeBuilder::take_lead_from_text(uint64_t node_start, uint64_t line,
                                                        bool exact) {
  std::optional<Comment> lead;
  if (pending_run_) {
    pending_run_ = false;
    lead_scratch_ = pending_lines_;
    const uint64_t node_line = line_start_at(source_, node_start);
    append_lead_lines(lead_scratch_, source_, pending_from_, node_line);
    lead = Comment{pending_single_.data() != nullptr ? text_of(pending_single_)
                                                     : SharedText(pending_text_),
                   true, text_ending_at(lead_scratch_, node_line)};
    // The node's line is the one that introduced it: a bare dash above it
    // ("-" then "  b: 2") begins the line its comment lines stood before.
    const size_t indent = source_.find_first_not_of(' ', node_line);
    const uint64_t column =
        least_indicator_indent(source_, pending_from_, node_line,
                               (indent == std::string_view::npos ? source_.size() : indent) -
                                   node_line);
    lead->node_column = static_cast<uint16_t>(std::min<uint64_t>(column, UINT16_MAX));
  } else if (node_start > lead_from_ + 1 && node_start <= source_.size() && !in_flow()) {
    // A blank line needs two line feeds between what came before and the
    // node. The gap holds only blanks and indicators (a node or comment
    // before it moved lead_from_ past its text), a few bytes as a rule.
    int feeds = 0;
    for (uint64_t i = lead_from_; i < node_start && feeds < 2; ++i) {
      feeds += source_[i] == '\n' ? 1 : 0;
    }
    if (feeds == 2) {
      lead_scratch_.clear();
      append_blank_lines(lead_scratch_, source_, lead_from_, line_start_at(source_, node_start));
      if (!lead_scratch_.empty()) lead = Comment{SharedText(), true, SharedText(lead_scratch_)};
    }
  }
  advance_lead(node_start, exact ? line : 0);
  return lead;
}

bool TreeBuilder::takes_stray_comment(const HeaderComment& comment, uint64_t node_start) const {
  if (frames_.empty() || in_flow() || node_start <= comment.offset) return false;
  // Below a bare dash or a key with its value below, the node is the one
  // the line introduced; in a mapping, only a "?" introduces the key below.
  const Frame& frame = frames_.back();
  if (frame.node.as_sequence() != nullptr || frame.pending_key.has_value()) return true;
  uint64_t before = comment.offset;
  while (before > 0 && (source_[before - 1] == ' ' || source_[before - 1] == '\t')) --before;
  return before > 0 && source_[before - 1] == '?';
}

Node* TreeBuilder::most_recent_node() {
  if (frames_.empty()) return root_ ? &*root_ : nullptr;
  Frame& frame = frames_.back();
  if (Sequence* s = frame.node.as_sequence()) {
    return s->items.empty() ? nullptr : &s->items.back();
  }
  // A comment may go to the key: a short one becomes a node for it.
  if (frame.pending_key) return &frame.pending_key->as_node();
  MappingPairs& pairs = frame.node.as_mapping()->pairs;
  if (pairs.empty()) return nullptr;
  if (frame.repeated_pair && *frame.repeated_pair < pairs.size()) {
    return &(pairs.begin() + static_cast<std::ptrdiff_t>(*frame.repeated_pair)).value();
  }
  return &(pairs.end() - 1).value();
}

void TreeBuilder::refuse_for_depth(uint64_t limit) {
  exceeded_limit_ = limit;
  // Nothing more is built; give the memory back now.
  frames_.clear();
  root_.reset();
  documents_.clear();
}

// A block sequence written at its key's column ("k:" then "- a") is told
// where its first item's content starts, past the dash and any comment on
// the dash's line; its range starts at that dash, as an indented
// sequence's does, so that it holds the range of its first item and the
// edits that find the sequence by its range tell the two apart.
uint64_t TreeBuilder::bare_sequence_dash(uint64_t start) const {
  if (start > source_.size()) return start;
  uint64_t p = line_start_at(source_, start);
  while (p < start && (source_[p] == ' ' || source_[p] == '\t')) ++p;
  return p < start && source_[p] == '-' ? p : start;
}

void TreeBuilder::open_collection(const Event& event, std::string_view anchor_name,
                                  HeaderComment* header_comment) {
  uint64_t key_nesting = 0;
  const bool is_key = !frames_.empty() && frames_.back().node.as_mapping() != nullptr &&
                      !frames_.back().pending_key;
  if (!frames_.empty()) key_nesting = frames_.back().key_nesting + (is_key ? 1 : 0);
  if (frames_.size() >= max_depth_) {
    refuse_for_depth(max_depth_);
    return;
  }
  if (key_nesting > kMaxKeyNesting) {
    refuse_for_depth(kMaxKeyNesting);
    return;
  }
  // The comment waiting before the collection belongs to it; a collection
  // starting inside it takes only what waits before that one. A trailing
  // comment on the line that introduces it (a bare dash's, or its key's
  // when the key has one already) goes with it, written back there.
  uint64_t start = byte_offset(event.span.start);
  if (event.kind == EventKind::SequenceStart && !event.flow && !is_key && !frames_.empty() &&
      frames_.back().node.as_mapping() != nullptr &&
      !frames_.back().node.as_mapping()->flow_style()) {
    start = bare_sequence_dash(start);
  }
  std::optional<Comment> comment = take_lead(start, event.span.start.line, true);
  // (A collection that is a key keeps none: the key it reads as would hold
  // the comment's words.)
  if (header_comment && !is_key && takes_stray_comment(*header_comment, start)) {
    comment = with_line_comment(std::move(comment), std::move(header_comment->comment));
  }
  // The frame is made in place and the collection filled where it stands.
  const size_t depth = frames_.size();
  const size_t shape = shape_index(event.kind == EventKind::SequenceStart, event.flow);
  const size_t expected_size =
      depth < last_size_at_depth_.size() ? last_size_at_depth_[depth][shape] : 0;
  Frame& frame = event.kind == EventKind::SequenceStart ? frames_.emplace_back(Sequence{})
                                                         : frames_.emplace_back(Mapping{});
  frame.start = start;
  frame.key_nesting = key_nesting;
  if (Sequence* s = frame.node.as_sequence()) {
    s->items.reserve(expected_size);
  } else {
    frame.node.as_mapping()->pairs.reserve(expected_size);
  }
  NodeMeta& meta = *frame.node.meta();
  if (comment) meta.comment() = std::move(*comment);
  if (event.anchor_id != 0 && !anchor_name.empty()) {
    meta.anchor() = std::string(anchor_name);
    anchors_.define(anchor_name, frame.start);
    // The collection around it must be entered to meet the anchor.
    if (frames_.size() >= 2) frames_[frames_.size() - 2].holds_merge_matter = true;
  }
  if (event.tag) meta.tag() = tag_from_event(event.tag.get());
  if (Sequence* s = frame.node.as_sequence()) {
    s->flow_style = event.flow;
  } else {
    frame.node.as_mapping()->set_flow_style(event.flow);
  }
}

void TreeBuilder::close_collection(const Event& event) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  const bool is_sequence = frame.node.as_sequence() != nullptr;
  if (is_sequence != (event.kind == EventKind::SequenceEnd)) {
    frames_.pop_back();
    return;
  }
  NodeMeta* meta = frame.node.meta();
  const bool flow = is_sequence ? frame.node.as_sequence()->flow_style
                                : frame.node.as_mapping()->flow_style();
  uint64_t end;
  if (flow) {
    end = byte_offset(event.span.end);
    // Comment lines after the last entry stay inside the brackets.
    if (pending_run_) {
      pending_run_ = false;
      lead_scratch_ = pending_lines_;
      append_lead_lines(lead_scratch_, source_, pending_from_,
                        line_start_at(source_, byte_offset(event.span.start)));
      meta->set_closing_lines(
          text_ending_at(lead_scratch_, line_start_at(source_, byte_offset(event.span.start))));
    }
    advance_lead(end, event.span.end.line);
  } else if (frame.has_children_end) {
    end = frame.children_end;
  } else {
    end = byte_offset(event.span.start);
  }
  const SourceRange range{frame.start, std::max(frame.start, end)};
  meta->source_range = range;
  remember_size(frames_.size() - 1, shape_index(is_sequence, flow),
                is_sequence ? frame.node.as_sequence()->items.size()
                            : frame.node.as_mapping()->pairs.size());
  // A collection longer than its guess grew its array on the way: the
  // unused end goes back (in place, see ItemVector and PairArray).
  if (is_sequence) {
    ItemVector<Node>& items = frame.node.as_sequence()->items;
    if (items.capacity() - items.size() > items.size() / 8) items.shrink_to_fit();
  } else {
    MappingPairs& pairs = frame.node.as_mapping()->pairs;
    if (pairs.capacity() - pairs.size() > pairs.size() / 8) pairs.shrink_to_fit();
  }
  // Straight from the frame into its parent (or the root), then the emptied
  // frame goes.
  Frame* parent = frames_.size() >= 2 ? &frames_[frames_.size() - 2] : nullptr;
  if (frame.holds_merge_matter) [[unlikely]] note_closed_merge_matter(frame, parent);
  attach_to(parent, std::move(frame.node), &range);
  frames_.pop_back();
}

void TreeBuilder::remember_size(size_t depth, size_t shape, size_t size) {
  // A guess only: kept small so one huge collection does not make every
  // later one at its depth reserve as much.
  constexpr size_t kMostReserved = 64;
  if (depth >= last_size_at_depth_.size()) last_size_at_depth_.resize(depth + 1, std::array<uint32_t, 4>{});
  last_size_at_depth_[depth][shape] = static_cast<uint32_t>(std::min(size, kMostReserved));
}

void TreeBuilder::attach_node(Node&& node) {
  attach_to(frames_.empty() ? nullptr : &frames_.back(), std::move(node));
}

void TreeBuilder::attach_to(Frame* frame, Node&& node) {
  std::optional<SourceRange> range;
  if (const NodeMeta* meta = node.meta(); meta != nullptr) range = meta->source_range;
  attach_to(frame, std::move(node), range ? &*range : nullptr);
}

void TreeBuilder::attach_to(Frame* frame, Node&& node, const SourceRange* range) {
  if (frame == nullptr) {
    root_ = std::move(node);
    return;
  }
  if (range != nullptr) note_child_end(*frame, *range);
  if (Sequence* s = frame->node.as_sequence()) {
    push_item(*s, std::move(node));
    return;
  }
  if (!frame->pending_key) {
    frame->pending_key.emplace(std::move(node));
    return;
  }
  MappingPairs& pairs = frame->node.as_mapping()->pairs;
  // One hash per key: try_emplace moves the key and value only when it
  // inserts, so both are intact for the repeated-key path.
  auto [found, inserted] = pairs.try_emplace(std::move(*frame->pending_key), std::move(node));
  frame->repeated_pair.reset();
  if (inserted) {
    // Keys become their text, and an alias key the key its anchor names: an
    // alias key and a scalar key of that text are one key. Both stay in the
    // tree; converting it keeps the later value.
    // Only a mapping with alias keys asks a scalar key; a short key (most
    // keys) is no alias and is not made again for the question.
    if (!frame->alias_key_texts.empty() || pairs.key_node(found) != nullptr) {
      const PairKey key = found.key();
      if (const SharedText* text = repeated_through_alias(*frame, *key);
          text != nullptr && !allow_duplicate_keys_) {
        stored_error_ = LoadError::duplicate_key(std::string(text->view()));
        note_repeated_key_place(*stored_error_, *frame, *key);
      }
    }
  } else {
    // A repeated key: the later value replaces the earlier one in place;
    // the first key node and its position stay.
    const PairKey repeated(*frame->pending_key);
    if (!allow_duplicate_keys_) {
      const PairKey existing = found.key();
      const Scalar* s = existing->as_scalar();
      stored_error_ = LoadError::duplicate_key(s != nullptr ? std::string(s->value.view())
                                                            : node_key_text(*existing));
      note_repeated_key_place(*stored_error_, *frame, *repeated);
      found.value() = std::move(node);
    } else if (anchors_.involved(*found.key(), found.value(), *repeated, node)) {
      replace_keeping_anchors(pairs, found, frame->pending_key->take(), std::move(node));
    } else {
      found.value() = std::move(node);
      frame->repeated_pair = static_cast<size_t>(found - pairs.begin());
      // A scalar key hashes by its text alone, so its comment may change
      // in place. A short key has no comment to give.
      Node* dropped = frame->pending_key->node();
      if (dropped != nullptr && found.key()->as_scalar() != nullptr) {
        take_line_comment(pairs.key_for_writing(found), *dropped);
      }
    }
  }
  frame->pending_key.reset();
}

void TreeBuilder::take_line_comment(Node& kept, Node& dropped) {
  NodeMeta* from = dropped.meta();
  if (from == nullptr || !from->comment()) return;
  Comment& comment = *from->comment();
  std::optional<Comment> line;
  if (!comment.standalone) {
    line = std::move(comment);
  } else if (comment.trailing) {
    line = std::move(*comment.trailing);
  }
  if (!line) return;
  NodeMeta* to = kept.meta();
  if (to == nullptr) return;
  if (to->comment() && to->comment()->standalone) {
    to->comment()->trailing = std::move(*line);
  } else {
    to->comment() = std::move(*line);
  }
}

void TreeBuilder::note_repeated_key_place(LoadError& error, const Frame& frame,
                                          const Node& repeated_key) {
  uint64_t start = 0;
  if (repeated_key.as_alias() != nullptr) {
    start = frame.alias_key_start;
  } else if (const NodeMeta* meta = repeated_key.meta(); meta != nullptr && meta->source_range) {
    start = meta->source_range->start;
  } else {
    return;
  }
  error.notes.push_back("the repeated key is at " + describe_place(repeated_key_places_.at(start)));
}

const SharedText* TreeBuilder::repeated_through_alias_key(Frame& frame, const Node& key) {
  if (const Alias* alias = key.as_alias()) {
    const SharedText* text = anchors_.scalar_text(alias->name);
    if (text == nullptr) return nullptr;
    frame.alias_key_texts.push_back(*text);
    const MappingPairs& pairs = frame.node.as_mapping()->pairs;
    const Node probe(Scalar{*text, ScalarNotation::Plain, ChompingMode::Clip, {}});
    return pairs.contains(probe) ? text : nullptr;
  }
  const Scalar* scalar = key.as_scalar();
  if (scalar == nullptr || frame.alias_key_texts.empty()) return nullptr;
  for (const SharedText& text : frame.alias_key_texts) {
    if (text == scalar->value) return &text;
  }
  return nullptr;
}

void TreeBuilder::replace_keeping_anchors(MappingPairs& pairs, MappingPairs::iterator found,
                                          Node&& key, Node&& value) {
  const size_t index = static_cast<size_t>(found - pairs.begin());
  merge_notes_complete_ = false;
  // Taking a pair out shifts every pair after it.
  if (!anchors_.spend(pairs.size() - index)) {
    stored_error_ = LoadError::message(std::string(kRescueBudgetMessage));
    found.value() = std::move(value);
    return;
  }
  std::vector<Node> dropped;
  dropped.push_back(clone_node(*found.key()));  // an indexed key cannot be moved from
  dropped.push_back(std::move(found.value()));
  // The pair's text runs from the first key's line to the last value's, over
  // the entries between, as a repeated key's does without anchors: an edit
  // of it then knows those lines are not its own alone.
  if (NodeMeta* meta = key.meta(); meta != nullptr) {
    if (const NodeMeta* first = dropped.front().meta(); first != nullptr && first->source_range) {
      anchors_.moved(key, first->source_range->start);
      meta->source_range = first->source_range;
    }
  }
  pairs.erase(found);
  pairs.emplace(std::move(key), std::move(value));
  if (!anchors_.rescue(dropped, pairs, index)) {
    stored_error_ = LoadError::message(std::string(kRescueBudgetMessage));
  }
}

}  // namespace vesk
