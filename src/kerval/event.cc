/*
 * Defines out of line the deleters of an event's rare tag and block-scalar header.
 */
#include "kerval/event.h"

namespace kerval {

void NodeTagDelete::operator()(NodeTag* tag) const { delete tag; }
void TokenDetailsDelete::operator()(TokenDetails* details) const { delete details; }

}  // namespace kerval
