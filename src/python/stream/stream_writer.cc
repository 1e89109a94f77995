#include "core/tree/walk_keys.h"
#include "python/stream/stream_writer.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/emit/emitter.h"
#include "core/errors/messages.h"
#include "core/source/document_text.h"
#include "python/binding/borrow.h"
#include "python/binding/class_table.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/binding/guarded_call.h"
#include "python/binding/str_text.h"
#include "python/direct/direct_dump.h"
#include "python/document/document.h"
#include "python/document/document_source.h"
#include "python/errors/load_errors.h"
#include "python/errors/os_errors.h"
#include "python/module/yaml_class.h"
#include "python/stream/native_file.h"

namespace vesk::py {
namespace {

constexpr size_t kFlushThreshold = 65536;
// The emitter's nesting limit for documents, whatever the YAML instance's.
constexpr size_t kEmitMaxDepth = 1000;

DeferredException file_write_error(std::string_view detail) {
  return DeferredException::pending(ExceptionKind::kOSError,
                                    translate_message("file-write-error", {{"detail", detail}}));
}

// OSError "file-write-error" for the exception just raised by `write`:
// "<type>: <str()>". An exception that is not an Exception (KeyboardInterrupt,
// SystemExit) is a request to stop, not a write failure: it goes on
// unchanged.
DeferredException write_call_error() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyErr_Restore(type, value, traceback);
  if (exception_must_propagate()) return DeferredException::fetch();
  PyErr_Fetch(&type, &value, &traceback);
  std::string detail = exception_display(type, value);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return file_write_error(detail);
}

DeferredException native_write_error(NativeFileFailure failure) {
  if (failure.interrupt) return std::move(*failure.interrupt);
  return file_write_error(failure.text());
}

// Whether a node of the tree stands `limit` levels deep or deeper (the
// emitter refuses such a tree, and so does the writer, whatever it writes).
bool nests_at_least(const Node& root, size_t limit) {
  std::vector<std::pair<const Node*, size_t>> stack{{&root, 0}};
  WalkKeys keys;
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth >= limit) return true;
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        stack.emplace_back(keys.hold(pair), depth + 1);
        stack.emplace_back(&pair.second, depth + 1);
      }
    } else if (const Sequence* sequence = node->as_sequence()) {
      for (const Node& item : sequence->items) stack.emplace_back(&item, depth + 1);
    }
  }
  return false;
}

// One item's document text.
struct ItemText {
  std::string text;
  bool keeps_line_feeds = false;  // a YamlDocument's text: its final line feeds are content
  // A YamlDocument's own text with its own markers: `text` then begins
  // with its "---" line (no separator goes before it) and ends with its
  // "..." line; `line_end` is what its lines end in, for a separator the
  // writer adds.
  bool own_text = false;
  bool own_start_marker = false;
  bool own_end_marker = false;
  std::string_view line_end = "\n";
};

// A document's own text as the stream writer puts it out: the comment
// lines before its "---", the marker, its lines, its "..." line and, for
// a stream's last document, the comment lines after it.
ItemText own_document_text(const DocumentText& own) {
  ItemText item;
  item.keeps_line_feeds = true;
  item.own_text = true;
  // Its first line break: LF, CRLF or a CR alone.
  if (const size_t at = own.body.find_first_of("\r\n"); at != std::string_view::npos) {
    item.line_end = own.body.substr(at).starts_with("\r\n") ? "\r\n"
                    : own.body[at] == '\r'                    ? "\r"
                                                              : "\n";
  }
  std::string& text = item.text;
  text += own.before;
  if (!own.start_marker.empty()) {
    text += own.start_marker;
    item.own_start_marker = true;
  }
  text += own.body;
  const auto ends_line = [&] { return text.empty() || text.back() == '\n' || text.back() == '\r'; };
  if (!own.end_marker.empty()) {
    if (!ends_line()) text += item.line_end;
    text += own.end_marker;
    item.own_end_marker = own.after.empty();
  }
  if (!own.after.empty()) {
    if (!ends_line()) text += item.line_end;
    text += own.after;
  }
  return item;
}

class StreamWriter {
 public:
  explicit StreamWriter(PyObject* file_obj) : file_obj_(file_obj) {}
  explicit StreamWriter(NativeFile* file) : file_(file) {}

  PyStatus write_documents(PyObject* iterable, const StreamLayout& layout) {
    PyRef iterator = PyRef::steal(PyObject_GetIter(iterable));
    if (!iterator) return DeferredException::fetch();
    EmitOptions options;
    options.max_depth = kEmitMaxDepth;
    options.sort_keys = layout.sort_keys;
    bool wrote_any = false;
    // The last item ended with its own "..." line: a document written from
    // its own text may follow without "---", as it stood in its stream.
    bool ended = false;
    for (;;) {
      PyRef item = PyRef::steal(PyIter_Next(iterator.get()));
      if (!item) {
        if (!PyErr_Occurred()) break;
        DeferredException failure = DeferredException::fetch();
        (void)flush();  // the documents so far stay written; the iteration's failure wins
        return failure;
      }
      // The separator goes out with the document's first text, so an item
      // that fails before writing any leaves nothing behind.
      const bool separated = wrote_any || layout.explicit_start;
      bool started = false;
      std::string_view separator = "---\n";
      std::string separator_text;
      auto start = [&]() -> PyStatus {
        if (started) return ok_status();
        started = true;
        return separated ? append(separator) : ok_status();
      };
      const DumpPieceSink sink = [&](std::string_view piece) -> PyStatus {
        VESK_PY_RETURN_IF_ERROR(start());
        return append(piece);
      };
      PyResult<ItemText> text = item_text(item.get(), layout.sort_keys, options, sink);
      if (!text.ok()) {
        VESK_PY_RETURN_IF_ERROR(flush());
        return std::move(text).error();
      }
      const ItemText& written = text.value();
      if (written.own_start_marker) {
        started = true;
      } else if (written.own_text) {
        if (ended && !layout.explicit_start) started = true;
        separator_text = std::string("---") += written.line_end;
        separator = separator_text;
      }
      VESK_PY_RETURN_IF_ERROR(start());
      std::string& body = text.value().text;
      // A document's own final line feeds stay (a kept block scalar needs
      // them); other items end in exactly one.
      if (!written.keeps_line_feeds) {
        while (!body.empty() && body.back() == '\n') body.pop_back();
      }
      if (body.empty() || (body.back() != '\n' && body.back() != '\r')) body += written.line_end;
      VESK_PY_RETURN_IF_ERROR(append(body));
      wrote_any = true;
      ended = written.own_end_marker;
    }
    if (layout.explicit_end && wrote_any && !ended) VESK_PY_RETURN_IF_ERROR(append("...\n"));
    return flush();
  }

 private:
  // The text of `item`, or for a value dumped in pieces (see
  // direct_dump_in_pieces) what is left of it once `sink` took the rest.
  PyResult<ItemText> item_text(PyObject* item, bool sort_keys, const EmitOptions& options,
                               const DumpPieceSink& sink) {
    PyTypeObject* document_type = document_class();
    if (document_type == nullptr) return DeferredException::fetch();
    if (!PyObject_TypeCheck(item, document_type)) {
      VESK_PY_ASSIGN_OR_RETURN(std::string text, direct_dump_in_pieces(item, sort_keys, sink));
      return ItemText{std::move(text), false};
    }
    Instance<DocumentRecord>* document = Instance<DocumentRecord>::of(item);
    VESK_PY_ASSIGN_OR_RETURN(ExclusiveBorrow borrow, ExclusiveBorrow::take(document->borrow()));
    DocumentRecord& record = document->record();
    // The write leaves the document as a flush would: its source shows its
    // edits.
    VESK_PY_RETURN_IF_ERROR(flush_source(record));
    // Its own text, comments, layout and markers as they stand, unless keys
    // are to be sorted or the text cannot stand alone in the stream (it
    // needs a directive, or holds no content).
    if (!sort_keys && record.source && record.root.kind() != NodeKind::Null) {
      std::optional<DocumentText> own = without_gil([&]() -> std::optional<DocumentText> {
        if (nests_at_least(record.root, kEmitMaxDepth)) return std::nullopt;
        const StreamDocuments* documents = documents_of(record.source);
        return documents != nullptr ? documents->text_of(record.stream_index) : std::nullopt;
      });
      if (own) return own_document_text(*own);
    }
    rebase_if_pending(record);
    const OutsideLines lines = outside_lines_of(record);
    EmitOptions with_merges = options;
    with_merges.keep_merge_keys = true;
    with_merges.source_text = lines.source;
    Result<std::string, EmitError> emitted = without_gil(
        [&] { return emit_document(record.root, with_merges, lines.closing, lines.opening); });
    if (!emitted.ok()) {
      const std::string detail = fmt_emit_error(emitted.error());
      if (detail.find("max depth exceeded") != std::string::npos) {
        return max_depth_error(kEmitMaxDepth);
      }
      return DeferredException::pending(
          ExceptionKind::kYamlSerializeError,
          translate_message("yaml-serialize-error", {{"detail", detail}}));
    }
    return ItemText{std::move(emitted).value(), true};
  }

  // The documents of `source`, found once for the documents written in a
  // row that share it (a document of parse_all_docs has its own part of
  // the stream, so a stream's documents read each part once).
  const StreamDocuments* documents_of(const std::shared_ptr<const std::string>& source) {
    if (source != documents_source_) {
      documents_source_ = source;
      documents_ = StreamDocuments::of(*source);
    }
    return documents_ ? &*documents_ : nullptr;
  }

  PyStatus append(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kFlushThreshold) return flush();
    return ok_status();
  }

  PyStatus flush() {
    if (pending_.empty()) return ok_status();
    std::string text = std::move(pending_);
    pending_.clear();
    if (file_ != nullptr) {
      std::optional<NativeFileFailure> failed =
          without_gil([&] { return file_->write_all(text); });
      if (failed) return native_write_error(std::move(*failed));
      return ok_status();
    }
    PyRef write = PyRef::steal(PyObject_GetAttrString(file_obj_, "write"));
    PyRef piece = write ? PyRef::steal(PyUnicode_FromStringAndSize(
                              text.data(), static_cast<Py_ssize_t>(text.size())))
                        : PyRef();
    PyRef result = piece ? PyRef::steal(guarded_call([&] {
                             return PyObject_CallFunctionObjArgs(write.get(), piece.get(),
                                                                 nullptr);
                           }))
                         : PyRef();
    if (!result) return write_call_error();
    return ok_status();
  }

  PyObject* file_obj_ = nullptr;
  NativeFile* file_ = nullptr;
  std::string pending_;
  // Held, so that the text the documents view stays alive.
  std::shared_ptr<const std::string> documents_source_;
  std::optional<StreamDocuments> documents_;
};

}  // namespace

PyStatus dump_to_file_object(PyObject* file_obj, PyObject* iterable, const StreamLayout& layout) {
  PyRef write = PyRef::steal(PyObject_GetAttrString(file_obj, "write"));
  if (!write) {
    PyErr_Clear();
    return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                      translate_message("expected-writable"));
  }
  StreamWriter writer(file_obj);
  return writer.write_documents(iterable, layout);
}

PyStatus dump_to_path(std::string_view path, PyObject* iterable, const StreamLayout& layout) {
  const std::string path_text(path);
  auto opened = without_gil([&] { return NativeFile::open_for_writing(path_text); });
  if (auto* failure = std::get_if<NativeFileFailure>(&opened)) {
    if (failure->interrupt) return std::move(*failure->interrupt);
    return DeferredException::pending(
        os_error_kind(failure->code),
        translate_message("file-write-error", {{"detail", failure->text()}, {"path", path}}));
  }
  NativeFile& file = std::get<NativeFile>(opened);
  StreamWriter writer(&file);
  PyStatus written = writer.write_documents(iterable, layout);
  // A failed close can be the report of an earlier write (deferred EIO, a
  // full quota): success is only what the close confirms.
  std::optional<NativeFileFailure> closed = without_gil([&] { return file.close(); });
  if (!written.ok()) return written;
  if (closed) return native_write_error(std::move(*closed));
  return ok_status();
}

PyResult<PyRef> yaml_dump_stream(const YamlRecord&, PyObject*, const CallArgs& args) {
  StreamLayout layout;
  VESK_PY_ASSIGN_OR_RETURN(layout.explicit_start, args.boolean(2));
  VESK_PY_ASSIGN_OR_RETURN(layout.explicit_end, args.boolean(3));
  VESK_PY_ASSIGN_OR_RETURN(layout.sort_keys, args.boolean(4));
  VESK_PY_RETURN_IF_ERROR(dump_to_file_object(args.object(0), args.object(1), layout));
  return PyRef::none();
}

PyResult<PyRef> yaml_dump_file(const YamlRecord&, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(0));
  StreamLayout layout;
  VESK_PY_ASSIGN_OR_RETURN(layout.explicit_start, args.boolean(2));
  VESK_PY_ASSIGN_OR_RETURN(layout.explicit_end, args.boolean(3));
  VESK_PY_ASSIGN_OR_RETURN(layout.sort_keys, args.boolean(4));
  VESK_PY_RETURN_IF_ERROR(
      with_note(dump_to_path(path, args.object(1), layout), writing_file_note(path)));
  return PyRef::none();
}

}  // namespace vesk::py
