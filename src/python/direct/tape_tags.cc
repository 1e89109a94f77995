#include "python/direct/tape_tags.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/tree/tag.h"
#include "python/bridge/tag_handlers.h"
#include "python/bridge/type_handlers.h"

namespace vesk::py {
namespace {

constexpr std::array<std::pair<std::string_view, TagReading>, 5> kReadings{{
    {"str", TagReading::Str},
    {"int", TagReading::Int},
    {"float", TagReading::Float},
    {"bool", TagReading::Bool},
    {"null", TagReading::Null},
}};

}  // namespace

TagReading tag_reading(const kerval::EventTag& tag) {
  // The tree keeps a tag as "!!" and the rest whenever prefix and suffix
  // together start with the standard name (shorten_tag); a lone "!" never
  // does. The name is compared in its two parts, without joining them.
  const std::string_view prefix = tag.prefix;
  const std::string_view suffix = tag.suffix;
  std::string_view name;
  if (prefix.size() >= kStandardTagHandle.size()) {
    if (!prefix.starts_with(kStandardTagHandle)) return TagReading::None;
    const std::string_view rest = prefix.substr(kStandardTagHandle.size());
    // The type is the whole name after the standard part.
    if (!rest.empty()) {
      for (const auto& [type, reading] : kReadings) {
        if (type.size() == rest.size() + suffix.size() && type.starts_with(rest) &&
            type.substr(rest.size()) == suffix) {
          return reading;
        }
      }
      return TagReading::None;
    }
    name = suffix;
  } else {
    if (!kStandardTagHandle.starts_with(prefix)) return TagReading::None;
    const std::string_view missing = kStandardTagHandle.substr(prefix.size());
    if (!suffix.starts_with(missing)) return TagReading::None;
    name = suffix.substr(missing.size());
  }
  for (const auto& [type, reading] : kReadings) {
    if (name == type) return reading;
  }
  return TagReading::None;
}

bool tags_need_no_handlers() { return !tag_handlers_registered() && type_registry_is_empty(); }

std::string_view tag_reading_type(TagReading reading) {
  for (const auto& [type, known] : kReadings) {
    if (known == reading) return type;
  }
  return {};
}

}  // namespace vesk::py
