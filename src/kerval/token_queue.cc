#include "kerval/token_queue.h"

#include <cstdlib>

namespace kerval {

// A slot inside the queue is opened by moving the shorter side: a Key token
// usually goes in front of the one token of its key, at the front, where
// the head just steps back and nothing moves.
Token& TokenQueue::open_inner_slot(size_t index) {
  if (index > size_) std::abort();  // callers pass saved queue lengths only
  if (size_ == mask_ + 1) grow();
  ++size_;
  if (index < size_ - 1 - index) {
    head_ = (head_ - 1) & mask();
    for (size_t i = 0; i < index; ++i) (*this)[i] = std::move((*this)[i + 1]);
  } else {
    for (size_t i = size_ - 1; i > index; --i) (*this)[i] = std::move((*this)[i - 1]);
  }
  return (*this)[index];
}

void TokenQueue::destroy_own_slots() {
  for (size_t i = 0; i <= mask_; ++i) own_slots()[i].~Token();
}

void TokenQueue::grow() {
  const size_t room = (mask_ + 1) * 2;
  if (grown_ == nullptr && room <= kOwnRoom) {
    // In place: the new half is built, and one of the ring's two runs
    // moves into it so that the tokens follow each other under the wider
    // mask: either those it wrapped to the start of the buffer move on
    // behind the others, or those from the head on move to the end of the
    // new half. The shorter run moves (a full ring's head is often near
    // its end, a Key having stepped it back from 0).
    Token* slots = own_slots();
    const size_t old_room = mask_ + 1;
    for (size_t i = old_room; i < room; ++i) ::new (&slots[i]) Token();
    if (head_ <= old_room - head_) {
      for (size_t i = 0; i < head_; ++i) slots[old_room + i] = std::move(slots[i]);
    } else {
      for (size_t i = old_room; i-- > head_;) slots[old_room + i] = std::move(slots[i]);
      head_ += old_room;
    }
    mask_ = room - 1;
    return;
  }
  std::unique_ptr<Token[]> bigger(new Token[room]);
  for (size_t i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
  if (grown_ == nullptr) destroy_own_slots();
  // The slots left behind hold what a moved-from token holds: nothing.
  grown_ = std::move(bigger);
  slots_ = grown_.get();
  mask_ = room - 1;
  head_ = 0;
}

}  // namespace kerval
