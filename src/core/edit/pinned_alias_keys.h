// Alias keys that keep their text when the scalar they name cannot be it.
//
// An alias written as a key ("*k : 1") is the text of the scalar its anchor
// names, and follows that scalar when an edit changes it, as alias values
// do: `x: &k a` set to "b" makes the key "b". But a key must stay text
// that no other key of its mapping equals. When an edit would make the
// named scalar a collection or a null (a Python key would be the tree's
// debug text), a scalar that other readers would not read as text ("7",
// "true": a key that is text is quoted, which an alias cannot be), or
// give it a text the alias key's mapping already holds (the key would
// write that mapping's key twice, and one entry would be lost), each alias
// key that names it is pinned instead: it becomes a
// plain copy of the scalar it stood for (style and tag kept, no anchor),
// and the mappings that hold such keys are written again with the edit.
#ifndef VESK_CORE_EDIT_PINNED_ALIAS_KEYS_H_
#define VESK_CORE_EDIT_PINNED_ALIAS_KEYS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/edit/document_edit.h"
#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

class PinnedAliasKeys {
 public:
  // Pins, before a set of the node at `path` to `value`, the alias keys
  // that name it and could not stand for `value`.
  static PinnedAliasKeys before_set(Node& root, std::span<const PathSegment> path,
                                    const Node& value);
  // The same before a rename of the key at `path` (an anchored key) to
  // `new_key`.
  static PinnedAliasKeys before_rename(Node& root, std::span<const PathSegment> path,
                                       std::string_view new_key);

  bool empty() const { return pinned_.empty(); }

  // After the edit: puts the aliases back when it failed; otherwise makes
  // its outcome write the pinned keys' mappings again beside its own
  // change, or, when their places cannot be told apart from it, refuses the
  // splice so that the text is written anew.
  void finish(Node& root, EditOutcome& out) &&;

 private:
  struct Pin {
    Mapping* mapping;
    const Node* holder;  // the node that is the mapping
    size_t position;
    Node alias;  // the key as it was
  };
  std::vector<Pin> pinned_;

  static PinnedAliasKeys pin(Node& root, const Node& anchored,
                             std::optional<std::string_view> next);
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_PINNED_ALIAS_KEYS_H_
