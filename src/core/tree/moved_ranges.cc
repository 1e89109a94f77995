#include "core/tree/moved_ranges.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/tree/inline_merge.h"

namespace vesk {
namespace {

// The range moved back; none for one that began before the new text (no
// loaded tree has one, and a range that pointed elsewhere would be worse
// than none).
std::optional<SourceRange> moved(const SourceRange& range, uint64_t back) {
  if (range.start < back || range.end < range.start) return std::nullopt;
  return SourceRange{range.start - back, range.end - back};
}

void move_meta(NodeMeta& meta, uint64_t back) {
  if (meta.source_range) meta.source_range = moved(*meta.source_range, back);
  if (const MergeRecord* merge = meta.merge_record()) {
    MergeRecord record = *merge;
    record.offset = record.offset >= back ? record.offset - back : 0;
    meta.set_merge_record(&record);
  }
  if (const InlineMerge* merge = meta.inline_merge()) {
    // Shared with copies of the mapping: moved in a copy of its own.
    auto moved_merge = std::make_shared<InlineMerge>(
        InlineMerge{clone_node(merge->key), clone_node(merge->base),
                    merge->offset >= back ? merge->offset - back : 0});
    move_source_ranges_back(moved_merge->key, back);
    move_source_ranges_back(moved_merge->base, back);
    meta.set_inline_merge(std::move(moved_merge));
  }
}

}  // namespace

void move_source_ranges_back(Node& tree, uint64_t back) {
  if (back == 0) return;
  std::vector<Node*> pending;
  // A node's own offsets; a collection waits on `pending` for its children
  // (scalars, most of a tree, are done at once).
  auto visit = [&](Node& node) {
    if (NodeMeta* meta = node.meta()) move_meta(*meta, back);
    if (node.kind() == NodeKind::Mapping || node.kind() == NodeKind::Sequence) {
      pending.push_back(&node);
    }
  };
  visit(tree);
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (Mapping* mapping = node->as_mapping()) {
      for (auto it = mapping->pairs.begin(); it != mapping->pairs.end(); ++it) {
        // A key's place is no part of its hash: the mapping's index of its
        // keys stays right. A short key stays short.
        Node* key = mapping->pairs.key_node(it);
        if (key == nullptr) {
          if (const OptionalSourceRange range = it.key()->meta()->source_range) {
            mapping->pairs.set_key_range(it, moved(*range, back));
          }
        } else {
          if (Alias* alias = key->as_alias(); alias != nullptr && alias->key_range) {
            alias->key_range = moved(*alias->key_range, back);
          }
          visit(*key);
        }
        visit(it.value());
      }
    } else if (Sequence* sequence = node->as_sequence()) {
      for (Node& item : sequence->items) visit(item);
    }
  }
}

}  // namespace vesk
