// Every display text of the core failure values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"

namespace vesk {
namespace {

// A message error's display text is its text unchanged; duplicate_key adds the "duplicate key: "
// prefix before the key.
TEST(ErrorTexts, LoadErrors) {
  EXPECT_EQ(fmt_load_error(LoadError::message("YAML parse error: x at char 1 line 1 column 2")),
            "YAML parse error: x at char 1 line 1 column 2");
  EXPECT_EQ(fmt_load_error(LoadError::duplicate_key("a")), "duplicate key: a");
  EXPECT_EQ(fmt_load_error(LoadError::max_depth_exceeded(1000)), "max depth exceeded (max=1000)");
}

// Path errors read as a kind name, then ':' and the detail when there is one. The depth error of
// emitting reads exactly like the load one.
TEST(ErrorTexts, PathAndEditErrors) {
  const PathError missing{PathError::MissingPath{"b"}};
  const PathError scalar{PathError::CannotDescendIntoScalar{"c"}};
  EXPECT_EQ(fmt_path_error(missing), "missing-path:b");
  EXPECT_EQ(fmt_path_error(scalar), "cannot-descend-into-scalar:c");
  EXPECT_EQ(fmt_path_error({PathError::CreateNeedsMapping{}}), "create-needs-mapping");

  const EmitError depth{EmitError::MaxDepthExceeded{DepthError{1000}}};
  const EmitError internal{EmitError::Internal{"boom"}};
  EXPECT_EQ(fmt_emit_error(depth), "max depth exceeded (max=1000)");
  EXPECT_EQ(fmt_emit_error(depth), fmt_load_error(LoadError::max_depth_exceeded(1000)));
  EXPECT_EQ(fmt_emit_error(internal), "internal-error: boom");

  struct Case {
    EditError error;
    std::string text;
  };
  // IndexOutOfRange shows its index only when one is given. The Path and Emit wrappers show the
  // wrapped error's text unchanged.
  const std::vector<Case> cases = {
      {{EditError::Path{missing}}, "missing-path:b"},
      {{EditError::Path{scalar}}, "cannot-descend-into-scalar:c"},
      {{EditError::CannotEditAlias{}}, "cannot-edit-alias"},
      {{EditError::NotASequence{}}, "not-a-sequence"},
      {{EditError::IndexOutOfRange{}}, "index-out-of-range-edit"},
      {{EditError::IndexOutOfRange{-3}}, "index-out-of-range-edit:-3"},
      {{EditError::MissingPath{}}, "missing-path"},
      {{EditError::CannotRenameRoot{}}, "cannot-rename-root"},
      {{EditError::CannotRenameComplexKey{}}, "cannot-rename-complex-key"},
      {{EditError::RenameKeyExists{}}, "rename-key-exists"},
      {{EditError::MergeKeyExists{}}, "merge-key-exists"},
      {{EditError::EditFailed{}}, "edit-error"},
      {{EditError::Internal{"why"}}, "internal-error: why"},
      {{EditError::Emit{depth}}, "max depth exceeded (max=1000)"},
      {{EditError::Emit{internal}}, "internal-error: boom"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_edit_error(c.error), c.text);
}

TEST(ErrorTexts, AppendToSink) {
  std::string sink = "Schema parse error: ";
  // This overload appends to the sink's existing contents instead of replacing them.
  fmt_load_error(LoadError::duplicate_key("k"), sink);
  EXPECT_EQ(sink, "Schema parse error: duplicate key: k");
}

}  // namespace
}  // namespace vesk
