#include "python/document/document_edits.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/edit/document_edit.h"
#include "core/edit/enclosing_rewrite.h"
#include "core/edit/key_rename.h"
#include "core/edit/merged_copies.h"
#include "core/edit/merged_view_edit.h"
#include "core/edit/merged_anchor_move.h"
#include "core/edit/moved_anchors.h"
#include "core/edit/sequence_insert.h"
#include "core/errors/messages.h"
#include "python/binding/gil.h"
#include "python/bridge/python_to_node.h"
#include "python/document/document_source.h"
#include "python/document/document_transactions.h"

namespace vesk::py {
namespace {

DeferredException segment_error() {
  return DeferredException::pending(ExceptionKind::kYamlEditError,
                                    "ValueError: segment must be str or int");
}

PyResult<PathSegment> path_segment(PyObject* item) {
  if (PyUnicode_Check(item)) {
    VESK_PY_ASSIGN_OR_RETURN(SharedText text, python_str_to_string(item));
    return PathSegment(std::string(text.view()));
  }
  PyRef index = PyRef::steal(PyNumber_Index(item));
  if (!index) {
    PyErr_Clear();
    return segment_error();
  }
  const long long number = PyLong_AsLongLong(index.get());
  if (number == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return segment_error();
  }
  return PathSegment(static_cast<int64_t>(number));
}

// The path as a Python list shows it: ['a', 0, 'b'].
std::string path_text(const std::vector<PathSegment>& path) {
  std::string text = "[";
  for (const PathSegment& segment : path) {
    if (text.size() > 1) text += ", ";
    if (const int64_t* index = std::get_if<int64_t>(&segment)) {
      text += std::to_string(*index);
      continue;
    }
    text += '\'';
    for (char c : std::get<std::string>(segment)) {
      if (c == '\'' || c == '\\') text += '\\';
      text += c;
    }
    text += '\'';
  }
  text += ']';
  return text;
}

// The failure of an edit of `path`: the message names only the failing
// segment's code, so notes add the whole path and, for an index out of
// range, how many items the sequence holds.
DeferredException edit_failure(const EditError& error, const std::vector<PathSegment>& path) {
  DeferredException failure = DeferredException::pending(
      ExceptionKind::kYamlEditError,
      translate_message("edit-error", {{"detail", fmt_edit_error(error)}}));
  failure.add_note("while editing the path " + path_text(path));
  if (const auto* range = std::get_if<EditError::IndexOutOfRange>(&error.value);
      range != nullptr && range->length) {
    failure.add_note("the sequence holds " + std::to_string(*range->length) +
                     (*range->length == 1 ? " item" : " items"));
  }
  return failure;
}

// Runs `change` (the tree edit of `path`, given the root and the text to
// splice into or null) without the interpreter lock, inside the splice
// bookkeeping; then counts the edit or raises its failure.
// `reach` and `insert_at` say what the edit changes, for an open
// transaction to take it back; `new_key` is a rename's.
template <typename Change>
PyResult<PyRef> run_edit(DocumentRecord& doc, const std::vector<PathSegment>& path,
                         EditReach reach, std::optional<int64_t> insert_at, Change&& change,
                         std::string_view new_key = {}) {
  bool noted = false;
  MergedCopies copies;
  rebase_if_pending(doc);
  EditOutcome outcome = without_gil([&] {
    if (!doc.splice && !doc.splice_tried) {
      doc.splice_tried = true;
      if (doc.source) {
        LineIndex lines = build_line_index(*doc.source);
        const TextFacts& facts = source_facts(doc);
        if (std::optional<TextLayout> layout =
                learn_text_layout(doc.root, *doc.source, lines, &facts)) {
          doc.splice = new_splice_state(doc.source, *layout, &facts);
          doc.splice->line_starts = std::make_shared<const LineIndex>(std::move(lines));
        }
      }
    }
    EditSource source;
    if (doc.splice) {
      source = EditSource{*doc.splice->text, &doc.splice->lines(), doc.splice->layout.style,
                          &doc.splice->pieces, doc.splice->may_merge,
                          doc.splice->merge_spots.get()};
      if (doc.splice->last_insertion) source.last_insertion = &*doc.splice->last_insertion;
      if (doc.splice->added_run) source.added_run = &*doc.splice->added_run;
    }
    // An own key of a merging mapping that the edit takes out or adds
    // changes that mapping's merged view alone: it follows the edit here,
    // in place of a reload of the whole tree.
    std::optional<MergedViewEdit> merged_view;
    if (doc.splice && doc.splice->may_merge) {
      merged_view = MergedViewEdit::plan(doc.root, path, reach, new_key,
                                         [&]() -> const AnchorIndex& {
                                           return splice_anchor_index(doc);
                                         });
    }
    noted = note_edit(doc, reach, path, insert_at, merged_view ? &*merged_view : nullptr);
    // Copies merge keys brought in, should the edit change their base with
    // no text to reload the tree from.
    const bool merges = doc.splice ? doc.splice->may_merge
                                   : doc.source && source_facts(doc).may_merge;
    if (!merged_view && merges &&
        MergedCopies::may_change(doc.root, path, reach != EditReach::kInsert, keeps_key(reach))) {
      copies = MergedCopies::note(doc.root);
    }
    EditOutcome out = change(doc.root, doc.splice ? &source : nullptr);
    if (out.ok() && merged_view && merged_view->finish(doc.root, doc.anchor_index)) {
      out.reload_tree = false;
    }
    // A change inside a flow collection that the pieces refuse writes the
    // collection again instead.
    auto flow_fallback = [&] {
      if (!out.fallback) return false;
      std::optional<SpliceEdit> rewrite = rewrite_flow(*out.fallback, *doc.splice->text);
      return rewrite && apply_splice_edit(*doc.splice, std::move(*rewrite));
    };
    if (out.ok() && doc.splice && (out.merged_anchor || !out.moved_anchors.empty())) {
      // The aliases that took the anchors the edit removed are written
      // again where they stand, beside the edit's own change; where a "<<"
      // entry names one before any such alias, the anchored mapping goes
      // into the first entry instead.
      bool moved = false;
      if (!out.moved_anchors.empty()) {
        SpliceEdit own = out.merged_anchor ? out.splice : std::move(out.splice);
        moved = splice_moving_anchors(*doc.splice, doc.root, std::move(own), out.moved_anchors);
      }
      if (!moved && out.merged_anchor) {
        // No entry can take it: the mappings that merged it are written
        // out where they stand instead.
        std::optional<SpliceEdit> own;
        if (out.moved_anchors.empty()) own = out.splice;
        moved = splice_moving_anchor_to_merge(*doc.splice, doc.root, std::move(out.splice),
                                              *out.merged_anchor, doc.stream_index);
        if (!moved && own) {
          moved = splice_writing_out_merges(*doc.splice, doc.root, std::move(*own),
                                            *out.merged_anchor, doc.stream_index);
        }
      }
      if (!moved) {
        doc.anew_style = doc.splice->layout.style;
        doc.splice.reset();
      }
    } else if (out.ok() && doc.splice) {
      // A change refused for taking out a mapping written in place as a
      // "<<" value that later entries name moves it into the first of them.
      std::optional<SpliceEdit> moving;
      if (doc.splice->may_merge) moving = out.splice;
      if (!apply_splice_edit(*doc.splice, std::move(out.splice)) && !flow_fallback() &&
          !(moving && splice_moving_inline_bases(*doc.splice, doc.root, *moving,
                                                 doc.stream_index))) {
        // The smallest entry or item around the change is written again;
        // only without one does the whole document go.
        if (!out.confined || !splice_enclosing_rewrite_moving_bases(
                                 *doc.splice, doc.root, out.container, doc.stream_index)) {
          doc.anew_style = doc.splice->layout.style;
          doc.splice.reset();
        }
      }
    }
    if (out.ok() && !doc.splice) copies.refresh(doc.root);
    return out;
  });
  if (!outcome.ok()) {
    if (noted) forget_edit(doc);
    return edit_failure(*outcome.failure, path);
  }
  ++doc.revision;
  doc.dirty = true;
  if (outcome.reload_tree && doc.splice) {
    // The text's merges follow the edit; the tree's copies follow once it is
    // reloaded from the spliced text, with the values tag handlers gave.
    // Should that fail, the tree is written anew instead at the next flush,
    // which keeps text and tree the same.
    const std::vector<KeptScalar> kept = kept_tagged_scalars(doc.root, *doc.splice);
    // The text before the edit: written anew, the tree replaces its own
    // lines of that one (the spliced text does not load).
    const std::shared_ptr<const std::string> before = doc.splice->text;
    if (!reload_from_source(doc, /*resolve_merges=*/true, /*allow_duplicate_keys=*/true, kept)
             .ok()) {
      doc.source = before;
      doc.rebase_pending = false;
      doc.anew_style = doc.splice->layout.style;
      doc.splice.reset();
      without_gil([&] { copies.refresh(doc.root); });
      doc.splice_tried = true;
      doc.dirty = true;
    }
  }
  return PyRef::borrow(Py_None);
}

PyResult<PyRef> set_value(DocumentRecord& doc, std::vector<PathSegment> path, PyObject* value,
                          bool create_missing) {
  VESK_PY_ASSIGN_OR_RETURN(Node node, python_to_node(value));
  const EditReach reach = create_missing ? EditReach::kSetCreating : EditReach::kSet;
  return run_edit(doc, path, reach, std::nullopt, [&](Node& root, const EditSource* source) {
    return set_path(root, path, std::move(node), create_missing, source, doc.schema);
  });
}

PyResult<PyRef> delete_value(DocumentRecord& doc, std::vector<PathSegment> path) {
  return run_edit(doc, path, EditReach::kDelete, std::nullopt,
                  [&](Node& root, const EditSource* source) {
    return delete_path(root, path, source);
  });
}

PyResult<PyRef> insert_value(DocumentRecord& doc, std::vector<PathSegment> path,
                             std::optional<int64_t> index, PyObject* value) {
  VESK_PY_ASSIGN_OR_RETURN(Node node, python_to_node(value));
  return run_edit(doc, path, EditReach::kInsert, index, [&](Node& root,
                                                             const EditSource* source) {
    if (index) return insert_path(root, path, *index, std::move(node), source, doc.schema);
    return append_path(root, path, std::move(node), source, doc.schema);
  });
}

}  // namespace

PyResult<std::vector<PathSegment>> path_segments(const CallArgs& args, size_t i) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PyRef> items, args.object_sequence(i));
  std::vector<PathSegment> path;
  path.reserve(items.size());
  for (const PyRef& item : items) {
    VESK_PY_ASSIGN_OR_RETURN(PathSegment segment, path_segment(item.get()));
    path.push_back(std::move(segment));
  }
  return path;
}

PyResult<PyRef> document_setitem(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view key, args.str(0));
  std::vector<PathSegment> path{PathSegment(std::string(key))};
  return set_value(doc, std::move(path), args.object(1), false);
}

PyResult<PyRef> document_delitem(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view key, args.str(0));
  return delete_value(doc, {PathSegment(std::string(key))});
}

PyResult<PyRef> document_set_path(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PathSegment> path, path_segments(args, 0));
  VESK_PY_ASSIGN_OR_RETURN(bool create_missing, args.boolean(2));
  return set_value(doc, std::move(path), args.object(1), create_missing);
}

PyResult<PyRef> document_delete_path(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PathSegment> path, path_segments(args, 0));
  return delete_value(doc, std::move(path));
}

PyResult<PyRef> document_append_path(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PathSegment> path, path_segments(args, 0));
  return insert_value(doc, std::move(path), std::nullopt, args.object(1));
}

PyResult<PyRef> document_insert_path(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PathSegment> path, path_segments(args, 0));
  VESK_PY_ASSIGN_OR_RETURN(int64_t index, args.i64(1));
  return insert_value(doc, std::move(path), index, args.object(2));
}

PyResult<PyRef> document_rename_path(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::vector<PathSegment> path, path_segments(args, 0));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view new_key, args.str(1));
  return run_edit(doc, path, EditReach::kRename, std::nullopt,
                  [&](Node& root, const EditSource* source) {
    return rename_path(root, path, new_key, source);
  }, new_key);
}

}  // namespace vesk::py
