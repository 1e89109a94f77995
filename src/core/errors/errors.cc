/*
 * Builds the display text of each failure value by visiting its variant with one lambda per
 * alternative. The appending forms write onto the end of a caller's sink, and the returning forms
 * run them on an empty string. EditError hands its Path and Emit alternatives to the path and emit
 * formatters, so a wrapped failure reads exactly as it would alone. Load and emit depth failures
 * both go through append_depth_text.
 */
#include "core/errors/errors.h"

namespace vesk {
namespace {

// Gathers the lambdas into one callable whose call operators overload each other, so std::visit
// runs the one that takes the held alternative; an alternative with no matching lambda stops the
// build.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Overload{...} take its base classes from the lambdas it is given.
template <class... F>
Overload(F...) -> Overload<F...>;

// Loading and writing share this text so a caller can recognise a depth
// failure of either by it.
void append_depth_text(std::string& sink, uint64_t limit) {
  // A limit of 64 gives "max depth exceeded (max=64)".
  sink += "max depth exceeded (max=";
  sink += std::to_string(limit);
  sink += ')';
}

}  // namespace

void fmt_load_error(const LoadError& error, std::string& sink) {
  std::visit(Overload{
                 [&](const LoadError::Message& e) { sink += e.text; },
                 [&](const LoadError::DuplicateKey& e) {
                   // A key "a" gives "duplicate key: a".
                   sink += "duplicate key: ";
                   sink += e.key;
                 },
                 [&](const LoadError::MaxDepthExceeded& e) { append_depth_text(sink, e.limit); },
             },
             error.value);
}

void fmt_path_error(const PathError& error, std::string& sink) {
  std::visit(Overload{
                 [&](const PathError::MissingPath& e) {
                   // No space follows the colon: the segment that could not be walked comes
                   // directly after it, as in "missing-path:b".
                   sink += "missing-path:";
                   sink += e.segment;
                 },
                 [&](const PathError::CannotDescendIntoScalar& e) {
                   sink += "cannot-descend-into-scalar:";
                   sink += e.segment;
                 },
                 [&](const PathError::CreateNeedsMapping&) { sink += "create-needs-mapping"; },
             },
             error.value);
}

void fmt_emit_error(const EmitError& error, std::string& sink) {
  std::visit(Overload{
                 [&](const EmitError::MaxDepthExceeded& e) {
                   // Gives the same text as a load depth failure with the same limit.
                   append_depth_text(sink, e.depth.limit);
                 },
                 [&](const EmitError::Internal& e) {
                   sink += "internal-error: ";
                   sink += e.text;
                 },
             },
             error.value);
}

void fmt_edit_error(const EditError& error, std::string& sink) {
  std::visit(Overload{
                 [&](const EditError::Path& e) { fmt_path_error(e.error, sink); },
                 [&](const EditError::CannotEditAlias&) { sink += "cannot-edit-alias"; },
                 [&](const EditError::NotASequence&) { sink += "not-a-sequence"; },
                 [&](const EditError::IndexOutOfRange& e) {
                   // The index is added only when set, so -3 gives "index-out-of-range-edit:-3"
                   // and no index gives the bare key; the length is never written.
                   sink += "index-out-of-range-edit";
                   if (e.index) {
                     sink += ':';
                     sink += std::to_string(*e.index);
                   }
                 },
                 [&](const EditError::MissingPath&) { sink += "missing-path"; },
                 [&](const EditError::CannotRenameRoot&) { sink += "cannot-rename-root"; },
                 [&](const EditError::CannotRenameComplexKey&) {
                   sink += "cannot-rename-complex-key";
                 },
                 [&](const EditError::RenameKeyExists&) { sink += "rename-key-exists"; },
                 [&](const EditError::MergeKeyExists&) { sink += "merge-key-exists"; },
                 [&](const EditError::EditFailed&) { sink += "edit-error"; },
                 [&](const EditError::Internal& e) {
                   sink += "internal-error: ";
                   sink += e.text;
                 },
                 [&](const EditError::Emit& e) { fmt_emit_error(e.error, sink); },
             },
             error.value);
}

// Each returning form starts from an empty string, so its result is the display text alone.
std::string fmt_load_error(const LoadError& error) {
  std::string s;
  fmt_load_error(error, s);
  return s;
}
std::string fmt_path_error(const PathError& error) {
  std::string s;
  fmt_path_error(error, s);
  return s;
}
std::string fmt_edit_error(const EditError& error) {
  std::string s;
  fmt_edit_error(error, s);
  return s;
}
std::string fmt_emit_error(const EmitError& error) {
  std::string s;
  fmt_emit_error(error, s);
  return s;
}

}  // namespace vesk
