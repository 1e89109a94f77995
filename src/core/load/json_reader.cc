#include "core/load/json_reader.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scalars/float_text.h"
#include "core/scalars/scalar_resolution.h"

namespace vesk {
namespace {

using Json = nlohmann::json;

Node plain_scalar(std::string_view text) {
  Scalar scalar;
  scalar.value = SharedText(text);
  return Node(std::move(scalar));
}

Node text_scalar(std::string_view text) {
  Scalar scalar;
  scalar.value = SharedText(text);
  if (plain_scalar_needs_quotes(text)) scalar.style = ScalarNotation::DoubleQuoted;
  return Node(std::move(scalar));
}

Node float_scalar(double value) {
  std::string text;
  append_number_float(text, value);
  return plain_scalar(text);
}

// A JSON number without fraction or exponent (the reader has checked its
// form): "-" and digits, none of them "-0".
bool is_integer_text(std::string_view text) {
  return text.find_first_of(".eE") == std::string_view::npos;
}

template <typename Integer>
Node integer_scalar(Integer value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return plain_scalar(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

// Builds the tree as the reader reports values. An open array or object is
// a frame; a finished value goes into the innermost frame.
class TreeHandler : public nlohmann::json_sax<Json> {
 public:
  struct Failure {
    size_t position = 0;    // bytes the reader had consumed
    std::string token;      // what it had read of the last token
    std::string message;    // its own text
    int id = 0;
  };

  std::optional<Node> root;
  std::optional<Failure> failure;
  bool too_deep = false;

  bool null() override { return add(Node(Null{})); }
  bool boolean(bool value) override { return add(plain_scalar(value ? "true" : "false")); }
  // Integers keep their exact digits whatever their size: the reader hands
  // those beyond 64 bits over as floats, with the number's text.
  bool number_integer(number_integer_t value) override {
    // Negative integers only, and "-0", which is the float -0.0.
    if (value == 0) return add(float_scalar(-0.0));
    return add(integer_scalar(value));
  }
  bool number_unsigned(number_unsigned_t value) override { return add(integer_scalar(value)); }
  bool number_float(number_float_t value, const string_t& text) override {
    if (is_integer_text(text)) return add(plain_scalar(text));
    return add(float_scalar(value));
  }
  bool string(string_t& value) override { return add(text_scalar(value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& value) override {
    keys_.push_back(std::move(value));
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    failure = Failure{position, last_token, ex.what(), ex.id};
    return false;
  }

 private:
  // An open array or object: where its values (and an object's keys)
  // begin on the shared stacks.
  struct Frame {
    bool object = false;
    size_t first_value = 0;
    size_t first_key = 0;
  };

  bool open(bool object) {
    if (frames_.size() >= kMaxJsonNesting) {
      too_deep = true;
      return false;
    }
    frames_.push_back(Frame{object, values_.size(), keys_.size()});
    return true;
  }

  bool close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const size_t count = values_.size() - frame.first_value;
    auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.first_value);
    if (!frame.object) {
      Sequence sequence;
      sequence.items.reserve(count);
      std::move(first, values_.end(), std::back_inserter(sequence.items));
      values_.erase(first, values_.end());
      return add(Node(std::move(sequence)));
    }
    // Keys in byte order; of a repeated key the last value counts (the sort
    // is stable, so it is the last of its run).
    order_.resize(count);
    for (size_t i = 0; i < count; ++i) order_[i] = i;
    const std::string* keys = keys_.data() + frame.first_key;
    std::stable_sort(order_.begin(), order_.end(),
                     [keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    Mapping mapping;
    mapping.pairs.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      const size_t i = order_[k];
      if (k + 1 < count && keys[order_[k + 1]] == keys[i]) continue;
      mapping.pairs.insert({text_scalar(keys[i]), std::move(values_[frame.first_value + i])});
    }
    values_.erase(first, values_.end());
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(frame.first_key), keys_.end());
    return add(Node(std::move(mapping)));
  }

  bool add(Node node) {
    if (frames_.empty()) {
      root = std::move(node);
      return true;
    }
    values_.push_back(std::move(node));
    return true;
  }

  std::vector<Frame> frames_;
  // The values and keys of every open array and object, innermost last.
  std::vector<Node> values_;
  std::vector<std::string> keys_;
  std::vector<size_t> order_;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_number_byte(char c) {
  return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// " at line L column C" for the byte at `at`, or for the end of the text.
std::string position_text(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const size_t column = at < text.size() ? at - line_start + 1 : at - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

JsonReadError error_at(std::string_view text, std::string message, size_t at) {
  return JsonReadError{std::move(message) + position_text(text, at)};
}

// The first byte of the token that ends just before `end`.
size_t token_start(std::string_view text, size_t end) {
  if (end == 0) return 0;
  size_t i = end - 1;
  const char c = text[i];
  if (c == '"') {
    for (size_t j = i; j-- > 0;) {
      if (text[j] != '"') continue;
      size_t backslashes = 0;
      while (backslashes < j && text[j - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return j;
    }
    return i;
  }
  if (is_number_byte(c)) {
    while (i > 0 && is_number_byte(text[i - 1])) --i;
  } else if (is_letter(c)) {
    while (i > 0 && is_letter(text[i - 1])) --i;
  }
  return i;
}

// The last byte before `at` that is not white space, or none.
std::optional<char> previous_non_blank(std::string_view text, size_t at) {
  while (at > 0) {
    --at;
    if (!is_blank(text[at])) return text[at];
  }
  return std::nullopt;
}

// The byte that opens the array or object nested one level too deep.
size_t too_deep_offset(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The reader's failure in the words users see.
JsonReadError describe(std::string_view text, const TreeHandler::Failure& f) {
  const std::string_view m = f.message;
  if (f.position > text.size()) {
    // The text ended first.
    std::string what = "EOF while parsing a value";
    if (contains(m, "invalid string")) {
      what = "EOF while parsing a string";
    } else if (contains(m, "while parsing array")) {
      what = "EOF while parsing a list";
    } else if (contains(m, "while parsing object")) {
      what = "EOF while parsing an object";
    } else if (std::optional<char> last = previous_non_blank(text, text.size())) {
      if (*last == '[') what = "EOF while parsing a list";
      if (*last == '{') what = "EOF while parsing an object";
    }
    return error_at(text, what, text.size());
  }
  const size_t at = f.position == 0 ? 0 : f.position - 1;  // the byte at fault
  if (f.id == 406) return error_at(text, "number out of range", at);
  if (contains(m, "invalid string: control character")) {
    return error_at(text, "control character (\\u0000-\\u001F) found while parsing a string", at);
  }
  if (contains(m, "invalid string: forbidden character after backslash") ||
      contains(m, "must be followed by 4 hex digits")) {
    return error_at(text, "invalid escape", at);
  }
  if (contains(m, "must be followed by U+DC00")) {
    const bool escape_follows = text.substr(at).starts_with("\\u");
    return error_at(text,
                    escape_follows ? "lone leading surrogate in hex escape"
                                   : "unexpected end of hex escape",
                    at);
  }
  if (contains(m, "must follow U+D800")) {
    return error_at(text, "lone leading surrogate in hex escape", at);
  }
  if (contains(m, "invalid string")) return error_at(text, "invalid unicode code point", at);
  if (contains(m, "invalid number")) return error_at(text, "invalid number", at);
  const size_t start = contains(m, "invalid literal") ? at : token_start(text, f.position);
  if (contains(m, "unexpected number literal")) {
    // The reader ends a number after a leading zero; a digit there is a
    // malformed number, not a second value.
    size_t k = start;
    if (text[k] == '-') ++k;
    if (text[k] == '0' && k + 1 < f.position && is_digit(text[k + 1])) {
      return error_at(text, "invalid number", k + 1);
    }
  }
  if (contains(m, "expected end of input")) return error_at(text, "trailing characters", start);
  if (contains(m, "invalid literal")) {
    // A word that began as true, false or null and went wrong.
    size_t word = at;
    while (word > 0 && is_letter(text[word - 1])) --word;
    const char first = text[word];
    if (word < at && (first == 't' || first == 'f' || first == 'n')) {
      return error_at(text, "expected ident", at);
    }
    return error_at(text, "expected value", at);
  }
  const char found = text[start];
  if ((found == ']' || found == '}') && previous_non_blank(text, start) == ',') {
    return error_at(text, "trailing comma", start);
  }
  if (contains(m, "while parsing object separator")) return error_at(text, "expected `:`", start);
  if (contains(m, "while parsing object key")) return error_at(text, "key must be a string", start);
  if (contains(m, "while parsing object")) return error_at(text, "expected `,` or `}`", start);
  if (contains(m, "while parsing array")) return error_at(text, "expected `,` or `]`", start);
  return error_at(text, "expected value", start);
}

}  // namespace

Result<Node, JsonReadError> read_json_node(std::string_view text) {
  // nlohmann would skip a byte-order mark; JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return error_at(text, "expected value", 0);
  TreeHandler handler;
  const bool ok = Json::sax_parse(text, &handler, nlohmann::detail::input_format_t::json, true);
  if (ok && handler.root) return std::move(*handler.root);
  if (handler.too_deep) {
    return error_at(text, "recursion limit exceeded", too_deep_offset(text));
  }
  if (handler.failure) return describe(text, *handler.failure);
  return error_at(text, "expected value", 0);
}

}  // namespace vesk
