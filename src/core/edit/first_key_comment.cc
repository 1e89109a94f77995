#include "core/edit/first_key_comment.h"

#include <optional>
#include <string>
#include <utility>

namespace vesk {
namespace {

// `text` after `before` on a line of its own, an empty one left out (the
// blank lines a comment's text does not show).
std::string joined(std::string_view before, std::string_view text) {
  if (before.empty()) return std::string(text);
  if (text.empty()) return std::string(before);
  std::string out(before);
  out += '\n';
  out += text;
  return out;
}

}  // namespace

void give_first_key_lines_to_mapping(Node& mapping) {
  Mapping* m = mapping.as_mapping();
  NodeMeta* own = mapping.meta();
  if (m == nullptr || m->flow_style() || m->pairs.empty() || own == nullptr) return;
  const PairKey key = m->pairs.begin().key();
  if (key->kind() == NodeKind::Scalar || key->kind() == NodeKind::Alias) return;
  const NodeMeta* meta = key->meta();
  if (meta == nullptr || !meta->comment() || !meta->comment()->standalone) return;
  // A comment after the mapping on its line (a block mapping carries one
  // from the lines after it) is no line above it.
  if (own->comment() && !own->comment()->standalone) return;
  Node bare = clone_node(*key);
  NodeMeta* bare_meta = bare.meta();
  Comment lines = *bare_meta->comment();
  std::optional<Comment> after;
  if (lines.trailing) after = std::move(*lines.trailing);
  lines.trailing.reset();
  bare_meta->comment() = std::move(after);
  // Equal keys differ in their comments alone: with it gone, the key may
  // equal another of the mapping's, and then stays as it is.
  if (!m->pairs.replace_key(0, std::move(bare))) return;
  if (!own->comment()) {
    own->comment() = std::move(lines);
    return;
  }
  // The mapping's lines stand first, the key's below them, as one run.
  Comment& whole = *own->comment();
  const std::string text = joined(whole.text.view(), lines.text.view());
  const std::string written = std::string(whole.written.view()) + std::string(lines.written.view());
  whole.text = SharedText(text);
  whole.written = SharedText(written);
}

}  // namespace vesk
