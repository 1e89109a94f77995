/*
 * Tests editing a loaded document through its splice state: each set, delete, append, insert or
 * rename changes the tree and returns a splice that rewrites only the affected lines of the text,
 * so comments, spacing and untouched entries stay byte for byte. The Doc helper builds the
 * EditSource from the current splice, runs the edit, then applies the returned splice or drops the
 * splice state when it is refused, after which text() emits the whole tree. Cases cover block
 * scalars, comments, anchors, merge keys, items, missing final line breaks, failures and texts
 * with no content.
 */
#include "core/edit/document_edit.h"
#include "core/source/empty_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/edit/key_rename.h"
#include "core/edit/sequence_insert.h"
#include "core/emit/emitter.h"
#include "core/load/load.h"
#include "tree_test_util.h"

namespace vesk {
namespace {

using testing::plain;

// A loaded document with its pending splice, edited as the document object
// does: each edit applied to the pieces, the splice dropped when refused.
struct Doc {
  // The text is loaded with the same arguments for every case, and value() expects the load to
  // succeed. When learn_text_layout finds the layout, the splice shares the source string;
  // otherwise splice stays empty and every edit works on the tree alone.
  explicit Doc(std::string text)
      : source(std::make_shared<const std::string>(std::move(text))),
        root(load_document(*source, true, 1000, false).value()) {
    if (auto layout = learn_text_layout(root, *source, build_line_index(*source))) {
      splice = new_splice_state(source, *layout);
    }
  }

  // create lets set_path build the mappings missing along the path, as CreateMissingAndRoot shows.
  std::string set(std::vector<PathSegment> path, Node value, bool create = false) {
    return finish(set_path(root, path, std::move(value), create, edit_source(),
                           SchemaHandle::core()));
  }
  std::string del(std::vector<PathSegment> path) {
    return finish(delete_path(root, path, edit_source()));
  }
  std::string append(std::vector<PathSegment> path, Node value) {
    return finish(append_path(root, path, std::move(value), edit_source(), SchemaHandle::core()));
  }
  std::string insert(std::vector<PathSegment> path, int64_t index, Node value) {
    return finish(
        insert_path(root, path, index, std::move(value), edit_source(), SchemaHandle::core()));
  }
  std::string rename(std::vector<PathSegment> path, std::string_view key) {
    return finish(rename_path(root, path, key, edit_source()));
  }
  // The text: the joined pieces, or the whole tree written anew.
  std::string text() const {
    // Pieces are used only while a splice exists and holds some. An empty piece list or a dropped
    // splice falls back to emitting the tree with default options, as for the emptied root in
    // DeleteTakesTheCommentLinesAbove.
    if (splice && !splice->pieces.empty()) return join_splice_pieces(*splice);
    return emit_document(root, EmitOptions{}).value();
  }

  // Rebuilt before each edit because earlier splices change the text, line index and pieces. It is
  // kept in the member src so the returned pointer stays valid while the edit runs; null means the
  // edit touches the tree only.
  const EditSource* edit_source() {
    if (!splice) return nullptr;
    src = EditSource{*splice->text, &splice->lines(), splice->layout.style, &splice->pieces};
    return &src;
  }
  // Returns the formatted error on failure, leaving the splice alone, or an empty string on
  // success. A refused splice drops the splice state for good, so later edits and text() go
  // through the emitter.
  std::string finish(EditOutcome outcome) {
    if (!outcome.ok()) return fmt_edit_error(*outcome.failure);
    if (splice && !apply_splice_edit(*splice, std::move(outcome.splice))) splice.reset();
    return "";
  }

  std::shared_ptr<const std::string> source;
  Node root;
  std::optional<SpliceState> splice;
  // Backing storage for the pointer edit_source returns.
  EditSource src;
};

// A one-entry mapping of plain scalars, used to give an entry a value of another kind.
Node mapping_of(std::string_view key, std::string_view value) {
  Mapping m;
  m.pairs.emplace(plain(key), plain(value));
  return Node(std::move(m));
}

Node sequence_of(std::vector<std::string_view> items) {
  Sequence s;
  for (std::string_view item : items) s.items.push_back(plain(item));
  return Node(std::move(s));
}

TEST(DocumentEdit, SetSplicesTheEntryLinesOnly) {
  struct Case {
    const char* before;
    std::vector<PathSegment> path;
    const char* value;
    const char* after;
  };
  // Negative indexes count from the end, so {-1} is the last item. Added keys "y" and "n" come out
  // double-quoted while "c" stays plain, as the expected texts show.
  const Case cases[] = {
      {"a: 1\nb: 2\n", {"a"}, "5", "a: 5\nb: 2\n"},
      {"# top\na: 1  # note\n\nb:   2\n", {"a"}, "5", "# top\na: 5  # note\n\nb:   2\n"},
      {"a: &x 1\nb: *x\n", {"a"}, "5", "a: &x 5\nb: *x\n"},
      {"a:\n  x: 1\nb: 2\n", {"a"}, "3", "a: 3\nb: 2\n"},
      {"a: 1\n", {"c"}, "2", "a: 1\nc: 2\n"},
      {"m:\n  x: 1\nz:  0\n", {"m", "y"}, "2", "m:\n  x: 1\n  \"y\": 2\nz:  0\n"},
      {"items:\n  - a: 1\n    b: 2\n# end\n", {"items", 0, "a"}, "9",
       "items:\n  - a: 9\n    b: 2\n# end\n"},
      {"- x\n-   y\n", {-1}, "z", "- x\n-   z\n"},
      // Block scalars end with their last body line.
      {"a: |\n  x\nb: 2\nc: 3\n", {"a"}, "null", "a: null\nb: 2\nc: 3\n"},
      {"m:\n  k: |\n    x\nz: 0\n", {"m", "n"}, "1", "m:\n  k: |\n    x\n  \"n\": 1\nz: 0\n"},
      // Comment lines above stay once.
      {"a: 1\n# one\n# two\nb: 2\n", {"b"}, "3", "a: 1\n# one\n# two\nb: 3\n"},
      {"- a\n# c\n- b\n", {1}, "z", "- a\n# c\n- z\n"},
      // Lines holding an enclosing item's dash.
      {"l:\n  - a:\n      x: 1\n    b: 2\n", {"l", 0, "a"}, "3", "l:\n  - a: 3\n    b: 2\n"},
      {"- n: x\n", {0, "p"}, "1", "- n: x\n  p: 1\n"},
      // No final line break.
      {"a: 1", {"b"}, "2", "a: 1\nb: 2\n"},
      {"a: 1\nb: 2", {"b"}, "3", "a: 1\nb: 3"},
      // Quoted style is kept for text only.
      {"a: \"x\"\n", {"a"}, "5", "a: 5\n"},
      {"a: \"x\"\n", {"a"}, "new", "a: \"new\"\n"},
      {"a: |\n  old\n", {"a"}, "new", "a: |-\n  new\n"},
  };
  for (const Case& c : cases) {
    Doc doc(c.before);
    // Every text here has a layout that can be learned, so the edit must go through the splice and
    // not a rewrite.
    ASSERT_TRUE(doc.splice) << c.before;
    EXPECT_EQ(doc.set(c.path, plain(c.value)), "") << c.before;
    // The splice surviving shows the edit was spliced; a refused one would reset it and text()
    // would emit the whole tree.
    EXPECT_TRUE(doc.splice) << c.before;
    EXPECT_EQ(doc.text(), c.after) << c.before;
  }
}

// The comment after the bare key moves to follow the new scalar on the key's line, and the nested
// x: 1 lines go.
TEST(DocumentEdit, KeyTrailingCommentStaysWithAValueOnItsLine) {
  Doc doc("k:  # why\n  x: 1\n");
  EXPECT_EQ(doc.set({"k"}, plain("2")), "");
  EXPECT_EQ(doc.text(), "k: 2  # why\n");
}

TEST(DocumentEdit, DeleteTakesTheCommentLinesAbove) {
  struct Case {
    const char* before;
    std::vector<PathSegment> path;
    const char* after;
    // Whether the splice state survives; false where the expected text is emitted anew instead of
    // spliced.
    bool spliced;
  };
  const Case cases[] = {
      {"# head\na: 1\n\n# about b\nb: 2\nc: 3\n", {"b"}, "# head\na: 1\n\nc: 3\n", true},
      // The comment block that opens the document stays.
      {"# head\na: 1\n\n# about b\nb: 2\nc: 3\n", {"a"}, "# head\n\n# about b\nb: 2\nc: 3\n", true},
      {"- a\n# c\n- b\n", {1}, "- a\n", true},
      {"items:\n  - a: 1\n    b: 2\n", {"items", 0, "b"}, "items:\n  - a: 1\n", true},
      // The first entry of a dash line's mapping: the next one moves up onto
      // the dash line, or, below its comment lines, stays under a dash left
      // alone.
      {"items:\n  - a: 1\n    b: 2\n", {"items", 0, "a"}, "items:\n  - b: 2\n", true},
      {"- - a\n  - b\n", {0, 0}, "- - b\n", true},
      {"l:\n- a: 1\n  # about b\n  b: 2\n", {"l", 0, "a"}, "l:\n-\n  # about b\n  b: 2\n", true},
      {"a: |\n  x\nb: 2\nc: 3\n", {"a"}, "b: 2\nc: 3\n", true},
      // Emptied collections: the holder is written again; an emptied root
      // is written anew.
      {"d:\n  - x\nn: 1\n", {"d", 0}, "d: []\nn: 1\n", true},
      {"a: 1\n# end\n", {"a"}, "{}\n", false},
      // An anchor still named by an alias moves to the alias's place.
      {"a: &x 1\nb: *x\n", {"a"}, "b: &x 1\n", false},
  };
  for (const Case& c : cases) {
    Doc doc(c.before);
    EXPECT_EQ(doc.del(c.path), "") << c.before;
    EXPECT_EQ(doc.splice.has_value(), c.spliced) << c.before;
    EXPECT_EQ(doc.text(), c.after) << c.before;
  }
}

TEST(DocumentEdit, InsertionsSurviveLaterEdits) {
  Doc doc("a: 1\nb: 2\n");
  EXPECT_EQ(doc.set({"c"}, plain("3")), "");
  EXPECT_EQ(doc.del({"b"}), "");
  EXPECT_EQ(doc.text(), "a: 1\nc: 3\n");

  // Adding into a nested mapping and then into its parent keeps each new entry at its own indent:
  // y under k at four spaces, j under m at two, after k's block.
  Doc nested("m:\n  k:\n    x: 1\nz: 0\n");
  EXPECT_EQ(nested.set({"m", "k", "y"}, plain("2")), "");
  EXPECT_EQ(nested.set({"m", "j"}, plain("1")), "");
  EXPECT_EQ(nested.text(), "m:\n  k:\n    x: 1\n    \"y\": 2\n  j: 1\nz: 0\n");

  // The text lacks a final line break; the first insertion supplies one, and the second goes after
  // the first.
  Doc open("a: 1");
  EXPECT_EQ(open.set({"c"}, plain("3")), "");
  EXPECT_EQ(open.set({"d"}, plain("4")), "");
  EXPECT_EQ(open.text(), "a: 1\nc: 3\nd: 4\n");

  Doc twice("a: 1   # keep\n");
  EXPECT_EQ(twice.set({"c"}, plain("3")), "");
  EXPECT_EQ(twice.set({"d"}, plain("4")), "");
  EXPECT_EQ(twice.text(), "a: 1   # keep\nc: 3\nd: 4\n");
}

// Setting an inherited key adds an own entry b at the end of s, after c's comment, while c is
// edited in place; the anchored flow mapping stays as it was.
TEST(DocumentEdit, MergedMappingsAreSpliced) {
  Doc doc("d: &d {a: 1, b: 2}\ns:\n  <<: *d\n  c: 3   # own\n");
  ASSERT_TRUE(doc.splice);
  EXPECT_EQ(doc.set({"s", "b"}, plain("9")), "");
  EXPECT_EQ(doc.set({"s", "c"}, plain("4")), "");
  EXPECT_EQ(doc.text(), "d: &d {a: 1, b: 2}\ns:\n  <<: *d\n  c: 4   # own\n  b: 9\n");
}

// Replacing a scalar with a mapping keeps the anchor on the key line, so the alias in u still has
// its anchor before it.
TEST(DocumentEdit, AnchorCarriedOverAKindChange) {
  Doc doc("b: &b 1\nu: *b\n");
  EXPECT_EQ(doc.set({"b"}, mapping_of("k", "v")), "");
  EXPECT_EQ(doc.text(), "b: &b\n  k: v\nu: *b\n");
}

TEST(DocumentEdit, Failures) {
  struct Case {
    const char* before;
    std::vector<PathSegment> path;
    bool create;
    const char* detail;
  };
  // Details join the error name and the failing segment: index 2 of a two-item list, and -3 one
  // past its front.
  const Case cases[] = {
      {"- x\n- y\n", {2}, false, "index-out-of-range-edit:2"},
      {"- x\n- y\n", {-3}, false, "index-out-of-range-edit:-3"},
      {"a: 1\n", {"a", "b", "c"}, true, "cannot-descend-into-scalar:b"},
      {"x: 1\n", {"a", "b"}, false, "missing-path:a"},
      {"", {0}, false, "create-needs-mapping"},
      {"- x\n", {"k"}, false, "create-needs-mapping"},
      {"x: &x 1\na: *x\n", {"a", "b"}, false, "cannot-edit-alias"},
  };
  for (const Case& c : cases) {
    Doc doc(c.before);
    // A failed edit must leave the text as it was.
    const std::string before = doc.text();
    EXPECT_EQ(doc.set(c.path, plain("1"), c.create), c.detail) << c.before;
    EXPECT_EQ(doc.text(), before) << c.before;
  }
  // On an empty text the root is Null. An index path cannot make a mapping and leaves it Null,
  // while a key path turns the root into a mapping.
  Doc empty("");
  EXPECT_EQ(empty.set({0}, plain("1")), "create-needs-mapping");
  EXPECT_EQ(empty.root.kind(), NodeKind::Null);
  EXPECT_EQ(empty.set({"a"}, plain("1")), "");
  EXPECT_EQ(empty.text(), "a: 1\n");

  Doc del("a: 1\n");
  // Deleting the root path is refused. A missing key, and an index on a mapping, both give
  // missing-path with no segment.
  EXPECT_EQ(del.del({}), "edit-error");
  EXPECT_EQ(del.del({"b"}), "missing-path");
  EXPECT_EQ(del.del({0}), "missing-path");
}

TEST(DocumentEdit, CreateMissingAndRoot) {
  Doc doc("m:\n  x: 1\n");
  // With create set, the missing levels p and q are both made as block mappings under m.
  EXPECT_EQ(doc.set({"m", "p", "q"}, plain("1"), true), "");
  EXPECT_EQ(doc.text(), "m:\n  x: 1\n  p:\n    q: 1\n");
  Doc root("a: 1\n");
  // An empty path replaces the root, here a mapping by a sequence.
  EXPECT_EQ(root.set({}, sequence_of({"1", "2"})), "");
  EXPECT_EQ(root.text(), "- 1\n- 2\n");
}

TEST(DocumentEdit, FlowPathsRewriteTheirFlowCollectionAliasValuesTheirEntryLines) {
  Doc flow("a: &f {x: 1}  # c\n# d\n");
  // A path into a flow mapping rewrites that flow collection on its own line; the anchor and both
  // comments stay.
  EXPECT_EQ(flow.set({"a", "x"}, plain("2")), "");
  ASSERT_TRUE(flow.splice);
  EXPECT_EQ(flow.text(), "a: &f {x: 2}  # c\n# d\n");
  // An alias value is replaced in its entry's lines, the comment after it
  // staying; the anchored node stays as it was.
  Doc alias("a: &x 1\nb: *x   # c\nz:   0\n");
  EXPECT_EQ(alias.set({"b"}, plain("5")), "");
  ASSERT_TRUE(alias.splice);
  EXPECT_EQ(alias.text(), "a: &x 1\nb: 5   # c\nz:   0\n");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// A mapping added by set lands in its own piece. Later edits inside it (adding y, deleting x) and
// deleting it whole work on that piece, and the splice survives them all.
TEST(DocumentEdit, AddedEntriesAreWrittenAnewInTheirOwnPiece) {
  Doc doc("a: 1   # keep\n");
  Mapping m;
  m.pairs.emplace(testing::plain("x"), testing::plain("1"));
  EXPECT_EQ(doc.set({"c"}, Node(std::move(m))), "");
  EXPECT_EQ(doc.set({"d"}, testing::plain("4")), "");
  EXPECT_EQ(doc.set({"c", "y"}, testing::plain("2")), "");
  EXPECT_EQ(doc.text(), "a: 1   # keep\nc:\n  x: 1\n  \"y\": 2\nd: 4\n");
  EXPECT_EQ(doc.set({"d"}, testing::plain("5")), "");
  EXPECT_EQ(doc.del({"c", "x"}), "");
  EXPECT_EQ(doc.text(), "a: 1   # keep\nc:\n  \"y\": 2\nd: 5\n");
  EXPECT_EQ(doc.del({"c"}), "");
  ASSERT_TRUE(doc.splice);
  EXPECT_EQ(doc.text(), "a: 1   # keep\nd: 5\n");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(DocumentEdit, InheritedEntriesBecomeOwnEntries) {
  // s inherits a and m from d through the merge key.
  Doc doc("d: &d\n  a: 1\n  m:\n    x: 1\ns:\n  <<: *d\n  c: 3   # own\n");
  ASSERT_TRUE(doc.splice);
  EXPECT_EQ(doc.set({"s", "a"}, testing::plain("9")), "");
  // The second set updates the own entry made by the first, so only one a: 8 appears.
  EXPECT_EQ(doc.set({"s", "a"}, testing::plain("8")), "");
  // A path through an inherited mapping copies m into s as an own entry before changing x; d's m
  // keeps x: 1.
  EXPECT_EQ(doc.set({"s", "m", "x"}, testing::plain("2")), "");
  EXPECT_EQ(doc.text(), "d: &d\n  a: 1\n  m:\n    x: 1\ns:\n  <<: *d\n  c: 3   # own\n"
                        "  a: 8\n  m:\n    x: 2\n");
  EXPECT_EQ(doc.del({"s", "m", "x"}), "");
  // Deleting the only key of the copied m leaves it written as an empty flow mapping.
  EXPECT_EQ(doc.text(), "d: &d\n  a: 1\n  m:\n    x: 1\ns:\n  <<: *d\n  c: 3   # own\n"
                        "  a: 8\n  m: {}\n");
}

TEST(DocumentEdit, NewItemsGoNextToTheItemsAroundThem) {
  Doc doc("l:\n  - a   # a\nz: 0\n");
  // Trace: append gives [a, c]; index 1 puts b before c; -3 on three items is index 0, before a;
  // append puts d after c, making five items.
  EXPECT_EQ(doc.append({"l"}, plain("c")), "");
  EXPECT_EQ(doc.insert({"l"}, 1, plain("b")), "");   // before the added c
  EXPECT_EQ(doc.insert({"l"}, -3, plain("w")), "");  // before a
  EXPECT_EQ(doc.append({"l"}, plain("d")), "");      // after the added c
  ASSERT_TRUE(doc.splice.has_value());
  EXPECT_EQ(doc.text(), "l:\n  - w\n  - a   # a\n  - b\n  - c\n  - d\nz: 0\n");
  // Six is past the end of the five items.
  EXPECT_EQ(doc.insert({"l"}, 6, plain("x")), "index-out-of-range-edit");
  // z holds a scalar and q does not exist, so neither can take an item.
  EXPECT_EQ(doc.append({"z"}, plain("x")), "not-a-sequence");
  EXPECT_EQ(doc.append({"q"}, plain("x")), "missing-path:q");
}

// The edits ask a sequence how many of its items are aliases and how many
// earlier edits added instead of reading them all: every edit of an item
// keeps those counts, whether it adds, replaces (an alias by a scalar, a
// scalar by a collection) or removes one, or turns an alias elsewhere into
// a copy of the anchor it removes.
TEST(DocumentEdit, EditsKeepTheCountsOfSequenceItems) {
  // l starts with four items, one an alias of a and one a flow sequence; m holds a second alias of
  // a.
  Doc doc("a: &x [1]\nl:\n  - *x\n  - b\n  - [c]\n  - d\nm: [*x, 2]\n# end\n");
  const std::function<std::string()> edits[] = {
      [&] { return doc.append({"l"}, plain("e")); },
      [&] { return doc.insert({"l"}, 0, plain("f")); },
      [&] { return doc.set({"l", 1}, plain("s")); },
      [&] { return doc.set({"l", 2}, mapping_of("k", "v")); },
      [&] { return doc.del({"l", 3}); },
      [&] { return doc.del({"l", -1}); },
      [&] { return doc.insert({"l"}, 2, plain("g")); },
      [&] { return doc.set({"l", 0}, sequence_of({"p", "q"})); },
      [&] { return doc.del({"a"}); },
      [&] { return doc.del({"l", 0}); },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    EXPECT_EQ(edits[i](), "") << i;
    // Checked after every edit so the message names the edit that broke a count.
    EXPECT_EQ(testing::miscounted_sequences(doc.root), 0) << i;
  }
  // After a is deleted, l is the first entry. The edits add three items and remove three, leaving
  // the four it began with.
  EXPECT_EQ(doc.root.as_mapping()->pairs.begin()->second.as_sequence()->items.size(), 4u);
}

TEST(DocumentEdit, RenameKeepsPlaceValueAnchorAndComments) {
  Doc doc("a: 1\nb:  # why\n  x: 1\n\n  y: 2\nc: 3\n");
  // Renaming keeps b's place between a and c, along with its trailing comment, blank line and
  // nested lines.
  EXPECT_EQ(doc.rename({"b"}, "k"), "");
  EXPECT_EQ(doc.text(), "a: 1\nk:  # why\n  x: 1\n\n  y: 2\nc: 3\n");
  const Mapping& m = *doc.root.as_mapping();
  ASSERT_EQ(m.pairs.size(), 3u);
  // The key changed in the tree too, at the same position among the pairs.
  EXPECT_EQ((m.pairs.begin() + 1).key()->as_scalar()->value.view(), "k");
  EXPECT_EQ(doc.rename({"k"}, "a"), "rename-key-exists");
  EXPECT_EQ(doc.rename({}, "a"), "cannot-rename-root");
  EXPECT_EQ(doc.rename({"k", "q", "r"}, "a"), "missing-path:q");
  EXPECT_EQ(doc.rename({"k", "x", "r"}, "a"), "cannot-rename-complex-key");
  // None of the failed renames changed the key.
  EXPECT_EQ((m.pairs.begin() + 1).key()->as_scalar()->value.view(), "k");
}

}  // namespace
}  // namespace vesk

// empty_document_end returns the full length for texts holding no content: comments, blank lines,
// a directive with one start marker, a byte order mark, carriage-return line ends. For any other
// text it returns nothing.
TEST(EmptyDocumentEnd, OnlyTextsWithoutContentHaveOne) {
  struct Case {
    std::string_view text;
    bool empty;
  };
  const Case cases[] = {
      {"", true},
      {"# a\n\n  # b\n", true},
      {"%YAML 1.2\n---\n", true},
      {"--- # c\n# d", true},
      {"\xEF\xBB\xBF# a\n", true},
      {"# a\r# b\r", true},
      {"a", false},
      {"# a\rb: 1", false},  // a carriage return alone ends a line too
      {"---a\n", false},      // a plain scalar, not a marker
      {"--- x\n", false},
      {"---\n---\n", false},  // two documents
      {"---\n%YAML 1.2\n", false},
      {"# a\n...\n", false},
      {"  - \n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vesk::empty_document_end(c.text).has_value(), c.empty) << c.text;
    if (c.empty) {
      // For a text without content the end reported is the text's whole size.
      EXPECT_EQ(*vesk::empty_document_end(c.text), c.text.size());
    }
  }
}
