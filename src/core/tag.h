// The tag of a node as the tree keeps it.
#ifndef VESK_CORE_TAG_H_
#define VESK_CORE_TAG_H_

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

// The tree's form of a resolved tag: the standard prefix becomes "!!",
// any other prefix is kept as it is.
inline Tag shorten_tag(std::string_view prefix, std::string_view suffix) {
  if (prefix == kStandardTagHandle) return Tag{"!!", std::string(suffix)};
  return Tag{std::string(prefix), std::string(suffix)};
}

}  // namespace vesk

#endif  // VESK_CORE_TAG_H_
