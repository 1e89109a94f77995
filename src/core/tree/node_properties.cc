#include "core/tree/node_properties.h"

#include <string_view>

#include "core/tree/node_search.h"

namespace vesk {
namespace {

// The characters a tag URI may hold unescaped ('%' left out: a reader
// decodes it).
bool is_uri_byte(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("-#;/?:@&=+$,_.!~*'()[]").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// A shorthand suffix additionally ends at '!' and at flow indicators.
bool is_shorthand_byte(unsigned char c) {
  return is_uri_byte(c) && c != '!' && c != ',' && c != '[' && c != ']' && c != '{' &&
         c != '}';
}

void append_escaped(std::string& out, std::string_view text, bool (*keeps)(unsigned char)) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keeps(c)) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    }
  }
}

}  // namespace

void write_tag(std::string& out, const Tag& tag) {
  // "!!" needs a suffix to be a tag; "!" alone is a tag of its own.
  const bool shorthand =
      tag.handle == "!" || (tag.handle == "!!" && !tag.suffix.empty());
  if (shorthand) {
    out += tag.handle;
    append_escaped(out, tag.suffix, is_shorthand_byte);
    return;
  }
  // Any other handle stands for the prefix it was declared with: the full
  // tag, verbatim. "!!" with an empty suffix is the bare standard prefix.
  out += "!<";
  append_escaped(out, tag.handle == "!!" ? std::string(kStandardTagHandle) : fmt_tag(tag),
                 is_uri_byte);
  out += '>';
}

void write_node_properties(std::string& out, const NodeMeta& meta) {
  if (meta.anchor()) {
    out += '&';
    out += *meta.anchor();
    out += ' ';
  }
  if (meta.tag()) {
    write_tag(out, *meta.tag());
    out += ' ';
  }
}

bool defines_anchor(const Node& node) {
  return any_node(node, [](const Node& n) {
    const NodeMeta* meta = n.meta();
    return meta != nullptr && meta->anchor().has_value();
  });
}

}  // namespace vesk
