// Small helpers for the document-core tests: building nodes by hand and a
// compact text of a tree's content.
#ifndef VESK_TESTS_CORE_TREE_TEST_UTIL_H_
#define VESK_TESTS_CORE_TREE_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load/load.h"
#include "core/tree/node.h"
#include "core/tree/walk_keys.h"

namespace vesk::testing {

inline Node plain(std::string_view text) {
  return Scalar{SharedText(text), ScalarNotation::Plain, ChompingMode::Clip, {}};
}

inline Node scalar(std::string_view text, ScalarNotation style) {
  return Scalar{SharedText(text), style, ChompingMode::Clip, {}};
}

// The content of a tree, flow-style and without metadata: scalars as their
// text ('' quoted when not plain), aliases as *name, null as ~null~.
// Recursive: for the small trees of tests only.
inline std::string shape(const Node& node) {
  if (const Scalar* s = node.as_scalar()) {
    std::string text(s->value.view());
    return s->style == ScalarNotation::Plain ? text : "'" + text + "'";
  }
  if (const Alias* a = node.as_alias()) return "*" + a->name;
  if (node.as_null() != nullptr) return "~null~";
  if (const Sequence* seq = node.as_sequence()) {
    std::string out = "[";
    for (size_t i = 0; i < seq->items.size(); ++i) {
      if (i > 0) out += ", ";
      out += shape(seq->items[i]);
    }
    return out + "]";
  }
  const Mapping& m = *node.as_mapping();
  std::string out = "{";
  bool first = true;
  for (const auto& pair : m.pairs) {
    const PairKey key = key_of(pair);
    const Node& value = pair.second;
    if (!first) out += ", ";
    first = false;
    out += shape(*key) + ": " + shape(value);
  }
  return out + "}";
}

// Loads one document with merges off, a generous depth limit and
// duplicates refused; fails the test on a load failure.
inline Node load_one(std::string_view text, bool resolve_merges = false) {
  Result<Node, LoadError> r = load_document(text, resolve_merges, 10000, false);
  if (!r.ok()) {
    ADD_FAILURE() << "load failed: " << fmt_load_error(r.error()) << "\nfor: " << text;
    return Node();
  }
  return std::move(r).value();
}

// The value of the key `key` (plain) in a mapping, or null.
inline const Node* lookup(const Node& mapping, std::string_view key) {
  const Mapping* m = mapping.as_mapping();
  if (m == nullptr) return nullptr;
  auto it = m->pairs.find(plain(key));
  return it == m->pairs.end() ? nullptr : &it->second;
}

// How many sequences below `root` (in keys too) count their items with a
// range or their aliases wrongly.
inline int miscounted_sequences(const Node& root) {
  int wrong = 0;
  std::vector<const Node*> pending{&root};
  WalkKeys keys;
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        const Node& value = pair.second;
        pending.push_back(keys.hold(pair));
        pending.push_back(&value);
      }
    } else if (const Sequence* s = node->as_sequence()) {
      if (!tallies_hold(*s)) ++wrong;
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return wrong;
}

}  // namespace vesk::testing

#endif  // VESK_TESTS_CORE_TREE_TEST_UTIL_H_
