// What a YAML 1.1 reader types among plain texts.
//
// Texts the writers must not leave plain although this system's own
// readings take them as text: a YAML 1.1 reader (PyYAML, libyaml-based
// loaders, ruamel.yaml in 1.1 mode, most tools that read config files)
// resolves them by its own rules. A string written plain as "2024-01-15"
// comes back from such a reader as a date, "1_000" as 1000, "10:30" as the
// integer 630, "0777" as 511, "<<" as a merge and "=" as a value key that a
// safe loader refuses. The test errs towards quoting: a few texts it
// flags are read as text by some 1.1 reader (a one-digit month in a date
// without a time), never the other way round.
#ifndef VESK_CORE_SCALARS_YAML11_TYPING_H_
#define VESK_CORE_SCALARS_YAML11_TYPING_H_

#include <string_view>

namespace vesk {

// True when a YAML 1.1 reader's implicit rules type `text` (written plain)
// as something other than a string: bool words (yes/no/on/off/y/n and
// true/false in their listed spellings), null (~, null, the empty text),
// integers in bases 2, 8, 10 and 16 and base 60 with "_" separators, floats
// with "_", a leading or trailing point or base 60, .inf and .nan, dates
// and timestamps, "<<" and "=", and the numbers that readers taking "_"
// anywhere in them read ("+_0", "0_1e3"). May run on any thread.
bool yaml11_reader_types(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_YAML11_TYPING_H_
