#include "core/tree/node_meta.h"

namespace vesk {

NodeMeta::Rare::~Rare() = default;

}  // namespace vesk
