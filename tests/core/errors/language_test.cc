/*
 * Language selection and detection are checked: which tags set_language accepts, how a refusal is
 * worded, and the split between a per-thread language copy and the process-wide language that
 * translate_message uses. negotiate_language and detect_language are driven by tables,
 * detect_language through an injected variable reader. The fixture resets the process language
 * after each test, so tests do not depend on each other's order. A stress test switches languages
 * from several threads while others translate.
 */
#include "core/errors/language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/messages.h"

namespace vesk {
namespace {

// Puts the process-wide language back to "en" whatever a test leaves behind.
class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Returning no failure means "en" was accepted; the assert makes a broken reset fail the test
    // that left it behind.
    ASSERT_FALSE(set_language("en").has_value());
  }
};

TEST_F(LanguageTest, SetLanguageAcceptsOnlyTheFourExactTags) {
  EXPECT_EQ(get_language(), "en");
  // The refused tags cover a wrong case, '_' for '-', surrounding blanks, the empty tag and a
  // region variant, so only exact matches pass. After each refusal both the thread copy and the
  // message language remain "en".
  for (const char* refused : {"EN", "ja", "ja_JP", "ja-jp", " ja-JP", "ja-JP ", "", "zh-TW"}) {
    auto failure = set_language(refused);
    ASSERT_TRUE(failure.has_value()) << refused;
    EXPECT_EQ(failure->message, std::string("Unsupported language: '") + refused +
                                    "'. Supported: [\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]");
    EXPECT_EQ(get_language(), "en");
    EXPECT_EQ(message_language(), "en");
  }
  for (const char* accepted : {"ko-KR", "zh-CN", "ja-JP", "en"}) {
    EXPECT_FALSE(set_language(accepted).has_value()) << accepted;
    EXPECT_EQ(get_language(), accepted);
    EXPECT_EQ(message_language(), accepted);
  }
}

TEST_F(LanguageTest, RefusalIsWordedInTheLanguageInForceBeforeTheCall) {
  // zh-CN is put in force first so the refusal below must come back in Chinese. The refused call
  // also leaves zh-CN in place.
  ASSERT_FALSE(set_language("zh-CN").has_value());
  auto failure = set_language("fr");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message,
            "不支持的语言：'fr'。支持的语言：[\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]");
  EXPECT_EQ(get_language(), "zh-CN");
}

TEST_F(LanguageTest, ListLanguagesInTheSupportedOrder) {
  EXPECT_EQ(list_languages(), (std::vector<std::string>{"en", "zh-CN", "ja-JP", "ko-KR"}));
}

// A thread's own copy starts as "en" even after another thread chose a
// language, while the messages it produces follow the process-wide choice.
TEST_F(LanguageTest, NewThreadReportsEnglishButTranslatesInTheProcessLanguage) {
  // The language is set on the main thread only. The new thread's get_language still reads "en",
  // while translate_message follows the process-wide ja-JP.
  ASSERT_FALSE(set_language("ja-JP").has_value());
  std::string reported;
  std::string message;
  std::thread([&] {
    reported = std::string(get_language());
    message = translate_message("duplicate-key", {{"key", "a"}});
  }).join();
  EXPECT_EQ(reported, "en");
  EXPECT_EQ(message, "重複したキー：a");
  EXPECT_EQ(get_language(), "ja-JP");
}

// The tags are in order of preference; want is the expected result.
struct NegotiateRow {
  std::vector<std::string> tags;
  std::string fallback;
  std::string want;
};

TEST(NegotiateLanguage, Table) {
  // The rows expect the first tag whose part before '-' is a prefix of a supported tag, searched
  // in the supported order, to win. Matching is case-sensitive. The fallback is used only when it
  // is itself a supported tag, and otherwise "en" is.
  const NegotiateRow rows[] = {
      {{"fr", "ja"}, "en", "ja-JP"},
      {{"zh-TW"}, "en", "zh-CN"},
      {{"ja_JP"}, "en", "en"},
      {{"JA"}, "en", "en"},
      {{"k"}, "en", "ko-KR"},
      {{""}, "ko-KR", "en"},   // the empty prefix matches "en" first
      {{"e"}, "ko-KR", "en"},
      {{}, "ko-KR", "ko-KR"},
      {{"x"}, "fr", "en"},     // an unsupported fallback is not used
      {{"x"}, "ja", "en"},     // ... nor prefix-matched
      {{"ko-KR"}, "en", "ko-KR"},
      {{"en-US", "ja-JP"}, "en", "en"},
      {{"fr", "de", "ja-JP"}, "zh-CN", "ja-JP"},
      {{"zh-CN-extra"}, "en", "zh-CN"},
      {{"english"}, "ko-KR", "ko-KR"},  // longer than any tag: no prefix of one
      {{"-"}, "zh-CN", "en"},
      {{"fr"}, "zh-CN", "zh-CN"},
  };
  for (const NegotiateRow& row : rows) {
    EXPECT_EQ(negotiate_language(row.tags, row.fallback), row.want)
        << (row.tags.empty() ? std::string("<none>") : row.tags[0]) << " / " << row.fallback;
  }
  // Without a fallback argument, an empty tag list gives "en".
  EXPECT_EQ(negotiate_language(std::vector<std::string>{}), "en");
}

struct DetectRow {
  std::map<std::string, std::string> environment;
  std::string want;
};

TEST(DetectLanguage, FromTheFirstUsableVariable) {
  // LC_ALL set to "C" or "POSIX" is skipped, while "C.UTF-8" is usable and, matching nothing,
  // yields "en". The first usable variable decides even when a later one would match.
  const DetectRow rows[] = {
      {{}, "en"},
      {{{"LANGUAGE", "ja:en"}}, "ja-JP"},
      {{{"LANG", "zh-CN"}}, "zh-CN"},  // lowered to "zh-cn", matched by "zh"
      // The POSIX form: "_" for "-", the encoding and modifier cut off.
      {{{"LANG", "ja_JP.UTF-8"}}, "ja-JP"},
      {{{"LANG", "zh_CN.GB18030"}}, "zh-CN"},
      {{{"LC_MESSAGES", "ko_KR@euro"}}, "ko-KR"},
      {{{"LANGUAGE", "fr_FR.UTF-8:ja_JP"}}, "ja-JP"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_DE"}}, "en"},  // usable, matches nothing
      {{{"LANG", ".UTF-8"}}, "en"},
      {{{"LANGUAGE", ""}, {"LANG", "ko"}}, "ko-KR"},
      {{{"LC_ALL", "C"}, {"LANG", "ja"}}, "ja-JP"},
      {{{"LC_ALL", "POSIX"}, {"LANG", "ja"}}, "ja-JP"},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "ja"}}, "en"},  // usable, matches nothing, decides
      {{{"PYI18N", "ko"}, {"LANGUAGE", "ja"}}, "ko-KR"},
      {{{"LC_MESSAGES", "JA"}, {"LANG", "ko"}}, "ja-JP"},
      {{{"LANGUAGE", " , fr : ZH-tw ,"}}, "zh-CN"},  // pieces trimmed, lowered, empties dropped
      {{{"LANGUAGE", "\u3000JA\u2003"}}, "ja-JP"},
      {{{"LANGUAGE", "\u212Ao"}}, "ko-KR"},  // KELVIN SIGN lowers to "k"
      {{{"LANGUAGE", "fr,de"}, {"LANG", "ja"}}, "en"},
      {{{"LANGUAGE", "\xff"}, {"LANG", "ja"}}, "ja-JP"},  // not UTF-8: not usable
      {{{"LANGUAGE", "c"}}, "en"},
  };
  for (const DetectRow& row : rows) {
    std::vector<std::string> asked;
    // The lambda stands in for the environment, returning nullopt for a variable that is not set
    // and recording every name it is asked for.
    auto reader = [&](const char* name) -> std::optional<std::string> {
      asked.push_back(name);
      auto found = row.environment.find(name);
      if (found == row.environment.end()) return std::nullopt;
      return found->second;
    };
    std::string description;
    for (const auto& [name, value] : row.environment) description += name + "=" + value + " ";
    EXPECT_EQ(detect_language(reader), row.want) << description;
    // The read order is checked only for the empty environment, since only then must every
    // variable be asked for.
    if (row.environment.empty()) {
      EXPECT_EQ(asked, (std::vector<std::string>{"PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                 "LANG"}));
    }
  }
}

TEST(DetectLanguage, ReadsTheProcessEnvironment) {
  const char* const kVariables[] = {"PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved;
  for (const char* name : kVariables) {
    if (const char* value = std::getenv(name)) saved[name] = value;
    // All five variables are cleared so the host's own locale cannot affect the results; those
    // that were set are saved first.
    unsetenv(name);
  }
  EXPECT_EQ(detect_language(), "en");
  setenv("LC_ALL", "C", 1);
  // LC_ALL=C is skipped, and LANG's first piece "ko" gives ko-KR.
  setenv("LANG", "ko:ja", 1);
  EXPECT_EQ(detect_language(), "ko-KR");
  for (const char* name : kVariables) unsetenv(name);
  // Variables that were not set before stay unset. EXPECT failures do not stop the test, so this
  // restore always runs.
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

// Threads switch the language while others translate: every message must be
// one whole text of one language, and each switching thread keeps its own
// copy. Meant for the sanitizer build as much as for the normal one.
TEST_F(LanguageTest, SwitchingWhileOtherThreadsTranslate) {
  // The allowed set holds the duplicate-key message for key k in each of the four languages; a
  // torn or mixed text matches none of them.
  const std::set<std::string> allowed = {
      "duplicate key: k", "重複したキー：k", "중복된 키: k", "重复的键：k"};
  constexpr int kSwitchers = 3;
  constexpr int kTranslators = 4;
  constexpr int kRounds = 2000;
  // Failures are counted in atomics because every thread increments them.
  std::atomic<int> bad_messages{0};
  std::atomic<int> bad_thread_copies{0};
  // The flag holds all threads until every one exists, so switching and translating overlap.
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int s = 0; s < kSwitchers; ++s) {
    threads.emplace_back([&, s] {
      while (!start.load()) std::this_thread::yield();
      const char* mine[] = {"ja-JP", "ko-KR", "zh-CN", "en"};
      for (int i = 0; i < kRounds; ++i) {
        // Adding s gives each switcher a different starting language, so their choices collide.
        const char* lang = mine[(i + s) % 4];
        if (set_language(lang).has_value()) ++bad_thread_copies;
        if (get_language() != lang) ++bad_thread_copies;
        // A refused tag must fail and must not change the thread's copy, as the next round's check
        // shows.
        if (!set_language("xx").has_value()) ++bad_thread_copies;
      }
    });
  }
  for (int t = 0; t < kTranslators; ++t) {
    threads.emplace_back([&] {
      while (!start.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        if (allowed.count(translate_message("duplicate-key", {{"key", "k"}})) == 0) ++bad_messages;
        // Translators never call set_language, so their own copy must stay "en" while the
        // switchers change the process language.
        if (get_language() != "en") ++bad_thread_copies;
      }
    });
  }
  start = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad_messages.load(), 0);
  EXPECT_EQ(bad_thread_copies.load(), 0);
}

}  // namespace
}  // namespace vesk
