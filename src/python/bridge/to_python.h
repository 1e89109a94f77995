// Document trees to Python values.
//
// The schema acts here, not when loading: a plain scalar becomes None, a
// bool, an int, a float or a str as the schema reads its text; a quoted or
// block scalar, or one tagged !!str, is a str. A tagged scalar whose tag text
// names a registered type handler goes to the handler's can_parse and
// from_yaml first. Sequences become lists and mappings dicts; a mapping key
// becomes its text (a scalar key, whatever its style or tag), the key its
// anchor names (an alias key), "null" for a null key, or node_key_text (a
// collection key, an alias without a target); of two keys with the same text the dict
// keeps the place of the first and the value of the second, or the loading
// functions refuse them as repeated keys.
//
// Aliases: each alias stands for the most recent node before it in the
// document that carries its anchor name (the name may be reused), and
// converts to a fresh copy of that node's value. An alias met while its own
// anchor's node is being expanded (the node contains an alias of itself)
// converts to None, as does one whose anchor is unknown. Containers are
// fresh copies; a long scalar is one Python object wherever aliases reach it
// (an immutable value nobody can tell from a copy). Expansions are held to a
// budget of values and of bytes of text (ExpansionBudget), so a text of
// nested aliases cannot make the conversion grow without end.
//
// The walk uses its own stack, so trees of any depth convert; a failure of a
// type handler ends it and is returned unchanged, with nothing returned in
// part. Everything here needs the interpreter lock.
#ifndef VESK_PYTHON_BRIDGE_TO_PYTHON_H_
#define VESK_PYTHON_BRIDGE_TO_PYTHON_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/schema/schema.h"
#include "core/tree/node.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// What alias expansions may build, and what they have built: values (each
// object made, shared or not), and bytes of text in the strs they make. A
// long scalar reached again through an alias is the same (immutable) Python
// object each time, so it costs its text once; for a result that is written
// out whole (to_json) every place counts, `charge_shared_text`.
struct ExpansionBudget {
  uint64_t limit = 0;
  uint64_t used = 0;
  uint64_t text_limit = 0;
  uint64_t text_used = 0;
  bool charge_shared_text = false;
};

// The budget of a tree of `tree_size` nodes loaded from a text of
// `text_size` bytes: 100 times the nodes in values (at least 1,000,000), 100
// times the text in bytes of text (at least 32 MiB).
ExpansionBudget expansion_budget(uint64_t tree_size, uint64_t text_size);

// How a whole document converts.
struct ConversionSettings {
  // The expansions draw on this budget when given, else on one of the
  // document's own.
  ExpansionBudget* shared_budget = nullptr;
  // The size of the text the tree was loaded from; 0 when unknown (then
  // estimated from the tree).
  uint64_t text_size = 0;
  // Two keys of one mapping that make the same str (an alias key and the
  // scalar key its anchor names) fail with YamlDuplicateKeyError unless
  // allowed, when the later value wins.
  bool allow_duplicate_keys = true;
  // See ExpansionBudget (for an own budget).
  bool charge_shared_text = false;
};

// The value of an untagged plain scalar with `text` when the schema types it
// (None, a bool, an int of any size, a float); an empty handle when the
// value is the text itself, as a str.
PyResult<PyRef> typed_plain_value(const SchemaHandle& schema, std::string_view text);

// A whole document. With `expand_aliases` false every alias converts to None
// and no anchor is collected (the loaders pass false for a text without any
// "&", where no alias can have a target).
PyResult<PyRef> root_to_python(const Node& root, const SchemaHandle& schema,
                               bool expand_aliases, const ConversionSettings& settings = {});

// One budget for all the documents of a stream of `text_size` bytes, sized by
// all their trees together: converting the documents one by one with it
// bounds the whole stream's expansions, not each document's.
ExpansionBudget stream_expansion_budget(const std::vector<Node>& roots, uint64_t text_size);

struct AliasTargets;

// Converts single values of one document (nodes inside `root`, or `root`
// itself), each with its aliases expanded against the whole document: what
// item access and iteration of a document return. The document's anchors are
// gathered once, when the first value holding an alias is converted, and the
// expansion budget is shared by every value converted through one object. Holds
// references to `root` and `schema`, which must outlive it and stay unchanged.
class DocumentValues {
 public:
  DocumentValues(const Node& root, const SchemaHandle& schema);
  ~DocumentValues();
  DocumentValues(const DocumentValues&) = delete;
  DocumentValues& operator=(const DocumentValues&) = delete;

  PyResult<PyRef> convert(const Node& value);

 private:
  const Node& root_;
  const SchemaHandle& schema_;
  std::unique_ptr<AliasTargets> targets_;
  // What expansions made over every conversion so far: one budget for all
  // values read through this object.
  ExpansionBudget budget_;
};

// One node on its own: every alias converts to None.
PyResult<PyRef> node_to_python(const Node& node, const SchemaHandle& schema);

// The most values that alias expansions may add while converting a tree of
// `tree_size` nodes: 100 times the size, at least 1,000,000.
uint64_t alias_expansion_budget(uint64_t tree_size);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_TO_PYTHON_H_
