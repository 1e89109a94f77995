// From the document core's load failures to the module's exceptions.
#ifndef VESK_PYTHON_ERRORS_LOAD_ERRORS_H_
#define VESK_PYTHON_ERRORS_LOAD_ERRORS_H_

#include <cstdint>

#include "core/errors/errors.h"
#include "python/binding/deferred_exception.h"

namespace vesk::py {

// The exception for a failed load, with its message in the current language:
//   a repeated key        YamlDuplicateKeyError "duplicate-key" (the key text)
//   nesting too deep      YamlMaxDepthError "max-depth-exceeded", naming
//                         the limit hit: the caller's max_depth, or the
//                         cap on keys nested in keys
//   any other failure     YamlParseError "yaml-parse-error", whose text is the
//                         failure's own ("YAML parse error: ..." for the parser)
// Always a pending failure: safe to call with the interpreter lock released,
// which is where every load road calls it.
DeferredException load_error_to_pyerr(const LoadError& error);

// YamlMaxDepthError for nesting deeper than `max_depth`, in the current
// language. Safe without the interpreter lock.
DeferredException max_depth_error(uint64_t max_depth);

}  // namespace vesk::py

#endif  // VESK_PYTHON_ERRORS_LOAD_ERRORS_H_
