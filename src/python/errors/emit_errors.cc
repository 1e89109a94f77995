/*
 * Turns an emitter failure into a pending exception; depth failures reuse max_depth_error,
 * matching the load side's YamlMaxDepthError.
 */
#include "python/errors/emit_errors.h"

#include <string>

#include "core/errors/messages.h"
#include "python/errors/load_errors.h"

namespace vesk::py {

DeferredException emit_error_to_pyerr(const EmitError& error, uint64_t max_depth) {
  const std::string detail = fmt_emit_error(error);
  // Matched by the formatted text, so the message reports the caller's limit.
  if (detail.find("max depth exceeded") != std::string::npos) return max_depth_error(max_depth);
  return DeferredException::pending(
      ExceptionKind::kYamlSerializeError,
      translate_message("yaml-serialize-error", {{"detail", detail}}));
}

}  // namespace vesk::py
