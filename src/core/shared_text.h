// Immutable text shared by reference, for scalar values and comments: copies
// of trees (snapshots, merged pairs, document lists) share it instead of
// copying characters.
#ifndef VESK_CORE_SHARED_TEXT_H_
#define VESK_CORE_SHARED_TEXT_H_

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// A text that never changes once made. The default value is the empty text
// and holds no allocation.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}
  explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}
  explicit SharedText(const char* text) : SharedText(std::string(text)) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  bool empty() const { return view().empty(); }
  // True when both hold the very same allocation (not merely equal bytes).
  bool shares_with(const SharedText& other) const { return text_ == other.text_; }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace vesk

#endif  // VESK_CORE_SHARED_TEXT_H_
