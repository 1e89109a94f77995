/*
 * Implements the module's YAML loading functions. parse and parse_file return document objects
 * that keep their source text alive. parse_all_docs returns a list of documents, each normally
 * holding its own slice of a multi-document stream. safe_load and safe_loads return plain Python
 * values. Each entry point reads its positional arguments and builds LoadSettings with
 * load_settings. It then resolves the schema name before loading. safe_load and safe_loads first
 * try the direct loader when it is enabled, falling back to a node tree. The *_text and
 * parse_file_path functions take already-converted arguments.
 */
#include "python/module/loading_functions.h"

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/messages.h"
#include "core/source/stream_parts.h"
#include "core/tree/moved_ranges.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/bridge/tag_handlers.h"
#include "python/bridge/to_python.h"
#include "python/direct/direct_load.h"
#include "python/document/stream_members.h"
#include "python/module/module_functions.h"
#include "python/errors/os_errors.h"

namespace vesk::py {
namespace {

// Parameter positions, as in the rows of module_functions.h.
namespace parse_params {
// parse's three settings follow kSchema, at positions 2 to 4.
constexpr size_t kYaml = 0, kResolveMerges = 1, kSchema = 2;
}
namespace load_params {  // safe_load, safe_loads and parse_file (whose first is the path)
// The three settings follow kSchema, at positions 1 to 3.
constexpr size_t kInput = 0, kSchema = 1;
}

// The settings as three parameters in a row from `schema_position` on.
PyResult<LoadSettings> load_settings(const CallArgs& args, size_t schema_position) {
  LoadSettings settings;
  // args.given is null for a parameter the caller left out; only when all three are missing are
  // the defaults read straight from the parameter tables.
  if (args.given(schema_position) == nullptr && args.given(schema_position + 1) == nullptr &&
      args.given(schema_position + 2) == nullptr) [[likely]] {
    // Most calls give none of them: the defaults, without converting each.
    settings.schema_name = kSchemaParam.default_value.text;
    settings.max_depth = static_cast<uint64_t>(kMaxDepthParam.default_value.number);
    settings.allow_duplicates = kAllowDuplicateKeysParam.default_value.number != 0;
    return settings;
  }
  // Otherwise all three go through args' converters in order, and the first failure is returned.
  VESK_PY_ASSIGN_OR_RETURN(settings.schema_name, args.str(schema_position));
  VESK_PY_ASSIGN_OR_RETURN(settings.max_depth, args.u64(schema_position + 1));
  VESK_PY_ASSIGN_OR_RETURN(settings.allow_duplicates, args.boolean(schema_position + 2));
  return settings;
}

}  // namespace

PyResult<PyRef> parse_to_document(PyObject* yaml, bool resolve_merges,
                                  std::string_view schema_name, uint64_t max_depth,
                                  bool allow_duplicate_keys) {
  // input_bytes sets from_str when the input was a str, whose text is already UTF-8; other input
  // is checked here and refused as a parse error with the detail.
  bool from_str = false;
  VESK_PY_ASSIGN_OR_RETURN(std::string text, input_bytes(yaml, from_str));
  if (!from_str) {
    if (std::optional<std::string> detail = utf8_error(text)) {
      return DeferredException::pending(ExceptionKind::kYamlParseError,
                                        translate_message("invalid-utf8", {{"detail", *detail}}));
    }
  }
  // The schema is resolved after the UTF-8 check and before any parsing.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(schema_name));
  // The document keeps its text: the tree's texts point into it.
  auto source = std::make_shared<const std::string>(std::move(text));
  // load_one gets the shared text as well as the view over it.
  VESK_PY_ASSIGN_OR_RETURN(Node root, load_one(*source, resolve_merges, max_depth,
                                               allow_duplicate_keys, SourceHold(source)));
  // Tag handlers run on the tree before it is wrapped; their failure ends the call.
  VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  return new_loaded_document(std::move(root), std::move(schema), std::move(source),
                             allow_duplicate_keys);
}

PyResult<PyRef> parse(PyObject*, const CallArgs& args) {
  using namespace parse_params;
  VESK_PY_ASSIGN_OR_RETURN(bool resolve_merges, args.boolean(kResolveMerges));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  return parse_to_document(args.object(kYaml), resolve_merges, settings.schema_name,
                           settings.max_depth, settings.allow_duplicates);
}

PyResult<PyRef> parse_all_docs_text(std::string_view yaml, bool resolve_merges,
                                    const LoadSettings& settings) {
  // A bad schema name fails before the stream is parsed.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  std::vector<DocumentPlace> places;
  // load_all records in places where each document stands in yaml.
  VESK_PY_ASSIGN_OR_RETURN(
      std::vector<Node> roots,
      load_all(yaml, resolve_merges, settings.max_depth, settings.allow_duplicates, &places));
  // Each document gets its own part of the text, its tree moved to index
  // it, and the members of the stream join the parts for source().
  std::vector<std::shared_ptr<const std::string>> parts;
  // The slicing and shifting touch no Python objects and are handed to without_gil_for_text
  // together with yaml's size.
  without_gil_for_text(yaml.size(), [&] {
    std::optional<std::vector<StreamPart>> found = stream_parts(yaml, places, roots.size());
    // When stream_parts finds nothing, parts stays empty and the whole-text fallback below is
    // used.
    if (!found) return;
    parts.reserve(found->size());
    for (size_t i = 0; i < found->size(); ++i) {
      const StreamPart& part = (*found)[i];
      // A part with start 10 and end 25 becomes a 15-character string, and its tree's positions
      // are shifted down by 10 so they index into that string.
      parts.push_back(
          std::make_shared<const std::string>(yaml.substr(part.start, part.end - part.start)));
      move_source_ranges_back(roots[i], part.start);
    }
  });
  std::shared_ptr<StreamMembers> members;
  // Should the text not show its documents' places (it always does), each
  // document has the whole text, as parse() of a stream does.
  std::shared_ptr<const std::string> whole;
  // An empty stream gets neither members nor a whole text and yields an empty list.
  if (!parts.empty()) {
    members = std::make_shared<StreamMembers>(parts);
  } else if (!roots.empty()) {
    whole = std::make_shared<const std::string>(yaml);
  }
  // PyList_New leaves slots empty; each is filled in order by SetItem, which steals the released
  // reference, and an early return frees the list through its PyRef.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(roots.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < roots.size(); ++i) {
    // Without members every document receives the same whole text.
    DocumentRecord record =
        new_document_record(std::move(roots[i]), schema, members ? parts[i] : whole);
    // stream_index is 0 when the document holds only its own part, else i; stream_slot is always
    // i.
    record.stream_index = members ? 0 : i;
    record.stream = members;
    record.stream_slot = i;
    record.allow_duplicate_keys = settings.allow_duplicates;
    VESK_PY_ASSIGN_OR_RETURN(PyRef document, new_document(std::move(record)));
    // join records the document at slot i of the shared members.
    if (members) members->join(i, document.get());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), document.release());
  }
  return list;
}

namespace {

PyResult<PyRef> load_file_document(std::string_view path, bool resolve_merges,
                                   const LoadSettings& settings, bool run_tag_handlers) {
  // A refused schema name fails before the file is touched.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  // The path is copied to an owned string before the lock is released for the read.
  const std::string path_text(path);
  auto read = without_gil([&] { return read_text_file(path_text); });
  // A read failure becomes an OSError built from the detail; parse_file_path adds the path note.
  if (const auto* failure = std::get_if<FileReadFailure>(&read)) {
    return file_read_error(failure->detail, path, failure->code);
  }
  // The text moves into shared ownership so the tree and the document can both hold it.
  auto source = std::make_shared<const std::string>(std::move(std::get<0>(read)));
  VESK_PY_ASSIGN_OR_RETURN(Node root,
                           load_one(*source, resolve_merges, settings.max_depth,
                                    settings.allow_duplicates, SourceHold(source)));
  // parse_file passes true; other callers of parse_file_path may skip tag handlers.
  if (run_tag_handlers) VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  DocumentRecord record = new_document_record(std::move(root), std::move(schema),
                                              std::move(source));
  record.allow_duplicate_keys = settings.allow_duplicates;
  return new_document(std::move(record));
}

}  // namespace

PyResult<PyRef> parse_file_path(std::string_view path, bool resolve_merges,
                                const LoadSettings& settings, bool run_tag_handlers) {
  // with_note adds the reading note to any failure of load_file_document, whether from the schema,
  // the read, the parse or tag handlers.
  return with_note(load_file_document(path, resolve_merges, settings, run_tag_handlers),
                   reading_file_note(path));
}

PyResult<PyRef> safe_load_text(std::string_view yaml, const LoadSettings& settings,
                               bool run_tag_handlers) {
  // The schema is resolved before either loading path runs.
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  // `yaml` points into the str, which the caller keeps alive and nobody can
  // change: it may be read with the lock released.
  if (direct_road_enabled()) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef direct, direct_safe_load(yaml, schema, settings.max_depth));
    // A null result means the direct loader did not take this text, so the node-tree path loads
    // it; an error from it is returned as is.
    if (direct) return direct;
  }
  VESK_PY_ASSIGN_OR_RETURN(Node root,
                           load_one(yaml, true, settings.max_depth, settings.allow_duplicates));
  if (run_tag_handlers) VESK_PY_RETURN_IF_ERROR(apply_tag_handlers(root));
  // may_anchor lets the conversion know whether an alias can occur, judged by whether '&' appears
  // anywhere.
  return root_to_python(root, schema, may_anchor(yaml),
                        {.text_size = yaml.size(),
                         .allow_duplicate_keys = settings.allow_duplicates,
                         .source = yaml});
}

PyResult<PyRef> safe_loads_text(std::string_view yaml, const LoadSettings& settings) {
  VESK_PY_ASSIGN_OR_RETURN(SchemaHandle schema, schema_named(settings.schema_name));
  if (direct_road_enabled()) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef direct, direct_safe_loads(yaml, schema, settings.max_depth));
    if (direct) return direct;
  }
  VESK_PY_ASSIGN_OR_RETURN(std::vector<Node> roots,
                           load_all(yaml, true, settings.max_depth, settings.allow_duplicates));
  // Anchors are judged once over the whole stream, not per document.
  const bool anchors = may_anchor(yaml);
  // The documents share one expansion budget: many small documents must not
  // multiply it.
  ExpansionBudget budget =
      anchors ? stream_expansion_budget(roots, yaml.size()) : ExpansionBudget{};
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(roots.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < roots.size(); ++i) {
    // Every document's conversion draws on the same budget object.
    VESK_PY_ASSIGN_OR_RETURN(PyRef value, root_to_python(roots[i], schema, anchors,
                                                            {.shared_budget = &budget,
                                                             .allow_duplicate_keys =
                                                                 settings.allow_duplicates,
                                                             .source = yaml}));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), value.release());
  }
  return list;
}

PyResult<PyRef> parse_all_docs(PyObject*, const CallArgs& args) {
  using namespace parse_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kYaml));
  VESK_PY_ASSIGN_OR_RETURN(bool resolve_merges, args.boolean(kResolveMerges));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  return parse_all_docs_text(yaml, resolve_merges, settings);
}

PyResult<PyRef> parse_file(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  // parse_file always resolves merges and runs tag handlers.
  return parse_file_path(path, true, settings, true);
}

PyResult<PyRef> safe_load(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  // `yaml` points into the str, which the caller keeps alive and nobody can
  // change: it may be read with the lock released.
  return safe_load_text(yaml, settings, true);
}

PyResult<PyRef> safe_loads(PyObject*, const CallArgs& args) {
  using namespace load_params;
  VESK_PY_ASSIGN_OR_RETURN(std::string_view yaml, args.str(kInput));
  VESK_PY_ASSIGN_OR_RETURN(LoadSettings settings, load_settings(args, kSchema));
  // safe_loads_text has no tag handler step, so handlers never run for safe_loads.
  return safe_loads_text(yaml, settings);
}

}  // namespace vesk::py
