#include "python/bridge/to_python.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/messages.h"
#include "core/errors/text_place.h"
#include "core/load/merge.h"
#include "core/load/tree_builder.h"
#include "core/scalars/resolved_scalar.h"
#include "core/tree/tag.h"
#include "python/binding/arguments.h"
#include "python/binding/collector_pause.h"
#include "python/binding/exceptions.h"
#include "python/binding/guarded_call.h"
#include "python/binding/str_text.h"
#include "python/bridge/scalar_values.h"
#include "python/bridge/str_cache.h"
#include "python/bridge/type_handlers.h"

namespace vesk::py {

// Which node each alias of a tree stands for (aliases without a target are
// absent), and the size of the tree.
struct AliasTargets {
  std::unordered_map<const Alias*, const Node*> target_of;
  uint64_t tree_size = 0;

  const Node* find(const Alias& alias) const {
    auto found = target_of.find(&alias);
    return found == target_of.end() ? nullptr : found->second;
  }
};

namespace {

// Walks `root` in document order (a node before its children, a key before
// its value, earlier pairs and items first) keeping the latest node of each
// anchor name, so every alias gets the most recent anchor before it.
//
// In the text an alias always follows its anchor, but a merge puts the pairs
// it copies before the mapping's own: an alias copied that way can come
// before the anchor it named (`a: &x 1` with `<<: {k: *x}`). Such an alias
// waits for the next anchor of its name.
AliasTargets gather_alias_targets(const Node& root) {
  AliasTargets targets;
  std::unordered_map<std::string_view, const Node*> latest;
  std::unordered_map<std::string_view, std::vector<const Alias*>> waiting;
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    ++targets.tree_size;
    if (const Alias* alias = node->as_alias()) {
      auto found = latest.find(alias->name);
      if (found != latest.end()) {
        targets.target_of.emplace(alias, found->second);
      } else {
        waiting[alias->name].push_back(alias);
      }
      continue;
    }
    if (const auto& anchor = node->meta()->anchor()) {
      latest[*anchor] = node;
      if (auto early = waiting.find(*anchor); early != waiting.end()) {
        for (const Alias* alias : early->second) targets.target_of.emplace(alias, node);
        waiting.erase(early);
      }
    }
    if (const Sequence* sequence = node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) {
        pending.push_back(&*it);
      }
    } else if (const Mapping* mapping = node->as_mapping()) {
      const MappingPairs& pairs = mapping->pairs;
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        pending.push_back(&it->second);
        // A short key is a plain text: a node of the tree, nothing more.
        if (const Node* key = key_node_of(*it)) {
          pending.push_back(key);
        } else {
          ++targets.tree_size;
        }
      }
    }
  }
  return targets;
}

bool contains_alias(const Node& node) {
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node* current = pending.back();
    pending.pop_back();
    if (current->as_alias() != nullptr) return true;
    if (const Sequence* sequence = current->as_sequence()) {
      for (const Node& item : sequence->items) pending.push_back(&item);
    } else if (const Mapping* mapping = current->as_mapping()) {
      for (const auto& pair : mapping->pairs) {
        const Node& value = pair.second;
        if (const Node* key = key_node_of(pair)) pending.push_back(key);
        pending.push_back(&value);
      }
    }
  }
  return false;
}

PyResult<PyRef> new_str(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!str) return DeferredException::fetch();
  return str;
}

PyResult<PyRef> checked(PyObject* new_reference) {
  if (new_reference == nullptr) return DeferredException::fetch();
  return PyRef::steal(new_reference);
}

// A text that starts with a letter is no number: most text values are
// settled by this one test before any integer reading.
bool may_be_wide_integer(std::string_view text) {
  if (text.empty()) return false;
  const char c = static_cast<char>(text.front() | 0x20);
  return !(c >= 'a' && c <= 'z');
}

PyResult<PyRef> resolved_to_python(const ResolvedScalar& resolved) {
  switch (resolved.index()) {
    case 0: return PyRef::none();
    case 1: return PyRef::borrow(std::get<bool>(resolved) ? Py_True : Py_False);
    case 2: return checked(PyLong_FromLongLong(std::get<int64_t>(resolved)));
    case 3: return checked(PyFloat_FromDouble(std::get<double>(resolved)));
    default: return new_str(std::get<std::string_view>(resolved));
  }
}

// The registered type handler of a tagged scalar, when it claims the text:
// its from_yaml result. An empty handle when there is no handler or its
// can_parse said no.
PyResult<PyRef> convert_with_type_handler(const Tag& tag, std::string_view text) {
  if (type_registry_is_empty()) return PyRef();
  PyRef handler = type_handler_named(fmt_tag(tag));
  if (!handler) return PyRef();
  VESK_PY_ASSIGN_OR_RETURN(PyRef argument, new_str(text));
  VESK_PY_ASSIGN_OR_RETURN(
      PyRef answer,
      checked(guarded_call([&] {
        return PyObject_CallMethod(handler.get(), "can_parse", "O", argument.get());
      })));
  VESK_PY_ASSIGN_OR_RETURN(bool claimed, to_bool(answer.get()));
  if (!claimed) return PyRef();
  return checked(guarded_call(
      [&] { return PyObject_CallMethod(handler.get(), "from_yaml", "O", argument.get()); }));
}

// Scalars at least this long are converted once per node and their object
// shared by every alias that reaches them; shorter ones cost about what a
// value does, which the value budget counts.
constexpr size_t kSharedScalarLength = 64;

std::string alias_budget_message(uint64_t budget) {
  return "YAML alias expansion exceeds its limit of " + std::to_string(budget) +
         " values (100 times the size of the document, at least 1000000)";
}

class Converter {
 public:
  // `expanded` counts the values expansions have made; a caller that
  // converts several values of one tree passes the same counter to each
  // conversion, so the budget holds for all of them together.
  Converter(const SchemaHandle& schema, const AliasTargets* targets, ExpansionBudget& budget,
            bool refuse_repeated_keys = false)
      : schema_(schema),
        targets_(targets),
        expanded_(budget.used),
        budget_(budget.limit),
        text_budget_(budget),
        refuse_repeated_keys_(refuse_repeated_keys) {}

  // The text the tree's source ranges point into (see ConversionSettings).
  void set_source(std::string_view source) { source_ = source; }

  PyResult<PyRef> run(const Node& root) {
    CollectorPause pause;
    pause_ = &pause;
    VESK_PY_ASSIGN_OR_RETURN(PyRef first, start(root));
    if (first) return first;
    for (;;) {
      Frame& top = stack_.back();
      if (top.next < top.size) {
        const Node& child = top.sequence != nullptr ? *top.item : top.pair->second;
        VESK_PY_ASSIGN_OR_RETURN(PyRef value, start(child));
        if (!value) continue;  // the child's own frame is on top now
        VESK_PY_RETURN_IF_ERROR(attach(stack_.back(), std::move(value)));
        continue;
      }
      Frame done = std::move(top);
      stack_.pop_back();
      if (done.expansion != nullptr) expanding_.erase(done.expansion);
      if (stack_.empty()) return std::move(done.container);
      VESK_PY_RETURN_IF_ERROR(attach(stack_.back(), std::move(done.container)));
    }
  }

 private:
  // A sequence or mapping whose children are being converted.
  struct Frame {
    const Sequence* sequence = nullptr;  // one of these two is set
    const Mapping* mapping = nullptr;
    PyRef container;
    size_t next = 0;
    size_t size = 0;
    // The anchored node whose expansion this frame is, if any: it leaves
    // `expanding_` when the frame is done.
    const Node* expansion = nullptr;
    // A mapping's pair at `next`.
    MappingPairs::const_iterator pair{};
    // A sequence's next item: stepping on walks its chunks, where an index
    // would search them.
    ItemVector<Node>::const_iterator item{};
  };

  // Begins the conversion of `node`: its value when it has no children to
  // convert, or an empty handle after pushing its frame.
  PyResult<PyRef> start(const Node& node, const Node* expansion = nullptr) {
    // Every value an expansion makes counts; an alias only through the value
    // it stands for.
    if (!expanding_.empty() && node.kind() != NodeKind::Alias && ++expanded_ > budget_) {
      return DeferredException::pending(ExceptionKind::kYamlParseError,
                                        alias_budget_message(budget_));
    }
    switch (node.kind()) {
      case NodeKind::Alias:
        return start_alias(*node.as_alias());
      case NodeKind::Null:
        return PyRef::none();
      case NodeKind::Scalar:
        return shared_scalar(node, *node.as_scalar());
      case NodeKind::Sequence: {
        const Sequence& sequence = *node.as_sequence();
        const size_t size = sequence.items.size();
        VESK_PY_ASSIGN_OR_RETURN(PyRef list,
                                 checked(PyList_New(static_cast<Py_ssize_t>(size))));
        if (size == 0) return list;
        stack_.push_back(Frame{&sequence, nullptr, std::move(list), 0, size, expansion, {},
                               sequence.items.begin()});
        return PyRef();
      }
      case NodeKind::Mapping: {
        const Mapping& mapping = *node.as_mapping();
        VESK_PY_ASSIGN_OR_RETURN(PyRef dict, checked(PyDict_New()));
        if (mapping.pairs.empty()) return dict;
        stack_.push_back(Frame{nullptr, &mapping, std::move(dict), 0, mapping.pairs.size(),
                               expansion, mapping.pairs.begin()});
        return PyRef();
      }
    }
    return PyRef::none();
  }

  PyResult<PyRef> start_alias(const Alias& alias) {
    const Node* target = targets_ != nullptr ? targets_->find(alias) : nullptr;
    if (target == nullptr || expanding_.contains(target)) return PyRef::none();
    expanding_.insert(target);
    VESK_PY_ASSIGN_OR_RETURN(PyRef value, start(*target, target));
    // A value came back at once: the expansion is over already.
    if (value) expanding_.erase(target);
    return value;
  }

  // A scalar's value. Without aliases in the tree, or for a short text, it
  // is made anew; a long one is made once and its object shared, charging
  // the expansion budget with the text it makes (for to_json: places).
  PyResult<PyRef> shared_scalar(const Node& node, const Scalar& s) {
    const size_t size = s.value.view().size();
    if (targets_ == nullptr || size < kSharedScalarLength) return scalar(s);
    const bool in_expansion = !expanding_.empty();
    auto found = shared_scalars_.find(&node);
    if (found != shared_scalars_.end()) {
      if (in_expansion && text_budget_.charge_shared_text) {
        VESK_PY_RETURN_IF_ERROR(charge_text(size));
      }
      return PyRef::borrow(found->second.get());
    }
    if (in_expansion) VESK_PY_RETURN_IF_ERROR(charge_text(size));
    VESK_PY_ASSIGN_OR_RETURN(PyRef value, scalar(s));
    PyObject* object = value.get();
    if (PyUnicode_CheckExact(object) || PyLong_CheckExact(object) || PyFloat_CheckExact(object) ||
        object == Py_None || object == Py_True || object == Py_False) {
      shared_scalars_.emplace(&node, PyRef::borrow(object));
    }
    return value;
  }

  PyStatus charge_text(uint64_t bytes) {
    text_budget_.text_used += bytes;
    if (text_budget_.text_used > text_budget_.text_limit) {
      return DeferredException::pending(
          ExceptionKind::kYamlParseError,
          "YAML alias expansion exceeds its limit of " + std::to_string(text_budget_.text_limit) +
              " bytes of text (100 times the size of the document, at least 33554432)");
    }
    return ok_status();
  }

  PyResult<PyRef> scalar(const Scalar& scalar) {
    const std::string_view text = scalar.value.view();
    if (scalar.meta.tag()) {
      if (!type_registry_is_empty()) {
        // A handler is Python code: it finds the collector as the caller
        // left it.
        CollectorPause::Suspended suspended(*pause_);
        VESK_PY_ASSIGN_OR_RETURN(PyRef handled,
                                 convert_with_type_handler(*scalar.meta.tag(), text));
        if (handled) return handled;
      }
      VESK_PY_ASSIGN_OR_RETURN(PyRef tagged, core_tagged_value(*scalar.meta.tag(), text, schema_));
      if (tagged) return tagged;
    }
    if (scalar.style != ScalarNotation::Plain) return text_str(scalar.value);
    VESK_PY_ASSIGN_OR_RETURN(PyRef typed, typed_plain_value(schema_, text));
    if (typed) return typed;
    return text_str(scalar.value);
  }

  // The str of a text value. Short values are the ones that repeat (words
  // like "info" or "http" in every record): they come from a cache of their
  // own, so long unique texts never push them out.
  PyResult<PyRef> text_str(const SharedText& text) {
    if (text.view().size() > kMostCachedValueLength) return new_str(text.view());
    return value_strs_.str_for(text);
  }

  // Stores the converted child `value` in the frame's container.
  PyStatus attach(Frame& frame, PyRef value) {
    const size_t index = frame.next++;
    if (frame.sequence != nullptr) {
      ++frame.item;
      // Steals the reference, also when it fails.
      if (PyList_SetItem(frame.container.get(), static_cast<Py_ssize_t>(index),
                         value.release()) < 0) {
        return DeferredException::fetch();
      }
      return ok_status();
    }
    const KeySlot& slot = frame.pair->first;
    ++frame.pair;
    PyObject* dict = frame.container.get();
    if (slot.is_short()) {
      // A plain word: its str straight from the text the mapping keeps.
      VESK_PY_ASSIGN_OR_RETURN(PyRef key_text, key_strs_.str_for(slot.short_text()));
      return set_item(dict, key_text, value,
                      slot.has_short_range() ? std::optional<uint64_t>(slot.short_range().start)
                                             : std::nullopt);
    }
    const Node* key = slot.node();
    const Node* written_key = key;
    // An alias key is the key its anchor names.
    bool through_alias = false;
    if (const Alias* alias = key->as_alias(); alias != nullptr && targets_ != nullptr) {
      if (const Node* target = targets_->find(*alias)) {
        key = target;
        through_alias = true;
      }
    }
    const Scalar* scalar_key = key->as_scalar();
    // A collection key becomes its debug text, which grows with the key's
    // nodes: inside an expansion, or through an alias, each of them counts,
    // or a large key repeated by aliases would build texts far beyond the
    // budget.
    if (scalar_key == nullptr && (through_alias || !expanding_.empty())) {
      expanded_ += count_nodes(*key);
      if (expanded_ > budget_) {
        return DeferredException::pending(ExceptionKind::kYamlParseError,
                                          alias_budget_message(budget_));
      }
    }
    VESK_PY_ASSIGN_OR_RETURN(PyRef key_text, scalar_key != nullptr
                                                 ? key_strs_.str_for(scalar_key->value)
                                                 : new_str(node_key_text(*key)));
    const NodeMeta* meta = written_key->meta();
    return set_item(dict, key_text, value,
                    meta != nullptr && meta->source_range
                        ? std::optional<uint64_t>(meta->source_range->start)
                        : std::nullopt);
  }

  // Puts the pair into `dict`; `key_start` is where the key is written, if
  // it is.
  PyStatus set_item(PyObject* dict, const PyRef& key_text, const PyRef& value,
                    std::optional<uint64_t> key_start) {
    const Py_ssize_t size_before = PyDict_Size(dict);
    if (PyDict_SetItem(dict, key_text.get(), value.get()) < 0) return DeferredException::fetch();
    // The tree holds each key once, but two different keys can still make one
    // str (an alias key and the scalar its anchor names): that is a repeated
    // key like any other.
    if (refuse_repeated_keys_ && PyDict_Size(dict) == size_before) {
      DeferredException failure = DeferredException::pending(
          ExceptionKind::kYamlDuplicateKeyError,
          translate_message("duplicate-key", {{"key", utf8_text(key_text.get()).value_or(std::string())}}));
      // Inside an expansion the key stands where its anchor's node does,
      // which would point the reader to the wrong place.
      if (!source_.empty() && expanding_.empty() && key_start) {
        failure.add_note("the repeated key is at " +
                         describe_place(text_place_at(source_, *key_start)));
      }
      return failure;
    }
    return ok_status();
  }

  const SchemaHandle& schema_;
  const AliasTargets* targets_;
  CollectorPause* pause_ = nullptr;  // while run() runs
  std::vector<Frame> stack_;
  // Strs of recent key texts and of recent short text values.
  LazyStrCache key_strs_;
  LazyStrCache value_strs_;
  // The anchored nodes being expanded on the current path.
  std::unordered_set<const Node*> expanding_;
  // Values made inside expansions so far, and how many may be.
  uint64_t& expanded_;
  uint64_t budget_;
  // Bytes of text made (or, for to_json, placed) by expansions.
  ExpansionBudget& text_budget_;
  // The Python objects of long scalars, made once and handed out again
  // wherever an alias reaches the same node.
  std::unordered_map<const Node*, PyRef> shared_scalars_;
  // Two keys of one mapping that make one str fail the conversion.
  bool refuse_repeated_keys_;
  std::string_view source_;
};

}  // namespace

PyResult<PyRef> typed_plain_value(const SchemaHandle& schema, std::string_view text) {
  const ResolvedScalar resolved = resolve_scalar(schema, text);
  if (const auto* as_text = std::get_if<std::string_view>(&resolved);
      as_text != nullptr && as_text->data() == text.data() && as_text->size() == text.size()) {
    // Empty when the text is no integer either.
    if (may_be_wide_integer(text) && reads_wide_integers(schema)) return wide_integer(text);
    return PyRef();
  }
  return resolved_to_python(resolved);
}

uint64_t alias_expansion_budget(uint64_t tree_size) {
  const uint64_t scaled = tree_size > UINT64_MAX / 100 ? UINT64_MAX : tree_size * 100;
  return std::max<uint64_t>(scaled, 1'000'000);
}

ExpansionBudget expansion_budget(uint64_t tree_size, uint64_t text_size) {
  constexpr uint64_t kLeastTextBytes = uint64_t{32} << 20;
  const uint64_t scaled = text_size > UINT64_MAX / 100 ? UINT64_MAX : text_size * 100;
  return ExpansionBudget{.limit = alias_expansion_budget(tree_size),
                         .text_limit = std::max(scaled, kLeastTextBytes)};
}

namespace {

// A text's size from its tree when the text is not known: a few bytes a node.
uint64_t estimated_text_size(uint64_t tree_size) { return tree_size * 16; }

}  // namespace

PyResult<PyRef> root_to_python(const Node& root, const SchemaHandle& schema,
                               bool expand_aliases, const ConversionSettings& settings) {
  if (!expand_aliases) {
    ExpansionBudget none;  // stays empty: nothing is expanded
    Converter converter(schema, nullptr, none, !settings.allow_duplicate_keys);
    converter.set_source(settings.source);
    return converter.run(root);
  }
  const AliasTargets targets = gather_alias_targets(root);
  ExpansionBudget own = expansion_budget(
      targets.tree_size,
      settings.text_size != 0 ? settings.text_size : estimated_text_size(targets.tree_size));
  own.charge_shared_text = settings.charge_shared_text;
  ExpansionBudget& budget = settings.shared_budget != nullptr ? *settings.shared_budget : own;
  Converter converter(schema, &targets, budget, !settings.allow_duplicate_keys);
  converter.set_source(settings.source);
  return converter.run(root);
}

ExpansionBudget stream_expansion_budget(const std::vector<Node>& roots, uint64_t text_size) {
  uint64_t total = 0;
  for (const Node& root : roots) total += count_nodes(root);
  return expansion_budget(total, text_size);
}

DocumentValues::DocumentValues(const Node& root, const SchemaHandle& schema)
    : root_(root), schema_(schema) {}

DocumentValues::~DocumentValues() = default;

PyResult<PyRef> DocumentValues::convert(const Node& value) {
  if (!contains_alias(value)) return node_to_python(value, schema_);
  if (!targets_) {
    targets_ = std::make_unique<AliasTargets>(gather_alias_targets(root_));
    budget_ = expansion_budget(targets_->tree_size, estimated_text_size(targets_->tree_size));
  }
  return Converter(schema_, targets_.get(), budget_).run(value);
}

PyResult<PyRef> node_to_python(const Node& node, const SchemaHandle& schema) {
  ExpansionBudget none;  // stays empty: nothing is expanded
  return Converter(schema, nullptr, none).run(node);
}

}  // namespace vesk::py
