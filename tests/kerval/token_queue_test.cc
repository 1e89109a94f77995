// The token queue against a deque doing the same pushes, inserts and pops:
// inserts near the front step the head back, the others move the back.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

#include "kerval/token_queue.h"

namespace kerval {
namespace {

Position at(uint64_t i) { return Position{i, i, 1, i}; }

void expect_same(const TokenQueue& queue, const std::deque<uint64_t>& model) {
  ASSERT_EQ(queue.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(queue[i].span.start.char_index, model[i]) << "index " << i;
  }
}

TEST(TokenQueue, InsertsKeepOrderAcrossWrapAndGrowth) {
  // Each step pops `pops` tokens, pushes `pushes`, then inserts one at
  // `index` counted from the front (or from the back when `from_back`).
  struct Step {
    int pops;
    int pushes;
    size_t index;
    bool from_back;
  };
  const Step steps[] = {
      {0, 1, 0, false},  {0, 3, 0, false},  {0, 5, 1, false},  {0, 4, 0, true},
      {2, 6, 2, true},   {7, 60, 0, false}, {0, 1, 30, false}, {40, 3, 1, false},
      {0, 90, 45, true}, {100, 2, 0, false},
  };
  TokenQueue queue;
  std::deque<uint64_t> model;
  uint64_t next = 0;
  for (const Step& step : steps) {
    for (int i = 0; i < step.pops && !model.empty(); ++i) {
      EXPECT_EQ(queue.pop_front().span.start.char_index, model.front());
      model.pop_front();
    }
    for (int i = 0; i < step.pushes; ++i) {
      queue.emplace(queue.size(), TokenKind::Scalar, at(next), at(next));
      model.push_back(next++);
    }
    const size_t index = step.from_back ? model.size() - step.index : step.index;
    queue.emplace(index, TokenKind::Key, at(next), at(next)).text = ScanText::owned("k");
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), next++);
    expect_same(queue, model);
    EXPECT_EQ(queue[index].kind, TokenKind::Key);
    EXPECT_EQ(queue[index].value(), "k");
  }
}

}  // namespace
}  // namespace kerval
