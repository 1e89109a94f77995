// Owned token texts share blocks: each text keeps its block alive, whatever
// goes first (the arena, the parser, the other texts of the block). Run
// under the sanitizers, a block freed too early is a use after free here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kerval/parser.h"
#include "kerval/stream_input.h"
#include "kerval/text_arena.h"

namespace kerval {
namespace {

std::string text_of(size_t i) {
  // Lengths from empty to past kMostArenaText, so that some texts take
  // blocks of their own and the arena moves on to new blocks many times.
  return std::string(i * 37 % (TextArena::kMostArenaText + 40), static_cast<char>('a' + i % 26)) +
         std::to_string(i);
}

TEST(TextArena, TextsOutliveTheArenaAndEachOtherInAnyOrder) {
  std::vector<ScanText> texts;
  {
    TextArena arena;
    for (size_t i = 0; i < 2000; ++i) {
      std::string source = text_of(i);
      texts.push_back(arena.copy(source));
      source.assign(source.size(), '#');  // the copy does not view its source
    }
  }
  std::mt19937 shuffle(7);
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), shuffle);
  for (size_t i : order) {
    ASSERT_EQ(texts[i].view(), text_of(i)) << i;
    EXPECT_FALSE(texts[i].is_borrowed());
    // Moving keeps the view; assigning over a text lets go of its block.
    ScanText moved(std::move(texts[i]));
    EXPECT_EQ(moved.view(), text_of(i));
    texts[i] = std::move(moved);
    if (i % 3 == 0) texts[i] = ScanText::copied("replaced");
    if (i % 3 == 1) texts[i].clear();
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string expected = i % 3 == 0 ? "replaced" : i % 3 == 1 ? "" : text_of(i);
    EXPECT_EQ(texts[i].view(), expected) << i;
  }
}

// Tiny and empty texts: one block holds several batches of the references
// the arena hands out, so a miscounted batch frees the block while texts
// still view it, or never frees it (both caught under the sanitizers).
TEST(TextArena, ABlockOfManyTinyTextsLivesExactlyAsLongAsTheyDo) {
  const size_t count = 3 * TextArena::kReferenceBatch + 5;
  auto tiny = [](size_t i) { return std::string(i % 3, static_cast<char>('a' + i % 26)); };
  for (const bool arena_first : {true, false}) {
    SCOPED_TRACE(arena_first ? "arena dropped first" : "texts dropped first");
    std::vector<ScanText> texts;
    auto arena = std::make_unique<TextArena>();
    for (size_t i = 0; i < count; ++i) texts.push_back(arena->copy(tiny(i)));
    if (arena_first) arena.reset();
    std::mt19937 shuffle(11);
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), shuffle);
    for (size_t i : order) {
      ASSERT_EQ(texts[i].view(), tiny(i)) << i;
      texts[i].clear();
    }
    if (arena) {
      EXPECT_EQ(arena->copy("still usable").view(), "still usable");
    }
  }
}

TEST(TextArena, StreamedEventsKeepTheirTextsAfterTheParserIsGone) {
  std::string yaml;
  for (int i = 0; i < 3000; ++i) {
    yaml += "key" + std::to_string(i) + ": \"quoted\\t" + std::to_string(i) +
            "\"\nplain" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  }
  std::vector<Event> events;
  {
    // Small blocks: every text is copied out of the window.
    StreamParser parser(std::make_unique<StringBlockSource>(yaml, 64));
    for (;;) {
      Expected<Event> event = parser.pull_event();
      ASSERT_TRUE(event.ok());
      const bool end = event->kind == EventKind::StreamEnd;
      events.push_back(std::move(*event));
      if (end) break;
    }
  }
  std::vector<std::string> scalars;
  for (const Event& event : events) {
    if (event.kind == EventKind::Scalar) scalars.emplace_back(event.value());
  }
  ASSERT_EQ(scalars.size(), 4 * 3000u);
  EXPECT_EQ(scalars[0], "key0");
  EXPECT_EQ(scalars[1], "quoted\t0");
  EXPECT_EQ(scalars[4 * 2999 + 2], "plain2999");
  EXPECT_EQ(scalars[4 * 2999 + 3], "value 2999");
}

}  // namespace
}  // namespace kerval
