/*
 * Picks the message language. set_language takes one exact supported tag and stores it both for
 * the calling thread and process-wide, while detection and negotiation only compute a tag.
 * match_one_tag tries an exact match, then a prefix match on the part before the first "-".
 * match_supported_language tries each tag in order before using a fallback. detect_language feeds
 * it the first usable environment variable, cut into tags by split_locale_list.
 */
#include "core/errors/language.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/errors/messages.h"
#include "core/scalars/unicode_text.h"

namespace vesk {
namespace {

// Index into kSupportedLanguages; a thread starts with "en".
thread_local uint8_t thread_language_index = 0;

// Read in this order. The first usable variable decides even when none of its pieces matches, and
// later variables are then not read.
constexpr const char* kLanguageVariables[] = {"PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                              "LANG"};

std::optional<std::size_t> supported_index(std::string_view tag) {
  for (std::size_t i = 0; i < kSupportedLanguages.size(); ++i) {
    if (kSupportedLanguages[i] == tag) return i;
  }
  return std::nullopt;
}

// '["en", "zh-CN", "ja-JP", "ko-KR"]', as the refusal message shows them.
std::string quoted_supported_list() {
  std::string list = "[";
  for (std::size_t i = 0; i < kSupportedLanguages.size(); ++i) {
    if (i > 0) list += ", ";
    list += '"';
    list += kSupportedLanguages[i];
    list += '"';
  }
  list += ']';
  return list;
}

std::optional<std::string_view> match_one_tag(std::string_view tag) {
  if (auto exact = supported_index(tag)) return kSupportedLanguages[*exact];
  // With no "-" the whole tag is the prefix. "zh-TW" has no exact match, but its part "zh" begins
  // "zh-CN", so that is the match.
  const std::string_view primary = tag.substr(0, tag.find('-'));
  for (std::string_view supported : kSupportedLanguages) {
    if (supported.starts_with(primary)) return supported;
  }
  return std::nullopt;
}

bool is_usable_environment_value(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "C" && *value != "POSIX" && is_valid_utf8(*value);
}

std::vector<std::string> split_locale_list(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Running until start passes the size also handles a piece after the last separator. An empty
  // value or a trailing ":" yields an empty piece, which is dropped below.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(":,", start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view piece = trim_unicode_white_space(value.substr(start, end - start));
    // The POSIX form language_TERRITORY.encoding@modifier ("ja_JP.UTF-8")
    // names the language ja-JP: the encoding and modifier say nothing of it.
    piece = piece.substr(0, piece.find_first_of(".@"));
    // Trimmed again because the cut at "." or "@" can leave spaces. "ja_JP.UTF-8" becomes "ja_JP",
    // then "ja-jp", which match_one_tag matches through its part "ja", since exact matching is
    // case-sensitive.
    std::string tag = lowercase_full(trim_unicode_white_space(piece));
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (!tag.empty()) pieces.push_back(std::move(tag));
    // When end is value.size(), start moves past it and the loop ends.
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::string_view get_language() { return kSupportedLanguages[thread_language_index]; }

std::optional<UnsupportedLanguage> set_language(std::string_view language) {
  const auto index = supported_index(language);
  if (!index) {
    // Built before anything changes, so the refusal comes out in the previous process-wide
    // language.
    const std::string supported = quoted_supported_list();
    const MessageArgument arguments[] = {{"lang", language}, {"supported", supported}};
    return UnsupportedLanguage{translate_message("unsupported-language", arguments)};
  }
  // The thread's copy is written first, then the process-wide one.
  thread_language_index = static_cast<uint8_t>(*index);
  set_message_language(language);
  return std::nullopt;
}

std::vector<std::string> list_languages() {
  return std::vector<std::string>(kSupportedLanguages.begin(), kSupportedLanguages.end());
}

std::string_view match_supported_language(std::span<const std::string> tags,
                                          std::string_view fallback) {
  for (const std::string& tag : tags) {
    if (auto match = match_one_tag(tag)) return *match;
  }
  if (auto index = supported_index(fallback)) return kSupportedLanguages[*index];
  return kSupportedLanguages[0];
}

std::string_view negotiate_language(std::span<const std::string> user_locales,
                                    std::string_view fallback) {
  return match_supported_language(user_locales, fallback);
}

std::string_view detect_language(const EnvironmentReader& read_environment) {
  for (const char* variable : kLanguageVariables) {
    std::optional<std::string> value = read_environment(variable);
    if (!is_usable_environment_value(value)) continue;
    return match_supported_language(split_locale_list(*value), "en");
  }
  return kSupportedLanguages[0];
}

std::string_view detect_language() {
  // An unset variable gives nothing; one set to "" is then refused as unusable.
  return detect_language([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace vesk
