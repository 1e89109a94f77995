// Document loading: blank and comment-only texts, several documents,
// failures as values, merges on request, and depth far beyond the C stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/load/load.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::shape;

std::vector<std::string> shapes(std::string_view text, bool resolve_merges = false) {
  Result<std::vector<Node>, LoadError> r = load_all_documents(text, resolve_merges, 1000, false);
  if (!r.ok()) return {"error: " + fmt_load_error(r.error())};
  std::vector<std::string> out;
  for (const Node& n : r.value()) out.push_back(shape(n));
  return out;
}

TEST(LoadDocument, BlankAndCommentOnlyTexts) {
  for (const char* text : {"", "   ", "\n\n", " \t\n", "\xe3\x80\x80"}) {
    SCOPED_TRACE(text);
    Result<Node, LoadError> one = load_document(text, false, 1000, false);
    ASSERT_TRUE(one.ok());
    ASSERT_NE(one.value().as_null(), nullptr);
    EXPECT_FALSE(one.value().meta()->source_range);
    EXPECT_TRUE(shapes(text).empty());
  }
  Result<Node, LoadError> comment = load_document("# only a comment\n", false, 1000, false);
  ASSERT_TRUE(comment.ok());
  EXPECT_NE(comment.value().as_null(), nullptr);
  EXPECT_EQ(shapes("# only a comment\n"), std::vector<std::string>{"~null~"});
}

TEST(LoadDocument, SeveralDocuments) {
  EXPECT_EQ(shape(testing::load_one("a: 1\n---\nb: 2\n")), "{b: 2}");
  EXPECT_EQ(shapes("a: 1\n---\nb: 2\n"), (std::vector<std::string>{"{a: 1}", "{b: 2}"}));
  EXPECT_EQ(shapes("--- x\n...\n--- y\n"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(shapes("---\n---\n"), (std::vector<std::string>{"~", "~"}));
  // A failure in any document fails the whole stream.
  EXPECT_EQ(shapes("a: 1\n---\nb: 1\nb: 2\n"),
            std::vector<std::string>{"error: duplicate key: b"});
}

TEST(LoadDocument, ParseFailuresCarryTheParserText) {
  Result<Node, LoadError> r = load_document("a: [1, 2\n", false, 1000, false);
  ASSERT_FALSE(r.ok());
  const std::string text = fmt_load_error(r.error());
  EXPECT_EQ(text.rfind("YAML parse error: ", 0), 0u) << text;
  EXPECT_EQ(text.find("YAML parse error: ", 1), std::string::npos) << text;
  EXPECT_NE(text.find(" line "), std::string::npos) << text;
  ASSERT_TRUE(std::holds_alternative<LoadError::Message>(r.error().value));
}

TEST(LoadDocument, MalformedUtf8IsAParseFailure) {
  // Stray continuation bytes, a cut sequence, an encoded surrogate; in a
  // comment, at a line start and in a value.
  for (std::string_view text : {"\n\x86\x93\nk", "a # \xe2\x86\x2a\n", "a: \xe2\x86\n",
                                "- \xed\xa0\x80\n", "k: v\n\x93 \nb"}) {
    Result<Node, LoadError> one = load_document(text, true, 1000, false);
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(fmt_load_error(one.error()).rfind("YAML parse error: ", 0), 0u);
    EXPECT_FALSE(load_all_documents(text, true, 1000, false).ok());
  }
}

TEST(LoadDocument, MergesOnlyWhenAskedAndPresent) {
  const char* text = "a: &a {x: 1}\n---\nb: {<<: *c, y: 1}\nc: &c {z: 2}\n";
  // Aliases cannot reach into another document, so this one fails to parse.
  EXPECT_EQ(shapes(text, true)[0].rfind("error: YAML parse error", 0), 0u);
  EXPECT_EQ(shapes("a: &a {x: 1}\nb: {<<: *a}\n---\nc: {<<: 1}\n", true),
            (std::vector<std::string>{"{a: {x: 1}, b: {x: 1}}", "{c: {<<: 1}}"}));
  EXPECT_EQ(shapes("a: &a {x: 1}\nb: {<<: *a}\n", false),
            (std::vector<std::string>{"{a: {x: 1}, b: {<<: *a}}"}));
}

TEST(LoadDocument, DeepNestingGivesATreeOrACleanFailure) {
  constexpr size_t kDepth = 1'000'000;
  // Flow nesting this deep is refused by the parser, cleanly.
  std::string flow(kDepth, '[');
  flow.append(kDepth, ']');
  Result<Node, LoadError> r = load_document(flow, false, 10'000'000, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fmt_load_error(r.error()).rfind("YAML parse error: ", 0), 0u);

  // Compact block sequences nest as deep as the text goes: "- - - x".
  constexpr size_t kBlockDepth = 100'000;
  std::string block;
  for (size_t i = 0; i < kBlockDepth; ++i) block += "- ";
  block += "x\n";
  Result<Node, LoadError> deep = load_document(block, false, 10'000'000, false);
  ASSERT_TRUE(deep.ok()) << fmt_load_error(deep.error());
  EXPECT_EQ(count_nodes(deep.value()), kBlockDepth + 1);
  Result<Node, LoadError> limited = load_document(block, false, 1000, false);
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(fmt_load_error(limited.error()), "max depth exceeded (max=1000)");
}

// The refusal names the limit that was hit: keys nested in keys stop at
// kMaxKeyNesting whatever max_depth allows, and max_depth when it is lower.
TEST(LoadDepth, RefusalNamesTheLimitHit) {
  std::string nested_keys;
  for (int i = 0; i < 300; ++i) nested_keys += "? ";
  nested_keys += "a\n";
  const struct {
    uint64_t max_depth;
    const char* message;
  } cases[] = {
      {1000, "max depth exceeded (max=256)"},
      {1'000'000, "max depth exceeded (max=256)"},
      {100, "max depth exceeded (max=100)"},
      {0, "max depth exceeded (max=0)"},
  };
  for (const auto& c : cases) {
    Result<Node, LoadError> r = load_document(nested_keys, false, c.max_depth, false);
    ASSERT_FALSE(r.ok()) << c.max_depth;
    EXPECT_EQ(fmt_load_error(r.error()), c.message);
  }
}

// A comment on a document's "..." line belongs to no node of it: loading
// one document keeps the finished root, loading all moves it away, and
// both give the same tree.
TEST(LoadComments, CommentAfterDocumentEndAttachesNowhere) {
  const std::string text = "%YAML 1.2\n---\nDocument\n... # Suffix\n";
  Result<Node, LoadError> one = load_document(text, false, 1000, false);
  Result<std::vector<Node>, LoadError> all = load_all_documents(text, false, 1000, false);
  ASSERT_TRUE(one.ok());
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value().size(), 1u);
  EXPECT_FALSE(one.value().meta()->comment());
  EXPECT_EQ(node_debug_text(one.value()), node_debug_text(all.value()[0]));
}

}  // namespace
}  // namespace vesk
