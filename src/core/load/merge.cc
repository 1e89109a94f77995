#include "core/load/merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/load/copied_aliases.h"
#include "core/tree/inline_merge.h"
#include "core/tree/node_properties.h"
#include "core/tree/orphaned_aliases.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

// The pass's own lists hold room for a text of a few dozen mappings inside
// them: a small text with merges, the common case, then allocates for
// little but the copies themselves.
template <class T, size_t N>
using InlineVector = boost::container::small_vector<T, N>;

const Node& merge_probe() {
  static const Node probe = Scalar{SharedText("<<"), ScalarNotation::Plain, ChompingMode::Clip, {}};
  return probe;
}

// One collection on the walk stack. Mappings are numbered in the order the
// walk enters them (keys included), the same in both passes.
struct WalkFrame {
  Node* node;
  uint64_t ordinal = 0;  // mappings only
  size_t next = 0;       // sequence: next item; mapping: 2 * pair + (0 key, 1 value)
  bool in_key = false;   // the collection is (inside) a mapping key
  // What `enter` returned for the collection: the plan marks the lists of
  // "<<" keys with it.
  size_t mark = 0;
};
using WalkStack = InlineVector<WalkFrame, 16>;

// What the first pass learns: which anchored mappings each merging mapping
// takes from, and which mappings are taken from at all. Mappings are known by
// their number, so the plan is a few flat vectors: a text with merges pays
// no allocation per mapping.
struct MergePlan {
  static constexpr size_t kNone = SIZE_MAX;
  // One source of a merging mapping, and the next one in its list.
  struct SourceLink {
    uint64_t source;
    size_t next = kNone;
  };
  struct MappingPlan {
    // The mapping's sources in their order, as a chain in `links`.
    size_t first_link = kNone;
    size_t last_link = kNone;
    // The mapping this one was last listed as a source of: a source named
    // again in the same list adds nothing (all its keys are taken by then),
    // so "<<: [*a, *a, ...]" must not walk the same mapping over and over.
    uint64_t listed_for = UINT64_MAX;
    bool referenced = false;  // a source of some mapping
    // The "<<" value is a merge source through and through: the "<<" pair
    // goes even when it brings no new key.
    bool whole_source = false;
    bool open = true;  // the walk is still inside it
  };
  InlineVector<MappingPlan, 32> mappings;  // by number
  InlineVector<SourceLink, 16> links;
  bool any = false;  // some mapping merges
  // The first item of a "<<" list that is not a mapping, as the failure
  // names it.
  std::optional<std::string> refused;
  // What the aliases name before any merge, noted on the same walk.
  CopiedAliases copied_aliases;
  // Whether some mapping has an alias as a key, and for each anchor name the
  // texts of its definitions in the text's order (none for one on a
  // collection): an alias key is the key its anchored scalar's text is, so
  // a copy with such a key is hidden by an own key of that text and the
  // other way round. A name defined again has the text of the definition
  // the alias named (copied_aliases knows which); an edit that writes a
  // new own key in place of an alias key keeps the anchor on it, so names
  // defined again with the same text are common.
  bool alias_keys = false;
  std::unordered_map<std::string, std::vector<std::optional<SharedText>>> scalar_anchors;
  // Every mapping in the order the walk left it, which is the order the
  // merges go in: a mapping's own merges and those of everything inside it
  // come before anything merges it. A mapping's body stays where it is
  // while merges move the nodes that hold it, so the merge pass needs no
  // walk of its own.
  struct Closed {
    uint64_t ordinal;
    Mapping* mapping;
    bool in_key;
  };
  InlineVector<Closed, 32> closed;
};

// How the failure names an item of a "<<" list that is not a mapping.
std::string describe_merge_item(const Node& item, size_t number) {
  std::string text = "item " + std::to_string(number) + " of a \"<<\" list is not a mapping: ";
  if (const Alias* alias = item.as_alias()) {
    text += "*";
    text += alias->name;
    text += " names a node that is not a mapping";
  } else if (const Scalar* scalar = item.as_scalar()) {
    constexpr size_t kShownBytes = 40;
    const std::string_view value = scalar->value.view();
    text += "the scalar \"";
    text += value.substr(0, kShownBytes);
    if (value.size() > kShownBytes) text += "...";
    text += "\"";
  } else if (item.as_sequence() != nullptr) {
    text += "a sequence";
  } else {
    text += "an empty value";
  }
  return text;
}

// The plan's walk: pre-order through keys and values in document order,
// calling `enter(node, frames)` before a node's children and `leave(frame)`
// after them (collections only); what `enter` returns is the mark of the
// node's frame. A collection that `hint` does not enter, and that `enter`
// did not mark, is left right after it is entered: nothing below it
// matters to the plan.
template <class Enter, class Leave>
void walk_tree(Node& root, const MergeWalkHint& hint, Enter enter, Leave leave) {
  WalkStack frames;
  uint64_t next_ordinal = 0;
  auto visit = [&](Node& node, bool in_key) {
    const size_t mark = enter(node, frames);
    const void* body = nullptr;
    WalkFrame frame{&node, 0, 0, in_key, mark};
    if (const Mapping* mapping = node.as_mapping()) {
      frame.ordinal = next_ordinal++;
      body = mapping;
    } else if (const Sequence* sequence = node.as_sequence()) {
      body = sequence;
    } else {
      return;
    }
    if (mark != 0 || frames.empty() || hint.enters(body)) {
      frames.push_back(frame);
    } else {
      leave(frame);
    }
  };
  visit(root, false);
  while (!frames.empty()) {
    WalkFrame& f = frames.back();
    if (Sequence* s = f.node->as_sequence()) {
      if (f.next < s->items.size()) {
        const bool in_key = f.in_key;
        visit(s->items[f.next++], in_key);
        continue;
      }
    } else {
      MappingPairs& pairs = f.node->as_mapping()->pairs;
      if (f.next < 2 * pairs.size()) {
        auto it = pairs.nth(f.next / 2);
        const bool is_key = f.next % 2 == 0;
        const bool in_key = f.in_key || is_key;
        ++f.next;
        // A short key is a plain word and nothing else: no collection, alias
        // or anchor that either pass looks for, so the walk passes it over.
        Node* key = is_key ? pairs.key_node(it) : nullptr;
        if (is_key && key == nullptr) continue;
        visit(is_key ? *key : it.value(), in_key);
        continue;
      }
    }
    WalkFrame done = f;
    frames.pop_back();
    leave(done);
  }
}

MergePlan plan_merges(Node& root, const MergeWalkHint& hint) {
  MergePlan plan;
  // Anchor name -> ordinal of the mapping that bears it most recently, or
  // none when the latest node of that name is not a mapping.
  std::map<std::string, std::optional<uint64_t>, std::less<>> anchors;
  uint64_t next_ordinal = 0;

  auto source_of = [&](const Node& alias_node) -> std::optional<uint64_t> {
    const Alias* alias = alias_node.as_alias();
    if (alias == nullptr) return std::nullopt;
    auto found = anchors.find(alias->name);
    if (found == anchors.end() || !found->second) return std::nullopt;
    const uint64_t ordinal = *found->second;
    if (plan.mappings[ordinal].open) return std::nullopt;  // encloses the alias
    return ordinal;
  };
  // An alias of a mapping that encloses it: a mapping, though one that
  // has nothing to give yet.
  auto names_open_mapping = [&](const Node& alias_node) {
    const Alias* alias = alias_node.as_alias();
    if (alias == nullptr) return false;
    auto found = anchors.find(alias->name);
    return found != anchors.end() && found->second && plan.mappings[*found->second].open;
  };

  // Takes `source` into the plan of the mapping `target`, unless it is
  // listed for it already. (A source named again after a mapping inside the
  // same list named it costs a pass over its keys, which the budget
  // bounds.)
  auto add_source = [&](uint64_t target, uint64_t source) {
    MergePlan::MappingPlan& from = plan.mappings[source];
    if (from.listed_for == target) return;
    from.listed_for = target;
    from.referenced = true;
    MergePlan::MappingPlan& into = plan.mappings[target];
    const size_t link = plan.links.size();
    plan.links.push_back(MergePlan::SourceLink{source});
    if (into.last_link == MergePlan::kNone) {
      into.first_link = link;
    } else {
      plan.links[into.last_link].next = link;
    }
    into.last_link = link;
    plan.any = true;
  };
  // The sequences given as the value of a merge key: the mapping that
  // merges them, and whether every item so far was a merge source. Their
  // aliases are resolved one by one as the walk reaches them, so an anchor
  // defined by an earlier item of the same list counts. A list's frame is
  // marked with its place here plus one.
  struct MergeList {
    uint64_t target;
    bool all_sources = true;
  };
  InlineVector<MergeList, 4> merge_lists;

  walk_tree(
      root, hint,
      [&](Node& node, WalkStack& frames) -> size_t {
        const NodeMeta* meta = node.meta();
        // Most nodes are scalars without an anchor, outside any "<<" list:
        // they leave no note, and they neither are nor name a source.
        if ((node.kind() == NodeKind::Scalar || node.kind() == NodeKind::Null) &&
            !meta->anchor() && (frames.empty() || frames.back().mark == 0)) {
          return 0;
        }
        // Only aliases and anchored nodes leave a note; most nodes are
        // neither, and the test here is cheaper than the call.
        if (meta == nullptr || meta->anchor()) plan.copied_aliases.note_node(node);
        // A mapping is numbered before it can be named as a source below:
        // an inline mapping is a source of the mapping that merges it.
        std::optional<uint64_t> own_ordinal;
        if (node.as_mapping() != nullptr) {
          own_ordinal = next_ordinal++;
          plan.mappings.emplace_back();
        }
        size_t mark = 0;
        // The value of a merge key, or an item of such a value: an alias is
        // noted where it points now, before anything later in the document
        // redefines its name.
        auto source_here = [&]() -> std::optional<uint64_t> {
          return own_ordinal ? own_ordinal : source_of(node);
        };
        if (!frames.empty()) {
          const WalkFrame& parent = frames.back();
          const Mapping* m = parent.node->as_mapping();
          if (m != nullptr && !parent.in_key && parent.next % 2 == 0 &&
              is_merge_key_of(*m->pairs.nth(parent.next / 2 - 1))) {
            if (node.as_sequence() != nullptr) {
              merge_lists.push_back(MergeList{parent.ordinal});
              mark = merge_lists.size();
            } else if (auto s = source_here()) {
              add_source(parent.ordinal, *s);
              plan.mappings[parent.ordinal].whole_source = true;
            }
          } else if (parent.mark != 0) {
            MergeList& list = merge_lists[parent.mark - 1];
            if (auto s = source_here()) {
              add_source(list.target, *s);
            } else {
              list.all_sources = false;
              // A list names mappings only: anything else would be lost
              // without a word.
              if (!names_open_mapping(node) && !plan.refused) {
                plan.refused = describe_merge_item(node, parent.next);
              }
            }
          }
        }
        if (own_ordinal) {
          if (meta->anchor()) anchors[*meta->anchor()] = *own_ordinal;
        } else if (meta != nullptr && meta->anchor()) {
          anchors[*meta->anchor()] = std::nullopt;
        }
        if (meta != nullptr && meta->anchor()) {
          const Scalar* scalar = node.as_scalar();
          std::vector<std::optional<SharedText>>& texts = plan.scalar_anchors[*meta->anchor()];
          texts.push_back(scalar != nullptr ? std::optional<SharedText>(scalar->value)
                                            : std::nullopt);
        } else if (meta == nullptr && !frames.empty() && !frames.back().in_key &&
                   frames.back().node->as_mapping() != nullptr && frames.back().next % 2 == 1) {
          plan.alias_keys = true;
        }
        return mark;
      },
      [&](const WalkFrame& frame) {
        if (Mapping* mapping = frame.node->as_mapping()) {
          plan.mappings[frame.ordinal].open = false;
          plan.closed.push_back(MergePlan::Closed{frame.ordinal, mapping, frame.in_key});
        } else if (frame.mark != 0) {
          const MergeList& list = merge_lists[frame.mark - 1];
          if (list.all_sources) {
            plan.mappings[list.target].whole_source = true;
            plan.any = true;
          }
        }
      });
  plan.copied_aliases.end_notes();
  return plan;
}

// What the writers need to write the "<<" entry `key: value` again: the
// names of an alias or of a list of aliases. Any other source (a mapping
// written in place) leaves no record, and its copies are written instead.
std::optional<MergeRecord> record_of(const Node& key, const Node& value) {
  MergeRecord record;
  if (const Alias* alias = value.as_alias()) {
    record.add_source(alias->name);
  } else if (const Sequence* list = value.as_sequence()) {
    if (list->items.empty()) return std::nullopt;
    record.listed = true;
    for (const Node& item : list->items) {
      const Alias* alias = item.as_alias();
      if (alias == nullptr) return std::nullopt;
      record.add_source(alias->name);
    }
  } else {
    return std::nullopt;
  }
  if (const NodeMeta* meta = key.meta(); meta != nullptr && meta->source_range) {
    record.offset = meta->source_range->start;
  }
  const Alias* alias = value.as_alias();
  const std::optional<Comment>& comment =
      alias != nullptr ? alias->comment : value.as_sequence()->meta.comment();
  if (comment && !comment->standalone) record.comment = *comment;
  return record;
}

// The "<<" value `value` the text wrote in place, kept for the writers
// (inline_merge.h) where writing it again defines its own anchor alone and
// names nothing: a mapping with no alias, "<<" entry or other anchor
// inside it. Null otherwise.
std::shared_ptr<const InlineMerge> inline_merge_of(const Node& key, const Node& value) {
  if (value.as_mapping() == nullptr) return nullptr;
  std::vector<const Node*> pending{&value};
  WalkKeys keys;
  while (!pending.empty()) {
    const Node* here = pending.back();
    pending.pop_back();
    if (here->as_alias() != nullptr) return nullptr;
    const NodeMeta* meta = here->meta();
    if (here != &value && meta != nullptr && meta->anchor()) return nullptr;
    if (const Mapping* m = here->as_mapping()) {
      if (m->meta.merge_record() != nullptr || m->meta.inline_merge() != nullptr) return nullptr;
      for (const auto& pair : m->pairs) {
        if (is_merge_key(*key_of(pair))) return nullptr;
        pending.push_back(keys.hold(pair));
        pending.push_back(&pair.second);
      }
    } else if (const Sequence* s = here->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  uint64_t offset = 0;
  if (const NodeMeta* meta = key.meta(); meta != nullptr && meta->source_range) {
    offset = meta->source_range->start;
  }
  return std::make_shared<const InlineMerge>(InlineMerge{clone_node(key), clone_node(value), offset});
}

// Keeps on `target` what the writers need of its "<<" entry `key: value`.
void keep_merge_entry(Mapping& target, const Node& key, const Node& value) {
  const std::optional<MergeRecord> record = record_of(key, value);
  target.meta.set_merge_record(record ? &*record : nullptr);
  target.meta.set_inline_merge(record ? nullptr : inline_merge_of(key, value));
}

}  // namespace

uint64_t merge_copy_budget(uint64_t text_size) {
  constexpr uint64_t kLeastBytes = uint64_t{32} << 20;
  const uint64_t scaled = text_size > UINT64_MAX / 100 ? UINT64_MAX : text_size * 100;
  return std::max(scaled, kLeastBytes) / kCopiedNodeBytes;
}

bool is_merge_key(const Node& key) {
  // Asked of every key of a text with merges: most fail on their text.
  const Scalar* scalar = key.as_scalar();
  return scalar != nullptr && scalar->value.view() == "<<" && node_eq(key, merge_probe());
}

bool has_merge_key_text(const Node& key) {
  const Scalar* s = key.as_scalar();
  return s != nullptr && s->value.view() == "<<";
}

bool repeats_merge_entry(const Mapping& mapping, std::string_view key_text) {
  return key_text == "<<" && mapping.meta.merge_record() != nullptr;
}

std::optional<LoadError> resolve_merge_keys(Node& root) {
  uint64_t budget = merge_copy_budget(count_nodes(root));
  return resolve_merge_keys(root, budget);
}

std::optional<LoadError> resolve_merge_keys(Node& root, uint64_t& budget) {
  return resolve_merge_keys(root, budget, MergeWalkHint::walks_all());
}

std::optional<LoadError> resolve_merge_keys(Node& root, uint64_t& budget,
                                            const MergeWalkHint& hint) {
  MergePlan plan = plan_merges(root, hint);
  if (plan.refused) return LoadError::message(std::move(*plan.refused));
  if (!plan.any) return std::nullopt;
  CopiedAliases& copied_aliases = plan.copied_aliases;

  bool over_budget = false;
  // Takes `n` nodes from the budget; false (and stays false) once spent.
  auto spend = [&](uint64_t n) {
    if (over_budget || n > budget) {
      over_budget = true;
      return false;
    }
    budget -= n;
    return true;
  };
  // The mappings that are merged from, by ordinal, once fully merged. They
  // are read in place, not copied: a mapping is changed only by its own
  // merge, which comes before anything merges it, and moving a node keeps
  // its mapping where it is; a source that goes with its "<<" pair is named
  // by no later alias unless it defines an anchor, and then it is kept.
  // With each, where the sizes of its keys and values begin in
  // `pair_sizes` (key, value, key, ...): a source merged into many mappings
  // is counted once.
  struct Source {
    const Mapping* mapping = nullptr;
    size_t first_size = 0;
  };
  InlineVector<Source, 32> sources_at(plan.mappings.size());
  InlineVector<uint64_t, 64> pair_sizes;
  // The values of the "<<" pairs that went which define anchors: a source
  // written in place may anchor a node that no copy took in (its key was the
  // target's own) while an alias later in the text names it.
  Sequence dropped_anchors;
  auto drop_merge_value = [&](Node& value) {
    // Mostly an alias, which defines nothing: no walk for it.
    if (value.as_alias() == nullptr && defines_anchor(value)) {
      dropped_anchors.items.push_back(std::move(value));
    }
  };

  // The sources of a merging mapping, from the first link of its chain.
  auto each_source = [&](size_t first_link, auto visit) {
    for (size_t link = first_link; link != MergePlan::kNone; link = plan.links[link].next) {
      const Source& source = sources_at[plan.links[link].source];
      if (source.mapping != nullptr && !visit(source)) return;
    }
  };
  // The merged pairs of one mapping, in their order, then its own: reused
  // from one merge to the next.
  std::vector<MappingPairs::value_type> pairs;
  auto merge_into = [&](Mapping& target, size_t first_link, bool whole_source) {
    // Room for every pair at once: the pairs are moved as they come, and
    // growing would move them all again.
    size_t most = target.pairs.size();
    size_t source_count = 0;
    each_source(first_link, [&](const Source& source) {
      most += source.mapping->pairs.size();
      ++source_count;
      return true;
    });
    // The keys of one mapping are distinct: only a key of a later source
    // may repeat one taken already, and only then are the taken keys
    // looked up (in `merged`, which holds them while more sources come).
    const bool several = source_count > 1;
    MappingPairs merged;
    // With alias keys, the texts of the keys the mapping holds or took, and
    // of the alias keys among them (other keys compare as keys do).
    std::unordered_set<std::string_view> key_texts;
    std::unordered_set<std::string_view> alias_texts;
    // The sets keep views: a scalar key's text as its mapping keeps it
    // (scalar_key_text), not that of a node a PairKey made again.
    auto text_of_key = [&](const MappingPairs::value_type& pair) -> std::optional<std::string_view> {
      if (std::optional<std::string_view> text = scalar_key_text(pair)) return text;
      if (const Alias* alias = key_of(pair)->as_alias()) {
        auto found = plan.scalar_anchors.find(alias->name);
        if (found == plan.scalar_anchors.end()) return std::nullopt;
        const std::vector<std::optional<SharedText>>& texts = found->second;
        std::optional<uint64_t> named;
        if (texts.size() == 1) {
          named = 0;
        } else {
          named = copied_aliases.definition_named(*alias);
        }
        if (named && *named < texts.size() && texts[*named]) return texts[*named]->view();
      }
      return std::nullopt;
    };
    auto note_key = [&](const MappingPairs::value_type& pair) {
      if (auto text = text_of_key(pair)) {
        key_texts.insert(*text);
        if (key_of(pair)->as_alias() != nullptr) alias_texts.insert(*text);
      }
    };
    if (plan.alias_keys) {
      for (const auto& pair : target.pairs) note_key(pair);
    }
    pairs.clear();
    pairs.reserve(most);
    each_source(first_link, [&](const Source& source) {
      size_t size_at = source.first_size;
      for (const auto& pair : source.mapping->pairs) {
        const Node& value = pair.second;
        const uint64_t key_size = pair_sizes[size_at];
        const uint64_t value_size = pair_sizes[size_at + 1];
        size_at += 2;
        // Looking a key up costs as much as copying it, so a key that is
        // passed over is paid for too: otherwise many sources sharing
        // their keys would cost time without end and nothing from the
        // budget.
        if (!spend(key_size)) return false;
        // The target still holds its "<<" pair, so a source's unresolved
        // "<<" is never taken.
        if (target.pairs.contains(pair.first) || (several && merged.contains(pair.first))) {
          continue;
        }
        if (plan.alias_keys) {
          const std::optional<std::string_view> text = text_of_key(pair);
          if (text && (pair.first.is_alias() ? key_texts : alias_texts).contains(*text)) {
            continue;
          }
          note_key(pair);
        }
        if (!spend(value_size)) return false;
        // A copy has no place in the text; a short key stays short.
        KeySlot key_copy;
        if (const Node* key = key_node_of(pair)) {
          key_copy = copied_aliases.copy_of(*key);
        } else {
          key_copy = pair.first.clone();
          key_copy.set_range(std::nullopt);
        }
        Node value_copy = copied_aliases.copy_of(value);
        if (several) {
          merged.try_emplace(std::move(key_copy), std::move(value_copy));
        } else {
          pairs.emplace_back(std::move(key_copy), std::move(value_copy));
        }
      }
      return true;
    });
    if (over_budget) return;
    // `merged` is dropped right after; its keys may be moved from.
    for (auto it = merged.begin(); it != merged.end(); ++it) {
      pairs.emplace_back(merged.take_key(it), std::move(it.value()));
    }
    if (pairs.empty()) {
      // Nothing new taken in: a "<<" whose value is a merge source goes all
      // the same; one whose value merges nothing is an ordinary pair.
      if (whole_source) {
        auto merge_pair = std::find_if(target.pairs.begin(), target.pairs.end(),
                                       [](const auto& pair) { return is_merge_key_of(pair); });
        if (merge_pair != target.pairs.end()) {
          keep_merge_entry(target, *merge_pair.key(), merge_pair->second);
          drop_merge_value(merge_pair.value());
          target.pairs.erase(merge_pair);
        }
      }
      return;
    }
    for (auto it = target.pairs.begin(); it != target.pairs.end(); ++it) {
      if (is_merge_key_of(*it)) {
        keep_merge_entry(target, *it.key(), it->second);
        drop_merge_value(it.value());
        continue;
      }
      // `target.pairs` is replaced right after; its keys may be moved from.
      pairs.emplace_back(target.pairs.take_key(it), std::move(it.value()));
    }
    // No key was taken that the mapping holds itself.
    target.pairs = MappingPairs();
    target.pairs.adopt_distinct_pairs(pairs);
    pairs.clear();
  };

  for (const MergePlan::Closed& closed : plan.closed) {
    if (over_budget) break;
    const MergePlan::MappingPlan& mapping_plan = plan.mappings[closed.ordinal];
    if (!closed.in_key &&
        (mapping_plan.first_link != MergePlan::kNone || mapping_plan.whole_source)) {
      merge_into(*closed.mapping, mapping_plan.first_link, mapping_plan.whole_source);
    }
    if (mapping_plan.referenced && !over_budget) {
      // Charged as the copy it once was (the mapping and all its nodes),
      // so that the budget stays what it was.
      const size_t first_size = pair_sizes.size();
      uint64_t size = 1;
      for (const auto& pair : closed.mapping->pairs) {
        const Node* key = key_node_of(pair);
        const Node& value = pair.second;
        // A short key is one scalar.
        pair_sizes.push_back(key != nullptr ? count_nodes(*key) : 1);
        pair_sizes.push_back(count_nodes(value));
        size += pair_sizes[pair_sizes.size() - 2] + pair_sizes.back();
      }
      if (spend(size)) {
        sources_at[closed.ordinal] = Source{closed.mapping, first_size};
      } else {
        pair_sizes.resize(first_size);
      }
    }
  }
  if (over_budget) return LoadError::message(std::string(kMergeBudgetMessage));
  const Node dropped(std::move(dropped_anchors));
  if (!copied_aliases.settle(root, dropped, budget)) {
    return LoadError::message(std::string(kMergeBudgetMessage));
  }
  // An alias of an anchor that went with its "<<" pair becomes a copy of the
  // anchored node, as the text gives it.
  if (!dropped.as_sequence()->items.empty()) rescue_orphaned_aliases(root, dropped, false);
  return std::nullopt;
}

}  // namespace vesk
