#include "internal/platform/webview/bridge.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace webview {

namespace {

base::Error ParseError(std::string_view why) { return base::Errorf("error parsing arguments: {}", why); }

}  // namespace

void Bridge::Bind(std::string object, std::vector<Operation> operations) {
  if (std::find(objects_.begin(), objects_.end(), object) != objects_.end()) {
    throw std::logic_error("webview: object bound twice: " + object);
  }
  // Byte order of the names, whatever order the caller listed them in: the
  // numbers must not depend on how a binding was written.
  std::stable_sort(operations.begin(), operations.end(),
                   [](const Operation& a, const Operation& b) { return a.name < b.name; });
  for (size_t i = 1; i < operations.size(); ++i) {
    if (operations[i].name == operations[i - 1].name) {
      throw std::logic_error("webview: operation bound twice: " + object + "." + operations[i].name);
    }
  }
  objects_.push_back(object);
  for (auto& op : operations) entries_.push_back(Entry{object, std::move(op)});
}

const Bridge::Entry* Bridge::FindByName(std::string_view qualified_name) const {
  size_t dot = qualified_name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view object = qualified_name.substr(0, dot);
  std::string_view name = qualified_name.substr(dot + 1);
  for (const auto& e : entries_) {
    if (e.object == object && e.operation.name == name) return &e;
  }
  return nullptr;
}

base::Result<Json> Bridge::Invoke(const Entry& entry, const base::json::Node& args) const {
  static const base::json::Node kNoArgs = [] {
    base::json::Node n;
    n.kind = base::json::Node::Kind::kArray;
    return n;
  }();
  const base::json::Node& list = args.IsNull() ? kNoArgs : args;
  if (list.kind != base::json::Node::Kind::kArray) {
    return base::Fail(ParseError(base::json::MismatchError(list, "arguments", "array").What()));
  }
  const auto& op = entry.operation;
  if (list.items.size() != op.params.size()) {
    return base::Fail(ParseError(fmt::format("{}.{} takes {} arguments, received {}", entry.object, op.name,
                                             op.params.size(), list.items.size())));
  }
  if (!op.call) return base::Fail(base::Errorf("method '{}.{}' has no implementation", entry.object, op.name));
  try {
    return op.call(list);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("{}.{}: {}", entry.object, op.name, e.what()));
  } catch (...) {
    return base::Fail(base::Errorf("{}.{}: unknown exception", entry.object, op.name));
  }
}

base::Result<Json> Bridge::CallByName(std::string_view qualified_name, const base::json::Node& args) const {
  const Entry* e = FindByName(qualified_name);
  if (e == nullptr) return base::Fail(base::Errorf("method '{}' not registered", qualified_name));
  return Invoke(*e, args);
}

base::Result<Json> Bridge::CallByNumber(int64_t number, const base::json::Node& args) const {
  if (number < 0 || static_cast<uint64_t>(number) >= entries_.size()) {
    return base::Fail(base::Errorf("method '{}' not registered", number));
  }
  return Invoke(entries_[static_cast<size_t>(number)], args);
}

namespace {

base::Result<base::json::Node> ParseArgs(std::string_view args_json) {
  if (args_json.find_first_not_of(" \t\r\n") == std::string_view::npos) return base::json::Node{};
  auto node = base::json::ParseLimited(args_json, base::json::kMaxBridgeArgumentBytes, "bridge arguments");
  if (!node) return base::Fail(ParseError(node.error().What()));
  return node;
}

}  // namespace

base::Result<Json> Bridge::CallByName(std::string_view qualified_name, std::string_view args_json) const {
  // The name is checked first: an unknown method is the answer whatever the
  // arguments look like.
  if (FindByName(qualified_name) == nullptr) {
    return base::Fail(base::Errorf("method '{}' not registered", qualified_name));
  }
  auto args = ParseArgs(args_json);
  if (!args) return base::Fail(args.error());
  return CallByName(qualified_name, *args);
}

base::Result<Json> Bridge::CallByNumber(int64_t number, std::string_view args_json) const {
  if (number < 0 || static_cast<uint64_t>(number) >= entries_.size()) {
    return base::Fail(base::Errorf("method '{}' not registered", number));
  }
  auto args = ParseArgs(args_json);
  if (!args) return base::Fail(args.error());
  return CallByNumber(number, *args);
}

Json Bridge::Describe() const {
  Json list = Json::array();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    Json params = Json::array();
    for (const auto& p : e.operation.params) params.push_back(Json{{"name", p.name}, {"type", p.ts_type}});
    list.push_back(Json{{"object", e.object},
                        {"name", e.operation.name},
                        {"number", i},
                        {"params", std::move(params)},
                        {"result", e.operation.ts_result}});
  }
  return list;
}

}  // namespace webview
