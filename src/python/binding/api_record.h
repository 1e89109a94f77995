// API description records: the JSON texts, written at compile time from the
// declarative tables, that the library exports as data symbols for tools
// generating type stubs. Nothing in the module reads them.
//
// A record is a 32-bit little-endian byte count followed by that many bytes
// of compact JSON. Keys of records and of argument entries are in
// alphabetical order; expression objects begin with "type".
#ifndef VESK_PYTHON_BINDING_API_RECORD_H_
#define VESK_PYTHON_BINDING_API_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "python/binding/callable.h"
#include "python/binding/class_table.h"
#include "python/binding/parameter.h"
#include "python/binding/static_text.h"

namespace vesk::py {

inline constexpr std::string_view kApiModuleName = "vesk_yaml";

// The id of a record: FNV-1a of the module name, plus "." and the item's name
// for a class or function. Stable across builds, which keeps diffs of
// generated stubs quiet.
constexpr uint64_t api_id(std::string_view item = {}) {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](char c) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  };
  for (char c : kApiModuleName) mix(c);
  if (!item.empty()) {
    mix('.');
    for (char c : item) mix(c);
  }
  return hash;
}

template <typename Sink>
constexpr void put_json_string(Sink& sink, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  sink.put('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': sink.put("\\\""); break;
      case '\\': sink.put("\\\\"); break;
      case '\n': sink.put("\\n"); break;
      case '\r': sink.put("\\r"); break;
      case '\t': sink.put("\\t"); break;
      default:
        if (byte < 0x20) {
          sink.put("\\u00");
          sink.put(kHex[byte >> 4]);
          sink.put(kHex[byte & 0xF]);
        } else {
          sink.put(c);  // UTF-8 passes through
        }
    }
  }
  sink.put('"');
}

template <typename Sink>
constexpr void put_json_id(Sink& sink, uint64_t id) {
  sink.put('"');
  put_decimal(sink, id);
  sink.put('"');
}

template <typename Sink>
constexpr void put_json_expr(Sink& sink, const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::kAbsent:
    case ExprKind::kNone:
      sink.put(R"({"type":"constant","kind":"none"})");
      break;
    case ExprKind::kStr:
      sink.put(R"({"type":"constant","kind":"str","value":)");
      put_json_string(sink, expr.text);
      sink.put('}');
      break;
    case ExprKind::kInt:
      sink.put(R"({"type":"constant","kind":"int","value":)");
      put_json_string(sink, expr.text);
      sink.put('}');
      break;
    case ExprKind::kBool:
      sink.put(R"({"type":"constant","kind":"bool","value":)");
      sink.put(expr.text);
      sink.put('}');
      break;
    case ExprKind::kName:
      sink.put(R"({"type":"name","id":)");
      put_json_string(sink, expr.text);
      sink.put('}');
      break;
    case ExprKind::kAttribute:
      sink.put(R"({"type":"attribute","value":)");
      put_json_expr(sink, *expr.left);
      sink.put(R"(,"attr":)");
      put_json_string(sink, expr.text);
      sink.put('}');
      break;
    case ExprKind::kClassRef:
      sink.put(R"({"type":"id","id":)");
      put_json_id(sink, api_id(expr.text));
      sink.put('}');
      break;
    case ExprKind::kSubscript:
      sink.put(R"({"type":"subscript","value":)");
      put_json_expr(sink, *expr.left);
      sink.put(R"(,"slice":)");
      put_json_expr(sink, *expr.right);
      sink.put('}');
      break;
    case ExprKind::kBitOr:
      sink.put(R"({"type":"binop","left":)");
      put_json_expr(sink, *expr.left);
      sink.put(R"(,"op":"bitor","right":)");
      put_json_expr(sink, *expr.right);
      sink.put('}');
      break;
  }
}

template <typename Sink>
constexpr void put_json_default(Sink& sink, const Default& value) {
  switch (value.kind) {
    case DefaultKind::kNone:
    case DefaultKind::kRequired:
      sink.put(R"({"type":"constant","kind":"none"})");
      break;
    case DefaultKind::kBool:
      sink.put(R"({"type":"constant","kind":"bool","value":)");
      sink.put(value.number != 0 ? "true" : "false");
      sink.put('}');
      break;
    case DefaultKind::kInt:
      sink.put(R"({"type":"constant","kind":"int","value":")");
      put_decimal(sink, value.number);
      sink.put(R"("})");
      break;
    case DefaultKind::kStr:
      sink.put(R"({"type":"constant","kind":"str","value":)");
      put_json_string(sink, value.text);
      sink.put('}');
      break;
  }
}

template <typename Sink>
constexpr void put_json_param(Sink& sink, const Param& param) {
  sink.put('{');
  if (param.annotation.kind != ExprKind::kAbsent) {
    sink.put(R"("annotation":)");
    put_json_expr(sink, param.annotation);
    sink.put(',');
  }
  if (param.default_value.kind != DefaultKind::kRequired) {
    sink.put(R"("default":)");
    put_json_default(sink, param.default_value);
    sink.put(',');
  }
  sink.put(R"("name":)");
  put_json_string(sink, param.name);
  sink.put('}');
}

// {"args":[...]}: the parameters of a module function.
template <typename Sink>
constexpr void put_json_arguments(Sink& sink, const ParamList& params) {
  sink.put(R"({"args":[)");
  for (size_t i = 0; i < param_count(params); ++i) {
    if (i > 0) sink.put(',');
    put_json_param(sink, params[i]);
  }
  sink.put("]}");
}

template <typename Sink>
constexpr void put_function_record(Sink& sink, const FunctionDesc& fn) {
  sink.put(R"({"arguments":)");
  put_json_arguments(sink, fn.params);
  sink.put(R"(,"doc":)");
  put_json_string(sink, fn.doc);
  sink.put(R"(,"id":)");
  put_json_id(sink, api_id(fn.name));
  sink.put(R"(,"name":)");
  put_json_string(sink, fn.name);
  sink.put(R"(,"returns":)");
  put_json_expr(sink, fn.returns);
  sink.put(R"(,"type":"function"})");
}

// A class doc without the text signature that a class with a constructor
// carries at its head ("Name(...)", a line "--", an empty line): the
// interpreter takes the signature from there and shows the rest as the doc,
// and the records hold the doc as the interpreter shows it.
constexpr std::string_view doc_without_signature(std::string_view class_name,
                                                 std::string_view doc) {
  constexpr std::string_view kEnd = "\n--\n\n";
  const size_t end = doc.find(kEnd);
  if (end == std::string_view::npos) return doc;
  const std::string_view head = doc.substr(0, end);
  if (head.size() <= class_name.size() || !head.starts_with(class_name) ||
      head[class_name.size()] != '(' || head.find('\n') != std::string_view::npos) {
    return doc;
  }
  return doc.substr(end + kEnd.size());
}

// The record of a class: final, with its doc text.
template <typename Sink>
constexpr void put_class_record(Sink& sink, std::string_view name, std::string_view doc) {
  sink.put(R"({"decorators":[)");
  constexpr Expr kFinal = attribute(kTyping, "final");
  put_json_expr(sink, kFinal);
  sink.put(R"(],"doc":)");
  put_json_string(sink, doc_without_signature(name, doc));
  sink.put(R"(,"id":)");
  put_json_id(sink, api_id(name));
  sink.put(R"(,"name":)");
  put_json_string(sink, name);
  sink.put(R"(,"type":"class"})");
}

// The record of one method (or slot) of the class `class_name`: the receiver
// is the positional-only "self"; "doc" is left out when the row has none.
template <typename Sink, typename Record>
constexpr void put_method_record(Sink& sink, std::string_view class_name,
                                 const MethodDesc<Record>& row) {
  sink.put(R"({"arguments":{"args":[)");
  for (size_t i = 0; i < param_count(row.params); ++i) {
    if (i > 0) sink.put(',');
    put_json_param(sink, row.params[i]);
  }
  sink.put(R"(],"posonlyargs":[{"name":"self"}]},)");
  if (!row.doc.empty()) {
    sink.put(R"("doc":)");
    put_json_string(sink, row.doc);
    sink.put(',');
  }
  sink.put(R"("name":)");
  put_json_string(sink, row.name);
  sink.put(R"(,"parent":)");
  put_json_id(sink, api_id(class_name));
  sink.put(R"(,"returns":)");
  put_json_expr(sink, row.returns);
  sink.put(R"(,"type":"function"})");
}

// The record of a class's constructor: `__new__` with the positional-only
// receiver "cls", returning an instance of the class; its doc is the class
// doc (without the text signature: the parameters are in the record).
template <typename Sink>
constexpr void put_constructor_record(Sink& sink, std::string_view class_name,
                                      std::string_view doc, const ParamList& params) {
  sink.put(R"({"arguments":{"args":[)");
  for (size_t i = 0; i < param_count(params); ++i) {
    if (i > 0) sink.put(',');
    put_json_param(sink, params[i]);
  }
  sink.put(R"(],"posonlyargs":[{"name":"cls"}]},"doc":)");
  put_json_string(sink, doc_without_signature(class_name, doc));
  sink.put(R"(,"name":"__new__","parent":)");
  put_json_id(sink, api_id(class_name));
  sink.put(R"(,"returns":{"type":"id","id":)");
  put_json_id(sink, api_id(class_name));
  sink.put(R"(},"type":"function"})");
}

// The record of the module itself. `members` lists, in the order in which the
// module adds them, the exception classes (written as the module name
// followed by the class name), then the ids of the classes, then the ids of
// the functions.
template <typename Sink, size_t E, size_t C, size_t F>
constexpr void put_module_record(Sink& sink, std::string_view doc,
                                 const std::array<std::string_view, E>& exceptions,
                                 const std::array<std::string_view, C>& classes,
                                 const std::array<FunctionDesc, F>& functions) {
  sink.put(R"({"doc":)");
  put_json_string(sink, doc);
  sink.put(R"(,"id":)");
  put_json_id(sink, api_id());
  sink.put(R"(,"incomplete":false,"members":[)");
  bool first = true;
  auto separate = [&] {
    if (!first) sink.put(',');
    first = false;
  };
  for (std::string_view name : exceptions) {
    separate();
    sink.put('"');
    sink.put(kApiModuleName);
    sink.put(name);  // class names need no escaping
    sink.put('"');
  }
  for (std::string_view name : classes) {
    separate();
    put_json_id(sink, api_id(name));
  }
  for (const FunctionDesc& fn : functions) {
    separate();
    put_json_id(sink, api_id(fn.name));
  }
  sink.put(R"(],"name":)");
  put_json_string(sink, kApiModuleName);
  sink.put(R"(,"type":"module"})");
}

// The exported bytes of the record that `Writer` writes: the length, then the
// JSON text.
template <typename Writer>
constexpr auto make_api_record() {
  constexpr size_t n = written_size<Writer>();
  static_assert(n <= UINT32_MAX, "record too long for its length field");
  BufferSink<n> text;
  Writer::write(text);
  std::array<unsigned char, 4 + n> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
  for (size_t i = 0; i < n; ++i) out[4 + i] = static_cast<unsigned char>(text.data[i]);
  return out;
}

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_API_RECORD_H_
