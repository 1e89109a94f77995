// Anchors that a change of the text would take away from aliases after it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/source/dropped_anchors.h"

namespace vesk {
namespace {

TEST(DroppedAnchors, AChangeMayNotTakeAnAnchorFromTheAliasesAfterIt) {
  struct Case {
    std::string_view text;
    std::string_view removed;  // the first occurrence of it in `text` goes
    std::string_view replacement;
    bool drops;
  };
  const Case cases[] = {
      {"a: &x 1\nb: *x\n", "a: &x 1\n", "", true},
      {"a: {p: &x 1}\nb: [*x]\n", "{p: &x 1}", "{}", true},
      {"- &x\n  k: 1\n- *x\n", "- &x\n  k: 1\n", "", true},
      // The new text defines it again (a value set keeps its anchor).
      {"a: &x 1\nb: *x\n", "a: &x 1\n", "a: &x 2\n", false},
      // ... but fewer times: the alias named the later definition.
      {"a: &x 1\nb: &x 2\nc: *x\n", "a: &x 1\nb: &x 2\n", "a: &x 1\n", true},
      // No alias of that name after the change.
      {"a: &x 1\nb: *xy\n", "a: &x 1\n", "", false},
      {"b: *x\na: &x 1\n", "a: &x 1\n", "", false},
      {"a: {p: &x 1, q: *x}\nb: 1\n", "{p: &x 1, q: *x}", "{}", false},
      // "&" inside a word, an URL's query or alone is no anchor.
      {"u: a&x\nb: *x\n", "u: a&x\n", "", false},
      {"u: http://h/?p=1&x\nb: *x\n", "u: http://h/?p=1&x\n", "", false},
      {"u: a & b\nb: *x\n", "u: a & b\n", "", false},
      // Commented-out entries name no anchor, before the change or after it.
      {"# v: &x\nb: 1\nc: *x\n", "# v: &x\nb: 1\n", "", false},
      {"  # v: &x\nb: 1\nc: 2\n# <<: *x\n", "  # v: &x\nb: 1\n", "", false},
      {"b: 1  # &x\nc: *x\n", "b: 1  # &x\n", "", false},
      {"b: &x 1\nc: 2  # *x\n", "b: &x 1\n", "", false},
      // A quote before the "#" may open a scalar that holds it: the anchor
      // after it counts.
      {"\"a #\": &x 1\nc: *x\n", "\"a #\": &x 1\n", "", true},
      {"'a #': &x 1\nc: *x\n", "'a #': &x 1\n", "", true},
      {"b: &x 1\nc: [\"a #\", *x]\n", "b: &x 1\n", "", true},
      // A "#" inside a word starts no comment.
      {"u: a#b &x\nc: *x\n", "u: a#b &x\n", "", true},
  };
  for (const Case& c : cases) {
    const size_t start = c.text.find(c.removed);
    ASSERT_NE(start, std::string_view::npos) << c.text;
    EXPECT_EQ(drops_named_anchor(c.text, start, start + c.removed.size(), c.replacement), c.drops)
        << c.text << " without " << c.removed;
  }
}

TEST(DroppedAnchors, TextMovedAcrossAnAnchorOfItsNamesChangesWhatAliasesName) {
  struct Case {
    std::string_view text;
    std::string_view passed;  // the text the moved one goes ahead of
    std::string_view moved;
    bool changes;
  };
  const Case cases[] = {
      // A definition ahead of another of its name, or of an alias of it.
      {"&x k: 1\n", "&x k: 1\n", "z: &x 2\n", true},
      {"k: *x\n", "k: *x\n", "z: &x 2\n", true},
      // An alias ahead of a definition of its name.
      {"k: &x 1\n", "k: &x 1\n", "z: [*x]\n", true},
      // Two aliases, or other names, or no anchor at all.
      {"k: *x\n", "k: *x\n", "z: *x\n", false},
      {"k: &y 1\nj: *y\n", "k: &y 1\nj: *y\n", "z: &x {q: *x}\n", false},
      {"k: a&x\n", "k: a&x\n", "z: &x 1\n", false},
      // Names in comments are no anchors or aliases.
      {"k: 1  # &x\n", "k: 1  # &x\n", "z: &x 2\n", false},
      {"k: &x 1\n", "k: &x 1\n", "z: 2  # *x\n", false},
  };
  for (const Case& c : cases) {
    const size_t start = c.text.find(c.passed);
    ASSERT_NE(start, std::string_view::npos) << c.text;
    EXPECT_EQ(moves_across_anchors(c.text, start, start + c.passed.size(), c.moved), c.changes)
        << c.moved << " ahead of " << c.passed;
  }
}

TEST(RedefinedAnchors, NamesDefinedAgainOutsideComments) {
  struct Case {
    std::string_view text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a: &x 1\nb: &x 2\nc: &y 3\n", {"x"}},
      {"&k a: 1\nb: [&k 2, &j 3]\nc: {&j d: 4}\n", {"j", "k"}},
      // A name once, names inside words and in comments.
      {"a: &x 1\nb: *x\nc: a&x\n", {}},
      {"a: &x 1\n# b: &x 2\nc: 3  # &x\n", {}},
      // A quote before the "#" may close a scalar that held it; a "#" inside
      // a word opens no comment; a line break ends a comment.
      {"\"a #\": &x 1\nb: &x 2\n", {"x"}},
      {"a#b: &x 1\nc: [&x 2]  #\n&x d: 3\n", {"x"}},
      // Many on one line, as generated flow collections write them.
      {"[&a 1, &b 2, &a 3, {&c k: &b 4}, &d 5]  # &d\n", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(redefined_anchor_names(c.text), c.names) << c.text;
  const std::vector<std::string> names{"j", "x"};
  EXPECT_TRUE(aliases_any_of("l:\n  - *x\n", names));
  EXPECT_TRUE(aliases_any_of("[1, *j]", names));
  EXPECT_FALSE(aliases_any_of("l:\n  - *xx\n  - a*x\n  - &x 1\n", names));
  EXPECT_FALSE(aliases_any_of("l: 1  # *x\n", names));
  EXPECT_FALSE(aliases_any_of("l: *x\n", {}));
}

}  // namespace
}  // namespace vesk
