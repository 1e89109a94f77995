// The scanner's token queue: a ring of tokens that grows by doubling.
//
// Tokens leave from the front; new ones join at the back, or are inserted a
// few places before the back when a later ':' reveals that earlier tokens
// began a mapping key. A ring keeps every token in one reused buffer, so a
// steady stream of tokens allocates nothing. The first buffer is inside the
// queue: a short text's parse allocates none (the queue points into itself
// then, so it is neither copied nor moved).
//
// The queue's own buffer has room for many tokens, but its slots are built
// only as the ring grows into them (doubling in place): a parse pays for
// the slots it uses, and a short text uses few. A pass over many lines of
// a small text can queue dozens of tokens at once, and before, every such
// text went through four allocations to hold them.
#ifndef VESK_KERVAL_TOKEN_QUEUE_H_
#define VESK_KERVAL_TOKEN_QUEUE_H_

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "kerval/token.h"

namespace kerval {

class TokenQueue {
 public:
  // Inline, as the slot array they replace was: a queue is made and ended
  // for every parse.
  TokenQueue() {
    for (size_t i = 0; i < kInitialRoom; ++i) ::new (&own_slots()[i]) Token();
  }
  TokenQueue(const TokenQueue&) = delete;
  TokenQueue& operator=(const TokenQueue&) = delete;
  ~TokenQueue() {
    if (grown_ == nullptr) destroy_own_slots();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Token& operator[](size_t i) { return slots_[(head_ + i) & mask()]; }
  const Token& operator[](size_t i) const { return slots_[(head_ + i) & mask()]; }
  Token& front() { return (*this)[0]; }
  const Token& front() const { return (*this)[0]; }
  Token& back() { return (*this)[size_ - 1]; }
  const Token& back() const { return (*this)[size_ - 1]; }

  void push_back(Token t) { insert(size_, std::move(t)); }

  // Inserts so that `t` gets `index` (0 is the front, size() the back).
  // The tokens from `index` on move one place back.
  void insert(size_t index, Token t) { open_slot(index) = std::move(t); }

  // Inserts a fresh token of `kind` at `index` and returns it. The token is
  // built in its slot: tokens are large, and copying a just-written token
  // through a temporary is a good part of the cost of queueing one. Always
  // inline: it runs for nearly every token, and a call costs about as much
  // as the token's own stores.
  [[gnu::always_inline]] Token& emplace(size_t index, TokenKind kind, const Position& start, const Position& end) {
    Token& t = open_slot(index);
    t.reset(kind, start, end);
    return t;
  }

  Token pop_front() {
    Token t = std::move(front());
    drop_front();
    return t;
  }

  // Removes the front token without handing it out. Its slot keeps what it
  // held until the slot is reused.
  void drop_front() {
    head_ = (head_ + 1) & mask();
    --size_;
  }

  Token pop_back() {
    Token t = std::move(back());
    --size_;
    return t;
  }

 private:
  // Powers of two, as every later room. The ring starts small: a block
  // document seldom holds more than a few tokens at once, and every slot
  // in use is built and destroyed with the queue, which a short text pays
  // for on every call.
  static constexpr size_t kInitialRoom = 8;
  static constexpr size_t kOwnRoom = 128;

  // Kept, not computed from the vector's size: every access masks.
  size_t mask() const { return mask_; }

  // Makes room at `index`, moving the tokens from there one place back,
  // and returns the slot now at `index` (holding a stale token). Most
  // tokens join at the back of a queue with room, or at its front: those
  // cases are inline.
  [[gnu::always_inline]] Token& open_slot(size_t index) {
    if (size_ <= mask_) {
      if (index == size_) return (*this)[size_++];
      // A Key (or BlockMappingStart) in front of its key's tokens, most
      // often at the very front: the head steps back and nothing moves.
      if (index == 0) {
        head_ = (head_ - 1) & mask_;
        ++size_;
        return slots_[head_];
      }
    }
    return open_inner_slot(index);
  }
  // Out of line (token_queue.cc), so the inline path stays small.
  Token& open_inner_slot(size_t index);
  void grow();
  void destroy_own_slots();

  Token* own_slots() { return reinterpret_cast<Token*>(own_room_); }

  // Slots [0, mask_] of it hold tokens while the ring is inside; the rest
  // is raw.
  alignas(Token) unsigned char own_room_[kOwnRoom * sizeof(Token)];
  // The slots once the queue has outgrown its own (whose tokens are gone
  // then).
  std::unique_ptr<Token[]> grown_;
  Token* slots_ = own_slots();
  size_t mask_ = kInitialRoom - 1;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace kerval

#endif  // VESK_KERVAL_TOKEN_QUEUE_H_
