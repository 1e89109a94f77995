// collect_stream_events: a whole text's events in the streams' own form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/load/stream_events.h"

namespace vesk {
namespace {

// "kind value@line:column" per event, with "&anchor" and "!tag" when set.
std::string summary(const std::vector<StreamEvent>& events) {
  static const char* const kNames[] = {"+STR", "-STR", "+DOC", "-DOC", "=VAL", "+MAP",
                                       "-MAP", "+SEQ", "-SEQ", "=ALI", "#"};
  std::string out;
  for (const StreamEvent& event : events) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(event.kind)];
    if (event.anchor) out += " &" + *event.anchor;
    if (event.tag) out += " " + event.tag->handle + event.tag->suffix;
    if (!event.value.empty()) out += " " + event.value;
    out += "@" + std::to_string(event.line) + ":" + std::to_string(event.column);
  }
  return out;
}

TEST(StreamEvents, Texts) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a: 1", "+STR@0:0 +DOC@0:0 +MAP@0:0 =VAL a@0:0 =VAL 1@0:3 -MAP@1:0 -DOC@1:0 -STR@1:0"},
      // A trailing comment at its own place.
      {"a: 1 # note\n",
       "+STR@0:0 +DOC@0:0 +MAP@0:0 =VAL a@0:0 =VAL 1@0:3 # note@0:5 -MAP@1:0 -DOC@1:0 "
       "-STR@1:0"},
      // Standalone comments wait for the next event that is no scalar, and
      // every one of them comes out, in order.
      {"a: 1\n# one\nb: 2\n# two\nc: 3\n",
       "+STR@0:0 +DOC@0:0 +MAP@0:0 =VAL a@0:0 =VAL 1@0:3 =VAL b@2:0 =VAL 2@2:3 =VAL c@4:0 "
       "=VAL 3@4:3 # one@5:0 # two@5:0 -MAP@5:0 -DOC@5:0 -STR@5:0"},
      // Anchor and alias names are those the parser read, whatever an '&'
      // inside a scalar says.
      {"a: b&c\nd: &x 1\ne: *x\n",
       "+STR@0:0 +DOC@0:0 +MAP@0:0 =VAL a@0:0 =VAL b&c@0:3 =VAL d@1:0 =VAL &x 1@1:6 "
       "=VAL e@2:0 =ALI x@2:3 -MAP@3:0 -DOC@3:0 -STR@3:0"},
      {"!!str s", "+STR@0:0 +DOC@0:0 =VAL !!str s@0:6 -DOC@0:7 -STR@1:0"},
      {"\"a\\\\n\"", "+STR@0:0 +DOC@0:0 =VAL a\\n@0:0 -DOC@0:6 -STR@1:0"},
  };
  for (const Case& c : cases) {
    auto events = collect_stream_events(c.text, 1000);
    ASSERT_TRUE(events.ok()) << c.text;
    EXPECT_EQ(summary(events.value()), c.expected) << c.text;
  }
}

TEST(StreamEvents, BlankTextsGiveNothing) {
  for (const char* text : {"", " \n\t", "\xe3\x80\x80"}) {
    auto events = collect_stream_events(text, 1000);
    ASSERT_TRUE(events.ok());
    EXPECT_TRUE(events.value().empty());
  }
}

TEST(StreamEvents, Failures) {
  EXPECT_TRUE(collect_stream_events("[1]", 1).ok());
  auto deep = collect_stream_events("[[1]]", 1);
  ASSERT_FALSE(deep.ok());
  EXPECT_TRUE(std::holds_alternative<LoadError::MaxDepthExceeded>(deep.error().value));
  auto broken = collect_stream_events("a: [1", 1000);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(fmt_load_error(broken.error()).rfind("YAML parse error: ", 0), 0u);
}

}  // namespace
}  // namespace vesk
