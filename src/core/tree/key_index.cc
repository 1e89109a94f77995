#include "core/tree/key_index.h"

#include <utility>

namespace vesk {

const Node* find_entry_by_scan(const Mapping& mapping, std::string_view text) {
  for (const auto& [key, value] : mapping.pairs) {
    const Scalar* scalar = key.as_scalar();
    if (scalar != nullptr && scalar->value.view() == text) return &value;
  }
  return nullptr;
}

const Node* KeyIndex::find(const Mapping& mapping, std::string_view text, uint64_t) const {
  Scalar probe;
  probe.value = SharedText(text);
  auto it = mapping.pairs.find(Node(std::move(probe)));
  return it == mapping.pairs.end() ? nullptr : &it.value();
}

}  // namespace vesk
