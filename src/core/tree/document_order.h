// A walk of a tree in the order its text is written, for the passes that
// must see anchors before the aliases that name them.
#ifndef VESK_CORE_TREE_DOCUMENT_ORDER_H_
#define VESK_CORE_TREE_DOCUMENT_ORDER_H_

#include <cstddef>
#include <vector>

#include "core/tree/node.h"
#include "core/tree/walk_keys.h"

namespace vesk {

// One collection on the walk, with where it has got to. Keys are walked
// before their values, in document order.
struct DocumentOrderFrame {
  const Node* node;
  MappingPairs::const_iterator pair{};
  size_t index = 0;       // the pair (mapping) or item (sequence) next
  bool at_value = false;  // mapping: the key of `pair` is walked
  // A mapping whose "<<" entry is still to be placed: at the pair `at`.
  bool pending = false;
  size_t at = 0;
};

// Walks `root` in the order its text is written, calling `enter(node)`
// before a node's contents (false stops the walk), `place(frame)` when a
// mapping frame is about to walk the pair at frame.index (and once at its
// end) and `leave(node)` after a collection's contents. `skip_pair(frame)`
// passes over the pair about to be walked.
template <class Enter, class Place, class Leave, class SkipPair>
void walk_in_document_order(const Node& root, Enter enter, Place place, Leave leave, SkipPair skip_pair) {
  std::vector<DocumentOrderFrame> frames;
  WalkKeys keys;
  auto visit = [&](const Node& node) {
    if (!enter(node, frames)) return false;
    if (const Mapping* m = node.as_mapping()) {
      DocumentOrderFrame f{&node};
      f.pair = m->pairs.begin();
      frames.push_back(f);
    } else if (node.as_sequence() != nullptr) {
      frames.push_back(DocumentOrderFrame{&node});
    }
    return true;
  };
  if (!visit(root)) return;
  while (!frames.empty()) {
    DocumentOrderFrame& f = frames.back();
    if (const Sequence* s = f.node->as_sequence()) {
      if (f.index < s->items.size()) {
        const Node& item = s->items[f.index++];
        if (!visit(item)) return;
        continue;
      }
    } else {
      const Mapping& m = *f.node->as_mapping();
      if (!f.at_value) place(f);
      DocumentOrderFrame& g = frames.back();
      if (g.pair != m.pairs.end()) {
        if (!g.at_value && skip_pair(g)) {
          ++g.pair;
          ++g.index;
          continue;
        }
        const Node& next = g.at_value ? g.pair->second : *keys.hold(*g.pair);
        if (g.at_value) {
          ++g.pair;
          ++g.index;
        }
        g.at_value = !g.at_value;
        if (!visit(next)) return;
        continue;
      }
    }
    const Node* done = frames.back().node;
    frames.pop_back();
    leave(*done);
  }
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_DOCUMENT_ORDER_H_
