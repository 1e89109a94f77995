// The one failure value of the scanner and the event parser.
#ifndef VESK_KERVAL_PARSE_FAILURE_H_
#define VESK_KERVAL_PARSE_FAILURE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kerval/position.h"

namespace kerval {

// What went wrong. The numbers are stable: other layers, tests and logs name
// a failure by its number. Some kinds exist only so the set is complete and
// are never raised by this scanner or parser (the input-reader kinds 1 to 3,
// for instance, belong to byte readers this library does not have).
enum class ParseFailureKind : uint8_t {
  TooManyComments = 0,
  InputIoError = 1,
  InputDecodingError = 2,
  InputTooLarge = 3,
  EofInFlowSequence = 4,
  EofInFlowMapping = 5,
  EofInImplicitFlowMapping = 6,
  EofInBlockSequence = 7,
  EofInBlockMapping = 8,
  UnexpectedEof = 9,
  MissingStreamStart = 10,
  DuplicateVersionDirective = 11,
  UnsupportedMajorVersion = 12,
  DuplicateTagDirective = 13,
  MissingDocumentStart = 14,
  MissingDocumentEndBeforeDirective = 15,
  AnchorLimitExceeded = 16,
  UnknownAnchor = 17,
  MissingNodeContent = 18,
  MissingBlockMappingKey = 19,
  MissingFlowMappingSeparator = 20,
  MissingFlowSequenceSeparator = 21,
  MissingBlockEntryIndicator = 22,
  UndeclaredTagHandle = 23,
  NoIncludeResolver = 24,
  Custom = 25,
  MultipleDocumentsUnsupported = 26,
  OffsetWithoutSlice = 27,
  SliceUnavailable = 28,
  TagMissingBang = 29,
  TagDirectiveMissingBang = 30,
  InvalidGlobalTagChar = 31,
  SimpleKeyExpectedColon = 32,
  SimpleKeyNoLongerValid = 33,
  ContentAfterDocumentEnd = 34,
  InvalidIndentation = 35,
  BomInsideDocument = 36,
  UnexpectedCharacter = 37,
  TabsDisallowed = 38,
  TabsInBlockIndentation = 39,
  CommentInterceptsMultilineText = 40,
  ExpectedWhitespace = 41,
  CommentWithoutPrecedingWhitespace = 42,
  DirectiveMissingLineEnd = 43,
  VersionMissingDot = 44,
  DirectiveMissingName = 45,
  DirectiveNameBadChar = 46,
  VersionNumberTooLong = 47,
  VersionNumberMissing = 48,
  TagDirectiveMissingWhitespace = 49,
  TagMissingWhitespace = 50,
  TagMissingUri = 51,
  VerbatimTagMissingClose = 52,
  TagInvalidEscape = 53,
  TagBadLeadingUtf8Byte = 54,
  TagBadTrailingUtf8Byte = 55,
  TagInvalidUtf8Codepoint = 56,
  AnchorNameEmpty = 57,
  MisplacedBracket = 58,
  MismatchedBracket = 59,
  UnclosedBracket = 60,
  RecursionLimitExceeded = 61,
  BlockEntryInFlow = 62,
  BlockEntryNotAllowed = 63,
  BlockEntryMissingWhitespace = 64,
  BlockScalarZeroIndent = 65,
  BlockScalarHeaderJunk = 66,
  BlockScalarLeadingTab = 67,
  BlockScalarBadIndentation = 68,
  QuotedDocumentIndicator = 69,
  UnclosedQuote = 70,
  TabIndentInQuoted = 71,
  QuotedBadIndentation = 72,
  SingleQuotedTrailingContent = 73,
  DoubleQuotedTrailingContent = 74,
  UnknownEscape = 75,
  EscapeMissingHex = 76,
  LowSurrogateMissingHex = 77,
  InvalidLowSurrogate = 78,
  HighSurrogateUnpaired = 79,
  LowSurrogateUnpaired = 80,
  InvalidEscapeCodepoint = 81,
  FlowBadIndentation = 82,
  PlainDashBeforeFlowIndicator = 83,
  PlainTabInIndentation = 84,
  PlainScalarEmpty = 85,
  MappingKeyNotAllowed = 86,
  ColonBeforeFlowCollection = 87,
  ColonMissingWhitespace = 88,
  IllegalColonPlacement = 89,
  MappingValueNotAllowed = 90,
};

inline constexpr int kParseFailureKindCount = 91;

// The fixed English message of a kind. For the kinds that carry a payload
// (1, 2, 3, 25, 37, 59, 60) this is only the text before the payload;
// `display_parse_failure` composes the whole message.
std::string_view parse_failure_message(ParseFailureKind kind);

// A scanner or parser failure: where it was found, what it was, and the
// payload of the kinds that have one. Payload fields that a kind does not
// use stay empty.
struct ParseFailure {
  Position position;
  // Names of enclosing constructs, outermost first. Failures are created
  // with an empty list; the display shows the list only from two names on.
  std::vector<std::string> context;
  ParseFailureKind kind = ParseFailureKind::Custom;

  // Kinds 1, 2 and 25: the text; kind 1 may also keep the input's own error
  // object alive (it is never displayed). Kind 17: the alias's name, which
  // the display leaves out (callers may show it apart).
  std::string text;
  std::shared_ptr<const void> io_error;
  // Kind 3: the input size limit in bytes.
  uint64_t limit = 0;
  // Kind 37: the offending character. Kind 59: the opening bracket found,
  // then the closing bracket read. Kind 60: the unclosed bracket.
  char32_t chars[2] = {0, 0};

  ParseFailure() = default;
  ParseFailure(ParseFailureKind k, const Position& p) : position(p), kind(k) {}

  [[gnu::cold]] static ParseFailure unexpected_character(const Position& p, char32_t c);
  [[gnu::cold]] static ParseFailure mismatched_bracket(const Position& p, char32_t open,
                                                     char32_t close);
  [[gnu::cold]] static ParseFailure unclosed_bracket(const Position& p, char32_t bracket);
  [[gnu::cold]] static ParseFailure custom(const Position& p, std::string message);
};

// Deletes a failure through a call: the results that may hold one (Status,
// Expected) are made and dropped for every event, and keep only a null
// test inline.
struct ParseFailureDelete {
  void operator()(ParseFailure* failure) const;
};
using ParseFailurePtr = std::unique_ptr<ParseFailure, ParseFailureDelete>;

// Moves a failure to the heap, where a Status or an Expected holds it.
// Cold: the compiler then moves every block that fails (the failure built,
// boxed and dropped) out of the body of the function it stands in, so the
// scanner's and parser's hot code stays dense.
[[gnu::cold]] ParseFailurePtr box_parse_failure(ParseFailure&& failure);

// Appends the failure's text to `sink`: its message, the context (from two
// names on) and " at char C line L column K" with the column shown 1-based.
// This is the failure's only text form.
void display_parse_failure(const ParseFailure& failure, std::string& sink);
std::string display_parse_failure(const ParseFailure& failure);

}  // namespace kerval

#endif  // VESK_KERVAL_PARSE_FAILURE_H_
