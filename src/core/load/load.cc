/*
 * Every load parses the text once. build() pulls a TextParser's events into a TreeBuilder,
 * optionally through a DocumentPlaceRecorder, and picks the one failure that decides the outcome.
 * The load functions then take the root or the document list. When asked, and once a "<<" was
 * seen, they resolve merge keys with a copy budget sized from the text length. Blank texts are
 * answered before any parser or builder is made.
 */
#include "core/load/load.h"

#include <string>
#include <utility>

#include "core/load/merge.h"
#include "core/scalars/unicode_text.h"

namespace vesk {

bool blank_after_byte_order_mark(std::string_view text) {
  // The mark is cut before trimming, so a text of only a byte-order mark and White_Space counts as
  // blank.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return trim_unicode_white_space(text).empty();
}

namespace {

// Parses `text` into `builder`; the failure that decides the outcome, if
// any.
std::optional<LoadError> build(std::string_view text, TreeBuilder& builder,
                               DocumentPlaceRecorder* places = nullptr) {
  kerval::TextParser parser(text);
  kerval::Status status = drive_tree_builder(parser, builder, places);
  // A parser failure wins over the builder's stored error, and that one over the depth failure;
  // reordering these checks changes which error a text with several faults reports.
  if (!status.ok()) return load_error_from_parse_failure(status.failure());
  if (builder.stored_error()) return *builder.stored_error();
  if (builder.depth_exceeded()) return LoadError::max_depth_exceeded(*builder.exceeded_limit());
  return std::nullopt;
}

}  // namespace

LoadError load_error_from_parse_failure(const kerval::ParseFailure& failure) {
  std::string text(kParseErrorPrefix);
  kerval::display_parse_failure(failure, text);
  LoadError error = LoadError::message(std::move(text));
  // The note is added only when the failure carries the alias text; an empty name gives a bare
  // message.
  if (failure.kind == kerval::ParseFailureKind::UnknownAnchor && !failure.text.empty()) {
    error.notes.push_back(unknown_alias_note(failure.text));
  }
  return error;
}

std::string unknown_alias_note(std::string_view alias_name) {
  std::string note = "the alias is '*";
  note += alias_name;
  note += "'";
  return note;
}

kerval::Status drive_tree_builder(kerval::TextParser& parser, TreeBuilder& builder,
                                  DocumentPlaceRecorder* places) {
  for (;;) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    // A failed pull returns its status at once, so neither the recorder nor the builder sees later
    // events.
    if (!event.ok()) return std::move(event).status();
    if (places != nullptr) places->see(*event);
    // Aliases and anchored nodes alike: the name the parser recorded for
    // the id, which is the anchor the alias really refers to.
    builder.build_from_event(*event, parser.anchor_name(event->anchor_id));
    // The loop ends only after the StreamEnd event has been passed to the builder.
    if (event->kind == kerval::EventKind::StreamEnd) return {};
  }
}

Result<Node, LoadError> load_document(std::string_view text, bool resolve_merges,
                                      uint64_t max_depth, bool allow_duplicate_keys,
                                      SourceHold hold) {
  if (holds_no_document(text)) return Node();
  TreeBuilder builder(text, max_depth, allow_duplicate_keys, std::move(hold));
  // Only the root is taken below, so the builder is told not to collect each document.
  builder.set_collect_documents(false);
  if (auto error = build(text, builder)) return std::move(*error);
  Node root = builder.root() ? std::move(*builder.root()) : Node();
  if (resolve_merges && builder.saw_merge_key()) {
    // The budget is sized from the byte length of the whole text.
    uint64_t budget = merge_copy_budget(text.size());
    const MergeWalkHint hint = builder.take_merge_walk_hint();
    if (auto error = resolve_merge_keys(root, budget, hint)) return std::move(*error);
  }
  return root;
}

namespace {

Result<std::vector<Node>, LoadError> load_all_noting(std::string_view text, bool resolve_merges,
                                                     uint64_t max_depth, bool allow_duplicate_keys,
                                                     DocumentPlaceRecorder* places,
                                                     SourceHold hold) {
  if (holds_no_document(text)) return std::vector<Node>();
  TreeBuilder builder(text, max_depth, allow_duplicate_keys, std::move(hold));
  if (auto error = build(text, builder, places)) return std::move(*error);
  std::vector<Node> documents = std::move(builder.documents());
  // No collected documents, as for a text of comments, still gives one tree: the root, or a Null
  // node.
  if (documents.empty()) {
    documents.push_back(builder.root() ? std::move(*builder.root()) : Node());
  }
  // The flag belongs to the whole stream: a "<<" in one document makes the
  // pass run on all of them (it finds nothing to do in the others).
  if (resolve_merges && builder.saw_merge_key()) {
    // One budget variable is declared before the loop and is passed to every document's merge pass
    // in turn.
    uint64_t budget = merge_copy_budget(text.size());
    const MergeWalkHint hint = builder.take_merge_walk_hint();
    for (Node& document : documents) {
      if (auto error = resolve_merge_keys(document, budget, hint)) return std::move(*error);
    }
  }
  return documents;
}

}  // namespace

Result<std::vector<Node>, LoadError> load_all_documents(std::string_view text,
                                                        bool resolve_merges, uint64_t max_depth,
                                                        bool allow_duplicate_keys,
                                                        SourceHold hold) {
  // A null recorder means no places are noted.
  return load_all_noting(text, resolve_merges, max_depth, allow_duplicate_keys, nullptr,
                         std::move(hold));
}

Result<std::vector<Node>, LoadError> load_all_documents(std::string_view text,
                                                        bool resolve_merges, uint64_t max_depth,
                                                        bool allow_duplicate_keys,
                                                        std::vector<DocumentPlace>& places,
                                                        SourceHold hold) {
  DocumentPlaceRecorder recorder(text);
  auto loaded = load_all_noting(text, resolve_merges, max_depth, allow_duplicate_keys, &recorder,
                                std::move(hold));
  // Places are handed over whether or not the load failed, so after a failure they hold only the
  // documents seen up to it.
  places = std::move(recorder.places());
  return loaded;
}

}  // namespace vesk
