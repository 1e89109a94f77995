// Source ranges packed into a word, and the ranges that do not pack.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/tree/node.h"
#include "core/tree/source_range.h"

namespace vesk {
namespace {

constexpr uint64_t k4G = uint64_t{1} << 32;
constexpr uint64_t k2G = uint64_t{1} << 31;

// Ranges at and past each edge of the packed form: each must come back as
// it went in, through every way a range is copied, moved or replaced.
const SourceRange kRanges[] = {
    {0, 0},
    {0, 1},
    {17, 17},
    {k4G - 1, k4G - 1 + (k2G - 2)},  // the largest packed start and length
    {k4G - 1, k4G - 1 + (k2G - 1)},  // would pack into the word that means none
    {k4G - 1, k4G - 1 + k2G},        // one byte too long
    {k4G, k4G + 3},                  // a start past 4 GB
    {5, k2G + 5},                    // a node of 2 GB
    {~uint64_t{0} - 1, ~uint64_t{0}},
    {9, 4},  // an end before the start is kept as it is
};

TEST(OptionalSourceRange, EveryRangeComesBackThroughCopiesMovesAndAssignments) {
  for (const SourceRange& range : kRanges) {
    SCOPED_TRACE(testing::Message() << range.start << ".." << range.end);
    OptionalSourceRange r = range;
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, range);
    EXPECT_EQ(r->start, range.start);
    EXPECT_EQ(r->end, range.end);
    EXPECT_EQ(std::optional<SourceRange>(r), std::optional<SourceRange>(range));

    std::optional<OptionalSourceRange> original(r);
    OptionalSourceRange copy = *original;
    original.reset();  // the copy owns what it holds
    EXPECT_EQ(copy, range);

    OptionalSourceRange moved = std::move(copy);
    EXPECT_EQ(moved, range);
    EXPECT_FALSE(copy.has_value());  // NOLINT: moved-from is none

    // Assigning over every other kind of range, and over itself.
    for (const SourceRange& other : kRanges) {
      OptionalSourceRange target = other;
      target = moved;
      EXPECT_EQ(target, range);
      OptionalSourceRange taken = other;
      OptionalSourceRange source = range;
      taken = std::move(source);
      EXPECT_EQ(taken, range);
      EXPECT_EQ(taken == OptionalSourceRange(other), range == other);
    }
    OptionalSourceRange& alias = moved;
    moved = alias;
    EXPECT_EQ(moved, range);

    moved.reset();
    EXPECT_FALSE(moved.has_value());
    EXPECT_EQ(moved, nullptr);
    EXPECT_EQ(moved, std::nullopt);
    EXPECT_NE(moved, range);
  }
}

TEST(OptionalSourceRange, NoneIsDistinctFromEveryRange) {
  const OptionalSourceRange none;
  EXPECT_EQ(none, OptionalSourceRange(nullptr));
  EXPECT_EQ(none, OptionalSourceRange(std::nullopt));
  for (const SourceRange& range : kRanges) EXPECT_NE(OptionalSourceRange(range), none);
  EXPECT_EQ(none.value_or(SourceRange{3, 4}), (SourceRange{3, 4}));
}

// A node's range is a word; one that does not pack sits beside the anchor
// and tag, and must survive every copy, move and change of either.
TEST(NodeSourceRange, KeepsEveryRangeBesideTheOtherMetadata) {
  for (const SourceRange& range : kRanges) {
    for (const bool anchored : {false, true}) {
      SCOPED_TRACE(testing::Message() << range.start << ".." << range.end << " " << anchored);
      NodeMeta meta;
      if (anchored) meta.anchor() = "a";
      meta.source_range = range;
      EXPECT_EQ(meta.source_range, range);
      EXPECT_EQ(meta.source_range->end, range.end);
      meta.source_range = meta.source_range;
      EXPECT_EQ(meta.source_range, range);

      NodeMeta copy = meta;
      NodeMeta moved = std::move(meta);
      EXPECT_FALSE(meta.source_range.has_value());  // NOLINT: moved-from has none
      EXPECT_EQ(moved.source_range, range);
      EXPECT_EQ(moved.anchor().has_value(), anchored);

      for (const SourceRange& other : kRanges) {
        NodeMeta target;
        target.source_range = other;
        target.tag() = Tag{"!", "t"};
        target.source_range = moved.source_range;  // the range only
        EXPECT_EQ(target.source_range, range);
        EXPECT_FALSE(target.anchor().has_value());
        EXPECT_TRUE(target.tag().has_value());
        target = copy;
        EXPECT_EQ(target.source_range, range);
        EXPECT_EQ(target.anchor().has_value(), anchored);
        EXPECT_FALSE(target.tag().has_value());
      }

      moved.source_range = SourceRange{1, 2};
      EXPECT_EQ(moved.source_range, (SourceRange{1, 2}));
      moved.source_range = range;
      moved.source_range.reset();
      EXPECT_EQ(moved.source_range, std::nullopt);
      EXPECT_EQ(moved.anchor().has_value(), anchored);
      moved.anchor().reset();
      EXPECT_FALSE(moved.anchor().has_value());

      // The copy holds its own.
      EXPECT_EQ(copy.source_range, range);
      EXPECT_EQ(static_cast<std::optional<SourceRange>>(copy.source_range), range);
      const OptionalSourceRange word = copy.source_range;
      EXPECT_EQ(word, range);
    }
  }
}

// The comment, anchor and tag live apart from the node while it has them,
// and the range goes with them and comes back: every range must outlive
// each of them coming and going, in any order.
TEST(NodeSourceRange, StaysWhileTheRareFieldsComeAndGo) {
  for (const SourceRange& range : kRanges) {
    SCOPED_TRACE(testing::Message() << range.start << ".." << range.end);
    NodeMeta meta;
    meta.source_range = range;
    meta.comment() = Comment{SharedText("note"), false};
    EXPECT_EQ(meta.source_range, range);
    meta.anchor() = "a";
    meta.comment().reset();
    EXPECT_EQ(meta.source_range, range);
    meta.set_closing_lines(SharedText("# last\n"));
    meta.anchor().reset();
    NodeMeta copy = meta;
    meta.set_closing_lines(SharedText());
    EXPECT_EQ(meta.source_range, range);
    EXPECT_EQ(copy.source_range, range);
    EXPECT_EQ(copy.closing_lines(), "# last\n");

    // A range set or cleared while a field is there, which then goes.
    meta.tag() = Tag{"!", "t"};
    meta.source_range.reset();
    meta.tag().reset();
    EXPECT_FALSE(meta.source_range.has_value());
    meta.tag() = Tag{"!", "t"};
    meta.source_range = range;
    meta.tag().reset();
    EXPECT_EQ(meta.source_range, range);
    EXPECT_FALSE(meta.tag() || meta.comment() || meta.anchor());
  }
}

TEST(OptionalSourceRange, ANodeKeepsARangeThatDoesNotPackThroughCloneAndMove) {
  Mapping mapping;
  Scalar key;
  key.value = SharedText("k");
  key.meta.source_range = SourceRange{k4G + 10, k4G + 11};
  Scalar value;
  value.value = SharedText("v");
  value.meta.source_range = SourceRange{k4G + 13, k4G + 14};
  mapping.pairs.emplace(Node(std::move(key)), Node(std::move(value)));
  mapping.meta.source_range = SourceRange{k4G + 10, k4G + 14};
  Node tree(std::move(mapping));

  Node copy = clone_node(tree);
  tree = Node();  // the copy owns its ranges
  const Mapping& m = *copy.as_mapping();
  EXPECT_EQ(*m.meta.source_range, (SourceRange{k4G + 10, k4G + 14}));
  EXPECT_EQ(*m.pairs.begin().key()->meta()->source_range, (SourceRange{k4G + 10, k4G + 11}));
  EXPECT_EQ(*m.pairs.begin()->second.meta()->source_range, (SourceRange{k4G + 13, k4G + 14}));

  clear_source_ranges(copy);
  EXPECT_FALSE(copy.as_mapping()->meta.source_range.has_value());
  EXPECT_FALSE(copy.as_mapping()->pairs.begin()->second.meta()->source_range.has_value());
}

}  // namespace
}  // namespace vesk
