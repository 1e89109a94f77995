// Choosing the message language: the operations behind the module's
// get_language, set_language, list_languages, detect_language and
// negotiate_language.
//
// The message language is one process-wide value (messages.h); set_language
// also keeps a per-thread copy, and get_language reports that copy, so a
// thread that never called set_language reports "en" even while messages in
// it come out in another language.
#ifndef VESK_CORE_ERRORS_LANGUAGE_H_
#define VESK_CORE_ERRORS_LANGUAGE_H_

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The calling thread's copy of the language: "en" until set_language
// succeeds in this thread. Always one of kSupportedLanguages.
std::string_view get_language();

// Why set_language refused a tag; `message` is the "unsupported-language"
// message in the process-wide language in force before the call.
struct UnsupportedLanguage {
  std::string message;
};

// Makes `language` the calling thread's and the process-wide language when
// it is exactly one of "en", "zh-CN", "ja-JP", "ko-KR" (case-sensitive, no
// trimming). Anything else changes nothing and is refused.
std::optional<UnsupportedLanguage> set_language(std::string_view language);

// The supported tags in the order "en", "zh-CN", "ja-JP", "ko-KR".
std::vector<std::string> list_languages();

// The first tag that names a supported language: exactly, or by its part
// before the first "-" being a byte prefix of a supported tag (taken in the
// supported order, so "z" gives "zh-CN", "" gives "en", and a part of more
// than five bytes matches nothing). After the last tag: `fallback` when it is
// exactly a supported tag, else "en"; the fallback is never prefix-matched.
std::string_view match_supported_language(std::span<const std::string> tags,
                                          std::string_view fallback);

// match_supported_language with the tags exactly as given.
std::string_view negotiate_language(std::span<const std::string> user_locales,
                                    std::string_view fallback = "en");

// Reads one environment variable: its value, or nothing when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The language the environment asks for. The first of PYI18N, LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG whose value is usable (set, UTF-8, not empty,
// not exactly "C" or "POSIX") decides alone: it is split at ":" and ",",
// each piece trimmed of White_Space and lowered, empty pieces dropped, and
// the pieces matched with fallback "en". No usable value gives "en".
std::string_view detect_language(const EnvironmentReader& read_environment);

// detect_language over the process environment.
std::string_view detect_language();

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_LANGUAGE_H_
