// Test helpers: scan a text to the end through either input and describe
// the tokens in one line each, so tests compare readable dumps.
#ifndef VESK_TESTS_KERVAL_TOKEN_DUMP_H_
#define VESK_TESTS_KERVAL_TOKEN_DUMP_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kerval/scanner.h"

namespace kerval::testing {

// One token as a line: "Kind style 'text' [text2] @line:col+char". The
// text is shown with \n and \t escaped; the style appears for scalars and
// the placement for comments.
std::string describe(const Token& t);

// The outcome of scanning a whole input.
struct ScanResult {
  std::shared_ptr<const std::string> source;  // what borrowed texts point into
  std::vector<Token> tokens;               // everything taken before the end
  std::optional<ParseFailure> failure;     // set when the scan failed
  std::vector<std::string> lines() const;  // describe() of every token, then the failure
  std::string dump() const;                // lines() joined with '\n'
};

// Scans `text` to StreamEnd or to the first failure.
ScanResult scan_text(const std::string& text);
ScanResult scan_ring(const std::string& text);

// Token kinds only, StreamStart and StreamEnd left out: "BlockMappingStart Key Scalar(a) ...".
std::string kinds(const ScanResult& r);

// The failure as "kind@line:col", or "ok".
std::string failure_at(const ScanResult& r);

}  // namespace kerval::testing

#endif  // VESK_TESTS_KERVAL_TOKEN_DUMP_H_
