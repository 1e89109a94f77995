#include "core/emit/emitter.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/emit/merge_writing.h"
#include "core/emit/scalar_writers.h"
#include "core/tree/node_properties.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

using Entry = MappingPairs::value_type;

// A mapping is written on its sequence item's dash line only when its keys
// surely stay implicit: bounded texts (escaping grows a byte at most six
// times) and properties.
constexpr size_t kMaxCompactKeyBytes = 128;
constexpr size_t kMaxCompactPropertyBytes = 64;

const Comment* standalone_comment(const Node& node) {
  if (const Alias* a = node.as_alias()) return a->lead ? &*a->lead : nullptr;
  const NodeMeta* meta = node.meta();
  if (meta == nullptr || !meta->comment() || !meta->comment()->standalone) return nullptr;
  return &*meta->comment();
}

// The comment after a node on its line: its comment, or the one its
// standalone comment holds besides.
const Comment* trailing_comment(const Node& node) {
  if (const Alias* a = node.as_alias()) {
    return a->comment && !a->comment->standalone ? &*a->comment : nullptr;
  }
  const NodeMeta* meta = node.meta();
  if (meta == nullptr || !meta->comment()) return nullptr;
  if (meta->comment()->standalone) {
    return meta->comment()->trailing ? &*meta->comment()->trailing : nullptr;
  }
  return &*meta->comment();
}

bool is_collection(const Node& node) {
  return node.kind() == NodeKind::Mapping || node.kind() == NodeKind::Sequence;
}

bool is_flow_collection(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return m->flow_style();
  if (const Sequence* s = node.as_sequence()) return s->flow_style;
  return false;
}

bool is_empty_collection(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return m->pairs.empty();
  if (const Sequence* s = node.as_sequence()) return s->items.empty();
  return false;
}

// A block collection with entries: the only node that takes lines of its
// own below the line that introduces it.
bool is_open_block(const Node& node) {
  return is_collection(node) && !is_flow_collection(node) && !is_empty_collection(node);
}

// Values that follow their key (or dash) on the same line: all but a block
// collection with entries (an empty one is written "{}" or "[]", which has
// no lines of its own to take: "- {}", "k: []").
bool stays_on_line(const Node& node) { return !is_open_block(node); }

// A tagged plain scalar with no text (`a: !t`): written as its properties
// alone, since any quotes would make the empty string of what reads back
// as a null or as the tag's own reading of no text.
bool is_bare_properties(const Scalar& scalar) {
  return written_text(scalar).empty() && scalar.style == ScalarNotation::Plain &&
         scalar.meta.tag().has_value();
}

bool is_block_notation(ScalarNotation style) {
  return style == ScalarNotation::Literal || style == ScalarNotation::Folded;
}

// A key written without "?": a scalar that is not kept as a block scalar,
// a null or an alias. (Length is checked once written.)
bool may_be_implicit_key(const Node& key) {
  if (const Scalar* s = key.as_scalar()) {
    return !is_block_notation(written_notation(written_text(*s), s->style, ScalarContext::Block));
  }
  return key.kind() == NodeKind::Null || key.kind() == NodeKind::Alias;
}

size_t property_bytes(const NodeMeta& meta) {
  size_t n = meta.anchor() ? meta.anchor()->size() : 0;
  if (meta.tag()) n += meta.tag()->handle.size() + meta.tag()->suffix.size();
  return n;
}

// A sequence item whose mapping is written from its dash line: block, with
// entries, no anchor, tag or trailing comment, keys that are surely
// implicit and values that stay on their key's line (any values, with
// `block_values`). (A standalone comment is written before the dash.)
// `entries`: the mapping's pairs, or pointers to the entries it is written
// with (merge_writing.h).
inline const Entry& entry_of(const Entry& entry) { return entry; }
inline const Entry& entry_of(const Entry* entry) { return *entry; }

template <class Entries>
bool is_compact_item(const Node& item, bool block_values, const Entries& entries) {
  const Mapping* m = item.as_mapping();
  if (m == nullptr || m->flow_style() || entries.empty()) return false;
  if (has_properties(m->meta) || trailing_comment(item) != nullptr) return false;
  for (const auto& e : entries) {
    const Entry& entry = entry_of(e);
    const PairKey key = key_of(entry);
    if (!may_be_implicit_key(*key)) return false;
    if (const Scalar* s = key->as_scalar()) {
      if (written_text(*s).size() > kMaxCompactKeyBytes ||
          property_bytes(s->meta) > kMaxCompactPropertyBytes) {
        return false;
      }
    } else if (const Alias* a = key->as_alias()) {
      if (a->name.size() > kMaxCompactPropertyBytes) return false;
    } else if (property_bytes(*key->meta()) > kMaxCompactPropertyBytes) {
      return false;
    }
    if (!block_values && !stays_on_line(entry.second)) return false;
  }
  return true;
}

// A comment read from a text: written as the text held it.
bool is_written(const Comment& comment) { return !comment.written.empty(); }

// A comment's text after its node on the node's line. One read from a text
// is written as it stood there, blanks before "#" included (with the
// escapes of write_comment_text, which a text that loaded needs only for
// the line separators); any other is "  # " and the text, kept on the
// line: line breaks become blanks.
void append_trailing_comment(std::string& out, const Comment& comment) {
  if (is_written(comment)) {
    write_comment_text(out, comment.written.view());
    return;
  }
  out += "  # ";
  std::string_view text = comment.text.view();
  for (;;) {
    const size_t end = text.find_first_of("\r\n");
    write_comment_text(out, text.substr(0, end));
    if (end == std::string_view::npos) return;
    out += ' ';
    text.remove_prefix(end + 1);
  }
}

// One piece of pending work. The emitter pushes what a node still needs
// written as steps and pops them in order, so no tree depth reaches the C
// stack.
struct Step {
  enum class Op : uint8_t {
    Node,          // a node in block context (see node_step)
    Entry,         // an entry of a block mapping
    Item,          // an item of a block sequence
    CompactEntry,  // a later entry of a mapping written on its dash line
    Colon,         // the ":" line of an entry with an explicit key, and the value
    FlowNode,      // a node inside a flow collection
    FlowEntry,     // an entry of a flow mapping
    FlowKeyEnd,    // the end of a flow mapping's key (column: where it starts)
    FlowAfter,     // a separator or closing bracket after a flow node (see flow_after)
    Text,          // fixed text
    LineEnd,       // the end of a flow or empty collection's line
    BlockEnd,      // a block collection's trailing comment line
  };

  Op op = Op::Text;
  // Node: its anchor and tag are already on the introducing line.
  // FlowNode: the node is a key.
  // Item: the line holds the dashes of the items around it already.
  bool flag = false;
  // Node, BlockEnd: the collection's trailing comment is already on the
  // line that introduces it (its key's or dash's).
  bool comment_written = false;
  // Node: the comment its key's line ends with ("k:  # c" above a block
  // scalar or a scalar on the next line), written after the node on its
  // line when the node has no trailing comment of its own.
  const Comment* line_comment = nullptr;
  const Node* node = nullptr;
  const Node* value = nullptr;
  // Entry, CompactEntry: the pair, when its key is short (KeySlot) and
  // `node` is null: the key is made again only while the step runs.
  const Entry* entry = nullptr;
  // Where the node's own first line is indented to: 0 when it continues a
  // line, the collection's column for entries and items.
  size_t column = 0;
  // Node: the scalar slot's column and indicator base (scalar_writers.h).
  size_t scalar_column = 0;
  size_t indicator_base = 0;
  size_t depth = 0;
  std::string_view text;
};

class Emitter {
 public:
  explicit Emitter(const EmitOptions& options)
      : indent_(options.indent),
        indent_mapping_(options.indent_mapping),
        indent_sequence_(options.indent_sequence),
        indent_key_sequence_(options.indent_key_sequence.value_or(options.indent_mapping)),
        compact_block_items_(options.compact_block_items),
        blank_after_bare_dash_(options.blank_after_bare_dash),
        align_inline_items_(options.align_inline_items),
        max_depth_(options.max_depth),
        width_(options.width),
        sort_keys_(options.sort_keys),
        keep_merge_keys_(options.keep_merge_keys && !options.sort_keys),
        source_text_(options.source_text) {
    indents_.reserve(128);
    indents_.emplace_back();
  }

  // Writes the "<<" entries of the mappings in `node` again (merge_writing.h)
  // when it is written after the anchors `before` names (null: from the
  // document's start).
  void plan_merges(const Node& node, const AnchorsBefore* before) {
    if (keep_merge_keys_ && holds_merge_record(node)) {
      merges_ = MergeWriting::plan(node, before);
    }
  }

  std::string& output() { return out_; }

  // The text goes between lines of another (splice_neighbours.h).
  void set_neighbours(const SpliceNeighbours& around) {
    neighbours_ = around;
    if (around.after_block_scalar && out_.empty()) {
      block_scalar_end_ = 0;
      block_scalar_keeps_ = around.after_kept_line_breaks;
    }
  }

  // A text that ends in a block scalar's body whose lines would run on over
  // the lines after it: that scalar is written again, double-quoted, which
  // ends where its text does (or without "+" when only blank lines follow
  // and its text ends in one line break).
  // The indentation of the body of the block scalar written last: that of
  // its first line with more than spaces; a body of blank lines alone is
  // taken to stand at column 0.
  size_t last_body_indent() const {
    if (!last_block_scalar_) return 0;
    const size_t header_end = out_.find('\n', last_block_scalar_->header);
    for (size_t line = header_end == std::string::npos ? out_.size() : header_end + 1;
         line < out_.size();) {
      const size_t end = std::min(out_.find('\n', line), out_.size());
      const size_t first = out_.find_first_not_of(' ', line);
      if (first < end) return first - line;
      line = end + 1;
    }
    return 0;
  }

  void settle_end() {
    if (out_.empty() || out_.size() != block_scalar_end_ || !last_block_scalar_) return;
    const LastBlockScalar& last = *last_block_scalar_;
    const size_t body = last_body_indent();
    const bool takes_blank_lines =
        neighbours_.blank_width && (block_scalar_keeps_ || *neighbours_.blank_width > body);
    const bool takes_comment = neighbours_.comment_column && *neighbours_.comment_column >= body;
    if (!takes_blank_lines && !takes_comment) return;
    out_.resize(last.header);
    // Blank lines alone are kept out by a header without "+" when the text
    // ends in a single line break, which such a header keeps too.
    const bool clipped = !takes_comment && *neighbours_.blank_width <= body &&
                         last.text.ends_with('\n') && !last.text.ends_with("\n\n");
    if (clipped) {
      std::string header_comment;
      if (last.comment != nullptr) append_trailing_comment(header_comment, *last.comment);
      write_block_scalar(out_, last.text, last.style, ChompingMode::Clip, last.slot,
                         header_comment);
    } else {
      write_scalar_in_style(out_, last.text, ScalarNotation::DoubleQuoted, ChompingMode::Clip,
                            last.slot);
      if (last.comment != nullptr) write_trailing_comment(*last.comment);
    }
    out_ += '\n';
    block_scalar_end_ = std::string::npos;
  }

  // `opening`: lines (as written_lines takes them) that go before the root
  // in place of its own comment lines.
  std::optional<EmitError> emit_root(const Node& root, size_t column, std::string_view opening) {
    if (sort_keys_) mark_references(root);
    plan_merges(root, nullptr);
    if (!opening.empty()) {
      written_lines(column, opening, 0);
    } else if (const Comment* c = standalone_comment(root)) {
      comment_lines(column, *c);
    }
    push_node(root, column, column, 0, false, 0);
    return run();
  }

  // Comment lines after the root, at the root's column or left of it.
  void write_closing_lines(std::string_view lines) { written_lines(0, lines, 0); }

  std::optional<EmitError> emit_item(const Node& item, size_t column, size_t depth,
                                     const AnchorsBefore* before) {
    if (before != nullptr) plan_merges(item, before);
    push_step(Step::Op::Item, &item, nullptr, column, depth);
    return run();
  }

  std::optional<EmitError> emit_entry(const Node& key, const Node& value, size_t column,
                                      size_t depth, const AnchorsBefore* before) {
    if (before != nullptr) plan_merges(value, before);
    push_step(Step::Op::Entry, &key, &value, column, depth);
    return run();
  }

 private:
  std::optional<EmitError> run() {
    while (!stack_.empty()) {
      const Step step = stack_.back();
      stack_.pop_back();
      if (std::optional<EmitError> error = dispatch(step)) {
        stack_.clear();
        return error;
      }
    }
    return std::nullopt;
  }

  std::optional<EmitError> dispatch(const Step& s) {
    switch (s.op) {
      case Step::Op::Node: return node_step(s);
      case Step::Op::Entry: {
        if (s.node != nullptr) {
          entry_step(*s.node, *s.value, s.column, s.depth, nullptr);
        } else {
          const PairKey key = key_of(*s.entry);
          entry_step(*key, *s.value, s.column, s.depth, s.entry);
        }
        return {};
      }
      case Step::Op::Item: item_step(*s.node, s.column, s.depth, s.flag); return {};
      case Step::Op::CompactEntry: {
        // A compact entry's key is written at once (is_compact_item).
        const PairKey made = s.node == nullptr ? key_of(*s.entry) : PairKey();
        const Node& key = s.node != nullptr ? *s.node : *made;
        hoist_comments(key, *s.value, s.column);
        write_indent(s.column);
        compact_entry(key, *s.value, s.column, s.depth);
        return {};
      }
      case Step::Op::Colon:
        write_indent(s.column);
        out_ += ':';
        value_after_indicator(*s.value, nullptr, s.column, s.depth);
        return {};
      case Step::Op::FlowNode: return flow_node_step(s);
      case Step::Op::FlowEntry:
        flow_lead(*s.node);
        push_flow(*s.value, s.depth + 1, false);
        push_flow_after(s.node, ": ");
        push_step(Step::Op::FlowKeyEnd, nullptr, nullptr, out_.size(), 0);
        push_flow(*s.node, s.depth + 1, true);
        return {};
      case Step::Op::FlowKeyEnd:
        // A key written from s.column on: beyond the reach of an implicit
        // key, or over more than one line (a comment inside it), it is made
        // explicit.
        if (out_.size() - s.column > kMaxImplicitKeyBytes ||
            out_.find('\n', s.column) != std::string::npos) {
          out_.insert(s.column, "? ");
        }
        return {};
      case Step::Op::Text: out_ += s.text; return {};
      case Step::Op::FlowAfter: flow_after(s.node, s.text, s.value); return {};
      case Step::Op::LineEnd:
        if (const Comment* c = own_or_line_comment(*s.node, s)) write_trailing_comment(*c);
        out_ += '\n';
        return {};
      case Step::Op::BlockEnd:
        if (const Comment* c = trailing_comment(*s.node); c != nullptr && !s.comment_written) {
          comment_lines(s.column, *c);
        }
        if (out_.size() != closed_at_) {
          closed_columns_.clear();
          closed_nodes_.clear();
        }
        closed_columns_.push_back(s.column);
        closed_nodes_.push_back(s.node);
        closed_at_ = out_.size();
        return {};
    }
    return {};
  }

  // An Entry or CompactEntry step for `entry`: a short key is not made
  // again until the step runs, so no node stands for it meanwhile.
  void push_entry(Step::Op op, const Entry& entry, size_t column, size_t depth) {
    Step& step = push_step(op, key_node_of(entry), &entry.second, column, depth);
    if (step.node == nullptr) step.entry = &entry;
  }
  Step& push_step(Step::Op op, const Node* node, const Node* value, size_t column,
                  size_t depth) {
    Step& step = stack_.emplace_back();
    step.op = op;
    step.node = node;
    step.value = value;
    step.column = column;
    step.depth = depth;
    return step;
  }
  void push_text(std::string_view text) {
    push_step(Step::Op::Text, nullptr, nullptr, 0, 0).text = text;
  }
  // `closing`: for a closing bracket, the collection it closes.
  void push_flow_after(const Node* before, std::string_view text,
                       const Node* closing = nullptr) {
    push_step(Step::Op::FlowAfter, before, closing, 0, 0).text = text;
  }

  // `text` (", ", ": " or the closing bracket of `closing`) after the flow node
  // `before`. When that node has a comment after it on its line ("[1, #
  // one"), the comment goes there and the collection goes on on the next
  // line, indented past the block collection around it. The comment lines
  // a text had before the closing bracket go on lines of their own there.
  void flow_after(const Node* before, std::string_view text, const Node* closing) {
    const Comment* comment = before != nullptr ? trailing_comment(*before) : nullptr;
    const std::string_view lines =
        closing != nullptr ? closing->meta()->closing_lines() : std::string_view();
    if (comment == nullptr && lines.empty()) {
      out_ += text;
      return;
    }
    const bool separator = text.front() == ',' || text.front() == ':';
    if (separator) out_ += text.front();
    if (comment != nullptr) {
      write_trailing_comment(*comment);
    } else {
      while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    }
    out_ += '\n';
    if (!lines.empty()) written_lines(flow_column_, lines, std::string_view::npos);
    write_indent(flow_column_);
    if (!separator) out_ += text;
  }
  // The comment lines a text had above a node inside a flow collection: the
  // collection goes on on the line after them, as after a comment that
  // ends a line (flow_after).
  void flow_lead(const Node& node) {
    const Comment* comment = standalone_comment(node);
    if (comment == nullptr || !is_written(*comment) || comment->text.empty()) return;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    written_lines(flow_column_, comment->written.view(), std::string_view::npos);
    write_indent(flow_column_);
  }
  void push_node(const Node& node, size_t column, size_t scalar_column, size_t indicator_base,
                 bool properties_written, size_t depth, bool comment_written = false) {
    Step& step = push_step(Step::Op::Node, &node, nullptr, column, depth);
    step.flag = properties_written;
    step.comment_written = comment_written;
    step.scalar_column = scalar_column;
    step.indicator_base = indicator_base;
  }
  void push_flow(const Node& node, size_t depth, bool is_key) {
    push_step(Step::Op::FlowNode, &node, nullptr, 0, depth).flag = is_key;
  }

  EmitError depth_error() const { return EmitError{EmitError::MaxDepthExceeded{{max_depth_}}}; }

  void write_indent(size_t column) {
    if (indents_.size() <= column) indents_.resize(column + 1);
    std::string& spaces = indents_[column];
    if (spaces.empty() && column > 0) spaces.assign(column, ' ');
    out_ += spaces;
  }

  // A comment on lines of its own at `column`, one "# " line per line of
  // its text; one read from a text as its lines stood (written_lines).
  // `hoisted`: the lines stood below the node's key and go above it now,
  // so the column their node began at says nothing of where they go (a
  // value after "? k" and ":" began at the ":"): the leftmost of them goes
  // to `column`.
  void comment_lines(size_t column, const Comment& comment, bool hoisted = false) {
    if (is_written(comment)) {
      written_lines(column, comment.written.view(),
                    comment.standalone && !hoisted ? comment.node_column
                                                   : std::string_view::npos);
      return;
    }
    std::string_view text = comment.text.view();
    for (;;) {
      const size_t end = text.find_first_of("\r\n");
      write_indent(column);
      out_ += "# ";
      write_comment_text(out_, text.substr(0, end));
      out_ += '\n';
      if (end == std::string_view::npos) return;
      text.remove_prefix(end + 1);
    }
  }

  // The next line of `rest` and the rest after its break: a text's lines
  // end in LF, CRLF or a CR alone, all of them line breaks to a reader (a
  // CR written back as text would turn the comment after it into content).
  static std::string_view next_line(std::string_view& rest) {
    const size_t at = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, at);
    if (at == std::string_view::npos) {
      rest = {};
    } else {
      const bool crlf = rest[at] == '\r' && at + 1 < rest.size() && rest[at + 1] == '\n';
      rest.remove_prefix(at + (crlf ? 2 : 1));
    }
    return line;
  }

  // The lines a loaded comment kept (comment.h): its blank lines as they
  // are, its comment lines from `column` on, each as far right of it as it
  // stood right of the leftmost of them or of its node's column
  // (`node_column`, npos when unknown). A line that stood right of its
  // node's column ended the block collections written just before it: it
  // goes to the column of the one it stood at in the source text, when
  // known, else no further right than the innermost of them, which is where
  // it stood in a text of the writer's layout. Straight after a block scalar
  // the comment lines stand left of the scalar's body, so that they end
  // it: at `column`, or at the column of a collection that held the
  // scalar. After one that keeps its final line breaks the blank lines go,
  // since they would be read as more of them.
  void written_lines(size_t column, std::string_view lines, size_t node_column) {
    // Right after the body, or after blank lines written since (which the
    // body may take in, so lines after them still read as more of it).
    const bool after_scalar =
        block_scalar_end_ <= out_.size() &&
        out_.find_first_not_of('\n', block_scalar_end_) == std::string::npos;
    const size_t body = after_scalar ? last_body_indent() : 0;
    const bool after_blocks = out_.size() == closed_at_ && !closed_columns_.empty();
    size_t least = std::string_view::npos;
    for (std::string_view rest = lines; !rest.empty();) {
      const std::string_view line = next_line(rest);
      if (!line.empty()) least = std::min(least, line.find_first_not_of(' '));
    }
    const size_t base = std::min(least, node_column);
    for (std::string_view rest = lines; !rest.empty();) {
      std::string_view line = next_line(rest);
      const size_t indent = line.find_first_not_of(' ');
      // A line of blanks alone is a blank line.
      if (indent == std::string_view::npos) {
        if (!(after_scalar && block_scalar_keeps_)) out_ += '\n';
        continue;
      }
      line.remove_prefix(indent);
      size_t at = column + (indent - base);
      if (after_blocks && node_column != std::string_view::npos && indent > node_column) {
        const std::optional<size_t> closed = closed_column_at(indent);
        at = std::max(column, closed ? *closed : std::min(at, closed_columns_.front()));
      } else if (after_scalar) {
        // Left of the body, or it would read as more of it (the entry the
        // comment belongs to may stand as deep as the body: "- |" then a
        // compact mapping item's comment).
        at = column;
        if (body > 0 && at >= body) at = body - 1;
      }
      write_indent(at);
      write_comment_text(out_, line);
      out_ += '\n';
    }
  }

  // The column written for the block collection just closed that a comment
  // line indented to `indent` in the source text closed: the innermost one
  // whose entries stood at or left of it there. None when the text or the
  // collections' places in it are unknown, or none stood so.
  std::optional<size_t> closed_column_at(size_t indent) const {
    if (source_text_.empty()) return std::nullopt;
    for (size_t i = 0; i < closed_nodes_.size(); ++i) {
      const NodeMeta* meta = closed_nodes_[i]->meta();
      if (meta == nullptr || !meta->source_range) return std::nullopt;
      const uint64_t start = meta->source_range->start;
      if (start >= source_text_.size()) return std::nullopt;
      const size_t feed = start == 0 ? std::string_view::npos : source_text_.rfind('\n', start - 1);
      const size_t source_column = start - (feed == std::string_view::npos ? 0 : feed + 1);
      if (source_column <= indent) return closed_columns_[i];
    }
    return std::nullopt;
  }

  void write_trailing_comment(const Comment& comment) { append_trailing_comment(out_, comment); }

  // The standalone comments of an entry's key and value, on their own lines
  // before the entry: between "k:" or "- " and the node they would cut the
  // entry apart.
  // A block collection's comment lines read from a text stood between its
  // key and its first entry, and go there again (value_after_indicator).
  // Blank lines alone that stood there have no place once the value is
  // written on the key's line (a collection emptied to "{}"): above the key
  // they would join a "|+" scalar before it.
  void hoist_comments(const Node& key, const Node& value, size_t column) {
    if (const Comment* c = standalone_comment(key)) comment_lines(column, *c);
    if (const Comment* c = standalone_comment(value); c != nullptr && !below_key(value, *c) &&
                                                      !(c->text.empty() && is_written(*c))) {
      comment_lines(column, *c, /*hoisted=*/true);
    }
  }
  static bool below_key(const Node& value, const Comment& comment) {
    return is_written(comment) && !stays_on_line(value);
  }

  // Anchor and tag after an indicator, each behind a blank: ' &a !t'.
  void properties_after_indicator(const NodeMeta& meta) {
    if (!has_properties(meta)) return;
    out_ += ' ';
    write_node_properties(out_, meta);
    out_.pop_back();
  }

  ScalarSlot scalar_slot(ScalarContext context, size_t column, size_t indicator_base,
                         size_t fold_width) const {
    ScalarSlot slot;
    slot.context = context;
    slot.column = column;
    slot.indicator_base = indicator_base;
    slot.fold_width = fold_width;
    slot.width = width_;
    slot.indent = indent_;
    return slot;
  }

  // A key on the current line: its properties and text, a null, or an
  // alias followed by a blank (an anchor name may contain ':').
  void write_key(const Node& key) {
    if (const Alias* a = key.as_alias()) {
      out_ += '*';
      out_ += a->name;
      out_ += ' ';
      return;
    }
    write_node_properties(out_, *key.meta());
    if (const Scalar* s = key.as_scalar()) {
      // A bare tag keeps the blank after it: "!t :".
      if (is_bare_properties(*s)) return;
      write_scalar_in_style(out_, written_text(*s), s->style, s->chomping,
                            scalar_slot(ScalarContext::BlockKey, 0, 0, 0));
    } else {
      out_ += "null";
    }
  }

  size_t nested_column(const Node& value, size_t column) const {
    // A sequence may stand at its key's column; anything else below a key
    // must be deeper to read as its value.
    if (value.kind() == NodeKind::Sequence && is_open_block(value)) {
      return column + indent_key_sequence_;
    }
    return column + std::max<size_t>(1, indent_mapping_);
  }

  // After "k:" (or the ":" of an explicit key): the value on the same line,
  // or its properties there and the value below.
  void value_after_indicator(const Node& value, const Node* key, size_t column, size_t depth) {
    if (stays_on_line(value)) {
      const Comment* key_comment = key != nullptr ? trailing_comment(*key) : nullptr;
      if (key_comment != nullptr && trailing_comment(value) != nullptr) {
        // A comment after the key and one after the value: the value goes
        // on the line below the key's, as a text with both had it.
        write_trailing_comment(*key_comment);
        out_ += '\n';
        const size_t below = column + std::max<size_t>(1, indent_mapping_);
        if (is_flow_collection(value)) write_indent(below);
        push_node(value, below, column, column, false, depth + 1);
        return;
      }
      out_ += ' ';
      push_node(value, 0, column, column, false, depth + 1);
      stack_.back().line_comment = key_comment;
      return;
    }
    properties_after_indicator(*value.meta());
    // The key's trailing comment, or else one the value read from the line
    // that introduced it.
    const Comment* on_line = key != nullptr ? trailing_comment(*key) : nullptr;
    const Comment* own = trailing_comment(value);
    const bool own_on_line = on_line == nullptr && own != nullptr && is_written(*own);
    if (own_on_line) on_line = own;
    if (on_line != nullptr) write_trailing_comment(*on_line);
    out_ += '\n';
    const size_t nested = nested_column(value, column);
    if (const Comment* c = standalone_comment(value); c != nullptr && below_key(value, *c)) {
      comment_lines(nested, *c);
    }
    push_node(value, nested, column, column, true, depth + 1, own_on_line);
  }

  // `made`: the pair when `key` is a short key made again for this step,
  // which a step pushed for later must hold through keys_ instead.
  void entry_step(const Node& key, const Node& value, size_t column, size_t depth,
                  const Entry* made) {
    hoist_comments(key, value, column);
    if (may_be_implicit_key(key)) {
      const size_t line_start = out_.size();
      write_indent(column);
      write_key(key);
      if (out_.size() - line_start - column <= kMaxImplicitKeyBytes) {
        out_ += ':';
        value_after_indicator(value, &key, column, depth);
        return;
      }
      out_.resize(line_start);
    }
    // An explicit key: "?" and ":" at the entry's column, the key after
    // "? " or, for a block collection, on the lines below.
    write_indent(column);
    out_ += '?';
    push_step(Step::Op::Colon, nullptr, &value, column, depth);
    const Node& kept = made != nullptr ? *keys_.hold(*made) : key;
    if (is_open_block(kept)) {
      properties_after_indicator(*kept.meta());
      out_ += '\n';
      push_node(kept, nested_column(kept, column), column, column, true,
                depth + 1);
    } else {
      out_ += ' ';
      push_node(kept, 0, column, column, false, depth + 1);
    }
  }

  // The key, ":" and the value of an entry of a mapping written from its
  // dash line; the mapping's column is `column`.
  void compact_entry(const Node& key, const Node& value, size_t column, size_t depth) {
    write_key(key);
    out_ += ':';
    value_after_indicator(value, &key, column, depth);
  }

  // A sequence item that is itself a block sequence, written from its dash
  // line ("- - a" then "  - b") as the files edits write into mostly have
  // it: nothing may stand between the two dashes (properties, a comment on
  // the line, comment lines above the first inner item or its first key).
  bool is_compact_sequence_item(const Node& item) const {
    const Sequence* s = item.as_sequence();
    if (!compact_block_items_ || s == nullptr || s->flow_style || s->items.empty()) return false;
    if (has_properties(s->meta) || trailing_comment(item) != nullptr) return false;
    const Node& first = s->items.front();
    if (standalone_comment(first) != nullptr) return false;
    if (const Mapping* m = first.as_mapping(); m != nullptr && !m->pairs.empty()) {
      const Entry& entry = *entries_of(*m).front();
      if (standalone_comment(*key_of(entry)) != nullptr ||
          standalone_comment(entry.second) != nullptr) {
        return false;
      }
    }
    return true;
  }

  // `continued`: the item's dash goes right after its parent's on the line
  // (is_compact_sequence_item).
  void item_step(const Node& item, size_t column, size_t depth, bool continued = false) {
    if (const Comment* c = standalone_comment(item); c != nullptr && !continued) {
      comment_lines(column, *c);
    }
    if (is_compact_sequence_item(item)) {
      const ItemVector<Node>& items = item.as_sequence()->items;
      const size_t inner = column + std::max<size_t>(2, indent_sequence_);
      if (!continued) write_indent(column);
      out_ += '-';
      out_.append(inner - column - 1, ' ');
      push_step(Step::Op::BlockEnd, &item, nullptr, inner, 0).comment_written = true;
      for (size_t i = items.size(); i-- > 1;) {
        push_step(Step::Op::Item, &items[i], nullptr, inner, depth + 1);
      }
      push_step(Step::Op::Item, &items.front(), nullptr, inner, depth + 1).flag = true;
      return;
    }
    bool compact = false;
    if (const Mapping* m = item.as_mapping()) {
      const MergeWrite* merge = merge_write(*m);
      compact = merge != nullptr ? is_compact_item(item, compact_block_items_, merge->entries(*m))
                                 : is_compact_item(item, compact_block_items_, m->pairs);
    }
    if (compact) {
      const std::vector<const Entry*> entries = entries_of(*item.as_mapping());
      // The mapping's column is that of its first key; later entries line
      // up with it (any other column would not read as the same mapping).
      const size_t mapping_column = column + std::max<size_t>(2, indent_sequence_);
      const Entry& first = *entries.front();
      if (!continued) {
        hoist_comments(*key_of(first), first.second, column);
        write_indent(column);
      }
      out_ += '-';
      out_.append(mapping_column - column - 1, ' ');
      // Its end counts as a block collection's (written_lines); a compact
      // item has no comment of its own to write there.
      push_step(Step::Op::BlockEnd, &item, nullptr, mapping_column, 0).comment_written = true;
      for (size_t i = entries.size(); i-- > 1;) {
        push_entry(Step::Op::CompactEntry, *entries[i], mapping_column, depth);
      }
      compact_entry(*key_of(first), first.second, mapping_column, depth);
      return;
    }
    if (!continued) write_indent(column);
    if (is_open_block(item)) {
      // The dash line keeps its blank ("- \n", unless the options say
      // otherwise), or holds the collection's anchor and tag ("- &base\n").
      out_ += '-';
      const bool properties = has_properties(*item.meta());
      // A trailing comment read from the dash line goes back there.
      const Comment* own = trailing_comment(item);
      const bool own_on_line = own != nullptr && is_written(*own);
      if (properties) {
        properties_after_indicator(*item.meta());
      } else if (!own_on_line && blank_after_bare_dash_) {
        out_ += ' ';
      }
      if (own_on_line) write_trailing_comment(*own);
      out_ += '\n';
      push_node(item, column + std::max<size_t>(1, indent_sequence_), column, column, properties,
                depth + 1, own_on_line);
      return;
    }
    out_ += '-';
    out_.append(align_inline_items_ ? std::max<size_t>(2, indent_sequence_) - 1 : 1, ' ');
    push_node(item, 0, column, column, false, depth + 1);
  }

  // The entries in ascending byte order of key text (keys that are not
  // scalars count as the empty text), stably. An alias must come after its
  // anchor, so when the order would change among the entries that hold
  // anchors or aliases, the stored order is kept instead.
  std::vector<const Entry*> sort_entries_by_key(const MappingPairs& pairs) {
    std::vector<const Entry*> entries;
    entries.reserve(pairs.size());
    for (const Entry& entry : pairs) entries.push_back(&entry);
    auto key_text = [](const Entry* e) {
      return scalar_key_text(*e).value_or(std::string_view());
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry* a, const Entry* b) { return key_text(a) < key_text(b); });
    auto holds = [&](const Entry* e) {
      // A short key (key_node_of) holds no anchor and no alias.
      const Node* key = key_node_of(*e);
      return (key != nullptr && holds_references_.count(key) != 0) ||
             holds_references_.count(&e->second) != 0;
    };
    auto stored = pairs.begin();
    for (const Entry* e : entries) {
      if (!holds(e)) continue;
      while (!holds(&*stored)) ++stored;
      if (&*stored != e) {
        entries.clear();
        for (const Entry& entry : pairs) entries.push_back(&entry);
        return entries;
      }
      ++stored;
    }
    return entries;
  }

  // Marks every node whose subtree defines an anchor or holds an alias.
  void mark_references(const Node& root) {
    std::vector<std::pair<const Node*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
      auto [node, children_done] = stack.back();
      stack.pop_back();
      const Mapping* m = node->as_mapping();
      const Sequence* q = node->as_sequence();
      if (!children_done) {
        stack.push_back({node, true});
        if (m != nullptr) {
          for (const Entry& e : m->pairs) {
            if (const Node* key = key_node_of(e)) stack.push_back({key, false});
            stack.push_back({&e.second, false});
          }
        } else if (q != nullptr) {
          for (const Node& item : q->items) stack.push_back({&item, false});
        }
        continue;
      }
      bool holds = node->kind() == NodeKind::Alias || node->meta()->anchor().has_value();
      if (m != nullptr) {
        for (const Entry& e : m->pairs) {
          const Node* key = key_node_of(e);
          holds = holds || (key != nullptr && holds_references_.count(key)) ||
                  holds_references_.count(&e.second);
        }
      } else if (q != nullptr) {
        for (const Node& item : q->items) holds = holds || holds_references_.count(&item);
      }
      if (holds) holds_references_.insert(node);
    }
  }

  const MergeWrite* merge_write(const Mapping& m) const {
    return merges_ ? merges_->find(m) : nullptr;
  }

  // The entries of a mapping as they are written.
  std::vector<const Entry*> entries_of(const Mapping& m) const {
    if (const MergeWrite* merge = merge_write(m)) return merge->entries(m);
    std::vector<const Entry*> entries;
    entries.reserve(m.pairs.size());
    for (const Entry& entry : m.pairs) entries.push_back(&entry);
    return entries;
  }

  static const Comment* own_or_line_comment(const Node& node, const Step& s) {
    const Comment* own = trailing_comment(node);
    return own != nullptr ? own : s.line_comment;
  }

  // A node in block context: step.column is where its own first line is
  // indented to; a scalar's continuation and body lines are placed from
  // step.scalar_column.
  std::optional<EmitError> node_step(const Step& s) {
    if (s.depth >= max_depth_) return depth_error();
    const Node& node = *s.node;
    if (const Alias* a = node.as_alias()) {
      write_indent(s.column);
      out_ += '*';
      out_ += a->name;
      if (const Comment* c = own_or_line_comment(node, s)) write_trailing_comment(*c);
      out_ += '\n';
      return {};
    }
    if (const Scalar* scalar = node.as_scalar()) {
      write_indent(s.column);
      write_node_properties(out_, scalar->meta);
      if (is_bare_properties(*scalar)) {
        out_.pop_back();
        if (const Comment* c = own_or_line_comment(node, s)) write_trailing_comment(*c);
        out_ += '\n';
        return {};
      }
      const std::string_view text = written_text(*scalar);
      const ScalarSlot slot =
          scalar_slot(ScalarContext::Block, s.scalar_column, s.indicator_base, width_);
      const Comment* comment = own_or_line_comment(node, s);
      const ScalarNotation notation = written_notation(text, scalar->style, ScalarContext::Block);
      if (is_block_notation(notation)) {
        // A comment after the body would become part of it: it goes on the
        // header line.
        std::string header_comment;
        if (comment != nullptr) append_trailing_comment(header_comment, *comment);
        const size_t header = out_.size();
        last_block_scalar_ = LastBlockScalar{header, text, notation, slot, comment};
        write_block_scalar(out_, text, scalar->style, scalar->chomping, slot, header_comment);
        // Whether the header written says "+" (the writer picks the
        // chomping that holds the text).
        const std::string_view indicators =
            std::string_view(out_).substr(header, std::min(out_.find_first_of("#\n", header),
                                                           out_.size()) - header);
        block_scalar_keeps_ = indicators.find('+') != std::string_view::npos;
        out_ += '\n';
        block_scalar_end_ = out_.size();
        return {};
      }
      write_scalar_in_style(out_, text, scalar->style, scalar->chomping, slot);
      if (comment != nullptr) write_trailing_comment(*comment);
      out_ += '\n';
      return {};
    }
    if (const Null* null = node.as_null()) {
      write_indent(s.column);
      write_node_properties(out_, null->meta);
      out_ += "null";
      if (const Comment* c = own_or_line_comment(node, s)) write_trailing_comment(*c);
      out_ += '\n';
      return {};
    }
    const NodeMeta& meta = *node.meta();
    if (is_flow_collection(node) || is_empty_collection(node)) {
      // Written from the current position; an empty block collection can
      // only be written this way, at its column. The anchor and tag go
      // before the bracket, so aliases to the collection still resolve.
      if (!is_flow_collection(node)) write_indent(s.column);
      if (is_flow_collection(node) || !s.flag) write_node_properties(out_, meta);
      // Lines a comment inside it breaks the collection into stand right of
      // the block collection that holds it.
      flow_column_ = s.scalar_column + std::max<size_t>(1, indent_);
      push_step(Step::Op::LineEnd, &node, nullptr, 0, 0).line_comment = s.line_comment;
      open_flow(node, s.depth);
      return {};
    }
    if (!s.flag && has_properties(meta)) {
      write_indent(s.column);
      write_node_properties(out_, meta);
      out_.pop_back();  // the blank after the last property ends no line
      out_ += '\n';
    }
    push_step(Step::Op::BlockEnd, &node, nullptr, s.column, 0).comment_written =
        s.comment_written;
    if (const Mapping* m = node.as_mapping()) {
      if (sort_keys_) {
        const std::vector<const Entry*> entries = sort_entries_by_key(m->pairs);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
          push_entry(Step::Op::Entry, **it, s.column, s.depth);
        }
      } else if (const MergeWrite* merge = merge_write(*m)) {
        const std::vector<const Entry*> entries = merge->entries(*m);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
          push_entry(Step::Op::Entry, **it, s.column, s.depth);
        }
      } else {
        for (auto it = m->pairs.end(); it != m->pairs.begin();) {
          --it;
          push_entry(Step::Op::Entry, *it, s.column, s.depth);
        }
      }
    } else {
      const ItemVector<Node>& items = node.as_sequence()->items;
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        push_step(Step::Op::Item, &*it, nullptr, s.column, s.depth);
      }
    }
    return {};
  }

  // The bracket of a collection written in flow style, and its contents
  // and closing bracket as steps. Nested collections are written in flow
  // style whatever their own flow_style says.
  void open_flow(const Node& node, size_t depth) {
    if (const Sequence* seq = node.as_sequence()) {
      out_ += '[';
      push_flow_after(seq->items.empty() ? nullptr : &seq->items.back(), "]", &node);
      for (size_t i = seq->items.size(); i-- > 0;) {
        push_flow(seq->items[i], depth + 1, false);
        if (i > 0) push_flow_after(&seq->items[i - 1], ", ");
      }
      return;
    }
    const Mapping& mapping = *node.as_mapping();
    out_ += '{';
    if (const MergeWrite* merge = merge_write(mapping)) {
      const std::vector<const Entry*> entries = merge->entries(mapping);
      push_flow_after(&entries.back()->second, "}", &node);
      for (size_t i = entries.size(); i-- > 0;) {
        push_step(Step::Op::FlowEntry, keys_.hold(*entries[i]), &entries[i]->second, 0, depth);
        if (i > 0) push_flow_after(&entries[i - 1]->second, ", ");
      }
      return;
    }
    const MappingPairs& pairs = mapping.pairs;
    push_flow_after(pairs.empty() ? nullptr : &(pairs.end() - 1)->second, "}", &node);
    for (auto it = pairs.end(); it != pairs.begin();) {
      --it;
      push_step(Step::Op::FlowEntry, keys_.hold(*it), &it->second, 0, depth);
      if (it != pairs.begin()) push_flow_after(&(it - 1)->second, ", ");
    }
  }

  std::optional<EmitError> flow_node_step(const Step& s) {
    if (s.depth >= max_depth_) return depth_error();
    const Node& node = *s.node;
    if (!s.flag) flow_lead(node);  // a key's went before its entry
    if (const Alias* a = node.as_alias()) {
      out_ += '*';
      out_ += a->name;
      if (s.flag) out_ += ' ';  // keep ':' out of the name
      return {};
    }
    write_node_properties(out_, *node.meta());
    if (const Scalar* scalar = node.as_scalar()) {
      // A bare tag keeps the blank after it: "[!t , x]", "{!t : v}".
      if (is_bare_properties(*scalar)) return {};
      const ScalarContext context = s.flag ? ScalarContext::FlowKey : ScalarContext::Flow;
      write_scalar_in_style(out_, written_text(*scalar), scalar->style, ChompingMode::Clip,
                            scalar_slot(context, 0, 0, 0));
      return {};
    }
    if (node.kind() == NodeKind::Null) {
      out_ += "null";
      return {};
    }
    open_flow(node, s.depth);
    return {};
  }

  std::string out_;
  // Where the last block scalar's text ends in out_, and whether it keeps
  // its final line breaks (written_lines).
  size_t block_scalar_end_ = std::string::npos;
  bool block_scalar_keeps_ = false;
  // The block scalar written last: where its header starts, its text, its
  // slot and its comment (settle_end writes it again).
  struct LastBlockScalar {
    size_t header = 0;
    std::string_view text;
    ScalarNotation style = ScalarNotation::Literal;
    ScalarSlot slot;
    const Comment* comment = nullptr;
  };
  std::optional<LastBlockScalar> last_block_scalar_;
  SpliceNeighbours neighbours_;
  // The columns of the block collections whose last lines were written
  // last, innermost first, and where out_ ended then: comment lines
  // written there stand at the end of one of them (written_lines).
  std::vector<size_t> closed_columns_;
  std::vector<const Node*> closed_nodes_;
  size_t closed_at_ = std::string::npos;
  // The column of the lines of the flow collection being written after the
  // first (flow_after).
  size_t flow_column_ = 1;
  std::vector<std::string> indents_;
  std::vector<Step> stack_;
  // With sort_keys: the nodes whose subtree defines an anchor or holds an
  // alias (see sort_entries_by_key).
  std::unordered_set<const Node*> holds_references_;
  // The keys the steps point to.
  WalkKeys keys_;
  size_t indent_;
  size_t indent_mapping_;
  size_t indent_sequence_;
  size_t indent_key_sequence_;
  bool compact_block_items_;
  bool blank_after_bare_dash_;
  bool align_inline_items_;
  size_t max_depth_;
  size_t width_;
  bool sort_keys_;
  bool keep_merge_keys_;
  // The text the tree's ranges point into, or empty (EmitOptions).
  std::string_view source_text_;
  // The mappings written with their "<<" entry.
  std::optional<MergeWriting> merges_;
};

Result<std::string, EmitError> finish(Emitter& emitter, std::optional<EmitError> error) {
  if (error) return std::move(*error);
  return std::move(emitter.output());
}

}  // namespace

Result<std::string, EmitError> emit_document(const Node& root, const EmitOptions& options,
                                             std::string_view closing_lines,
                                             std::string_view opening_lines) {
  Emitter emitter(options);
  if (options.explicit_start) emitter.output() += "---\n";
  // A document of comments alone loads as the null node without text, and
  // its comment lines read back as that again.
  if (!opening_lines.empty() && is_empty_document_root(root)) {
    emitter.write_closing_lines(opening_lines);
    if (options.explicit_end) emitter.output() += "...\n";
    return std::move(emitter.output());
  }
  std::optional<EmitError> error =
      emitter.emit_root(root, options.indent_offset, opening_lines);
  if (!error && !closing_lines.empty()) emitter.write_closing_lines(closing_lines);
  if (!error && options.explicit_end) emitter.output() += "...\n";
  return finish(emitter, std::move(error));
}

bool is_empty_document_root(const Node& root) {
  const NodeMeta* meta = root.meta();
  if (meta == nullptr || has_properties(*meta)) return false;
  if (root.kind() == NodeKind::Null) return true;
  // The parser's empty node: a plain "~" that takes no text.
  const Scalar* scalar = root.as_scalar();
  if (scalar == nullptr || scalar->style != ScalarNotation::Plain) return false;
  const OptionalSourceRange& range = scalar->meta.source_range;
  return scalar->value.view().empty() ||
         (scalar->value.view() == "~" && (!range || range->start == range->end));
}

EmitOptions emit_options_for(const BlockStyle& style) {
  EmitOptions options;
  options.indent = std::max<size_t>(1, style.mapping_indent);
  options.indent_mapping = style.mapping_indent;
  options.indent_sequence = style.item_indent;
  options.indent_key_sequence = style.sequence_indent;
  options.compact_block_items = true;
  options.blank_after_bare_dash = false;
  options.align_inline_items = true;
  return options;
}

namespace {

// An item or entry written for a splice among the lines around it, in the
// text's layout; its "<<" entries are kept when the anchors written before
// it are known.
template <class Emit>
Result<std::string, EmitError> render_part(const BlockStyle& style,
                                           const SpliceNeighbours& around,
                                           const AnchorsBefore* before, Emit emit) {
  EmitOptions options = emit_options_for(style);
  options.keep_merge_keys = before != nullptr;
  options.source_text = around.source_text;
  Emitter emitter{options};
  emitter.set_neighbours(around);
  std::optional<EmitError> error = emit(emitter);
  if (!error) emitter.settle_end();
  return finish(emitter, std::move(error));
}

}  // namespace

Result<std::string, EmitError> render_sequence_item(const Node& item, size_t column,
                                                    size_t depth, const BlockStyle& style,
                                                    const SpliceNeighbours& around,
                                                    const AnchorsBefore* before) {
  return render_part(style, around, before, [&](Emitter& emitter) {
    return emitter.emit_item(item, column, depth, before);
  });
}

Result<std::string, EmitError> render_mapping_entry(const Node& key, const Node& value,
                                                    size_t column, size_t depth,
                                                    const BlockStyle& style,
                                                    const SpliceNeighbours& around,
                                                    const AnchorsBefore* before) {
  return render_part(style, around, before, [&](Emitter& emitter) {
    return emitter.emit_entry(key, value, column, depth, before);
  });
}

}  // namespace vesk
