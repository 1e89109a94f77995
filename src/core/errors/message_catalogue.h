// The message catalogue: the stored text of every message key in every
// supported language. Data only; translation lives in messages.cc.
#ifndef VESK_CORE_ERRORS_MESSAGE_CATALOGUE_H_
#define VESK_CORE_ERRORS_MESSAGE_CATALOGUE_H_

#include <optional>
#include <string_view>

namespace vesk {

// The text stored for `key` in exactly `language`, if any. The catalogue is
// built on the first call (concurrent first callers wait for the one
// builder), never changes afterwards, and lives until the process ends; the
// returned view stays valid for as long.
std::optional<std::string_view> find_catalogue_text(std::string_view language,
                                                    std::string_view key);

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_MESSAGE_CATALOGUE_H_
