#include "core/load/merge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/load/copied_aliases.h"
#include "core/tree/node_properties.h"
#include "core/tree/orphaned_aliases.h"

namespace vesk {
namespace {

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
};

// What the first pass learns: which anchored mappings each merging mapping
// takes from, and which mappings are taken from at all.
struct MergePlan {
  std::unordered_map<uint64_t, std::vector<uint64_t>> sources;  // merging mapping -> sources
  std::vector<bool> referenced;                                 // by mapping ordinal
  // Merging mappings whose "<<" value is a merge source through and
  // through: their "<<" pair goes even when it brings no new key.
  std::unordered_set<uint64_t> whole_sources;
  // The first item of a "<<" list that is not a mapping, as the failure
  // names it.
  std::optional<std::string> refused;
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

// The walk shared by both passes: pre-order through keys and values in
// document order, calling `enter(node, frames)` before a node's children
// and `leave(frame)` after them (collections only).
template <class Enter, class Leave>
void walk_tree(Node& root, Enter enter, Leave leave) {
  std::vector<WalkFrame> frames;
  uint64_t next_ordinal = 0;
  auto visit = [&](Node& node, bool in_key) {
    enter(node, frames);
    if (node.as_mapping() != nullptr) {
      frames.push_back(WalkFrame{&node, next_ordinal++, 0, in_key});
    } else if (node.as_sequence() != nullptr) {
      frames.push_back(WalkFrame{&node, 0, 0, in_key});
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
        // Keys are never changed by either pass.
        visit(is_key ? const_cast<Node&>(it->first) : it.value(), in_key);
        continue;
      }
    }
    WalkFrame done = f;
    frames.pop_back();
    leave(done);
  }
}

MergePlan plan_merges(Node& root) {
  MergePlan plan;
  // Anchor name -> ordinal of the mapping that bears it most recently, or
  // none when the latest node of that name is not a mapping.
  std::map<std::string, std::optional<uint64_t>, std::less<>> anchors;
  std::vector<bool> open;
  uint64_t next_ordinal = 0;

  auto source_of = [&](const Node& alias_node) -> std::optional<uint64_t> {
    const Alias* alias = alias_node.as_alias();
    if (alias == nullptr) return std::nullopt;
    auto found = anchors.find(alias->name);
    if (found == anchors.end() || !found->second) return std::nullopt;
    const uint64_t ordinal = *found->second;
    if (open[ordinal]) return std::nullopt;  // encloses the alias
    return ordinal;
  };
  // An alias of a mapping that encloses it: a mapping, though one that
  // has nothing to give yet.
  auto names_open_mapping = [&](const Node& alias_node) {
    const Alias* alias = alias_node.as_alias();
    if (alias == nullptr) return false;
    auto found = anchors.find(alias->name);
    return found != anchors.end() && found->second && open[*found->second];
  };

  // Takes `source` into the plan of the mapping `target`. A source named
  // again adds nothing (all its keys are taken by then), so it is listed
  // once: "<<: [*a, *a, ...]" must not walk the same mapping over and over.
  std::set<std::pair<uint64_t, uint64_t>> listed;  // (target, source)
  auto add_source = [&](uint64_t target, uint64_t source) {
    if (!listed.emplace(target, source).second) return;
    plan.sources[target].push_back(source);
    plan.referenced[source] = true;
  };
  // The sequences given as the value of a merge key: the mapping that
  // merges them, and whether every item so far was a merge source. Their
  // aliases are resolved one by one as the walk reaches them, so an anchor
  // defined by an earlier item of the same list counts.
  struct MergeList {
    uint64_t target;
    bool all_sources = true;
  };
  std::unordered_map<const Node*, MergeList> merge_lists;

  walk_tree(
      root,
      [&](Node& node, std::vector<WalkFrame>& frames) {
        const NodeMeta* meta = node.meta();
        // A mapping is numbered before it can be named as a source below:
        // an inline mapping is a source of the mapping that merges it.
        std::optional<uint64_t> own_ordinal;
        if (node.as_mapping() != nullptr) {
          own_ordinal = next_ordinal++;
          open.push_back(true);
          plan.referenced.push_back(false);
        }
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
              is_merge_key((m->pairs.begin() + static_cast<std::ptrdiff_t>(parent.next / 2 - 1))->first)) {
            if (node.as_sequence() != nullptr) {
              merge_lists.emplace(&node, MergeList{parent.ordinal});
            } else if (auto s = source_here()) {
              add_source(parent.ordinal, *s);
              plan.whole_sources.insert(parent.ordinal);
            }
          } else if (parent.node->as_sequence() != nullptr) {
            auto list = merge_lists.find(parent.node);
            if (list != merge_lists.end()) {
              if (auto s = source_here()) {
                add_source(list->second.target, *s);
              } else {
                list->second.all_sources = false;
                // A list names mappings only: anything else would be lost
                // without a word.
                if (!names_open_mapping(node) && !plan.refused) {
                  plan.refused = describe_merge_item(node, parent.next);
                }
              }
            }
          }
        }
        if (own_ordinal) {
          if (meta->anchor()) anchors[*meta->anchor()] = *own_ordinal;
        } else if (meta != nullptr && meta->anchor()) {
          anchors[*meta->anchor()] = std::nullopt;
        }
      },
      [&](const WalkFrame& frame) {
        if (frame.node->as_mapping() != nullptr) {
          open[frame.ordinal] = false;
        } else if (auto list = merge_lists.find(frame.node); list != merge_lists.end()) {
          if (list->second.all_sources) plan.whole_sources.insert(list->second.target);
        }
      });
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
  return record;
}

}  // namespace

uint64_t merge_copy_budget(uint64_t text_size) {
  constexpr uint64_t kLeastBytes = uint64_t{32} << 20;
  const uint64_t scaled = text_size > UINT64_MAX / 100 ? UINT64_MAX : text_size * 100;
  return std::max(scaled, kLeastBytes) / kCopiedNodeBytes;
}

bool is_merge_key(const Node& key) { return node_eq(key, merge_probe()); }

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
  MergePlan plan = plan_merges(root);
  if (plan.refused) return LoadError::message(std::move(*plan.refused));
  if (plan.sources.empty() && plan.whole_sources.empty()) return std::nullopt;
  CopiedAliases copied_aliases = CopiedAliases::note(root);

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
  std::unordered_map<uint64_t, const Mapping*> sources_at;
  // The values of the "<<" pairs that went which define anchors: a source
  // written in place may anchor a node that no copy took in (its key was the
  // target's own) while an alias later in the text names it.
  Sequence dropped_anchors;
  auto drop_merge_value = [&](Node& value) {
    if (defines_anchor(value)) dropped_anchors.items.push_back(std::move(value));
  };

  auto merge_into = [&](Mapping& target, const std::vector<uint64_t>& sources,
                        bool whole_source) {
    MappingPairs merged;
    for (uint64_t source : sources) {
      auto found = sources_at.find(source);
      if (found == sources_at.end()) continue;
      for (const auto& [key, value] : found->second->pairs) {
        // Looking a key up costs as much as copying it, so a key that is
        // passed over is paid for too: otherwise many sources sharing
        // their keys would cost time without end and nothing from the
        // budget.
        const uint64_t key_size = count_nodes(key);
        if (!spend(key_size)) return;
        // The target still holds its "<<" pair, so a source's unresolved
        // "<<" is never taken.
        if (target.pairs.contains(key) || merged.contains(key)) continue;
        if (!spend(count_nodes(value))) return;
        Node key_copy = clone_node(key);
        Node value_copy = clone_node(value);
        clear_source_ranges(key_copy);
        clear_source_ranges(value_copy);
        copied_aliases.copied(key, key_copy);
        copied_aliases.copied(value, value_copy);
        merged.emplace(std::move(key_copy), std::move(value_copy));
      }
    }
    if (merged.empty()) {
      // Nothing new taken in: a "<<" whose value is a merge source goes all
      // the same; one whose value merges nothing is an ordinary pair.
      if (whole_source) {
        auto merge_pair = std::find_if(target.pairs.begin(), target.pairs.end(),
                                       [](const auto& pair) { return is_merge_key(pair.first); });
        if (merge_pair != target.pairs.end()) {
          const std::optional<MergeRecord> record = record_of(merge_pair->first, merge_pair->second);
          target.meta.set_merge_record(record ? &*record : nullptr);
          drop_merge_value(merge_pair.value());
          target.pairs.erase(merge_pair);
        }
      }
      return;
    }
    merged.reserve(merged.size() + target.pairs.size() - 1);
    for (auto it = target.pairs.begin(); it != target.pairs.end(); ++it) {
      if (is_merge_key(it->first)) {
        const std::optional<MergeRecord> record = record_of(it->first, it->second);
        target.meta.set_merge_record(record ? &*record : nullptr);
        drop_merge_value(it.value());
        continue;
      }
      // `target.pairs` is replaced right after; its keys may be moved from.
      merged.emplace(std::move(const_cast<Node&>(it->first)), std::move(it.value()));
    }
    target.pairs = std::move(merged);
  };

  walk_tree(
      root, [](Node&, std::vector<WalkFrame>&) {},
      [&](const WalkFrame& frame) {
        if (over_budget) return;
        Mapping* mapping = frame.node->as_mapping();
        if (mapping == nullptr) return;
        if (!frame.in_key) {
          const bool whole_source = plan.whole_sources.contains(frame.ordinal);
          auto sources = plan.sources.find(frame.ordinal);
          if (sources != plan.sources.end()) {
            merge_into(*mapping, sources->second, whole_source);
          } else if (whole_source) {
            merge_into(*mapping, {}, true);
          }
        }
        if (plan.referenced[frame.ordinal] && !over_budget) {
          // Charged as the copy it once was, so that the budget stays
          // what it was.
          if (spend(count_nodes(*frame.node))) sources_at.emplace(frame.ordinal, mapping);
        }
      });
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
