/*
 * Compiles the defaulted NodeMetaRare destructor once, not at every node destruction.
 */
#include "core/tree/node_meta.h"

namespace vesk {

NodeMetaRare::~NodeMetaRare() = default;

}  // namespace vesk
