/*
 * Checks translate_message_in, which looks a message key up in a per-language catalogue, falls
 * back along shorter language tags, and fills %{name} placeholders from a list of name/value
 * arguments. When no catalogue language or key matches, the key itself becomes the text and is
 * filled the same way. kCatalogue pins every expected text byte for byte, and each later test
 * feeds cases one at a time and compares strings. The last test switches the process-wide language
 * through set_message_language and reads it back through message_language and translate_message.
 * It leaves "en" set, and any later test in the same process inherits that.
 */
#include "core/errors/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// The catalogue as users must see it, byte for byte, in every language.
struct CatalogueEntry {
  // Tag exactly as passed to translate_message_in; each row uses one of the four catalogue
  // languages.
  std::string language;
  // The same 29 keys appear once under each language, in the same order.
  std::string key;
  // Placeholders such as %{key} are left unfilled here, since the test that reads this table
  // passes no arguments.
  std::string text;
};

// Four languages times 29 keys gives 116 rows. A key added to the catalogue needs one row per
// language here, or this test does not check it.
const CatalogueEntry kCatalogue[] = {
    {"en", "cannot-descend", "cannot descend into %{node_type}"},
    {"en", "cannot-descend-into-scalar", "cannot descend into scalar node"},
    {"en", "cannot-rename-complex-key", "cannot rename a complex (non-scalar) key"},
    {"en", "cannot-rename-root", "cannot rename the root node"},
    {"en", "create-needs-mapping", "cannot create key: parent is not a mapping"},
    {"en", "duplicate-key", "duplicate key: %{key}"},
    {"en", "edit-error", "edit failed: %{detail}"},
    {"en", "expected-readable", "Expected an object with a read() method"},
    {"en", "expected-str-or-bytes", "Expected str or bytes"},
    {"en", "expected-writable", "Expected an object with a write() method"},
    {"en", "file-not-found", "File not found: %{path}"},
    {"en", "file-read-error", "Failed to read file: %{detail}"},
    {"en", "file-write-error", "Failed to write file: %{detail}"},
    {"en", "index-not-integer", "Index must be an integer"},
    {"en", "index-out-of-range", "Index %{index} out of range (len=%{len})"},
    {"en", "index-out-of-range-edit", "index %{index} out of range (len=%{len})"},
    {"en", "invalid-utf8", "Invalid UTF-8: %{detail}"},
    {"en", "json-parse-error", "%{detail}"},
    {"en", "key-not-found", "Key '%{key}' not found"},
    {"en", "key-not-string", "Key must be a string"},
    {"en", "max-depth-exceeded", "Maximum YAML depth exceeded (max=%{max_depth})"},
    {"en", "missing-path", "path does not exist: %{path}"},
    {"en", "not-a-sequence", "node is not a sequence"},
    {"en", "not-subscriptable", "YamlDocument is not subscriptable"},
    {"en", "path-error", "invalid path: %{detail}"},
    {"en", "unsupported-language", "Unsupported language: '%{lang}'. Supported: %{supported}"},
    {"en", "unsupported-type", "Unsupported Python type for YAML conversion"},
    {"en", "yaml-parse-error", "%{detail}"},
    {"en", "yaml-serialize-error", "%{detail}"},
    {"ja-JP", "cannot-descend", "%{node_type} に降りることができません"},
    {"ja-JP", "cannot-descend-into-scalar", "スカラーノードに降りることができません"},
    {"ja-JP", "cannot-rename-complex-key", "複雑な（非スカラー）キーは名前変更できません"},
    {"ja-JP", "cannot-rename-root", "ルートノードの名前は変更できません"},
    {"ja-JP", "create-needs-mapping", "キーを作成できません：親がマッピングではありません"},
    {"ja-JP", "duplicate-key", "重複したキー：%{key}"},
    {"ja-JP", "edit-error", "編集に失敗しました：%{detail}"},
    {"ja-JP", "expected-readable", "read() メソッドを持つオブジェクトが必要です"},
    {"ja-JP", "expected-str-or-bytes", "str または bytes が期待されます"},
    {"ja-JP", "expected-writable", "write() メソッドを持つオブジェクトが必要です"},
    {"ja-JP", "file-not-found", "ファイルが見つかりません：%{path}"},
    {"ja-JP", "file-read-error", "ファイルの読み込みに失敗しました：%{detail}"},
    {"ja-JP", "file-write-error", "ファイルの書き込みに失敗しました：%{detail}"},
    {"ja-JP", "index-not-integer", "インデックスは整数である必要があります"},
    {"ja-JP", "index-out-of-range", "インデックス %{index} は範囲外です（長さ=%{len}）"},
    {"ja-JP", "index-out-of-range-edit", "インデックス %{index} は範囲外です（長さ=%{len}）"},
    {"ja-JP", "invalid-utf8", "無効な UTF-8：%{detail}"},
    {"ja-JP", "json-parse-error", "%{detail}"},
    {"ja-JP", "key-not-found", "キー '%{key}' が見つかりません"},
    {"ja-JP", "key-not-string", "キーは文字列である必要があります"},
    {"ja-JP", "max-depth-exceeded", "YAMLの最大深度を超えました (max=%{max_depth})"},
    {"ja-JP", "missing-path", "パスが存在しません：%{path}"},
    {"ja-JP", "not-a-sequence", "ノードはシーケンスではありません"},
    {"ja-JP", "not-subscriptable", "YamlDocument はサブスクリプトできません"},
    {"ja-JP", "path-error", "無効なパス：%{detail}"},
    {"ja-JP", "unsupported-language", "サポートされていない言語です：'%{lang}'。対応言語：%{supported}"},
    {"ja-JP", "unsupported-type", "YAML 変換に対応していない Python 型です"},
    {"ja-JP", "yaml-parse-error", "%{detail}"},
    {"ja-JP", "yaml-serialize-error", "%{detail}"},
    {"ko-KR", "cannot-descend", "%{node_type}으로 이동할 수 없습니다"},
    {"ko-KR", "cannot-descend-into-scalar", "스칼라 노드로 이동할 수 없습니다"},
    {"ko-KR", "cannot-rename-complex-key", "복잡한(비스칼라) 키는 이름을 바꿀 수 없습니다"},
    {"ko-KR", "cannot-rename-root", "루트 노드의 이름을 바꿀 수 없습니다"},
    {"ko-KR", "create-needs-mapping", "키를 생성할 수 없습니다: 상위가 매핑이 아닙니다"},
    {"ko-KR", "duplicate-key", "중복된 키: %{key}"},
    {"ko-KR", "edit-error", "편집 실패: %{detail}"},
    {"ko-KR", "expected-readable", "read() 메서드가 있는 객체가 필요합니다"},
    {"ko-KR", "expected-str-or-bytes", "str 또는 bytes가 필요합니다"},
    {"ko-KR", "expected-writable", "write() 메서드가 있는 객체가 필요합니다"},
    {"ko-KR", "file-not-found", "파일을 찾을 수 없습니다: %{path}"},
    {"ko-KR", "file-read-error", "파일 읽기 실패: %{detail}"},
    {"ko-KR", "file-write-error", "파일 쓰기 실패: %{detail}"},
    {"ko-KR", "index-not-integer", "인덱스는 정수여야 합니다"},
    {"ko-KR", "index-out-of-range", "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})"},
    {"ko-KR", "index-out-of-range-edit", "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})"},
    {"ko-KR", "invalid-utf8", "잘못된 UTF-8: %{detail}"},
    {"ko-KR", "json-parse-error", "%{detail}"},
    {"ko-KR", "key-not-found", "키 '%{key}'을(를) 찾을 수 없습니다"},
    {"ko-KR", "key-not-string", "키는 문자열이어야 합니다"},
    {"ko-KR", "max-depth-exceeded", "최대 YAML 깊이 초과 (max=%{max_depth})"},
    {"ko-KR", "missing-path", "경로가 존재하지 않습니다: %{path}"},
    {"ko-KR", "not-a-sequence", "노드가 시퀀스가 아닙니다"},
    {"ko-KR", "not-subscriptable", "YamlDocument는 인덱스 연산을 지원하지 않습니다"},
    {"ko-KR", "path-error", "잘못된 경로: %{detail}"},
    {"ko-KR", "unsupported-language", "지원하지 않는 언어입니다: '%{lang}'. 지원되는 언어: %{supported}"},
    {"ko-KR", "unsupported-type", "YAML 변환을 지원하지 않는 Python 타입입니다"},
    {"ko-KR", "yaml-parse-error", "%{detail}"},
    {"ko-KR", "yaml-serialize-error", "%{detail}"},
    {"zh-CN", "cannot-descend", "无法下钻到 %{node_type}"},
    {"zh-CN", "cannot-descend-into-scalar", "无法下钻到标量节点"},
    {"zh-CN", "cannot-rename-complex-key", "无法重命名复杂（非标量）键"},
    {"zh-CN", "cannot-rename-root", "无法重命名根节点"},
    {"zh-CN", "create-needs-mapping", "无法创建键：父节点不是映射"},
    {"zh-CN", "duplicate-key", "重复的键：%{key}"},
    {"zh-CN", "edit-error", "编辑失败：%{detail}"},
    {"zh-CN", "expected-readable", "期望具有 read() 方法的对象"},
    {"zh-CN", "expected-str-or-bytes", "期望 str 或 bytes 类型"},
    {"zh-CN", "expected-writable", "期望具有 write() 方法的对象"},
    {"zh-CN", "file-not-found", "未找到文件：%{path}"},
    {"zh-CN", "file-read-error", "读取文件失败：%{detail}"},
    {"zh-CN", "file-write-error", "写入文件失败：%{detail}"},
    {"zh-CN", "index-not-integer", "索引必须是整数"},
    {"zh-CN", "index-out-of-range", "索引 %{index} 超出范围（长度=%{len}）"},
    {"zh-CN", "index-out-of-range-edit", "索引 %{index} 超出范围（长度=%{len}）"},
    {"zh-CN", "invalid-utf8", "无效的 UTF-8 编码：%{detail}"},
    {"zh-CN", "json-parse-error", "%{detail}"},
    {"zh-CN", "key-not-found", "键 '%{key}' 未找到"},
    {"zh-CN", "key-not-string", "键必须是字符串"},
    {"zh-CN", "max-depth-exceeded", "超出最大 YAML 深度 (max=%{max_depth})"},
    {"zh-CN", "missing-path", "路径不存在：%{path}"},
    {"zh-CN", "not-a-sequence", "节点不是序列"},
    {"zh-CN", "not-subscriptable", "YamlDocument 不支持下标操作"},
    {"zh-CN", "path-error", "路径无效：%{detail}"},
    {"zh-CN", "unsupported-language", "不支持的语言：'%{lang}'。支持的语言：%{supported}"},
    {"zh-CN", "unsupported-type", "不支持的 Python 类型转换为 YAML"},
    {"zh-CN", "yaml-parse-error", "%{detail}"},
    {"zh-CN", "yaml-serialize-error", "%{detail}"},
};

// With an empty argument list no placeholder is filled, so "%{node_type}" and the like must come
// back literally. A failing row is named by the language and key streamed after the check.
TEST(TranslateMessage, EveryKeyInEveryLanguageWithoutArguments) {
  for (const CatalogueEntry& entry : kCatalogue) {
    EXPECT_EQ(translate_message_in(entry.language, entry.key, {}), entry.text)
        << entry.language << " " << entry.key;
  }
}

// Each row expects the text of the longest leading part of the tag, cut just before a '-', that is
// a catalogue language: "en-GB-oxendict" tries "en-GB", then "en". Matching is case-sensitive, so
// "EN" finds nothing. "ja" and "zh-Hant-TW" find nothing because only "ja-JP" and "zh-CN" exist,
// not "ja" or "zh".
TEST(TranslateMessage, FallsBackByCuttingTheTag) {
  // Fills %{key} in "duplicate key: %{key}", so a found language shows its text ending in "a", and
  // a miss shows the bare key, which has no placeholder to fill.
  const MessageArgument key_a[] = {{"key", "a"}};
  struct Row {
    std::string language;
    std::string want;
  };
  const Row rows[] = {
      {"ja-JP", "重複したキー：a"},
      {"ja-JP-x-private", "重複したキー：a"},  // cut to "ja-JP-x", then "-x" dropped
      {"ja-JP-osaka", "重複したキー：a"},
      {"en-x-private", "duplicate key: a"},
      {"en-US", "duplicate key: a"},
      {"en-GB-oxendict", "duplicate key: a"},
      {"zh-CN-x-x-x", "重复的键：a"},
      // Nothing to fall back to: the key stands in for the text.
      {"ja", "duplicate-key"},
      {"zh-Hant-TW", "duplicate-key"},
      {"fr-FR", "duplicate-key"},
      {"EN", "duplicate-key"},
      {"", "duplicate-key"},
      {"-", "duplicate-key"},
  };
  for (const Row& row : rows) {
    // The quotes around the tag make the empty tag visible in a failure message.
    EXPECT_EQ(translate_message_in(row.language, "duplicate-key", key_a), row.want)
        << "'" << row.language << "'";
  }
}

// An unknown key is returned as its own text in every language, including "de", which has no
// catalogue at all.
TEST(TranslateMessage, MissingKeyYieldsTheKeyWithPlaceholdersFilled) {
  for (const char* language : {"en", "ja-JP", "ko-KR", "zh-CN", "de"}) {
    EXPECT_EQ(translate_message_in(language, "no-source-to-reparse", {}), "no-source-to-reparse");
  }
  // The key is still scanned for placeholders: with detail=x, "odd %{detail} key" becomes "odd x
  // key".
  const MessageArgument detail[] = {{"detail", "x"}};
  EXPECT_EQ(translate_message_in("en", "odd %{detail} key", detail), "odd x key");
  // An empty key yields an empty text, not a failure.
  EXPECT_EQ(translate_message_in("en", "", {}), "");
}

// Rows run in "en". Arguments are matched by name, not position, and a placeholder with no
// argument stays exactly as written, as the third and fourth rows show.
TEST(TranslateMessage, PlaceholderFilling) {
  struct Row {
    std::string key;
    // A vector here, a C array in other tests and a bare {} are all accepted as the argument list.
    std::vector<MessageArgument> arguments;
    std::string want;
  };
  // Traced on the expected outputs: in "a %{x%{key}} b" a second "%{" comes before any "}", so the
  // outer "%{x" stays text and only the inner %{key} becomes K. In "%%{key}%" each lone '%' stays
  // as text. In "%{}%{key}" the empty name is left alone.
  const Row rows[] = {
      {"index-out-of-range", {{"index", "5"}, {"len", "2"}}, "Index 5 out of range (len=2)"},
      {"index-out-of-range", {{"len", "2"}, {"index", "5"}}, "Index 5 out of range (len=2)"},
      {"index-out-of-range", {{"index", "5"}}, "Index 5 out of range (len=%{len})"},
      {"index-out-of-range", {}, "Index %{index} out of range (len=%{len})"},
      // Values go in verbatim and are not scanned again.
      {"yaml-parse-error", {{"detail", "x: %{y}"}}, "x: %{y}"},
      {"yaml-parse-error", {{"detail", "%{detail}"}}, "%{detail}"},
      {"yaml-parse-error", {{"detail", ""}}, ""},
      // The first argument of a name wins; arguments the text lacks are ignored.
      {"duplicate-key", {{"key", "first"}, {"key", "second"}}, "duplicate key: first"},
      {"duplicate-key", {{"other", "z"}}, "duplicate key: %{key}"},
      {"unsupported-type", {{"detail", "z"}}, "Unsupported Python type for YAML conversion"},
      // Unusual placeholder shapes in a key that has no entry (the key is the
      // text): an unknown name never swallows a known placeholder inside it,
      // and an unclosed one stays as written.
      {"a %{x%{key}} b", {{"key", "K"}}, "a %{xK} b"},
      {"%{key", {{"key", "K"}}, "%{key"},
      {"%{}%{key}", {{"key", "K"}}, "%{}K"},
      {"%%{key}%", {{"key", "K"}}, "%K%"},
      {"{key} %key", {{"key", "K"}}, "{key} %key"},
      {"%{key}%{key}", {{"key", "K"}}, "KK"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(translate_message_in("en", row.key, row.arguments), row.want) << row.key;
  }
  // Other languages fill the same way; the Japanese text keeps its full-width brackets around the
  // filled length.
  const MessageArgument ja_args[] = {{"index", "5"}, {"len", "2"}};
  EXPECT_EQ(translate_message_in("ja-JP", "index-out-of-range", ja_args),
            "インデックス 5 は範囲外です（長さ=2）");
  // The non-ASCII ellipsis in "[…]" is inserted unchanged.
  const MessageArgument ko_args[] = {{"lang", "fr"}, {"supported", "[…]"}};
  EXPECT_EQ(translate_message_in("ko-KR", "unsupported-language", ko_args),
            "지원하지 않는 언어입니다: 'fr'. 지원되는 언어: […]");
}

// set_message_language refuses "ja" and "zh-Hant-TW", the same tags that found no catalogue in the
// fallback test. It returns false and keeps the language already set. translate_message then
// translates in whichever language was last accepted.
TEST(TranslateMessage, UsesTheProcessWideLanguage) {
  // ASSERT rather than EXPECT: if the language cannot be set, every check that follows would
  // compare against the wrong catalogue.
  ASSERT_TRUE(set_message_language("ja-JP"));
  EXPECT_EQ(message_language(), "ja-JP");
  EXPECT_EQ(translate_message("duplicate-key", {{"key", "a"}}), "重複したキー：a");
  EXPECT_FALSE(set_message_language("ja"));  // refused: the language stays
  EXPECT_FALSE(set_message_language("zh-Hant-TW"));
  EXPECT_EQ(message_language(), "ja-JP");
  // Switching back to "en" also leaves the process-wide language in a known state for whatever
  // runs after this test.
  ASSERT_TRUE(set_message_language("en"));
  EXPECT_EQ(translate_message("duplicate-key", {{"key", "a"}}), "duplicate key: a");
  // The argument list may be left out; this key's text has no placeholder.
  EXPECT_EQ(translate_message("unsupported-type"), "Unsupported Python type for YAML conversion");
}

}  // namespace
}  // namespace vesk
