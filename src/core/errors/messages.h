// Localised failure messages: a message key and up to two named arguments
// become a text in the process-wide message language.
//
// Texts may hold placeholders written "%{name}". Only messages drawn from the
// catalogue pass through here; the fixed English texts of the schema-name and
// schema-language failures and the like are built by their own code.
#ifndef VESK_CORE_ERRORS_MESSAGES_H_
#define VESK_CORE_ERRORS_MESSAGES_H_

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// The languages the catalogue has texts for, in the order users see them
// listed (list_languages, the "unsupported-language" message, prefix
// matching).
inline constexpr std::array<std::string_view, 4> kSupportedLanguages = {"en", "zh-CN", "ja-JP",
                                                                        "ko-KR"};

// One named value for a placeholder. Both texts are borrowed for the call.
struct MessageArgument {
  std::string_view name;
  std::string_view value;
};

// The process-wide message language: "en" until set_message_language
// changes it. Read without a lock; a reader sees the old or the new language
// as a whole.
std::string_view message_language();

// Makes `language` the process-wide message language if it is exactly one of
// kSupportedLanguages and reports whether it did. Changes nothing else; the
// per-thread copy that get_language reports is kept by set_language.
bool set_message_language(std::string_view language);

// The text of `key` in the process-wide language with its placeholders
// filled from `arguments`. Never fails: see translate_message_in.
std::string translate_message(std::string_view key, std::span<const MessageArgument> arguments);
std::string translate_message(std::string_view key,
                              std::initializer_list<MessageArgument> arguments = {});

// The text of `key` in `language`. A language without the key falls back to
// shorter tags: the tag is cut at its last "-", any trailing "-x" pieces are
// dropped, and the search repeats while a "-" remains ("zh-Hant-TW" tries
// "zh-Hant", then "zh"; "en-x-private" tries "en"). A key found nowhere is
// its own text. Each "%{name}" whose name matches an argument (the first of
// that name) becomes the argument's value, inserted verbatim and not scanned
// again; other placeholders stay as written, and extra arguments are ignored.
std::string translate_message_in(std::string_view language, std::string_view key,
                                 std::span<const MessageArgument> arguments);

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_MESSAGES_H_
