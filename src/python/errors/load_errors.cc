/*
 * Maps core load failures to pending exceptions. std::visit picks the exception kind by the
 * failure's alternative, and max_depth_error is shared with the emitter side for depth failures.
 * The failure's notes are attached afterwards, whatever its kind.
 */
#include "python/errors/load_errors.h"

#include <string>
#include <type_traits>
#include <variant>

#include "core/errors/messages.h"

namespace vesk::py {

DeferredException max_depth_error(uint64_t max_depth) {
  // The limit goes into the message's max_depth slot as decimal text, so 64 becomes "64".
  const std::string limit = std::to_string(max_depth);
  return DeferredException::pending(
      ExceptionKind::kYamlMaxDepthError,
      translate_message("max-depth-exceeded", {{"max_depth", limit}}));
}

DeferredException load_error_to_pyerr(const LoadError& error) {
  DeferredException failure = std::visit(
      [&](const auto& failure) -> DeferredException {
        using Failure = std::decay_t<decltype(failure)>;
        if constexpr (std::is_same_v<Failure, LoadError::DuplicateKey>) {
          return DeferredException::pending(
              ExceptionKind::kYamlDuplicateKeyError,
              translate_message("duplicate-key", {{"key", failure.key}}));
        } else if constexpr (std::is_same_v<Failure, LoadError::MaxDepthExceeded>) {
          // The limit that was hit: the caller's max_depth, or the fixed
          // cap on keys nested in keys when that came first.
          return max_depth_error(failure.limit);
        } else {
          // Every remaining alternative must carry a text member, or this branch does not compile.
          return DeferredException::pending(
              ExceptionKind::kYamlParseError,
              translate_message("yaml-parse-error", {{"detail", failure.text}}));
        }
      },
      error.value);
  for (const std::string& note : error.notes) failure.add_note(note);
  return failure;
}

}  // namespace vesk::py
