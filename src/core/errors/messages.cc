/*
 * Keeps the process-wide message language and turns a message key plus named arguments into text.
 * Lookup tries the given language, then shorter tags cut at their last "-"; failing all of those,
 * it uses the key itself as the text. Placeholders "%{name}" are then replaced by argument values.
 * translate_message reads the current language, while translate_message_in takes one as given.
 */
#include "core/errors/messages.h"

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/errors/message_catalogue.h"

namespace vesk {
namespace {

// Only supported tags can become the language, so an index into
// kSupportedLanguages is all the state there is: one lock-free atomic.
std::atomic<uint8_t> current_language_index{0};

// "en-x-abc" is not found, so it is cut to "en-x", stripped to "en", and found. "de-AT" is cut to
// "de", and then, with no "-" left, gives nothing.
std::optional<std::string_view> find_with_fallback(std::string_view language,
                                                   std::string_view key) {
  if (auto text = find_catalogue_text(language, key)) return text;
  while (true) {
    const std::size_t dash = language.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    language = language.substr(0, dash);
    while (language.ends_with("-x")) language.remove_suffix(2);
    if (auto text = find_catalogue_text(language, key)) return text;
  }
}

const MessageArgument* find_argument(std::span<const MessageArgument> arguments,
                                     std::string_view name) {
  for (const MessageArgument& argument : arguments) {
    if (argument.name == name) return &argument;
  }
  return nullptr;
}

std::string fill_placeholders(std::string_view text, std::span<const MessageArgument> arguments) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("%{", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    // An unclosed "%{" and everything after it are copied as they stand.
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const MessageArgument* argument = find_argument(arguments, name);
    if (argument == nullptr) {
      // Keep the "%" and look again from the next character, so an unknown
      // name never hides a known placeholder that starts inside it.
      out.append(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    // A known name replaces the whole "%{name}", and scanning resumes after the "}", so a value
    // that itself holds "%{...}" is never filled. For example, "Index %{index} out of range
    // (len=%{len})" with index 5 and len 3 gives "Index 5 out of range (len=3)".
    out.append(text.substr(i, open - i));
    out.append(argument->value);
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace

std::string_view message_language() {
  // The acquire load pairs with the release store in set_message_language.
  return kSupportedLanguages[current_language_index.load(std::memory_order_acquire)];
}

bool set_message_language(std::string_view language) {
  for (std::size_t i = 0; i < kSupportedLanguages.size(); ++i) {
    if (kSupportedLanguages[i] == language) {
      current_language_index.store(static_cast<uint8_t>(i), std::memory_order_release);
      return true;
    }
  }
  return false;
}

std::string translate_message_in(std::string_view language, std::string_view key,
                                 std::span<const MessageArgument> arguments) {
  // An unknown key becomes its own text, so something is still shown.
  const std::string_view text = find_with_fallback(language, key).value_or(key);
  // With no arguments, any placeholders stay in the text as written.
  if (arguments.empty()) return std::string(text);
  return fill_placeholders(text, arguments);
}

std::string translate_message(std::string_view key, std::span<const MessageArgument> arguments) {
  return translate_message_in(message_language(), key, arguments);
}

std::string translate_message(std::string_view key,
                              std::initializer_list<MessageArgument> arguments) {
  return translate_message(key,
                           std::span<const MessageArgument>(arguments.begin(), arguments.size()));
}

}  // namespace vesk
