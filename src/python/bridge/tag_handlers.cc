#include "python/bridge/tag_handlers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/binding/exceptions.h"
#include "python/binding/guarded_call.h"
#include "python/binding/str_text.h"

namespace vesk::py {
namespace {

struct TagHandler {
  uint32_t priority;
  PyRef handler;
};

// Process-wide; every member is used with the interpreter lock held, and the
// mutex is taken after it. No reference is ever dropped while the mutex is
// held: a finaliser run by the drop may call back into the registry.
class TagHandlerRegistry {
 public:
  // Never destroyed: its references would be dropped at exit without the
  // interpreter lock.
  static TagHandlerRegistry& instance() {
    static auto* registry = new TagHandlerRegistry();
    return *registry;
  }

  void add(std::string tag, uint32_t priority, PyRef handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    by_tag_[std::move(tag)].push_back(TagHandler{priority, std::move(handler)});
    note_size();
  }

  // The handlers of `tag`, removed from the registry; the caller drops them
  // after the mutex is released.
  std::vector<TagHandler> take(std::string_view tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TagHandler> removed;
    if (auto found = by_tag_.find(std::string(tag)); found != by_tag_.end()) {
      removed = std::move(found->second);
      by_tag_.erase(found);
      note_size();
    }
    return removed;
  }

  std::unordered_map<std::string, std::vector<TagHandler>> take_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto all = std::exchange(by_tag_, {});
    note_size();
    return all;
  }

  // Asked by every load that builds a tree, nearly always of an empty
  // registry: read without the mutex.
  bool empty() const { return empty_.load(std::memory_order_acquire); }

  // A copy of the chain of `tag` in calling order, holding its own
  // references.
  std::vector<TagHandler> chain(std::string_view tag) const {
    std::vector<TagHandler> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = by_tag_.find(std::string(tag));
      if (found == by_tag_.end()) return copy;
      copy.reserve(found->second.size());
      for (const TagHandler& entry : found->second) {
        copy.push_back(TagHandler{entry.priority, entry.handler.share()});
      }
    }
    std::stable_sort(copy.begin(), copy.end(),
                     [](const TagHandler& a, const TagHandler& b) { return a.priority < b.priority; });
    return copy;
  }

 private:
  TagHandlerRegistry() = default;

  // Under mutex_, after every change of by_tag_.
  void note_size() { empty_.store(by_tag_.empty(), std::memory_order_release); }

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<TagHandler>> by_tag_;
  std::atomic<bool> empty_{true};
};

// "<qualified class name>: <str(exception)>" of the current exception, which
// is cleared.
std::string display_current_exception() {
  CaughtException caught = take_normalized_exception();
  return exception_display(caught.type.get(), caught.value.get());
}

DeferredException tag_error(std::string message) {
  return DeferredException::pending(ExceptionKind::kYamlTagError, std::move(message));
}

}  // namespace

bool tag_handlers_registered() { return !TagHandlerRegistry::instance().empty(); }

PyResult<std::optional<std::string>> run_tag_handlers(std::string_view tag,
                                                      std::string_view text) {
  std::vector<TagHandler> chain = TagHandlerRegistry::instance().chain(tag);
  if (chain.empty()) return std::optional<std::string>();
  PyObject* skip = exception_class(ExceptionKind::kYamlTagSkip);
  if (skip == nullptr) return DeferredException::fetch();

  PyRef argument = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!argument) return DeferredException::fetch();

  for (const TagHandler& entry : chain) {
    PyRef result = PyRef::steal(guarded_call([&] {
      return PyObject_CallFunctionObjArgs(entry.handler.get(), argument.get(), nullptr);
    }));
    if (!result) {
      if (PyErr_ExceptionMatches(skip)) {
        PyErr_Clear();
        continue;
      }
      if (exception_must_propagate()) return DeferredException::fetch();
      return tag_error("Tag handler '" + std::string(tag) +
                       "' failed: " + display_current_exception());
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_Check(result.get())
                           ? PyUnicode_AsUTF8AndSize(result.get(), &size)
                           : nullptr;
    if (data == nullptr) {
      PyErr_Clear();  // a str that is not UTF-8 is no usable text either
      return tag_error("Tag handler '" + std::string(tag) + "' must return a string");
    }
    return std::optional<std::string>(std::in_place, data, static_cast<size_t>(size));
  }
  return std::optional<std::string>();
}

PyStatus apply_tag_handlers(Node& root) {
  if (!tag_handlers_registered()) return ok_status();
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (Scalar* scalar = node->as_scalar()) {
      if (!scalar->meta.tag()) continue;
      VESK_PY_ASSIGN_OR_RETURN(std::optional<std::string> rewritten,
                               run_tag_handlers(fmt_tag(*scalar->meta.tag()), scalar->value.view()));
      if (rewritten && *rewritten != scalar->value.view()) {
        // Writers keep writing what the document wrote (node_meta.h).
        if (scalar->meta.text_as_written() == nullptr) scalar->meta.set_text_as_written(scalar->value);
        scalar->value = SharedText(std::move(*rewritten));
      }
    } else if (Sequence* sequence = node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) {
        pending.push_back(&*it);
      }
    } else if (Mapping* mapping = node->as_mapping()) {
      // Values only, in pair order: tagged keys keep their text.
      for (auto it = mapping->pairs.end(); it != mapping->pairs.begin();) {
        --it;
        pending.push_back(&it.value());
      }
    }
  }
  return ok_status();
}

PyResult<PyRef> register_tag(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view name, args.str(0));
  PyObject* handler = args.object(1);
  VESK_PY_ASSIGN_OR_RETURN(uint32_t priority, args.u32(2));
  // Callability is not checked here: a bad handler fails when it is used.
  TagHandlerRegistry::instance().add(std::string(name), priority, PyRef::borrow(handler));
  return PyRef::none();
}

PyResult<PyRef> remove_tag(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view name, args.str(0));
  // Dropped here, after the registry's mutex is released.
  std::vector<TagHandler> removed = TagHandlerRegistry::instance().take(name);
  return PyRef::none();
}

PyResult<PyRef> clear_tag_handlers(PyObject*, const CallArgs&) {
  auto removed = TagHandlerRegistry::instance().take_all();
  return PyRef::none();
}

}  // namespace vesk::py
