// The failure values of the document core and their display texts.
//
// Loading returns LoadError, path walks PathError, edits EditError, writing
// EmitError. They are plain values that own their texts. Display texts of
// LoadError and EmitError are fixed English; those of PathError and
// EditError are message keys ("missing-path:b"). The core translates none
// of them: the Python layer places them in its translated messages.
#ifndef VESK_CORE_ERRORS_ERRORS_H_
#define VESK_CORE_ERRORS_ERRORS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// A failure to load text into trees.
struct LoadError {
  // The complete failure text: a parser failure ("YAML parse error: " and
  // the parser's text, which ends with the position) or another fixed
  // text of the loaders.
  struct Message {
    std::string text;
  };
  // A repeated mapping key: the key's scalar text, or the debug text of a
  // key that is not a scalar.
  struct DuplicateKey {
    std::string key;
  };
  // Collections nested deeper than `limit`, the depth limit in force.
  struct MaxDepthExceeded {
    uint64_t limit = 0;
  };

  std::variant<Message, DuplicateKey, MaxDepthExceeded> value;
  // Lines of context the message leaves out (where a repeated key stands,
  // the name of an alias that names no anchor), in English: the Python
  // layer adds them to the exception as notes. Never part of the display
  // text.
  std::vector<std::string> notes = {};

  static LoadError message(std::string text) { return {Message{std::move(text)}}; }
  static LoadError duplicate_key(std::string key) { return {DuplicateKey{std::move(key)}}; }
  static LoadError max_depth_exceeded(uint64_t limit) { return {MaxDepthExceeded{limit}}; }
};

// A failure to walk an edit path.
struct PathError {
  struct MissingPath {
    std::string segment;
  };
  struct CannotDescendIntoScalar {
    std::string segment;
  };
  struct CreateNeedsMapping {};

  std::variant<MissingPath, CannotDescendIntoScalar, CreateNeedsMapping> value;
};

// The depth limit of an emitter run that nested too deep.
struct DepthError {
  uint64_t limit = 0;
};

// A failure to write a tree as text.
struct EmitError {
  struct MaxDepthExceeded {
    DepthError depth;
  };
  // A failure no documented operation produces; `text` is static.
  struct Internal {
    const char* text = "";
  };

  std::variant<MaxDepthExceeded, Internal> value;
};

// A failure to change a document.
struct EditError {
  struct Path {
    PathError error;
  };
  struct CannotEditAlias {};
  struct NotASequence {};
  // `index`: the position as written in the path, reported by set (it is
  // part of the display text). `length`: the number of items of the
  // sequence the index was meant for (not displayed: a detail for notes).
  struct IndexOutOfRange {
    std::optional<int64_t> index;
    std::optional<uint64_t> length = std::nullopt;
  };
  struct MissingPath {};
  struct CannotRenameRoot {};
  struct CannotRenameComplexKey {};
  struct RenameKeyExists {};
  // A new key "<<" in a mapping whose own "<<" entry merged pairs into it.
  struct MergeKeyExists {};
  // The request cannot be carried out as made (an empty path where a node
  // is needed, for instance).
  struct EditFailed {};
  struct Internal {
    const char* text = "";
  };
  struct Emit {
    EmitError error;
  };

  std::variant<Path, CannotEditAlias, NotASequence, IndexOutOfRange, MissingPath,
               CannotRenameRoot, CannotRenameComplexKey, RenameKeyExists, MergeKeyExists, EditFailed,
               Internal, Emit>
      value;
};

// Display texts, appended to `sink` or returned.
void fmt_load_error(const LoadError& error, std::string& sink);
void fmt_path_error(const PathError& error, std::string& sink);
void fmt_edit_error(const EditError& error, std::string& sink);
void fmt_emit_error(const EmitError& error, std::string& sink);
std::string fmt_load_error(const LoadError& error);
std::string fmt_path_error(const PathError& error);
std::string fmt_edit_error(const EditError& error);
std::string fmt_emit_error(const EmitError& error);

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_ERRORS_H_
