/*
 * Finds a mapping's entry by key text. find first asks the mapping's own hashed lookup with a
 * plain scalar probe built from the text. Only on a miss does it fall back to
 * find_collection_key's ordered scan and turn the returned position back into an iterator.
 * find_entry_by_scan is the linear, scalar-only counterpart.
 */
#include "core/tree/key_index.h"

#include <utility>

namespace vesk {

const Node* find_entry_by_scan(const Mapping& mapping, std::string_view text) {
  for (const auto& pair : mapping.pairs) {
    const PairKey key = key_of(pair);
    const Node& value = pair.second;
    const Scalar* scalar = key->as_scalar();
    if (scalar != nullptr && scalar->value.view() == text) return &value;
  }
  return nullptr;
}

std::optional<size_t> find_collection_key(const Mapping& mapping, std::string_view text) {
  if (!may_be_key_text_of_collection(text)) return std::nullopt;
  size_t position = 0;
  for (const auto& pair : mapping.pairs) {
    const PairKey key = key_of(pair);
    const NodeKind kind = key->kind();
    if ((kind == NodeKind::Mapping || kind == NodeKind::Sequence || kind == NodeKind::Null) &&
        node_key_text(*key) == text) {
      return position;
    }
    ++position;
  }
  return std::nullopt;
}

const Node* KeyIndex::find(const Mapping& mapping, std::string_view text, uint64_t) const {
  Scalar probe;
  probe.value = SharedText(text);
  auto it = mapping.pairs.find(Node(std::move(probe)));
  if (it != mapping.pairs.end()) return &it.value();
  if (const std::optional<size_t> at = find_collection_key(mapping, text)) {
    // The position counts entries as iteration visits them, so it is added to begin() rather than
    // used to index storage.
    return &(mapping.pairs.begin() + static_cast<std::ptrdiff_t>(*at)).value();
  }
  return nullptr;
}

}  // namespace vesk
