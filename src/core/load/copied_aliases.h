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
// it named (its anchors dropped, its own aliases settled in turn). The
// anchored nodes are known by their name and the offset where they start in
// the text, which the loaded tree carries; an alias whose node is not known
// that way stays as it is.
#ifndef VESK_CORE_LOAD_COPIED_ALIASES_H_
#define VESK_CORE_LOAD_COPIED_ALIASES_H_

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/tree/node.h"

namespace vesk {

class CopiedAliases {
 public:
  // What each alias of `root` names, before any merge changes the tree.
  static CopiedAliases note(const Node& root);

  // `copy` was just made of `original` (a node in the tree, or one of the
  // copies registered before): the copy's anchors go and its aliases are
  // to name what the original's do.
  void copied(const Node& original, Node& copy);

  // After the merges: each copied alias of `root` that names another node
  // where it stands becomes a copy of the node it is to name, found in
  // `root` or in `dropped` (anchored nodes that left the tree with their
  // "<<" entry). Each such copy's nodes are taken from `budget`; false when
  // they do not fit (the tree is then partly settled).
  bool settle(Node& root, const Node& dropped, uint64_t& budget);

 private:
  // The offset of the anchored node an alias names; kUnknown when that node
  // carries no source range or the alias names none.
  static constexpr uint64_t kUnknown = UINT64_MAX;
  // Drops the copied aliases inside `copy`, which is not to be kept.
  void forget(const Node& copy);
  // Names defined once in the document, each with its definition; what an
  // alias of another name names is noted alias by alias.
  std::unordered_map<std::string, uint64_t> only_definition_;
  std::unordered_map<const Alias*, uint64_t> noted_;
  // The copied aliases, each with what it is to name.
  std::unordered_map<const Alias*, uint64_t> copied_;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_COPIED_ALIASES_H_
