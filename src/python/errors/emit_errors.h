// From the emitter's failures to the module's exceptions.
#ifndef VESK_PYTHON_ERRORS_EMIT_ERRORS_H_
#define VESK_PYTHON_ERRORS_EMIT_ERRORS_H_

#include <cstdint>

#include "core/errors/errors.h"
#include "python/binding/deferred_exception.h"

namespace vesk::py {

// Nesting too deep becomes YamlMaxDepthError naming `max_depth` (the limit
// of the whole value, which may be deeper than the emitter's own run); any
// other failure YamlSerializeError "yaml-serialize-error" with the
// failure's text. Safe without the interpreter lock.
DeferredException emit_error_to_pyerr(const EmitError& error, uint64_t max_depth);

}  // namespace vesk::py

#endif  // VESK_PYTHON_ERRORS_EMIT_ERRORS_H_
