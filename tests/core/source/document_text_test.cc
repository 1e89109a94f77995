// Where a document's own text stands in a stream: the body a writer takes
// over (with the comment lines outside every document beside it), the lines a root written anew replaces, and a tree found again in a
// text written from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/load/load.h"
#include "core/source/document_text.h"
#include "core/source/document_rewrite.h"
#include "core/source/source_rebase.h"

namespace vesk {
namespace {

struct BodyCase {
  std::string text;
  std::optional<uint64_t> index;
  std::optional<std::string> body;
  std::string before = {};
  std::string after = {};
};

TEST(DocumentText, TheLinesBetweenTheMarkers) {
  const BodyCase cases[] = {
      {"# c\na: 1\n", std::nullopt, "# c\na: 1\n"},
      {"\xEF\xBB\xBF---\na: 1  # x\n", std::nullopt, "a: 1  # x\n"},
      {"a: 1\n---\nb: 2\n# tail\n...\n", 1, "b: 2\n# tail\n"},
      {"a: 1\n---\nb: 2\n", 0, "a: 1\n"},
      {"--- x\n--- y\n", 1, "y"},
      {"a: 1\n---\nb: 2\n# tail\n", 1, "b: 2\n# tail\n"},
      {"--- |+\n  x\n\n", 0, "|+\n  x\n\n"},
      {"{}\n\n\n", 0, "{}\n\n\n"},
      {"a: 1\n---\n[1]\n\n", 1, "[1]\n\n"},
      // Comment lines outside every document go with the document beside
      // them: before its marker, or after the last document's end.
      {"# head\n\n---\na: 1\n", 0, "a: 1\n", "# head\n\n"},
      {"\xEF\xBB\xBF# head\n---\na: 1\n", 0, "a: 1\n", "# head\n"},
      {"a: 1\n...\n\n# between\n---\nb: 2\n", 1, "b: 2\n", "# between\n"},
      // (a comment on the "..." line goes with that marker)
      {"a: 1\n... # end\n---\nb: 2\n", 1, "b: 2\n"},
      {"a: 1\n...\n# between\n---\nb: 2\n", 0, "a: 1\n"},
      {"a: 1\n...\n\n# after all\n", 0, "a: 1\n", "", "# after all\n"},
      {"a: 1\n...\n---\nb: 2\n", 1, "b: 2\n"},
      // Without a marker the body starts a line: its first blanks are
      // indentation (written without them, "  - a\n  - b" reads otherwise).
      {"  - a\n  - b\n", std::nullopt, "  - a\n  - b\n"},
      {" \n  a: 1\n", 0, " \n  a: 1\n"},
      {"a: 1\n...\n  b: 2\n", 1, "  b: 2\n"},
      {"---   \n  - b\n", 0, "  - b\n"},
      // A directive the body would lose, a document that is not there, a
      // text that does not parse.
      {"a: 1\n...\n%YAML 1.2\n--- x\n", 1, std::nullopt},
      {"a: 1\n", 3, std::nullopt},
      {"a: [\n", std::nullopt, std::nullopt},
  };
  for (const BodyCase& c : cases) {
    const std::optional<DocumentText> own = document_text(c.text, c.index);
    EXPECT_EQ(own ? std::optional<std::string>(own->body) : std::nullopt, c.body) << c.text;
    if (!own) continue;
    EXPECT_EQ(own->before, c.before) << c.text;
    EXPECT_EQ(own->after, c.after) << c.text;
  }
}

struct MarkerCase {
  std::string text;
  uint64_t index;
  std::string start_marker;
  std::string end_marker;
};

// A document's own markers, as its text wrote them, so that a stream
// written back document by document is the stream it was.
TEST(DocumentText, TheMarkersAsWritten) {
  const MarkerCase cases[] = {
      {"---\na: 1\n", 0, "---\n", ""},
      {"--- x\n--- y\n", 1, "--- ", ""},
      {"--- # c\na: 1\n", 0, "--- ", ""},
      {"---\r\na: 1\r\n...\r\n", 0, "---\r\n", "...\r\n"},
      {"a: 1\n... # end\nb: 2\n", 0, "", "... # end\n"},
      {"a: 1\n...", 0, "", "..."},
      {"a: 1\n", 0, "", ""},
  };
  for (const MarkerCase& c : cases) {
    const std::optional<DocumentText> own = document_text(c.text, c.index);
    ASSERT_TRUE(own) << c.text;
    EXPECT_EQ(own->start_marker, c.start_marker) << c.text;
    EXPECT_EQ(own->end_marker, c.end_marker) << c.text;
  }
  // The document after a "..." line begins on the next line.
  EXPECT_EQ(document_text("a: 1\n... # end\nb: 2\n", 1)->body, "b: 2\n");
}

Node loaded(std::string_view text, std::optional<uint64_t> index = std::nullopt) {
  auto roots = load_all_documents(text, true, 1000, true).value();
  return std::move(roots[index ? *index : roots.size() - 1]);
}

struct RewriteCase {
  std::string text;
  std::optional<uint64_t> index;
  std::string root;  // the new root, as YAML
  std::string after;
};

TEST(DocumentRewrite, OnlyTheRootsLinesAreWrittenAnew) {
  const RewriteCase cases[] = {
      {"# head\na:   1\n# tail\n", std::nullopt, "b: 2\n", "# head\nb: 2\n# tail\n"},
      {"a: 1\n---\nb:   2\n---\nc: 3\n", 1, "[1]\n", "a: 1\n---\n[1]\n---\nc: 3\n"},
      {"%YAML 1.2\n--- x\n", std::nullopt, "5\n", "%YAML 1.2\n--- 5\n"},
      {"--- a\n--- b\n", 1, "k: 1\n", "--- a\n---\nk: 1\n"},
      {"x: 1\n--- !!set\n? a\n", 1, "!!set\n? b\n", "x: 1\n--- !!set\nb: ~\n"},
      // Aliases at the end of a collection carry no range of their own.
      {"- &a x\n- *a\n", std::nullopt, "[1]\n", "[1]\n"},
      {"a: 1\r\n", std::nullopt, "b: 2\n", "b: 2\r\n"},
      {"# only comments\n", std::nullopt, "b: 2\n", "# only comments\nb: 2\n"},
  };
  for (const RewriteCase& c : cases) {
    Node root = loaded(c.root);
    auto text = write_document_anew(c.text, c.index, root, EmitOptions{});
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(text.value(), c.after) << c.text;
  }
}

TEST(SourceRebase, RangesComeFromTheNewTextValuesStay) {
  Node tree = loaded("a: 1\nb: [x, y]\n");
  tree.as_mapping()->pairs.nth(0).value().as_scalar()->value = SharedText("kept");
  const std::string text = "# new\na:   1\nb:\n  - x\n  - y\n";
  ASSERT_TRUE(rebase_source_ranges(tree, text, std::nullopt));
  const Mapping& m = *tree.as_mapping();
  EXPECT_EQ(m.pairs.nth(0).value().as_scalar()->value.view(), "kept");
  EXPECT_EQ(*m.pairs.nth(0).value().meta()->source_range, (SourceRange{11, 12}));
  EXPECT_FALSE(m.pairs.nth(1).value().as_sequence()->flow_style);
  // Another shape is refused.
  Node other = loaded("a: 1\n");
  EXPECT_FALSE(rebase_source_ranges(other, "a: 1\nb: 2\n", std::nullopt));
  EXPECT_FALSE(rebase_source_ranges(other, "a: [\n", std::nullopt));
  // Loaded without resolving merges, a "<<" that a resolving load refuses
  // (it merges no mapping) is found again as the key it is.
  for (const char* kept : {"u:\n  <<: [1]\n", "b: &b 1\nu:\n  <<: *b\n"}) {
    auto roots = load_all_documents(kept, /*resolve_merges=*/false, 64, false);
    ASSERT_TRUE(roots.ok()) << kept;
    EXPECT_TRUE(rebase_source_ranges(roots.value().front(), kept, std::nullopt)) << kept;
  }
}

}  // namespace
}  // namespace vesk
