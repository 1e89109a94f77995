// The tag of a node as the tree keeps it.
#ifndef VESK_CORE_TREE_TAG_H_
#define VESK_CORE_TREE_TAG_H_

#include <string>
#include <string_view>

namespace vesk {

// The standard "!!" handle written out; a tag with this handle is kept in
// the short form "!!".
inline constexpr std::string_view kStandardTagHandle = "tag:yaml.org,2002:";

// A tag as handle plus suffix. `!!str` is {"!!", "str"}, the local tag
// `!point` is {"!", "point"}, a lone `!` is {"!", ""}; a handle declared by a
// %TAG directive is kept as the prefix it was declared with, and a verbatim
// tag `!<x>` as {"", "x"}.
struct Tag {
  std::string handle;
  std::string suffix;

  friend bool operator==(const Tag&, const Tag&) = default;
};

// The written form: handle followed by suffix ("!!str", "!point", "!").
// Tag and type handlers are looked up by this text.
inline std::string fmt_tag(const Tag& tag) { return tag.handle + tag.suffix; }

// The tree's form of a resolved tag. A standard tag is one tag however it
// is spelled (`!!str`, `!<tag:yaml.org,2002:str>`, or a %TAG handle whose
// prefix covers part of the name, as `%TAG !e! tag:yaml.org,2002:s` makes
// `!e!tr`): whenever prefix and suffix together start with the standard
// name, the tag is kept as "!!" and the rest, so handlers, `!!str` and
// emitted text all see the same tag. Any other prefix is kept as it is.
inline Tag shorten_tag(std::string_view prefix, std::string_view suffix) {
  if (prefix.size() >= kStandardTagHandle.size()) {
    if (prefix.starts_with(kStandardTagHandle)) {
      return Tag{"!!", std::string(prefix.substr(kStandardTagHandle.size())) + std::string(suffix)};
    }
  } else if (kStandardTagHandle.starts_with(prefix) &&
             suffix.starts_with(kStandardTagHandle.substr(prefix.size()))) {
    return Tag{"!!", std::string(suffix.substr(kStandardTagHandle.size() - prefix.size()))};
  }
  return Tag{std::string(prefix), std::string(suffix)};
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_TAG_H_
