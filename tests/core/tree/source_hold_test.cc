// Texts of a tree that point into the text it was loaded from: they must
// read the right bytes, keep that text alive as long as any of them lives
// (whoever else lets go of it), and compare and copy like every other text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/load/load.h"
#include "core/tree/node.h"
#include "core/tree/source_hold.h"

namespace vesk {
namespace {

std::shared_ptr<const std::string> held_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Which bytes may point into the held text, and which must be copied.
TEST(SourceRuns, OnlyLongEnoughRunsOfTheHeldTextPointIntoIt) {
  const std::string other = "a text of its own, not the held one";
  const auto text = held_text(std::string("short: x\nname: a run of the text's own bytes\n") +
                              std::string(300, 'w'));
  const SourceHold hold(text);
  const std::string_view all(*text);
  struct Case {
    std::string_view bytes;
    bool points;
  } cases[] = {
      {all.substr(15, 29), true},   // "a run of the text's own bytes"
      {all.substr(0, 5), false},    // short: kept inline
      {all.substr(0, 14), true},    // just past what fits inline
      {all.substr(45, 255), true},  // the longest run pointed to
      {all.substr(45, 256), false},
      {all.substr(all.size() - 20), true},  // ends where the text ends
      {other, false},
  };
  for (const Case& c : cases) {
    const SharedText made(hold, c.bytes);
    EXPECT_EQ(made.points_into_source(), c.points) << c.bytes;
    EXPECT_EQ(made.view(), c.bytes);
    EXPECT_EQ(made, SharedText(c.bytes)) << "equal to a copy of the same bytes";
    const SharedText copy = made;
    EXPECT_TRUE(copy.shares_with(made));
    EXPECT_EQ(copy.shares_with(SharedText(c.bytes)), c.bytes.size() <= SharedText::kInlineCapacity);
  }
  // A hold on nothing copies every text.
  EXPECT_FALSE(SharedText(SourceHold(), all.substr(15, 29)).points_into_source());
}

// The tree keeps its text: the loader's caller, and every other holder, may
// let go of it, and the tree, its copies and what survives of them still
// read their texts (a freed text shows under the address sanitizer).
TEST(SourceRuns, ALoadedTreeKeepsItsTextAlive) {
  auto text = held_text(
      "# settings\n"
      "service: \"registry.example.com/team/app:1.2\"\n"
      "owner: 'platform engineering team'  # who to call\n"
      "hosts: [alpha.internal.example, beta.internal.example]\n");
  std::weak_ptr<const std::string> watch = text;
  auto loaded = load_document(*text, false, 100, false, SourceHold(text));
  ASSERT_TRUE(loaded.ok());
  Node tree = std::move(loaded).value();
  text.reset();
  ASSERT_FALSE(watch.expired()) << "the tree holds its text";
  const std::string before = node_debug_text(tree);
  EXPECT_NE(before.find("registry.example.com/team/app:1.2"), std::string::npos);
  EXPECT_NE(before.find("alpha.internal.example"), std::string::npos);
  const Mapping& root = *tree.as_mapping();
  EXPECT_TRUE(root.pairs.nth(0).value().as_scalar()->value.points_into_source());
  EXPECT_EQ(root.pairs.nth(1).value().meta()->comment()->written.view(), "  # who to call");

  Node copy = clone_node(tree);
  { Node gone = std::move(tree); }
  ASSERT_FALSE(watch.expired()) << "the copy holds it now";
  EXPECT_EQ(node_debug_text(copy), before);
  // A copy read on another thread and dropped there.
  std::thread([moved = std::move(copy), &before]() mutable {
    EXPECT_EQ(node_debug_text(moved), before);
    Node gone = std::move(moved);
  }).join();
  EXPECT_TRUE(watch.expired()) << "the last text that points into it let it go";
}

// A loader takes references for its texts in batches and gives back what
// it did not use, whether the load succeeds or fails.
TEST(SourceRuns, EveryReferenceComesBackAfterLoadsThatSucceedOrFail) {
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "- a run of the source number " + std::to_string(i) + "\n";
  for (const std::string& source :
       {many, many + "bad: [unclosed\n", std::string("a long key of a mapping: 1\na long key of a mapping: 2\n")}) {
    auto text = held_text(source);
    std::weak_ptr<const std::string> watch = text;
    {
      auto loaded = load_all_documents(*text, false, 100, false, SourceHold(text));
      text.reset();
      EXPECT_EQ(watch.expired(), !loaded.ok() || loaded.value().empty());
    }
    EXPECT_TRUE(watch.expired()) << source.substr(source.size() - 30);
  }
}

}  // namespace
}  // namespace vesk
