// The regular-expression dialect of schema rules, read by RE2.
//
// Rule patterns are written in a Unicode-first Perl-style dialect. RE2 reads
// most everyday patterns of it the same way ("^[0-9]+$", (?i), (?s), (?m),
// (?U), (?P<n>...), \pL, \p{Greek}, [[:alpha:]], \x{...}, \A, \z; "$" is the
// end of the text only), but not all. translate_schema_pattern rewrites a
// pattern into RE2's syntax where the two differ, and refuses what RE2
// would read with another meaning:
//
// Rewritten:
//   \d \D            \p{Nd}, \P{Nd} (Unicode digits, not just 0-9)
//   \s \S            the Unicode White_Space set and its complement
//   \w \W            letters, marks, decimal digits and connector
//                    punctuation, and the complement
//   (?<name>...)     (?P<name>...)
//   \u1234 \u{1F600} \U0001F600 \U{1F600}
//                    \x{...}
//   (?x) (?x:...)    extended mode: blanks (any White_Space) and "#"
//                    comments up to a line break are dropped, inside
//                    classes too; an escaped blank stays a literal
//   (?u)             dropped (Unicode mode is always on)
//   \p{Letter}       long and loosely written property names
//   \p{lu}           (case, blanks, "_" and "-" do not matter), "gc=" and
//   \p{sc=Greek}     "sc=" forms, White_Space, ASCII
//
// Refused (RE2 would accept them with another meaning, or the dialect does
// not have them):
//   nested classes [a[b]], class set operations && -- ~~, \< \>, \b{...},
//   \Q...\E, \C, octal escapes and backreferences (\0 to \9), (?-u), and \W
//   inside a negated class ([^\W...]: RE2 cannot express the difference of
//   two Unicode sets).
//
// Word boundaries \b and \B keep RE2's meaning, which looks at ASCII word
// characters only: RE2 cannot express a Unicode word boundary. On ASCII text
// the two agree; next to a non-ASCII letter RE2 sees a boundary where a
// Unicode reading would not.
//
// Anything else is passed through for RE2 to accept or refuse.
#ifndef VESK_CORE_SCHEMA_SCHEMA_PATTERN_H_
#define VESK_CORE_SCHEMA_SCHEMA_PATTERN_H_

#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace vesk {

// Why a pattern was refused before RE2 saw it: a short English text in the
// manner of RE2's own error texts ("unsupported nested character class").
struct PatternRefusal {
  std::string reason;
};

// The RE2 pattern with the meaning of `pattern`, or the reason it has none.
Result<std::string, PatternRefusal> translate_schema_pattern(std::string_view pattern);

}  // namespace vesk

#endif  // VESK_CORE_SCHEMA_SCHEMA_PATTERN_H_
