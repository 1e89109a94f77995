// Aliases inside the pairs a "<<" key copies keep naming the nodes they
// named where the text wrote them.
//
// An alias names the most recent anchor of its name before it in the
// document, and every pass that resolves aliases (conversion, writing,
// edits) reads the tree in that order. A merge puts its copies ahead of the
// merging mapping's own pairs, a place the text never wrote them: an alias
// copied there can find another anchor of its name (one defined again in
// between, or one the mapping's own keys define before its "<<" entry), or
// none at all. And a copy of an anchored node would define its anchor once
// more, so that aliases after it name the copy rather than the node the
// text last anchored.
//
// So copies define no anchors, and after the merges a copied alias that
// would name another node where it now stands becomes a copy of the node
// it named (its anchors dropped, its own aliases settled in turn). An
// anchored node is known by its name and its number among the nodes of that
// name in the text's order, found again after the merges by where it starts
// in the text (the loaded tree carries that), or, for one an edit made, by
// its order.
#ifndef VESK_CORE_LOAD_COPIED_ALIASES_H_
#define VESK_CORE_LOAD_COPIED_ALIASES_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>
#include <string>
#include <unordered_map>

#include "core/tree/node.h"

namespace vesk {

class CopiedAliases {
 public:
  // What each alias of `root` names, before any merge changes the tree.
  static CopiedAliases note(const Node& root);

  // The same notes taken during a walk of the caller's own, which the merge
  // pass makes anyway: a second walk of the whole tree would cost as much as
  // the merges of a small text. The walk must meet the nodes in the order
  // note's does (the document's: a node before its children, a key before
  // its value), calling note_node for each, then end_notes once.
  void note_node(const Node& node);
  void end_notes();

  // `copy` was just made of `original` (a node in the tree, or one of the
  // copies registered before) by clone_node: the copy's anchors go, so do
  // the source ranges clear_source_ranges removes (the copy stands where
  // no text wrote it), and its aliases are to name what the original's do.
  void copied(const Node& original, Node& copy);

  // A copy of `original` made and registered as above. A scalar, the most
  // common key and value a merge copies, is copied in place.
  Node copy_of(const Node& original);

  // The number of the definition `alias` names among those of its name in
  // the text's order: for an alias of the tree (after the notes) or a copy
  // registered above; none when that is not known.
  std::optional<uint64_t> definition_named(const Alias& alias) const;

  // After the merges: each copied alias of `root` that names another node
  // where it stands becomes a copy of the node it is to name, found in
  // `root` or in `dropped` (anchored nodes that left the tree with their
  // "<<" entry). Each such copy's nodes are taken from `budget`; false when
  // they do not fit (the tree is then partly settled).
  bool settle(Node& root, const Node& dropped, uint64_t& budget);

 private:
  // The number of the anchored node an alias names among the definitions of
  // its name; kUnknown when it names none.
  static constexpr uint64_t kUnknown = UINT64_MAX;
  // Drops the copied aliases inside `copy`, which is not to be kept.
  void forget(const Node& copy);
  // The anchored nodes of each name in the order of the text (as noted),
  // by where they start (kUnknown for a node without a source range); a
  // definition is known by its name and number among them. What an alias
  // of a name defined more than once names is noted alias by alias.
  std::unordered_map<std::string, std::vector<uint64_t>> definitions_;
  std::unordered_map<const Alias*, uint64_t> noted_;
  // While the notes are taken: each alias met with the number of the
  // latest definition of its name then.
  std::vector<std::pair<const Alias*, uint64_t>> met_aliases_;
  // The number of the definition of `name` that starts at `start`, looked
  // for from number `after` on; failing that, when `in_order` (the tree is
  // walked in order), `after` itself.
  std::optional<uint64_t> number_among(std::string_view name, uint64_t start, uint64_t after,
                                       bool in_order) const;
  // The copied aliases, each with what it is to name.
  std::unordered_map<const Alias*, uint64_t> copied_;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_COPIED_ALIASES_H_
