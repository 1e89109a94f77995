// The states of the event parser's state machine.
#ifndef VESK_KERVAL_PARSER_STATE_H_
#define VESK_KERVAL_PARSER_STATE_H_

#include <cstdint>
#include <string_view>

namespace kerval {

// What the parser does on its next step. The numbers are stable (tests and
// logs name states by them). States whose names end in "Node" read one node
// after an indicator; they exist so that comment events found after the
// indicator can be handed out before the node is looked at.
enum class ParserState : uint8_t {
  StreamBegin = 0,
  BareDocBegin = 1,        // a document may start without "---"
  MarkedDocBegin = 2,      // a document must start with "---"
  DocBody = 3,             // the content of a document after "---"
  DocFinish = 4,
  BlockNode = 5,
  BlockNodeOrBareSeq = 6,  // a '-' here opens a sequence without indentation
  FlowNode = 7,
  BlockSeqFirstItem = 8,
  BlockSeqItem = 9,
  BareSeqItem = 10,
  BareSeqItemNode = 11,
  BlockMapFirstKey = 12,
  BlockMapKey = 13,
  BlockMapKeyNode = 14,
  BlockMapValue = 15,
  BlockMapValueNode = 16,
  FlowSeqFirstItem = 17,
  FlowSeqItem = 18,
  FlowPairKey = 19,        // key of a '?' pair inside a flow sequence
  FlowPairValue = 20,
  FlowPairValueNode = 21,
  FlowPairEnd = 22,
  FlowMapFirstKey = 23,
  FlowMapKey = 24,
  FlowMapKeyNode = 25,
  FlowMapValue = 26,
  FlowMapValueNode = 27,
  FlowMapEmptyValue = 28,  // a flow mapping key written without ':'
  BlockSeqItemNode = 29,
  End = 30,
};

inline constexpr int kParserStateCount = 31;

std::string_view parser_state_name(ParserState state);

}  // namespace kerval

#endif  // VESK_KERVAL_PARSER_STATE_H_
