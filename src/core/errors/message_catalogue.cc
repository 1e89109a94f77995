/*
 * Holds the text of every message key in four languages as one constant table, with rows by key
 * and columns by language. The first call to find_catalogue_text builds a MessageCatalogue that
 * indexes each column into a hash map from key to text; after that, lookups only read. Lookup
 * matches language and key exactly, and falling back from one language to another is left to the
 * caller. Every view handed out points into the table's string literals, which last for the whole
 * program.
 */
#include "core/errors/message_catalogue.h"

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// The languages of the rows below, in column order.
constexpr std::array<std::string_view, 4> kCatalogueLanguages = {"en", "ja-JP", "ko-KR", "zh-CN"};

// One message key and its text in each of kCatalogueLanguages.
struct CatalogueRow {
  // Looked up byte for byte, with no trimming or case folding.
  std::string_view key;
  // Column i is in the language kCatalogueLanguages[i], so each row lists its texts in that order.
  // A placeholder "%{name}" is filled by the translator from the argument of that name. Rows whose
  // every text is "%{detail}" pass the detail through unchanged in every language.
  std::array<std::string_view, 4> texts;
};

// Every text byte for byte as users see it: the full-width punctuation of the
// Japanese and Chinese texts is intended.
constexpr CatalogueRow kCatalogueRows[] = {
    {"cannot-descend",
     {"cannot descend into %{node_type}",
      "%{node_type} に降りることができません",
      "%{node_type}으로 이동할 수 없습니다",
      "无法下钻到 %{node_type}"}},
    {"cannot-descend-into-scalar",
     {"cannot descend into scalar node",
      "スカラーノードに降りることができません",
      "스칼라 노드로 이동할 수 없습니다",
      "无法下钻到标量节点"}},
    {"cannot-rename-complex-key",
     {"cannot rename a complex (non-scalar) key",
      "複雑な（非スカラー）キーは名前変更できません",
      "복잡한(비스칼라) 키는 이름을 바꿀 수 없습니다",
      "无法重命名复杂（非标量）键"}},
    {"cannot-rename-root",
     {"cannot rename the root node",
      "ルートノードの名前は変更できません",
      "루트 노드의 이름을 바꿀 수 없습니다",
      "无法重命名根节点"}},
    {"create-needs-mapping",
     {"cannot create key: parent is not a mapping",
      "キーを作成できません：親がマッピングではありません",
      "키를 생성할 수 없습니다: 상위가 매핑이 아닙니다",
      "无法创建键：父节点不是映射"}},
    {"duplicate-key",
     {"duplicate key: %{key}",
      "重複したキー：%{key}",
      "중복된 키: %{key}",
      "重复的键：%{key}"}},
    {"edit-error",
     {"edit failed: %{detail}",
      "編集に失敗しました：%{detail}",
      "편집 실패: %{detail}",
      "编辑失败：%{detail}"}},
    {"expected-readable",
     {"Expected an object with a read() method",
      "read() メソッドを持つオブジェクトが必要です",
      "read() 메서드가 있는 객체가 필요합니다",
      "期望具有 read() 方法的对象"}},
    {"expected-str-or-bytes",
     {"Expected str or bytes",
      "str または bytes が期待されます",
      "str 또는 bytes가 필요합니다",
      "期望 str 或 bytes 类型"}},
    {"expected-writable",
     {"Expected an object with a write() method",
      "write() メソッドを持つオブジェクトが必要です",
      "write() 메서드가 있는 객체가 필요합니다",
      "期望具有 write() 方法的对象"}},
    {"file-not-found",
     {"File not found: %{path}",
      "ファイルが見つかりません：%{path}",
      "파일을 찾을 수 없습니다: %{path}",
      "未找到文件：%{path}"}},
    {"file-read-error",
     {"Failed to read file: %{detail}",
      "ファイルの読み込みに失敗しました：%{detail}",
      "파일 읽기 실패: %{detail}",
      "读取文件失败：%{detail}"}},
    {"file-write-error",
     {"Failed to write file: %{detail}",
      "ファイルの書き込みに失敗しました：%{detail}",
      "파일 쓰기 실패: %{detail}",
      "写入文件失败：%{detail}"}},
    {"index-not-integer",
     {"Index must be an integer",
      "インデックスは整数である必要があります",
      "인덱스는 정수여야 합니다",
      "索引必须是整数"}},
    {"index-out-of-range",
     {"Index %{index} out of range (len=%{len})",
      "インデックス %{index} は範囲外です（長さ=%{len}）",
      "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})",
      "索引 %{index} 超出范围（长度=%{len}）"}},
    {"index-out-of-range-edit",
     {"index %{index} out of range (len=%{len})",
      "インデックス %{index} は範囲外です（長さ=%{len}）",
      "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})",
      "索引 %{index} 超出范围（长度=%{len}）"}},
    {"invalid-utf8",
     {"Invalid UTF-8: %{detail}",
      "無効な UTF-8：%{detail}",
      "잘못된 UTF-8: %{detail}",
      "无效的 UTF-8 编码：%{detail}"}},
    {"json-parse-error",
     {"%{detail}",
      "%{detail}",
      "%{detail}",
      "%{detail}"}},
    {"key-not-found",
     {"Key '%{key}' not found",
      "キー '%{key}' が見つかりません",
      "키 '%{key}'을(를) 찾을 수 없습니다",
      "键 '%{key}' 未找到"}},
    {"key-not-string",
     {"Key must be a string",
      "キーは文字列である必要があります",
      "키는 문자열이어야 합니다",
      "键必须是字符串"}},
    {"max-depth-exceeded",
     {"Maximum YAML depth exceeded (max=%{max_depth})",
      "YAMLの最大深度を超えました (max=%{max_depth})",
      "최대 YAML 깊이 초과 (max=%{max_depth})",
      "超出最大 YAML 深度 (max=%{max_depth})"}},
    {"missing-path",
     {"path does not exist: %{path}",
      "パスが存在しません：%{path}",
      "경로가 존재하지 않습니다: %{path}",
      "路径不存在：%{path}"}},
    {"not-a-sequence",
     {"node is not a sequence",
      "ノードはシーケンスではありません",
      "노드가 시퀀스가 아닙니다",
      "节点不是序列"}},
    {"not-subscriptable",
     {"YamlDocument is not subscriptable",
      "YamlDocument はサブスクリプトできません",
      "YamlDocument는 인덱스 연산을 지원하지 않습니다",
      "YamlDocument 不支持下标操作"}},
    {"path-error",
     {"invalid path: %{detail}",
      "無効なパス：%{detail}",
      "잘못된 경로: %{detail}",
      "路径无效：%{detail}"}},
    {"unsupported-language",
     {"Unsupported language: '%{lang}'. Supported: %{supported}",
      "サポートされていない言語です：'%{lang}'。対応言語：%{supported}",
      "지원하지 않는 언어입니다: '%{lang}'. 지원되는 언어: %{supported}",
      "不支持的语言：'%{lang}'。支持的语言：%{supported}"}},
    {"unsupported-type",
     {"Unsupported Python type for YAML conversion",
      "YAML 変換に対応していない Python 型です",
      "YAML 변환을 지원하지 않는 Python 타입입니다",
      "不支持的 Python 类型转换为 YAML"}},
    {"yaml-parse-error",
     {"%{detail}",
      "%{detail}",
      "%{detail}",
      "%{detail}"}},
    {"yaml-serialize-error",
     {"%{detail}",
      "%{detail}",
      "%{detail}",
      "%{detail}"}},
};

// One store per language, with exact lookup of a key.
class MessageCatalogue {
 public:
  // Makes one store per column, in the order of kCatalogueLanguages, so stores_ ends with four
  // entries.
  MessageCatalogue() {
    for (std::size_t column = 0; column < kCatalogueLanguages.size(); ++column) {
      Store store;
      // Each store gets every row, so room for all rows is reserved up front.
      store.reserve(std::size(kCatalogueRows));
      // emplace keeps the first text when a key appears twice and does not overwrite it.
      for (const CatalogueRow& row : kCatalogueRows) store.emplace(row.key, row.texts[column]);
      // The language tag is kept beside its store for find to compare against.
      stores_.emplace_back(kCatalogueLanguages[column], std::move(store));
    }
  }

  // Scans the four stores for an exactly equal language tag, so "ja-jp" or "ja" find nothing. At
  // most one store matches, since the four tags differ.
  std::optional<std::string_view> find(std::string_view language, std::string_view key) const {
    for (const auto& [store_language, store] : stores_) {
      if (store_language != language) continue;
      auto found = store.find(key);
      // A key missing from the matching store is not looked for in another language.
      if (found == store.end()) return std::nullopt;
      return found->second;
    }
    // Reached only when no store has that language.
    return std::nullopt;
  }

 private:
  using Store = std::unordered_map<std::string_view, std::string_view>;
  // Searched front to back by find.
  std::vector<std::pair<std::string_view, Store>> stores_;
};

}  // namespace

// The static is initialised on the first call only, and C++ makes concurrent first callers wait
// for it. The catalogue is only read after that, so lookups from many threads share it without a
// lock.
std::optional<std::string_view> find_catalogue_text(std::string_view language,
                                                    std::string_view key) {
  // Never destroyed: messages may still be produced while the process ends.
  static const MessageCatalogue* const catalogue = new MessageCatalogue();
  return catalogue->find(language, key);
}

}  // namespace vesk
