// Keeps every alias pointing at the node its anchor named when the alias was
// read, also when a repeated mapping key replaces that node.
//
// Aliases find their anchors by name, the most recent one before them in the
// document. A repeated key whose later value wins silently (duplicates
// allowed) breaks that in two ways: the old value, or the
// dropped later key, may hold the anchored node an alias names; and a value
// put at the place of the first key stands before the text that came between,
// so its aliases and anchors would see the wrong anchors. The tree builder
// asks the ledger first; when anchors are involved, the replaced pair leaves
// and the new pair goes to the end of the mapping, so the tree's order is the
// text's order again, and each dropped anchored node moves to the first alias
// that named it (or waits for one to come).
#ifndef VESK_CORE_LOAD_ANCHOR_LEDGER_H_
#define VESK_CORE_LOAD_ANCHOR_LEDGER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/tree/node.h"

namespace vesk {

class AnchorLedger {
 public:
  // A node anchored `name` starts at byte `offset` (in text order); `text`
  // is its text when it is a scalar.
  void define(std::string_view name, uint64_t offset, const SharedText* text = nullptr);
  // The text of the scalar an alias of `name` read now names; null when the
  // anchor names a collection or nothing.
  const SharedText* scalar_text(std::string_view name) const;
  // An alias of `name` was read: it names the latest definition. Returns the
  // dropped node that definition was, to stand where the alias stands.
  std::optional<Node> read_alias(std::string_view name);
  // A new document: anchors do not cross documents.
  void clear();

  // Finds the node a definition stands for in the tree being built: the
  // node anchored `name` whose text starts at byte `offset`, or null.
  using TreeFinder = std::function<const Node*(std::string_view name, uint64_t offset)>;
  void set_tree_finder(TreeFinder finder) { tree_finder_ = std::move(finder); }

  // Whether a repeated key's replacement must keep anchors in order: the
  // document has anchors and one of the nodes involved defines one or (the
  // new value) holds an alias.
  bool involved(const Node& old_key, const Node& old_value, const Node& new_key,
                const Node& new_value) const;

  // `dropped` (the replaced pair's key and value, and the later key) left the
  // mapping whose pairs from `first_later` on stand after them in the text
  // (the new pair last). Each anchored node dropped whose anchor an alias
  // read since named moves to the first such alias among those pairs; one no
  // alias named yet waits for the next alias of its name. Returns false when
  // the search passed its work budget (then nothing is certain).
  bool rescue(std::vector<Node>& dropped, MappingPairs& pairs, size_t first_later);

  // `node`, an anchored node the ledger knows, is now told by its range
  // starting at `offset` (a repeated key kept at the first key's place).
  void moved(const Node& node, uint64_t offset);

  // Bounds the work of all rescues of one text: the nodes their searches
  // visit and the pairs their moves shift.
  void set_work_budget(uint64_t steps) { work_left_ = steps; }
  // Takes `steps` from the budget; false (and nothing taken) when they do
  // not fit.
  bool spend(uint64_t steps) {
    if (steps > work_left_) {
      work_left_ = 0;
      return false;
    }
    work_left_ -= steps;
    return true;
  }
  // Whether some search passed the budget (its result is then uncertain).
  bool exhausted() const { return work_left_ == 0; }

 private:
  struct Definition {
    uint64_t offset;
    bool aliased = false;  // an alias read since named it
    // Its node moved to an alias's place, without a range: found by name.
    bool moved_away = false;
    std::optional<SharedText> text;  // of an anchored scalar
  };
  // A definition of `node`'s anchor; null when it has none or no record.
  // A node without the range its definition was recorded at is one that
  // moved to an alias's place (the latest such definition of its name).
  Definition* definition_of(const Node& node);
  bool is_latest(const std::string& name, uint64_t offset) const;
  // A copy of the node `latest` (a definition of `name`) records, when it
  // stands inside a node that waits; none when it does not.
  std::optional<Node> copy_from_waiting(const std::string& name, Definition& latest);
  // `node` goes to an alias's place without its ranges: the anchored nodes
  // in it are found by name from now on.
  void mark_moved(const Node& node);
  // Moves `anchored` to the first alias of `name` in pairs[first_later...]
  // that is not behind a newer definition of `name`; false when there is
  // none. `landed` receives where it stands when that is a value's or an
  // item's place.
  bool move_to_first_alias(Node& anchored, const std::string& name, MappingPairs& pairs,
                           size_t first_later, Node** landed);
  // `moved` now stands at an alias's place among pairs[first_later...],
  // after aliases read before the repeat that name anchored nodes inside
  // it. Such an alias comes before its anchor now, which the writer takes
  // as a copy of the node; as a "<<" source it becomes that copy here (no
  // anchor of its own), as merge keys name only anchors before them.
  void copy_forward_merge_sources(const Node& moved, MappingPairs& pairs, size_t first_later);
  // `placed`, a node that waited and now stands at an alias's place, was
  // defined at `start`. Aliases inside it were read before it left the
  // tree; one that named another node still waiting (defined before
  // `start`) takes that node, or a copy of it when it stands inside one
  // that waits, or it would name nothing where it stands.
  // False when the work budget ran out.
  bool take_waiting_into(Node& placed, uint64_t start);
  // `name` is about to be defined again. Aliases of it inside nodes that
  // wait were read before now and name its present definition, which the
  // new one hides wherever those nodes come to stand: each becomes a copy
  // of that node (without the anchor), as an alias read now would read it.
  void bind_waiting_aliases(const std::string& name);
  // Notes the alias names inside `parked`, a node that now waits.
  void note_waiting_aliases(const Node& parked);

  // `parked`, anchored `name`, is about to wait. Aliases of `name` inside it
  // (before any newer definition of the name there) name the node that
  // encloses them: once it waits, or its name is defined again, they would
  // name nothing or a later node. Each becomes what a reader of the
  // recursive alias gets: a copy of `parked` whose own aliases of `name`
  // are null, without anchors.
  void cut_own_aliases(Node& parked, const std::string& name);
  // Calls `visit(node, defined_at)` for every node that waits (keyed by
  // its name or hidden), with where it was defined.
  template <class Visit>
  void each_waiting(Visit visit);

  // Names are looked up by the views the parser hands out, without making a
  // string of each.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  template <class Value>
  using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
  // Most names are defined once: their one definition stands in the map's
  // own entry.
  ByName<boost::container::small_vector<Definition, 1>> definitions_;
  ByName<Node> waiting_;
  // Nodes that waited for an alias of a name defined again since: no alias
  // of that name reaches them any more, but aliases of anchors inside them
  // still do (a copy of such a node is taken as from one that waits).
  struct Hidden {
    Node node;
    uint64_t defined_at;
  };
  std::vector<Hidden> hidden_;
  // The alias names inside nodes that wait (some may have left since).
  std::unordered_set<std::string, NameHash, std::equal_to<>> waiting_alias_names_;
  TreeFinder tree_finder_;
  uint64_t work_left_ = UINT64_MAX;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_ANCHOR_LEDGER_H_
