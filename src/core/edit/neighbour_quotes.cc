#include "core/edit/neighbour_quotes.h"

#include <cstddef>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/source_regions.h"
#include "core/emit/scalar_writers.h"
#include "core/schema/schema.h"

namespace vesk {
namespace {

// The quote style the strings among a collection's own scalars share.
enum class Quotes { kNone, kMixed, kPlain, kSingle, kDouble };

// A look at the first entries tells the habit of a long collection.
constexpr size_t kLook = 64;

template <class Look>
void look_at_scalars(const Node& collection, const Node* fresh, bool keys, Look look) {
  size_t seen = 0;
  if (const Sequence* s = collection.as_sequence()) {
    for (const Node& item : s->items) {
      if (++seen > kLook) break;
      if (&item != fresh) look(item);
    }
  } else if (const Mapping* m = collection.as_mapping()) {
    for (const auto& pair : m->pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      if (++seen > kLook) break;
      if (&value == fresh) continue;
      if (keys) look(*key);
      look(value);
    }
  }
}

// The style every string among the collection's scalars shares; plain
// scalars that do not read as text (numbers, booleans) say nothing.
Quotes quotes_of(const Node& collection, const Node* fresh) {
  Quotes found = Quotes::kNone;
  look_at_scalars(collection, fresh, true, [&](const Node& node) {
    const Scalar* s = node.as_scalar();
    if (s == nullptr || found == Quotes::kMixed) return;
    Quotes q = Quotes::kMixed;
    if (s->style == ScalarNotation::DoubleQuoted) {
      q = Quotes::kDouble;
    } else if (s->style == ScalarNotation::SingleQuoted) {
      q = Quotes::kSingle;
    } else if (s->style == ScalarNotation::Plain) {
      if (!plain_reads_as_text(SchemaHandle::core(), s->value.view())) return;
      q = Quotes::kPlain;
    }
    found = found == Quotes::kNone || found == q ? q : Quotes::kMixed;
  });
  return found;
}

// Whether the collection's quoted values use single quotes and no double.
bool single_quoted_values(const Node& collection, const Node* fresh) {
  bool single = false, other = false;
  look_at_scalars(collection, fresh, false, [&](const Node& node) {
    const Scalar* s = node.as_scalar();
    if (s == nullptr) return;
    if (s->style == ScalarNotation::SingleQuoted) single = true;
    if (s->style == ScalarNotation::DoubleQuoted) other = true;
  });
  return single && !other;
}

// A writer's double-quoted string that single quotes hold as well.
bool single_quotes_hold(const Scalar& s) {
  return s.style == ScalarNotation::DoubleQuoted &&
         written_notation(s.value.view(), ScalarNotation::SingleQuoted, ScalarContext::Flow) ==
             ScalarNotation::SingleQuoted;
}

}  // namespace

std::optional<ScalarNotation> flow_quotes_for(std::span<Node* const> stack, const Node* fresh) {
  for (size_t i = stack.size(); i-- > 0;) {
    switch (quotes_of(*stack[i], fresh)) {
      case Quotes::kNone: continue;
      case Quotes::kDouble: return ScalarNotation::DoubleQuoted;
      case Quotes::kSingle: return ScalarNotation::SingleQuoted;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// A new string written double-quoted was quoted by the writer, because
// plain it would read as something else: its quote is free to choose.
bool quotable(const Node& node, ScalarNotation quotes) {
  const Scalar* s = node.as_scalar();
  if (s == nullptr) return false;
  if (s->style == ScalarNotation::DoubleQuoted) {
    return quotes == ScalarNotation::SingleQuoted && single_quotes_hold(*s);
  }
  return s->style == ScalarNotation::Plain &&
         plain_reads_as_text(SchemaHandle::core(), s->value.view());
}

// Visits `node` and the nodes below it that have no bytes in the text: what
// has bytes keeps the style it was written in, since quoting it would make
// the tree disagree with the text it came from (a later rewrite, or a
// rolled-back block, would then write it quoted).
template <class Visit>
void for_each_new_node(Node& node, Visit visit) {
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* here = stack.back();
    stack.pop_back();
    visit(*here);
    if (Mapping* m = here->as_mapping()) {
      for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
        if (range_of(it.value()) == nullptr) stack.push_back(&it.value());
      }
    } else if (Sequence* q = here->as_sequence()) {
      for (Node& item : q->items) {
        if (range_of(item) == nullptr) stack.push_back(&item);
      }
    }
  }
}

void quote_strings(Node& node, ScalarNotation quotes) {
  for_each_new_node(node, [&](Node& here) {
    if (Scalar* s = here.as_scalar()) {
      if (quotable(here, quotes)) s->style = quotes;
    } else if (Mapping* m = here.as_mapping()) {
      for (size_t i = 0; i < m->pairs.size(); ++i) {
        const PairKey key = m->pairs.nth(i).key();
        if (!quotable(*key, quotes) || range_of(*key) != nullptr) continue;
        Node quoted = clone_node(*key);
        quoted.as_scalar()->style = quotes;
        m->pairs.replace_key(i, std::move(quoted));
      }
    }
  });
}

namespace {

// Only strings that must be quoted change: a habit of quoting some strings
// and not others tells nothing about a new one.
void quote_must_quote_singly(Node& value) {
  for_each_new_node(value, [](Node& here) {
    Scalar* s = here.as_scalar();
    if (s != nullptr && single_quotes_hold(*s) && range_of(here) == nullptr) {
      s->style = ScalarNotation::SingleQuoted;
    }
  });
}

// A collection set over one of its kind keeps the habit of the one it
// replaces, which is closer to it than any neighbour: a matrix of versions
// written ['3.10', '3.11'] and set to three of them stays in single quotes.
// Only the strings' quotes follow, never their types.
bool quote_like_replaced(Node& value, const Node* replaced) {
  if (replaced == nullptr) return false;
  const Sequence* old_items = replaced->as_sequence();
  const Mapping* old_pairs = replaced->as_mapping();
  const bool same_kind = (old_items != nullptr && value.as_sequence() != nullptr) ||
                         (old_pairs != nullptr && value.as_mapping() != nullptr);
  if (!same_kind) return false;
  const bool flow = old_items != nullptr ? old_items->flow_style : old_pairs->flow_style();
  const Quotes quotes = quotes_of(*replaced, nullptr);
  if (flow && (quotes == Quotes::kSingle || quotes == Quotes::kDouble)) {
    quote_strings(value, quotes == Quotes::kSingle ? ScalarNotation::SingleQuoted
                                                   : ScalarNotation::DoubleQuoted);
    return true;
  }
  bool single = false, other = false;
  look_at_scalars(*replaced, nullptr, false, [&](const Node& node) {
    const Scalar* s = node.as_scalar();
    if (s == nullptr) return;
    if (s->style == ScalarNotation::SingleQuoted) single = true;
    if (s->style == ScalarNotation::DoubleQuoted) other = true;
  });
  if (!single && !other) return false;
  if (single && !other) quote_must_quote_singly(value);
  return true;
}

}  // namespace

void quote_like_neighbours(Node& value, const Node& collection, const Node* replaced) {
  if (quote_like_replaced(value, replaced)) return;
  if (single_quoted_values(collection, replaced != nullptr ? replaced : &value)) {
    quote_must_quote_singly(value);
  }
}

}  // namespace vesk
