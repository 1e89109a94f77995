/*
 * Turns a failure value into its one text form. A table of fixed English messages, indexed by kind
 * number, gives each kind its text; for kinds with a payload that text is only the part before the
 * payload. The static factories fill the payload fields a kind uses and leave the others empty,
 * and `box_parse_failure` moves a finished failure to the heap. `display_parse_failure` reads the
 * kind's table entry and appends the payload in that kind's format. It then adds the context chain
 * and the position.
 */
#include "kerval/parse_failure.h"

#include <array>
#include <charconv>

#include "kerval/chars.h"

namespace kerval {
namespace {

// Entry i is the message of the kind whose number is i, so the entries must keep the enum's order.
// Payload kinds end their entry where the payload starts, as with "input exceeds the configured
// limit of ". Custom's entry is empty, so its own text is its whole message.
constexpr std::array<std::string_view, kParseFailureKindCount> kMessages = {
    "too many consecutive comments before resolving collection entry",  // TooManyComments
    "input I/O error: ",  // InputIoError
    "input decoding error: ",  // InputDecodingError
    "input exceeds the configured limit of ",  // InputTooLarge
    "unexpected EOF while parsing a flow sequence",  // EofInFlowSequence
    "unexpected EOF while parsing a flow mapping",  // EofInFlowMapping
    "unexpected EOF while parsing an implicit flow mapping",  // EofInImplicitFlowMapping
    "unexpected EOF while parsing a block sequence",  // EofInBlockSequence
    "unexpected EOF while parsing a block mapping",  // EofInBlockMapping
    "unexpected eof",  // UnexpectedEof
    "did not find expected <stream-start>",  // MissingStreamStart
    "duplicate version directive",  // DuplicateVersionDirective
    "unsupported YAML major version",  // UnsupportedMajorVersion
    "the TAG directive must only be given at most once per handle in the same document",  // DuplicateTagDirective
    "did not find expected <document start>",  // MissingDocumentStart
    "missing explicit document end marker before directive",  // MissingDocumentEndBeforeDirective
    "while parsing anchor, anchor count exceeded supported limit",  // AnchorLimitExceeded
    "while parsing node, found unknown anchor",  // UnknownAnchor
    "while parsing a node, did not find expected node content",  // MissingNodeContent
    "while parsing a block mapping, did not find expected key",  // MissingBlockMappingKey
    "while parsing a flow mapping, did not find expected ',' or '}'",  // MissingFlowMappingSeparator
    "while parsing a flow sequence, expected ',' or ']'",  // MissingFlowSequenceSeparator
    "while parsing a block collection, did not find expected '-' indicator",  // MissingBlockEntryIndicator
    "the handle wasn't declared",  // UndeclaredTagHandle
    "No include resolver set for parser stack.",  // NoIncludeResolver
    "",  // Custom
    "multiple documents not supported here",  // MultipleDocumentsUnsupported
    "internal error: input advertised offsets but did not provide a slice",  // OffsetWithoutSlice
    "internal error: input advertised slicing but did not provide a slice",  // SliceUnavailable
    "while scanning a tag, did not find expected '!'",  // TagMissingBang
    "while parsing a tag directive, did not find expected '!'",  // TagDirectiveMissingBang
    "invalid global tag character",  // InvalidGlobalTagChar
    "simple key expected ':'",  // SimpleKeyExpectedColon
    "simple key is no longer valid",  // SimpleKeyNoLongerValid
    "invalid content after document end marker",  // ContentAfterDocumentEnd
    "invalid indentation",  // InvalidIndentation
    "a BOM must not appear inside a document",  // BomInsideDocument
    "unexpected character: `",  // UnexpectedCharacter
    "tabs disallowed in this context",  // TabsDisallowed
    "tabs disallowed within this context (block indentation)",  // TabsInBlockIndentation
    "comment intercepting the multiline text",  // CommentInterceptsMultilineText
    "expected whitespace",  // ExpectedWhitespace
    "comments must be separated from other tokens by whitespace",  // CommentWithoutPrecedingWhitespace
    "while scanning a directive, did not find expected comment or line break",  // DirectiveMissingLineEnd
    "while scanning a YAML directive, did not find expected digit or '.' character",  // VersionMissingDot
    "while scanning a directive, could not find expected directive name",  // DirectiveMissingName
    "while scanning a directive, found unexpected non-alphabetical character",  // DirectiveNameBadChar
    "while scanning a YAML directive, found extremely long version number",  // VersionNumberTooLong
    "while scanning a YAML directive, did not find expected version number",  // VersionNumberMissing
    "while scanning TAG, did not find expected whitespace or line break",  // TagDirectiveMissingWhitespace
    "while scanning a tag, did not find expected whitespace or line break",  // TagMissingWhitespace
    "while parsing a tag, did not find expected tag URI",  // TagMissingUri
    "while scanning a verbatim tag, did not find the expected '>'",  // VerbatimTagMissingClose
    "while parsing a tag, found an invalid escape sequence",  // TagInvalidEscape
    "while parsing a tag, found an incorrect leading UTF-8 byte",  // TagBadLeadingUtf8Byte
    "while parsing a tag, found an incorrect trailing UTF-8 byte",  // TagBadTrailingUtf8Byte
    "while parsing a tag, found an invalid UTF-8 codepoint",  // TagInvalidUtf8Codepoint
    "while scanning an anchor or alias, did not find expected alphabetic or numeric character",  // AnchorNameEmpty
    "misplaced bracket",  // MisplacedBracket
    "mismatched bracket '",  // MismatchedBracket
    "unclosed bracket '",  // UnclosedBracket
    "recursion limit exceeded",  // RecursionLimitExceeded
    "\"-\" is only valid inside a block",  // BlockEntryInFlow
    "block sequence entries are not allowed in this context",  // BlockEntryNotAllowed
    "'-' must be followed by a valid YAML whitespace",  // BlockEntryMissingWhitespace
    "while scanning a block scalar, found an indentation indicator equal to 0",  // BlockScalarZeroIndent
    "while scanning a block scalar, did not find expected comment or line break",  // BlockScalarHeaderJunk
    "a block scalar content cannot start with a tab",  // BlockScalarLeadingTab
    "wrongly indented line in block scalar",  // BlockScalarBadIndentation
    "while scanning a quoted scalar, found unexpected document indicator",  // QuotedDocumentIndicator
    "unclosed quote",  // UnclosedQuote
    "tab cannot be used as indentation",  // TabIndentInQuoted
    "invalid indentation in multiline quoted scalar",  // QuotedBadIndentation
    "invalid trailing content after single-quoted scalar",  // SingleQuotedTrailingContent
    "invalid trailing content after double-quoted scalar",  // DoubleQuotedTrailingContent
    "while parsing a quoted scalar, found unknown escape character",  // UnknownEscape
    "while parsing a quoted scalar, did not find expected hexadecimal number",  // EscapeMissingHex
    "while parsing a quoted scalar, did not find expected hexadecimal number for low surrogate",  // LowSurrogateMissingHex
    "while parsing a quoted scalar, found invalid low surrogate",  // InvalidLowSurrogate
    "while parsing a quoted scalar, found high surrogate without following low surrogate",  // HighSurrogateUnpaired
    "while parsing a quoted scalar, found unpaired low surrogate",  // LowSurrogateUnpaired
    "while parsing a quoted scalar, found invalid Unicode character escape code",  // InvalidEscapeCodepoint
    "invalid indentation in flow construct",  // FlowBadIndentation
    "plain scalar cannot start with '-' followed by ,[]{}",  // PlainDashBeforeFlowIndicator
    "while scanning a plain scalar, found a tab",  // PlainTabInIndentation
    "unexpected end of plain scalar",  // PlainScalarEmpty
    "mapping keys are not allowed in this context",  // MappingKeyNotAllowed
    "':' may not precede any of `[{` in flow mapping",  // ColonBeforeFlowCollection
    "':' must be followed by a valid YAML whitespace",  // ColonMissingWhitespace
    "illegal placement of ':' indicator",  // IllegalColonPlacement
    "mapping values are not allowed in this context",  // MappingValueNotAllowed
};

// Writes `n` in base 10 with no padding or separators; for example, 1048576 becomes "1048576".
void append_decimal(std::string& out, uint64_t n) {
  // The largest uint64_t has 20 decimal digits, so 24 bytes always hold the result and the error
  // code can go unread.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// The escaped form used in "unexpected character" messages: C-style escapes
// for the usual suspects, printable ASCII as is, everything else as \u{hex}.
void append_escaped(std::string& out, char32_t c) {
  // Each escape here appends two characters: a backslash and a letter, or the escaped character
  // itself. A newline therefore shows as backslash-n rather than breaking the one-line message.
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case '\'': out += "\\'"; return;
    case '"': out += "\\\""; return;
    default: break;
  }
  // Printable ASCII from space (0x20) to tilde (0x7E) is appended as one byte; every wider code
  // point takes the hex path below.
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
    return;
  }
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(c), 16);
  out += "\\u{";
  out.append(buf, end);
  out += '}';
}

}  // namespace

// Kept out of line so that holders of a `ParseFailurePtr` inline only the null test, not the
// destruction of the strings, vector and shared pointer.
void ParseFailureDelete::operator()(ParseFailure* failure) const { delete failure; }

// The argument is moved into the new heap object, so the caller's failure is left moved-from.
ParseFailurePtr box_parse_failure(ParseFailure&& failure) {
  return ParseFailurePtr(new ParseFailure(std::move(failure)));
}

// Returns only the fixed part; for kinds 1, 2, 3, 25, 37, 59 and 60 the payload is added by
// `display_parse_failure`.
std::string_view parse_failure_message(ParseFailureKind kind) {
  return kMessages[static_cast<size_t>(kind)];
}

// Only `chars[0]` is set; `chars[1]` keeps its default of 0 and is not read for this kind.
ParseFailure ParseFailure::unexpected_character(const Position& p, char32_t c) {
  ParseFailure f(ParseFailureKind::UnexpectedCharacter, p);
  f.chars[0] = c;
  return f;
}

// The order matters to the display: `open` is shown first, then "closed by", then `close`.
ParseFailure ParseFailure::mismatched_bracket(const Position& p, char32_t open, char32_t close) {
  ParseFailure f(ParseFailureKind::MismatchedBracket, p);
  f.chars[0] = open;
  f.chars[1] = close;
  return f;
}

ParseFailure ParseFailure::unclosed_bracket(const Position& p, char32_t bracket) {
  ParseFailure f(ParseFailureKind::UnclosedBracket, p);
  f.chars[0] = bracket;
  return f;
}

// Because Custom's table entry is empty, `message` alone becomes the displayed text, followed by
// context and position.
ParseFailure ParseFailure::custom(const Position& p, std::string message) {
  ParseFailure f(ParseFailureKind::Custom, p);
  f.text = std::move(message);
  return f;
}

// Builds the message in a local string first so that the context test below can see whether any
// message text exists.
void display_parse_failure(const ParseFailure& failure, std::string& sink) {
  std::string message(parse_failure_message(failure.kind));
  switch (failure.kind) {
    // These three kinds put their text right after the fixed prefix, with no separator; for an I/O
    // error the result reads "input I/O error: " followed by the text.
    case ParseFailureKind::InputIoError:
    case ParseFailureKind::InputDecodingError:
    case ParseFailureKind::Custom:
      message += failure.text;
      break;
    // With limit 1024 the message is "input exceeds the configured limit of 1024 bytes".
    case ParseFailureKind::InputTooLarge:
      append_decimal(message, failure.limit);
      message += " bytes";
      break;
    // The character is escaped, then a quote closes it, so 'a' gives "unexpected character: `a'"
    // and a tab gives "unexpected character: `\t'".
    case ParseFailureKind::UnexpectedCharacter:
      append_escaped(message, failure.chars[0]);
      message += '\'';
      break;
    // Brackets are appended as raw UTF-8, not escaped; for example, open '[' and close '}' give
    // "mismatched bracket '[' closed by '}'".
    case ParseFailureKind::MismatchedBracket:
      append_utf8(message, failure.chars[0]);
      message += "' closed by '";
      append_utf8(message, failure.chars[1]);
      message += '\'';
      break;
    case ParseFailureKind::UnclosedBracket:
      append_utf8(message, failure.chars[0]);
      message += '\'';
      break;
    default:
      break;
  }
  // The context is shown only from two names on and only when there is message text. For context
  // {"mapping", "sequence"} this appends a line break then "while parsing mapping -> sequence"; a
  // Custom failure with empty text gets no context line.
  if (!message.empty() && failure.context.size() >= 2) {
    message += "\nwhile parsing ";
    for (size_t i = 0; i < failure.context.size(); ++i) {
      if (i > 0) message += " -> ";
      message += failure.context[i];
    }
  }
  // The position is always appended, even after an empty message, so each displayed failure ends
  // with " at char C line L column K".
  sink += message;
  sink += " at char ";
  append_decimal(sink, failure.position.char_index);
  sink += " line ";
  append_decimal(sink, failure.position.line);
  sink += " column ";
  // `char_index` and `line` are printed as stored, but the column is shifted to 1-based: stored
  // column 0 is shown as "column 1".
  append_decimal(sink, failure.position.column + 1);
}

// Convenience form that starts from an empty string, so the result is exactly the failure's text.
std::string display_parse_failure(const ParseFailure& failure) {
  std::string out;
  display_parse_failure(failure, out);
  return out;
}

}  // namespace kerval
