/*
 * Lists the paths of a document's nodes as a Python list of tuples, walking depth first without
 * recursion. PathWalk keeps two stacks: frames_ holds each open Mapping or Sequence with the index
 * of its next child, and path_ holds the Python segments (int positions, str keys) down to the
 * node being visited. run takes children from the top frame, and visit lists each child and opens
 * it when it is a collection. A failed Python call ends the walk with its exception.
 */
#include "python/document/document_walks.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk::py {
namespace {

// kValueNodes lists only Scalar and Null nodes, but collections are still opened so their children
// are reached.
enum class Listed { kEveryNode, kValueNodes };

bool is_listed(const Node& node, Listed listed) {
  if (listed == Listed::kEveryNode) return true;
  return node.kind() == NodeKind::Scalar || node.kind() == NodeKind::Null;
}

class PathWalk {
 public:
  explicit PathWalk(Listed listed) : listed_(listed) {}

  PyResult<PyRef> run(const Node& root) {
    result_ = PyRef::steal(PyList_New(0));
    if (!result_) return DeferredException::fetch();
    // The root is listed with the empty path (), since no segment is ever pushed for it.
    VESK_PY_RETURN_IF_ERROR(visit(root));
    // Frame k is open while the path holds k segments; a child collection
    // leaves its segment pushed until its own frame closes.
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const Node* child = nullptr;
      VESK_PY_RETURN_IF_ERROR(next_child(frame, child));
      if (child == nullptr) {
        frames_.pop_back();
        // The root's frame has no segment of its own, so the path is already empty when that frame
        // closes.
        if (!path_.empty()) path_.pop_back();
        continue;
      }
      const size_t open = frames_.size();
      VESK_PY_RETURN_IF_ERROR(visit(*child));
      // For {a: [1]}, "a" is pushed and the sequence opens a frame, so "a" stays. Then 0 is pushed
      // and the scalar lists ("a", 0) without opening a frame, so 0 is popped here. "a" goes when
      // the sequence's frame closes.
      if (frames_.size() == open) path_.pop_back();  // a leaf: done with it
    }
    return std::move(result_);
  }

 private:
  struct Frame {
    const Node* node;
    size_t next = 0;
  };

  // Lists `node` under the current path and opens it when it has children.
  PyStatus visit(const Node& node) {
    if (is_listed(node, listed_)) VESK_PY_RETURN_IF_ERROR(append_path());
    if (node.kind() == NodeKind::Mapping || node.kind() == NodeKind::Sequence) {
      frames_.push_back(Frame{&node});
    }
    return ok_status();
  }

  // The frame's next child with its segment pushed, or null when none is
  // left.
  PyStatus next_child(Frame& frame, const Node*& child) {
    // Only mappings and sequences get frames, so a frame whose node is not a sequence holds a
    // mapping.
    if (const Sequence* sequence = frame.node->as_sequence()) {
      if (frame.next >= sequence->items.size()) return ok_status();
      const size_t position = frame.next++;
      PyRef segment = PyRef::steal(PyLong_FromSize_t(position));
      if (!segment) return DeferredException::fetch();
      path_.push_back(std::move(segment));
      child = &sequence->items[position];
      return ok_status();
    }
    const MappingPairs& pairs = frame.node->as_mapping()->pairs;
    while (frame.next < pairs.size()) {
      // next moves past the pair before its key is checked, so a skipped entry is never met again.
      const auto& pair = *pairs.nth(frame.next++);
      const std::optional<std::string_view> key_text = scalar_key_text(pair);
      // A key that is not a scalar has no segment, so its value is neither listed nor entered.
      if (!key_text) continue;
      const std::string_view text = *key_text;
      PyRef segment = PyRef::steal(
          PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
      if (!segment) return DeferredException::fetch();
      path_.push_back(std::move(segment));
      child = &pair.second;
      return ok_status();
    }
    return ok_status();
  }

  PyStatus append_path() {
    // Each listed node gets a tuple of its own, which shares the segment objects already on the
    // path.
    PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(path_.size())));
    if (!tuple) return DeferredException::fetch();
    for (size_t i = 0; i < path_.size(); ++i) {
      // PyTuple_SetItem steals the reference it is given.
      PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), path_[i].share().release());
    }
    if (PyList_Append(result_.get(), tuple.get()) < 0) return DeferredException::fetch();
    return ok_status();
  }

  Listed listed_;
  PyRef result_;
  std::vector<Frame> frames_;
  std::vector<PyRef> path_;
};

}  // namespace

PyResult<PyRef> collect_node_paths(const Node& root) {
  return PathWalk(Listed::kEveryNode).run(root);
}

PyResult<PyRef> collect_scalar_paths(const Node& root) {
  return PathWalk(Listed::kValueNodes).run(root);
}

PyResult<PyRef> document_walk_paths(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  return collect_node_paths(doc.root);
}

PyResult<PyRef> document_scalar_paths(const DocumentRecord& doc, PyObject*, const CallArgs&) {
  return collect_scalar_paths(doc.root);
}

}  // namespace vesk::py
