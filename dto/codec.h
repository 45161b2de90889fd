// How the records' .cpp files spell their JSON once for both directions:
// each record has one Visit function that names its keys in order, and a
// writer and a reader walk it. Only the record files include this.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto::codec {

using base::json::Node;

// Whether the writer leaves a key out: kEmpty drops an empty text or list,
// a zero number, a false flag, an absent reference and a null or empty
// object.
enum class Omit { kNever, kEmpty };

// Texts that hold an RFC 3339 time (the reader checks them).
struct TimeRef {
  std::string* text;
};
struct ConstTimeRef {
  const std::string* text;
};

// "2024-05-01T10:00:00Z", "2024-05-01T10:00:00.5+02:00".
bool IsRfc3339(std::string_view s);
// The zero time, written for a time that was never set.
inline constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

template <typename T>
concept Record = requires(const T& value, T* out, const Node& node) {
  { ToJson(value) } -> std::same_as<Json>;
  { ReadJson(node, out) } -> std::same_as<base::Status>;
};

class Writer {
 public:
  Json out = Json::object();

  void operator()(const char* key, const std::string& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v.empty()) return;
    out[key] = v;
  }
  void operator()(const char* key, bool v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && !v) return;
    out[key] = v;
  }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void operator()(const char* key, T v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v == 0) return;
    out[key] = v;
  }
  void operator()(const char* key, const Json& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && (v.is_null() || (v.is_structured() && v.empty()))) return;
    out[key] = v;
  }
  void operator()(const char* key, const std::vector<std::string>& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v.empty()) return;
    out[key] = Json::array();
    for (const std::string& s : v) out[key].push_back(s);
  }
  void operator()(const char* key, const std::vector<RawJson>& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v.empty()) return;
    out[key] = RawList(v);
  }
  void operator()(const char* key, const RawListMap& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v.empty()) return;
    Json object = Json::object();
    for (const auto& [name, list] : v) object[name] = RawList(list);
    out[key] = std::move(object);
  }
  template <Record T>
  void operator()(const char* key, const T& v, Omit = Omit::kNever) {
    out[key] = ToJson(v);
  }
  template <Record T>
  void operator()(const char* key, const std::vector<T>& v, Omit omit = Omit::kNever) {
    if (omit == Omit::kEmpty && v.empty()) return;
    Json list = Json::array();
    for (const T& item : v) list.push_back(ToJson(item));
    out[key] = std::move(list);
  }
  // Absent: null, or left out with kEmpty.
  template <typename T>
  void operator()(const char* key, const std::optional<T>& v, Omit omit = Omit::kNever) {
    if (!v) {
      if (omit == Omit::kNever) out[key] = nullptr;
      return;
    }
    (*this)(key, *v, Omit::kNever);
  }
  void operator()(const char* key, ConstTimeRef v, Omit = Omit::kNever) {
    out[key] = v.text->empty() ? std::string(kZeroTime) : *v.text;
  }

 private:
  static Json RawList(const std::vector<RawJson>& list) {
    Json array = Json::array();
    // Raw items were validated when read; a hand-made one that is not JSON
    // is kept as a text rather than lost.
    for (const RawJson& item : list) array.push_back(Json::parse(item.Text, nullptr, false));
    for (size_t i = 0; i < list.size(); ++i) {
      if (array[i].is_discarded()) array[i] = list[i].Text;
    }
    return array;
  }
};

// Each ReadValue takes null as "leave the field as it is".
base::Status ReadValue(const Node& n, const std::string& what, std::string* out);
base::Status ReadValue(const Node& n, const std::string& what, bool* out);
base::Status ReadValue(const Node& n, const std::string& what, int64_t* out);
base::Status ReadValue(const Node& n, const std::string& what, uint64_t* out);
base::Status ReadValue(const Node& n, const std::string& what, uint32_t* out);
// An object (or null, which stores null).
base::Status ReadValue(const Node& n, const std::string& what, Json* out);
base::Status ReadValue(const Node& n, const std::string& what, std::vector<std::string>* out);
base::Status ReadValue(const Node& n, const std::string& what, std::vector<RawJson>* out);
base::Status ReadValue(const Node& n, const std::string& what, RawListMap* out);
base::Status ReadValue(const Node& n, const std::string& what, TimeRef out);

template <Record T>
base::Status ReadValue(const Node& n, const std::string&, T* out) {
  return ReadJson(n, out);
}

template <Record T>
base::Status ReadValue(const Node& n, const std::string& what, std::vector<T>* out) {
  return base::json::ReadList(n, what, out, [](const Node& item, T* value) { return ReadJson(item, value); });
}

class Reader {
 public:
  explicit Reader(std::string record) : record_(record), reader_(std::move(record)) {}

  base::Status Read(const Node& node) const { return reader_.Read(node); }

  template <typename T>
  void operator()(const char* key, T& v, Omit = Omit::kNever) {
    reader_.Custom(key, [what = What(key), out = &v](const Node& n) { return ReadValue(n, what, out); });
  }
  // Null empties the reference; anything else fills it.
  template <typename T>
  void operator()(const char* key, std::optional<T>& v, Omit = Omit::kNever) {
    reader_.Custom(key, [what = What(key), out = &v](const Node& n) -> base::Status {
      if (n.IsNull()) {
        out->reset();
        return base::Ok();
      }
      T value = out->value_or(T{});
      auto status = ReadValue(n, what, &value);
      if (!status) return status;
      *out = std::move(value);
      return base::Ok();
    });
  }
  void operator()(const char* key, TimeRef v, Omit = Omit::kNever) {
    reader_.Custom(key, [what = What(key), v](const Node& n) { return ReadValue(n, what, v); });
  }

 private:
  std::string What(const char* key) const { return fmt::format("{}.{}", record_, key); }

  std::string record_;
  base::json::RecordReader reader_;
};

}  // namespace dto::codec

// The two functions of a record from its Visit function, which takes a
// visitor and the record (const for writing).
#define DTO_DEFINE_JSON(Type)                                      \
  Json ToJson(const Type& value) {                                 \
    codec::Writer writer;                                          \
    Visit(writer, value);                                          \
    return std::move(writer.out);                                  \
  }                                                                \
  base::Status ReadJson(const base::json::Node& node, Type* out) { \
    codec::Reader reader(#Type);                                   \
    Visit(reader, *out);                                           \
    return reader.Read(node);                                      \
  }

// Visit's head for a record: `v` is the visitor, `x` the record.
#define DTO_VISIT(Type)                                   \
  template <typename V, typename M>                       \
    requires std::is_same_v<std::remove_const_t<M>, Type> \
  void Visit(V& v, M& x)

// A time field for either visitor.
#define DTO_TIME(field)                                                    \
  [&]() {                                                                  \
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(x)>>) { \
      return dto::codec::ConstTimeRef{&x.field};                           \
    } else {                                                               \
      return dto::codec::TimeRef{&x.field};                                \
    }                                                                      \
  }()
