// TEMPORARY stand-in for the web-view layer, so that this tree builds and
// links before the layer's own implementation arrives; delete this file and
// this folder's CMakeLists.txt when it does. The bridge works (by name, by
// number, Describe); Run opens no window and answers an error.
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/window.h"

namespace webview {
namespace {

struct Entry {
  std::string object;
  Operation op;
};

struct Table {
  std::vector<std::string> objects;
  std::vector<Entry> entries;  // in number order
};

std::mutex& TablesMu() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::map<const Bridge*, Table>& Tables() {
  static auto* tables = new std::map<const Bridge*, Table>();
  return *tables;
}

base::Result<Json> Invoke(const Entry& e, std::string_view args_json) {
  base::json::Node args;
  args.kind = base::json::Node::Kind::kArray;
  if (!args_json.empty()) {
    auto parsed = base::json::Parse(args_json);
    if (!parsed) return base::Fail(base::Wrapf(parsed.error(), "error parsing arguments: "));
    args = std::move(*parsed);
  }
  return e.op.call(args);
}

}  // namespace

void Bridge::Bind(std::string object, std::vector<Operation> operations) {
  std::lock_guard lock(TablesMu());
  Table& t = Tables()[this];
  for (const auto& o : t.objects) {
    if (o == object) throw std::logic_error("object bound twice: " + object);
  }
  t.objects.push_back(object);
  std::sort(operations.begin(), operations.end(), [](const Operation& a, const Operation& b) { return a.name < b.name; });
  for (auto& op : operations) t.entries.push_back({object, std::move(op)});
}

base::Result<Json> Bridge::CallByName(std::string_view qualified_name, std::string_view args_json) const {
  Entry found;
  {
    std::lock_guard lock(TablesMu());
    const Table& t = Tables()[this];
    const Entry* hit = nullptr;
    for (const auto& e : t.entries) {
      if (e.object + "." + e.op.name == qualified_name) hit = &e;
    }
    if (hit == nullptr) return base::Fail(base::Errorf("method '{}' not registered", qualified_name));
    found = *hit;
  }
  return Invoke(found, args_json);
}

base::Result<Json> Bridge::CallByNumber(int64_t number, std::string_view args_json) const {
  Entry found;
  {
    std::lock_guard lock(TablesMu());
    const Table& t = Tables()[this];
    if (number < 0 || number >= static_cast<int64_t>(t.entries.size())) {
      return base::Fail(base::Errorf("method '{}' not registered", number));
    }
    found = t.entries[static_cast<size_t>(number)];
  }
  return Invoke(found, args_json);
}

Json Bridge::Describe() const {
  std::lock_guard lock(TablesMu());
  const Table& t = Tables()[this];
  Json out = Json::array();
  int64_t number = 0;
  for (const auto& e : t.entries) {
    Json params = Json::array();
    for (const auto& p : e.op.params) params.push_back({{"name", p.name}, {"type", p.ts_type}});
    out.push_back({{"object", e.object},
                   {"name", e.op.name},
                   {"number", number++},
                   {"params", std::move(params)},
                   {"result", e.op.ts_result}});
  }
  return out;
}

base::Status Run(const WindowOptions&, const Bridge&) {
  return base::Fail("the web-view layer is not built into this program yet");
}

}  // namespace webview
