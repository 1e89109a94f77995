#include "python/document/document_source.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/emit/emit_options.h"
#include "core/emit/emitter.h"
#include "core/errors/messages.h"
#include "core/load/load.h"
#include "core/load/merge.h"
#include "core/schema/schema_registry.h"
#include "core/source/block_layout.h"
#include "core/source/closing_comments.h"
#include "core/source/document_rewrite.h"
#include "core/source/kept_scalars.h"
#include "core/source/line_index.h"
#include "core/source/source_rebase.h"
#include "python/binding/gil.h"
#include "python/document/document_transactions.h"
#include "python/document/stream_members.h"
#include "python/errors/load_errors.h"

namespace vesk::py {
namespace {

constexpr uint64_t kReparseMaxDepth = 1000;

PyResult<PyRef> new_str(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!str) return DeferredException::fetch();
  return str;
}

DeferredException serialize_error(const EmitError& error) {
  return DeferredException::pending(
      ExceptionKind::kYamlSerializeError,
      translate_message("yaml-serialize-error", {{"detail", fmt_emit_error(error)}}));
}

// The tree written with `options` after a flush; the lock stays held.
PyResult<std::string> render_document(DocumentRecord& doc, const EmitOptions& options) {
  VESK_PY_RETURN_IF_ERROR(flush_source(doc));
  rebase_if_pending(doc);
  const OutsideLines lines = outside_lines_of(doc);
  EmitOptions with_merges = options;
  with_merges.keep_merge_keys = true;
  with_merges.source_text = lines.source;
  Result<std::string, EmitError> text =
      emit_document(doc.root, with_merges, lines.closing, lines.opening);
  if (!text) {
    const std::string detail = fmt_emit_error(text.error());
    if (detail.find("max depth exceeded") != std::string::npos) {
      const std::string limit = std::to_string(options.max_depth);
      return DeferredException::pending(
          ExceptionKind::kYamlMaxDepthError,
          translate_message("max-depth-exceeded", {{"max_depth", limit}}));
    }
    return serialize_error(text.error());
  }
  return std::move(text).value();
}

// An optional unsigned parameter: None or left out is `fallback`.
PyResult<uint64_t> optional_u64(const CallArgs& args, size_t i, uint64_t fallback) {
  if (args.given(i) == nullptr || args.given(i) == Py_None) return fallback;
  return args.u64(i);
}

}  // namespace

OutsideLines outside_lines_of(const DocumentRecord& doc) {
  // The root's range says where the text's root stands only while the
  // tree was found again in the flushed text; the root of a document
  // without content has the document's lines around it.
  if (!doc.source || doc.splice_tried) return {};
  if (is_empty_document_root(doc.root)) {
    return without_gil([&] {
      return OutsideLines{opening_comment_lines(*doc.source, doc.stream_index, std::nullopt), {}, {}};
    });
  }
  const NodeMeta* meta = doc.root.meta();
  if (meta == nullptr || !meta->source_range) return {};
  return without_gil([&] {
    const SourceRange range = *meta->source_range;
    return OutsideLines{opening_comment_lines(*doc.source, doc.stream_index, range.start),
                        closing_comment_lines(*doc.source, doc.stream_index, range.end),
                        *doc.source};
  });
}

Result<std::string, EmitError> flushed_text(const DocumentRecord& doc, Node& root) {
  if (doc.splice && !doc.splice->pieces.empty()) return join_splice_pieces(*doc.splice);
  if (!doc.source) return emit_document(root, EmitOptions{});
  // Only the root's own lines are written anew: the markers, comment
  // lines and other documents of the text stay.
  return write_document_anew(*doc.source, doc.stream_index, root,
                             doc.anew_style ? emit_options_for(*doc.anew_style) : EmitOptions{});
}

PyStatus flush_source(DocumentRecord& doc) {
  if (!doc.dirty) return ok_status();
  Result<std::string, EmitError> text = without_gil([&] { return flushed_text(doc, doc.root); });
  if (!text) return serialize_error(text.error());
  doc.source = std::make_shared<const std::string>(std::move(text).value());
  doc.splice.reset();
  doc.anew_style.reset();
  doc.dirty = false;
  // The new text is the base of the next edit when the tree is found again
  // in it (rebase_source_ranges, by that edit); else later edits are written
  // anew until reparse.
  doc.splice_tried = false;
  doc.rebase_pending = true;
  return ok_status();
}

namespace {

// The style of the block collections `text` (document `index`, the last
// when none) is written in, read from a load of it; none when it does not
// load or does not show one.
std::optional<BlockStyle> block_style_of(std::string_view text, std::optional<uint64_t> index) {
  auto roots = load_all_documents(text, /*resolve_merges=*/false, kReparseMaxDepth,
                                  /*allow_duplicate_keys=*/true);
  if (!roots.ok() || roots.value().empty()) return std::nullopt;
  const std::vector<Node>& all = roots.value();
  const Node& root = all[index ? std::min<uint64_t>(*index, all.size() - 1) : all.size() - 1];
  const LineIndex lines = build_line_index(text);
  std::optional<TextLayout> layout = learn_text_layout(root, text, lines);
  if (!layout) return std::nullopt;
  return layout->style;
}

}  // namespace

void rebase_if_pending(DocumentRecord& doc) {
  if (!doc.rebase_pending) return;
  doc.rebase_pending = false;
  doc.splice_tried = !doc.source || !without_gil([&] {
    keep_whole_tree(doc);
    return rebase_source_ranges(doc.root, *doc.source, doc.stream_index);
  });
  // Not found again, the tree is written anew by later edits: in the style
  // of the text it replaces, as when the splice refuses an edit.
  if (doc.splice_tried && doc.source && !doc.anew_style) {
    doc.anew_style = without_gil([&] { return block_style_of(*doc.source, doc.stream_index); });
  }
}

PyResult<PyRef> document_source(DocumentRecord& doc, PyObject*, const CallArgs&) {
  VESK_PY_RETURN_IF_ERROR(flush_source(doc));
  if (doc.stream) {
    VESK_PY_ASSIGN_OR_RETURN(std::string stream, joined_stream(doc));
    return new_str(stream);
  }
  return new_str(doc.source ? std::string_view(*doc.source) : std::string_view());
}

PyResult<PyRef> document_flush_source(DocumentRecord& doc, PyObject*, const CallArgs&) {
  VESK_PY_RETURN_IF_ERROR(flush_source(doc));
  return PyRef::borrow(Py_None);
}

PyResult<PyRef> document_to_yaml(DocumentRecord& doc, PyObject*, const CallArgs&) {
  VESK_PY_ASSIGN_OR_RETURN(std::string text, render_document(doc, EmitOptions{}));
  return new_str(text);
}

PyResult<PyRef> document_to_yaml_with_options(DocumentRecord& doc, PyObject*,
                                              const CallArgs& args) {
  EmitOptions options;
  VESK_PY_ASSIGN_OR_RETURN(uint64_t indent, args.u64(0));
  VESK_PY_ASSIGN_OR_RETURN(options.explicit_start, args.boolean(1));
  VESK_PY_ASSIGN_OR_RETURN(options.explicit_end, args.boolean(2));
  VESK_PY_ASSIGN_OR_RETURN(options.sort_keys, args.boolean(3));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t max_depth, args.u64(4));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t width, args.u64(5));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t indent_mapping, optional_u64(args, 6, indent));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t indent_sequence, optional_u64(args, 7, indent));
  VESK_PY_ASSIGN_OR_RETURN(uint64_t indent_offset, optional_u64(args, 8, 0));
  options.indent = indent;
  options.max_depth = max_depth;
  options.width = width;
  options.indent_mapping = indent_mapping;
  options.indent_sequence = indent_sequence;
  options.indent_offset = indent_offset;
  VESK_PY_ASSIGN_OR_RETURN(std::string text, render_document(doc, options));
  return new_str(text);
}

PyResult<PyRef> document_str(DocumentRecord& doc, PyObject*, const CallArgs&) {
  PyResult<std::string> text = render_document(doc, EmitOptions{});
  if (!text.ok()) {
    PyErr_Clear();
    return new_str("YamlDocument(error)");
  }
  return new_str(text.value());
}

PyResult<PyRef> document_repr(DocumentRecord& doc, PyObject*, const CallArgs&) {
  PyResult<std::string> text = render_document(doc, EmitOptions{});
  if (!text.ok()) {
    PyErr_Clear();
    return new_str("YamlDocument()");
  }
  return new_str("YamlDocument(" + text.value() + ")");
}

PyStatus reload_from_source(DocumentRecord& doc, bool resolve_merges, bool allow_duplicate_keys,
                            const std::vector<KeptScalar>& kept) {
  VESK_PY_RETURN_IF_ERROR(flush_source(doc));
  if (!doc.source) {
    return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                      translate_message("no-source-to-reparse"));
  }
  // A stream's document is reloaded from its own place in the text, not as
  // the stream's last.
  const std::optional<uint64_t> index = doc.stream_index;
  const std::shared_ptr<const std::string> text = doc.source;
  // Kept values go in before merge keys copy them.
  const bool merge_after = resolve_merges && !kept.empty();
  const bool merge_now = resolve_merges && !merge_after;
  PyResult<Node> loaded = without_gil([&]() -> PyResult<Node> {
    Node root;
    if (index) {
      auto all = load_all_documents(*text, merge_now, kReparseMaxDepth, allow_duplicate_keys,
                                    SourceHold(text));
      if (!all.ok()) return load_error_to_pyerr(all.error());
      std::vector<Node>& roots = all.value();
      if (!roots.empty()) root = std::move(roots[std::min<uint64_t>(*index, roots.size() - 1)]);
    } else {
      auto one = load_document(*text, merge_now, kReparseMaxDepth, allow_duplicate_keys,
                               SourceHold(text));
      if (!one.ok()) return load_error_to_pyerr(one.error());
      root = std::move(one).value();
    }
    if (merge_after) {
      restore_kept_scalars(root, kept);
      uint64_t budget = merge_copy_budget(text->size());
      if (auto error = resolve_merge_keys(root, budget)) return load_error_to_pyerr(*error);
    }
    return root;
  });
  if (!loaded.ok()) return std::move(loaded).error();
  keep_replaced_tree(doc, std::exchange(doc.root, std::move(loaded).value()));
  doc.splice.reset();
  doc.anew_style.reset();
  doc.splice_tried = false;
  doc.rebase_pending = false;
  return ok_status();
}

PyResult<PyRef> document_reparse(DocumentRecord& doc, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(bool resolve_merges, args.boolean(0));
  VESK_PY_ASSIGN_OR_RETURN(std::string_view schema_name, args.str(1));
  // The schema is checked before anything changes.
  auto resolved = resolve_schema_name(schema_name);
  if (auto* refused = std::get_if<UnknownSchemaName>(&resolved)) {
    VESK_PY_RETURN_IF_ERROR(flush_source(doc));
    if (!doc.source) {
      return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                        translate_message("no-source-to-reparse"));
    }
    return DeferredException::pending(ExceptionKind::kYamlTypeError, std::move(refused->message));
  }
  VESK_PY_RETURN_IF_ERROR(reload_from_source(doc, resolve_merges, false));
  doc.schema = std::get<SchemaHandle>(std::move(resolved));
  return PyRef::borrow(Py_None);
}

}  // namespace vesk::py
