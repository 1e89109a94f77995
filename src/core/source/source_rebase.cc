#include "core/source/source_rebase.h"

#include <utility>
#include <vector>

#include "core/emit/scalar_writers.h"
#include "core/load/load.h"
#include "core/tree/node_search.h"

namespace vesk {
namespace {

constexpr uint64_t kRebaseDepth = 1u << 20;

bool is_plain_or_null(const Node& node) {
  if (node.kind() == NodeKind::Null) return true;
  const Scalar* scalar = node.as_scalar();
  return scalar != nullptr && scalar->style == ScalarNotation::Plain;
}

// Whether the text holds `mine` as the writers leave a plain text that
// cannot stay plain somewhere ("a: b", "x #c", several lines): in another
// style, with the same text. Such a text reads as text either way; a
// text that stays plain everywhere (a number, say) is no such case, since
// quotes would change what it reads as.
bool quoted_by_the_writer(const Node& mine, const Node& theirs) {
  const Scalar* plain = mine.as_scalar();
  const Scalar* written = theirs.as_scalar();
  if (plain == nullptr || written == nullptr || plain->style != ScalarNotation::Plain ||
      written->style == ScalarNotation::Plain) {
    return false;
  }
  const std::string_view text = plain->value.view();
  if (text != written->value.view()) return false;
  for (const ScalarContext context : {ScalarContext::Block, ScalarContext::BlockKey,
                                      ScalarContext::Flow, ScalarContext::FlowKey}) {
    if (!plain_allowed(text, context)) return true;
  }
  return false;
}

void take_meta(NodeMeta& to, const NodeMeta& from) {
  to.source_range = from.source_range;
  to.comment() = from.comment();
  // The text's "<<" entries are the ones the writers keep.
  to.set_merge_record(from.merge_record());
  to.set_inline_merge(from.shared_inline_merge());
}

// Counts again the items with ranges and the aliases of every sequence in
// `tree`.
void retally_sequences(Node& tree) {
  for_each_value(tree, [](Node& node) {
    if (Sequence* s = node.as_sequence()) {
      s->ranged_items = s->alias_items = 0;
      for (const Node& item : s->items) tally_item(*s, item);
    }
  });
}

bool adopt_all(Node& tree, const Node& fresh) {
  std::vector<std::pair<Node*, const Node*>> stack{{&tree, &fresh}};
  while (!stack.empty()) {
    auto [mine, theirs] = stack.back();
    stack.pop_back();
    const NodeKind kind = mine->kind();
    if (kind == NodeKind::Alias || theirs->kind() == NodeKind::Alias) {
      if (kind != theirs->kind() || mine->as_alias()->name != theirs->as_alias()->name) {
        return false;
      }
      continue;
    }
    if (kind == NodeKind::Scalar || kind == NodeKind::Null) {
      if (theirs->kind() != NodeKind::Scalar && theirs->kind() != NodeKind::Null) return false;
      if (is_plain_or_null(*mine) != is_plain_or_null(*theirs) &&
          !quoted_by_the_writer(*mine, *theirs)) {
        return false;
      }
      if (Scalar* scalar = mine->as_scalar()) {
        if (const Scalar* text = theirs->as_scalar()) {
          scalar->style = text->style;
          scalar->chomping = text->chomping;
        }
      }
      take_meta(*mine->meta(), *theirs->meta());
      continue;
    }
    if (kind != theirs->kind()) return false;
    if (Mapping* mapping = mine->as_mapping()) {
      const Mapping& other = *theirs->as_mapping();
      if (mapping->pairs.size() != other.pairs.size()) return false;
      mapping->set_flow_style(other.flow_style());
      take_meta(mapping->meta, other.meta);
      auto there = other.pairs.begin();
      for (auto here = mapping->pairs.begin(); here != mapping->pairs.end(); ++here, ++there) {
        // A key takes only its place and comment: what its hash is made of
        // must not change while the mapping indexes it.
        if (!key_eq(*here.key(), *there.key())) return false;
        // A short key that takes a place and no comment stays short.
        if (mapping->pairs.key_node(here) == nullptr && there.key()->meta() != nullptr &&
            there.key()->meta()->holds_only_range()) {
          mapping->pairs.set_key_range(here, there.key()->meta()->source_range);
          stack.emplace_back(&here.value(), &there->second);
          continue;
        }
        NodeMeta* key_meta = mapping->pairs.key_for_writing(here).meta();
        if (key_meta != nullptr && there.key()->meta() != nullptr) {
          take_meta(*key_meta, *there.key()->meta());
        }
        // An alias key's place in the text is its own (not in metadata).
        Alias* alias = mapping->pairs.key_for_writing(here).as_alias();
        const PairKey written_key = there.key();
        if (const Alias* written = written_key->as_alias(); alias != nullptr) {
          if (written == nullptr) return false;
          alias->key_range = written->key_range;
        }
        stack.emplace_back(&here.value(), &there->second);
      }
      continue;
    }
    Sequence& sequence = *mine->as_sequence();
    const Sequence& other = *theirs->as_sequence();
    if (sequence.items.size() != other.items.size()) return false;
    sequence.flow_style = other.flow_style;
    take_meta(sequence.meta, other.meta);
    // Each item takes the range of the one at its place there, and is an
    // alias where that one is.
    sequence.ranged_items = other.ranged_items;
    sequence.alias_items = other.alias_items;
    auto there = other.items.begin();
    for (Node& item : sequence.items) stack.emplace_back(&item, &*there++);
  }
  return true;
}

}  // namespace

bool adopt_source_ranges(Node& tree, const Node& fresh) {
  if (adopt_all(tree, fresh)) return true;
  // Some sequences took the counts of items whose ranges they did not.
  retally_sequences(tree);
  return false;
}

bool rebase_source_ranges(Node& tree, std::string_view text, std::optional<uint64_t> index) {
  const bool may_merge = text.find("<<") != std::string_view::npos;
  for (const bool resolve_merges : {true, false}) {
    if (!resolve_merges && !may_merge) break;
    auto roots = load_all_documents(text, resolve_merges, kRebaseDepth,
                                    /*allow_duplicate_keys=*/true);
    // A document loaded without resolving its merges may hold a "<<" that
    // merges nothing a resolving load takes ("<<: [1]"): the load without
    // them is the one to try.
    if (!roots.ok()) continue;
    std::vector<Node>& all = roots.value();
    if (all.empty() || (index && *index >= all.size())) return false;
    if (adopt_source_ranges(tree, all[index ? *index : all.size() - 1])) return true;
  }
  return false;
}

}  // namespace vesk
