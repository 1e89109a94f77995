#include "core/source/dropped_anchors.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vesk {
namespace {

// What may stand right before an anchor or alias: the start of a line, a
// space, or a flow indicator.
bool opens_property(std::string_view text, size_t at) {
  if (at == 0) return true;
  const char c = text[at - 1];
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == '{' || c == ',';
}

bool ends_name(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '[' || c == ']' ||
         c == '{' || c == '}';
}

// Whether the byte at `at` stands in a comment for sure: after a "#" that
// starts its line's text or follows a blank, on a line that holds no quote
// before `at`. Neither a plain scalar nor a block scalar's body holds a
// token there; a quote might close a scalar that held the "#" ("a #": &x 1),
// so a line with one counts as no comment. Commented-out entries that
// name anchors ("#  <<: *defaults") are common in real files.
bool in_comment(std::string_view text, size_t at) {
  const size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = (line == std::string_view::npos || at == 0) ? 0 : line + 1;
  bool hash = false;
  for (size_t p = from; p < at; ++p) {
    const char c = text[p];
    if (c == '"' || c == '\'') return false;
    if (c == '#' && (p == from || text[p - 1] == ' ' || text[p - 1] == '\t')) hash = true;
  }
  return hash;
}

// How many times "`sigil`name" stands in `text`[from, to) as a whole token
// outside comments, counting up to `enough`.
size_t count_tokens(std::string_view text, char sigil, std::string_view name, size_t from,
                    size_t to, size_t enough) {
  std::string token(1, sigil);
  token += name;
  size_t count = 0;
  for (size_t at = text.find(token, from); at != std::string_view::npos && count < enough;
       at = text.find(token, at + 1)) {
    const size_t end = at + token.size();
    if (end > to) break;
    if (opens_property(text, at) && (end == text.size() || ends_name(text[end])) &&
        !in_comment(text, at)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

bool drops_named_anchor(std::string_view text, uint64_t start, uint64_t end,
                        std::string_view replacement) {
  if (end > text.size() || start >= end) return false;
  const std::string_view removed = text.substr(start, end - start);
  std::unordered_set<std::string_view> seen;
  for (size_t at = removed.find('&'); at != std::string_view::npos;
       at = removed.find('&', at + 1)) {
    if (!opens_property(text, start + at) || in_comment(text, start + at)) continue;
    size_t stop = at + 1;
    while (stop < removed.size() && !ends_name(removed[stop])) ++stop;
    const std::string_view name = removed.substr(at + 1, stop - at - 1);
    if (name.empty() || !seen.insert(name).second) continue;
    // An alias names the last definition before it: the new text must
    // define the name as often as the old one did (a value set keeps its
    // anchor), or a later definition the old text held is gone.
    const size_t defined = count_tokens(text, '&', name, start, end, SIZE_MAX);
    if (count_tokens(replacement, '&', name, 0, replacement.size(), defined) >= defined) continue;
    if (count_tokens(text, '*', name, end, text.size(), 1) > 0) return true;
  }
  return false;
}

std::vector<std::string> anchor_names_defined(std::string_view text, uint64_t start,
                                              uint64_t end) {
  std::vector<std::string> names;
  if (end > text.size() || start >= end) return names;
  const std::string_view range = text.substr(start, end - start);
  std::unordered_set<std::string_view> seen;
  for (size_t at = range.find('&'); at != std::string_view::npos; at = range.find('&', at + 1)) {
    if (!opens_property(text, start + at) || in_comment(text, start + at)) continue;
    size_t stop = at + 1;
    while (stop < range.size() && !ends_name(range[stop])) ++stop;
    const std::string_view name = range.substr(at + 1, stop - at - 1);
    if (!name.empty() && seen.insert(name).second) names.emplace_back(name);
  }
  return names;
}

bool moves_across_anchors(std::string_view text, uint64_t start, uint64_t end,
                          std::string_view moved) {
  if (end > text.size() || start >= end) return false;
  std::unordered_set<std::string> seen;
  for (size_t at = moved.find_first_of("&*"); at != std::string_view::npos;
       at = moved.find_first_of("&*", at + 1)) {
    if (!opens_property(moved, at) || in_comment(moved, at)) continue;
    size_t stop = at + 1;
    while (stop < moved.size() && !ends_name(moved[stop])) ++stop;
    const std::string_view name = moved.substr(at + 1, stop - at - 1);
    const char sigil = moved[at];
    if (name.empty() || !seen.insert(std::string(1, sigil) + std::string(name)).second) continue;
    // An alias moved before a definition it passes no longer names it; a
    // definition moved before another, or before an alias, is no longer
    // the one the aliases after it name.
    if (count_tokens(text, '&', name, start, end, 1) > 0) return true;
    if (sigil == '&' && count_tokens(text, '*', name, start, end, 1) > 0) return true;
  }
  return false;
}

std::vector<std::string> redefined_anchor_names(std::string_view text) {
  // Keeps in_comment's answer for the line of the last "&" read, so that a
  // text defining many anchors on one line (a generated flow collection)
  // reads that line once, not once per anchor; a text without anchors is
  // only searched for "&".
  // Every definition's name with its hash, sorted below: a name that stands
  // twice is defined again. (Ordered by the hash first, the names are seldom
  // compared; a map would take a node of its own per name.)
  std::vector<std::pair<size_t, std::string_view>> defined;
  size_t read = 0;     // the line's bytes before this offset are in the two flags
  bool hash = false;   // a "#" that may open a comment stands before on this line
  bool quote = false;  // a quote stands before on this line
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const size_t newline = text.substr(read, at - read).rfind('\n');
    if (newline != std::string_view::npos) {
      read += newline + 1;
      hash = quote = false;
    }
    for (; read < at; ++read) {
      const char c = text[read];
      if (c == '"' || c == '\'') quote = true;
      if (c == '#' && (read == 0 || text[read - 1] == ' ' || text[read - 1] == '\t' ||
                       text[read - 1] == '\n')) {
        hash = true;
      }
    }
    if (!opens_property(text, at)) continue;
    size_t stop = at + 1;
    while (stop < text.size() && !ends_name(text[stop])) ++stop;
    const std::string_view name = text.substr(at + 1, stop - at - 1);
    if (name.empty() || (hash && !quote)) continue;
    defined.emplace_back(std::hash<std::string_view>{}(name), name);
  }
  std::sort(defined.begin(), defined.end());
  std::vector<std::string> names;
  for (size_t i = 1; i < defined.size(); ++i) {
    if (defined[i] == defined[i - 1] && (i < 2 || defined[i - 2] != defined[i])) {
      names.emplace_back(defined[i].second);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool aliases_any_of(std::string_view written, const std::vector<std::string>& names) {
  if (names.empty()) return false;
  for (size_t at = written.find('*'); at != std::string_view::npos;
       at = written.find('*', at + 1)) {
    if (!opens_property(written, at) || in_comment(written, at)) continue;
    size_t stop = at + 1;
    while (stop < written.size() && !ends_name(written[stop])) ++stop;
    const std::string_view name = written.substr(at + 1, stop - at - 1);
    if (std::binary_search(names.begin(), names.end(), name)) return true;
  }
  return false;
}

bool aliases_before_definition(std::string_view text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string alias = "*" + name;
    for (size_t at = text.find(alias); at != std::string_view::npos;
         at = text.find(alias, at + 1)) {
      const size_t end = at + alias.size();
      if (!opens_property(text, at) || (end < text.size() && !ends_name(text[end])) ||
          in_comment(text, at)) {
        continue;
      }
      if (count_tokens(text, '&', name, 0, at, 1) == 0) return true;
      break;  // the first alias follows a definition, and so do the others
    }
  }
  return false;
}

}  // namespace vesk
