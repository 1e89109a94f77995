/*
 * Gives each TokenKind's enumerator name as text.
 */
#include "kerval/token.h"

#include <array>

namespace kerval {

std::string_view token_kind_name(TokenKind kind) {
  static constexpr std::array<std::string_view, 23> kNames = {
      "StreamStart",       "StreamEnd",        "VersionDirective", "TagDirective",
      "DocumentStart",     "DocumentEnd",      "BlockSequenceStart", "BlockMappingStart",
      "BlockEnd",          "FlowSequenceStart", "FlowSequenceEnd", "FlowMappingStart",
      "FlowMappingEnd",    "BlockEntry",       "FlowEntry",        "Key",
      "Value",             "Alias",            "Anchor",           "Tag",
      "Scalar",            "Comment",          "ReservedDirective",
  };
  // The table is indexed by the enum's value, so its entries must keep the enum's order,
  // StreamStart at 0 to ReservedDirective at 22, and a new kind needs its name added here.
  return kNames[static_cast<size_t>(kind)];
}

}  // namespace kerval
