// The memory a loaded document tree takes, against its text, and where it
// goes. Run by hand on texts written by bench_texts.py:
//
//   build/<dir>/bench/core_tree_memory config.yaml records.yaml
//
// The total is the growth of the allocator's bytes in use (glibc's mallinfo2,
// chunk headers included) across load_document; the breakdown walks the tree
// and asks the allocator for each allocation's size (malloc_usable_size,
// plus the eight-byte chunk header; for what the tree slab holds, the size
// rounded to eight), so "rounding" is what the allocator adds to the bytes
// asked for. What the walk cannot see (key indexes, comments, anchors and
// tags, the unused ends of slab chunks) is the rest.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/load/load.h"
#include "core/tree/node.h"
#include "core/tree/tree_slab.h"
#include "core/tree/walk_keys.h"

namespace {

constexpr size_t kChunkHeader = sizeof(size_t);

size_t bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What an allocation of `asked` bytes cut from the tree slab takes.
size_t slab_footprint(size_t asked) { return (asked + 7) & ~size_t{7}; }

size_t footprint(const void* allocation) {
  return allocation == nullptr ? 0 : malloc_usable_size(const_cast<void*>(allocation)) + kChunkHeader;
}

struct Breakdown {
  size_t pair_nodes = 0;     // 2 * sizeof(Node) per pair
  size_t item_nodes = 0;     // sizeof(Node) per item
  size_t body_slack = 0;     // body allocations beyond their live nodes
  size_t boxes = 0;          // the bytes asked for Mapping/Sequence/Alias objects
  size_t box_rounding = 0;   // what the allocator adds to them
  size_t heap_texts = 0;     // the bytes asked for long texts
  size_t text_rounding = 0;  // what the allocator adds to them
  size_t mappings = 0, sequences = 0, scalars = 0, long_texts = 0;
  size_t source_runs = 0;  // texts that point into the loaded text
  size_t chunked = 0;  // sequences whose items are not one allocation
  size_t keys = 0;
  size_t plain_keys = 0;  // keys a sixteen-byte key form could hold, see fits_short_key
};

// Whether `key` could be kept in sixteen bytes instead of a node: a plain
// scalar of up to eleven bytes with nothing but a range, whose length is the
// text's, starting below 4 GiB (the text, its length and the start, from
// which the whole node can be made again). The figure the bench prints for
// such a form: pairs of a 16-byte key and a value node, plus a node of its
// own for every other key.
constexpr size_t kShortKeyBytes = 16;
bool fits_short_key(const vesk::Node& key) {
  const vesk::Scalar* s = key.as_scalar();
  if (s == nullptr || s->style != vesk::ScalarNotation::Plain ||
      s->chomping != vesk::ChompingMode::Clip || s->value.view().size() > 11) {
    return false;
  }
  const vesk::NodeMeta& meta = s->meta;
  if (meta.comment() || meta.anchor() || meta.tag() || meta.text_as_written() != nullptr) {
    return false;
  }
  if (!meta.source_range) return true;
  const vesk::SourceRange range = *meta.source_range;
  return range.start <= UINT32_MAX - 1 && range.end - range.start == s->value.view().size();
}

void add_text(const vesk::SharedText& text, std::unordered_set<const void*>& seen, Breakdown& b) {
  const std::string_view view = text.view();
  if (view.size() <= vesk::SharedText::kInlineCapacity) return;
  if (text.points_into_source()) {
    ++b.source_runs;
    return;
  }
  // A long text's allocation is a four-byte count, then the bytes.
  const void* block = view.data() - sizeof(uint32_t);
  if (!seen.insert(block).second) return;
  ++b.long_texts;
  const size_t asked = view.size() + sizeof(uint32_t);
  b.heap_texts += asked;
  const bool in_slab = asked <= vesk::tree_slab::kMaxSize;
  b.text_rounding += (in_slab ? slab_footprint(asked) : footprint(block)) - asked;
}

void add_box(size_t asked, Breakdown& b) {
  b.boxes += asked;
  b.box_rounding += slab_footprint(asked) - asked;
}

Breakdown walk(const vesk::Node& root) {
  Breakdown b;
  std::unordered_set<const void*> seen;
  std::vector<const vesk::Node*> stack{&root};
  vesk::WalkKeys keys;
  while (!stack.empty()) {
    const vesk::Node& node = *stack.back();
    stack.pop_back();
    if (const vesk::Scalar* s = node.as_scalar()) {
      ++b.scalars;
      add_text(s->value, seen, b);
    } else if (const vesk::Mapping* m = node.as_mapping()) {
      ++b.mappings;
      add_box(sizeof(vesk::Mapping), b);
      const size_t live = m->pairs.size() * 2 * sizeof(vesk::Node);
      b.pair_nodes += live;
      // The room for pairs not in use; the word of a large mapping's index
      // and the allocator's rounding of large arrays show in the rest.
      b.body_slack += (m->pairs.capacity() - m->pairs.size()) * 2 * sizeof(vesk::Node);
      for (const auto& pair : m->pairs) {
        ++b.keys;
        if (fits_short_key(*key_of(pair))) ++b.plain_keys;
        stack.push_back(keys.hold(pair));
        stack.push_back(&pair.second);
      }
    } else if (const vesk::Sequence* q = node.as_sequence()) {
      ++b.sequences;
      add_box(sizeof(vesk::Sequence), b);
      const size_t live = q->items.size() * sizeof(vesk::Node);
      b.item_nodes += live;
      if (q->items.chunked()) {
        ++b.chunked;
      } else if (!q->items.empty()) {
        b.body_slack += footprint(&q->items[0]) - live;
      }
      for (const vesk::Node& item : q->items) stack.push_back(&item);
    } else if (node.as_alias() != nullptr) {
      add_box(sizeof(vesk::Alias), b);
    }
  }
  return b;
}

void row(const char* what, int64_t bytes, size_t text_size) {
  std::printf("  %-34s %12lld  %5.2fx\n", what, static_cast<long long>(bytes),
              static_cast<double>(bytes) / static_cast<double>(text_size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  std::printf("sizeof: Node %zu, Mapping %zu, Sequence %zu, Alias %zu\n", sizeof(vesk::Node),
              sizeof(vesk::Mapping), sizeof(vesk::Sequence), sizeof(vesk::Alias));
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Held as an editable document holds its text, whose texts may then
    // point into it: the text itself is not counted.
    const auto text_held = std::make_shared<const std::string>(buffer.str());
    const std::string& text = *text_held;
    const size_t before = bytes_in_use();
    vesk::Result<vesk::Node, vesk::LoadError> tree =
        vesk::load_document(text, false, 1000, false, vesk::SourceHold(text_held));
    const size_t total = bytes_in_use() - before;
    if (!tree.ok()) {
      std::fprintf(stderr, "%s: load failed\n", argv[i]);
      return 1;
    }
    const Breakdown b = walk(tree.value());
    const size_t seen = b.pair_nodes + b.item_nodes + b.body_slack + b.boxes + b.box_rounding +
                        b.heap_texts + b.text_rounding;
    std::printf("%s: %zu bytes of text; %zu mappings, %zu sequences (%zu chunked), "
                "%zu scalars, %zu long texts, %zu texts in the source\n",
                argv[i], text.size(), b.mappings, b.sequences, b.chunked, b.scalars,
                b.long_texts, b.source_runs);
    const auto n = [](size_t v) { return static_cast<int64_t>(v); };
    row("tree (allocator bytes in use)", n(total), text.size());
    row("pair nodes", n(b.pair_nodes), text.size());
    row("item nodes", n(b.item_nodes), text.size());
    row("body slack and rounding", n(b.body_slack), text.size());
    row("boxes", n(b.boxes), text.size());
    row("box rounding", n(b.box_rounding), text.size());
    row("heap texts", n(b.heap_texts), text.size());
    row("heap text rounding", n(b.text_rounding), text.size());
    row("rest (indexes, metadata)", n(total) - n(seen), text.size());
    const size_t short_pairs = b.keys * (kShortKeyBytes + sizeof(vesk::Node)) +
                               (b.keys - b.plain_keys) * sizeof(vesk::Node);
    std::printf("  %zu of %zu keys fit a %zu-byte key form: pair nodes would be %.2fx, the tree "
                "%.2fx\n",
                b.plain_keys, b.keys, kShortKeyBytes,
                static_cast<double>(short_pairs) / static_cast<double>(text.size()),
                static_cast<double>(total - b.pair_nodes + short_pairs) /
                    static_cast<double>(text.size()));
  }
  return 0;
}
