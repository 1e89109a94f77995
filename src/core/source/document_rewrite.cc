#include "core/source/document_rewrite.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/emit/emitter.h"
#include "core/load/load.h"
#include "core/source/block_layout.h"
#include "core/source/document_text.h"
#include "core/source/empty_document.h"
#include "core/source/line_index.h"
#include "core/source/root_region.h"
#include "core/tree/forward_aliases.h"

namespace vesk {
namespace {

// Loads deep enough for any tree the emitter writes.
constexpr uint64_t kFindDepth = 1u << 20;

// Where the root of document `index` of `text` stands, and whether it has
// properties.
struct OldRoot {
  SourceRange range;
  bool has_properties = false;
};

std::optional<OldRoot> old_root(std::string_view text, std::optional<uint64_t> index) {
  auto roots = load_all_documents(text, /*resolve_merges=*/false, kFindDepth,
                                  /*allow_duplicate_keys=*/true);
  if (!roots.ok() || roots.value().empty()) return std::nullopt;
  const std::vector<Node>& all = roots.value();
  if (index && *index >= all.size()) return std::nullopt;
  const Node& root = all[index ? *index : all.size() - 1];
  const NodeMeta* meta = root.meta();
  if (meta == nullptr || !meta->source_range) return std::nullopt;
  return OldRoot{*meta->source_range, meta->anchor() || meta->tag()};
}

// Whether the root's comment may stand outside the lines that are
// replaced: comment lines above the root (those the replaced lines take
// in, between the root and properties on a line above it, are found again
// by lines_not_above), or the comment a block collection carries from the
// lines after it. A scalar's or flow collection's trailing comment shares
// its line and is written again with it.
bool comment_outside(const Node& root) {
  const NodeMeta* meta = root.meta();
  if (meta == nullptr || !meta->comment()) return false;
  if (meta->comment()->standalone) return true;
  if (const Mapping* mapping = root.as_mapping()) return !mapping->flow_style();
  if (const Sequence* sequence = root.as_sequence()) return !sequence->flow_style;
  return false;
}

// Lines a comment read from above the root may reach past: blank ones,
// the "---" marker and directives stand between its lines in the text.
bool is_between_comment_lines(std::string_view line) {
  if (line.find_first_not_of(" \t") == std::string_view::npos) return true;
  return line.starts_with('%') || line == "---" || line.starts_with("--- ");
}

// Of a standalone comment read from a text, the lines that do not stand
// in `above` (the text kept before the replaced lines): none when all of
// them do, somewhere there; else those after the longest first run of them
// that ends `above` (where blank, marker and directive lines may stand
// between them). A comment the root took from a key below it (its first
// entry went), or from between its properties and itself, stood inside
// the replaced lines, and is written anew.
std::optional<std::string> lines_not_above(const Comment& comment, std::string_view above) {
  const std::string_view written = comment.written.view();
  if (written.empty()) return std::nullopt;
  std::string kept;
  kept.reserve(above.size());
  for (const char c : above) {
    if (c != '\r') kept += c;
  }
  if (kept.find(written) != std::string::npos) return std::nullopt;
  std::vector<std::string_view> above_lines;
  for (size_t at = 0; at < kept.size();) {
    const size_t feed = kept.find('\n', at);
    const size_t end = feed == std::string::npos ? kept.size() : feed;
    above_lines.push_back(std::string_view(kept).substr(at, end - at));
    at = end + 1;
  }
  std::vector<size_t> line_ends;  // of `written`'s lines, line feed included
  for (size_t end = written.find('\n'); end != std::string_view::npos;
       end = written.find('\n', end + 1)) {
    line_ends.push_back(end + 1);
  }
  line_ends.push_back(written.size());
  const auto stands_at_end = [&](size_t count) {
    size_t line = above_lines.size();
    for (size_t i = count; i-- > 0;) {
      const size_t from = i == 0 ? 0 : line_ends[i - 1];
      std::string_view wanted = written.substr(from, line_ends[i] - from);
      if (wanted.ends_with('\n')) wanted.remove_suffix(1);
      while (line > 0 && above_lines[line - 1] != wanted &&
             is_between_comment_lines(above_lines[line - 1])) {
        --line;
      }
      if (line == 0 || above_lines[line - 1] != wanted) return false;
      --line;
    }
    return true;
  };
  size_t standing = 0;
  for (size_t count = line_ends.size(); count > 0; --count) {
    if (stands_at_end(count)) {
      standing = line_ends[count - 1];
      break;
    }
  }
  if (standing >= written.size()) return std::nullopt;
  return std::string(written.substr(standing));
}

bool first_line_ends_in_crlf(std::string_view text) {
  const size_t feed = text.find('\n');
  return feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r';
}

}  // namespace

Result<std::string, EmitError> write_document_anew(std::string_view text,
                                                   std::optional<uint64_t> index, Node& root,
                                                   const EmitOptions& options) {
  const bool empty_text = !index && empty_document_end(text).has_value();
  std::optional<OldRoot> old = empty_text ? std::nullopt : old_root(text, index);
  if (old && old->range.start == old->range.end) old.reset();
  LineIndex lines;
  RootRegion region;
  if (old) {
    lines = build_line_index(text);
    region = root_region(text, lines, old->range, old->has_properties);
  }
  // The comment lines above the root stay where they are, above the
  // marker and properties too, unless the region took them in (they stood
  // between the root and its properties).
  std::optional<Comment> set_aside;
  NodeMeta* meta = root.meta();
  if ((empty_text || old) && comment_outside(root)) {
    set_aside = *meta->comment();
    // The comment on the root's own line is written again with it.
    std::optional<Comment> trailing = set_aside->trailing;
    meta->comment() = std::move(trailing);
    if (old && set_aside->standalone) {
      if (std::optional<std::string> inside =
              lines_not_above(*set_aside, text.substr(0, region.start))) {
        Comment rest = *set_aside;
        rest.written = SharedText(*inside);
        meta->comment() = std::move(rest);
      }
    }
  }
  // Copies that merge keys hoisted may hold aliases of anchors written after
  // them.
  const std::optional<Node> expanded = expand_forward_aliases(root);
  // Its "<<" entries are written again where they still stand for the
  // pairs they brought in.
  EmitOptions with_merges = options;
  with_merges.keep_merge_keys = true;
  with_merges.source_text = text;
  Result<std::string, EmitError> emitted =
      emit_document(expanded ? *expanded : root, with_merges);
  if (set_aside) meta->comment() = std::move(*set_aside);
  if (!emitted) return emitted;
  std::string fresh = std::move(emitted).value();
  if (first_line_ends_in_crlf(text)) end_lines_with_crlf(fresh);

  if (empty_text) {
    // Comment lines and markers alone: the root goes after them.
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += first_line_ends_in_crlf(text) ? "\r\n" : "\n";
    out += fresh;
    return out;
  }
  if (!old) {
    // A document without content amid others gets the root where it ends,
    // after its marker and comment lines.
    std::optional<uint64_t> end = document_end(text, index);
    if (!end || *end > text.size()) return with_line_ends_of(text, std::move(fresh));
    // An end inside a line (after the marker, or a comment) moves past it.
    if (*end > 0 && text[*end - 1] != '\n') {
      const size_t feed = text.find('\n', *end);
      const std::string_view rest = text.substr(*end, feed == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : feed - *end);
      const size_t first = rest.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || rest[first] == '#') {
        end = feed == std::string_view::npos ? text.size() : feed + 1;
      }
    }
    std::string out(text.substr(0, *end));
    if (!out.empty() && out.back() != '\n') out += first_line_ends_in_crlf(text) ? "\r\n" : "\n";
    out += fresh;
    out.append(text.substr(*end));
    return out;
  }
  std::string out;
  out.reserve(text.size() + fresh.size());
  out.append(text.substr(0, region.start));
  out += root_region_text(region, std::move(fresh), root);
  out.append(text.substr(region.end));
  return out;
}

}  // namespace vesk
