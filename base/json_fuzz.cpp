// Arbitrary bytes through the parser and a record reader with every field
// kind, nested lists and maps: nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace {

struct Item {
  std::string id;
  int64_t count = 0;
  double weight = 0;
  bool on = false;
  const base::json::Node* value = nullptr;
  std::vector<Item> children;
  std::vector<std::pair<std::string, std::string>> tags;
};

base::Status ReadItem(const base::json::Node& node, Item* out, int depth) {
  return base::json::RecordReader("Item")
      .Text("id", &out->id)
      .Int("count", &out->count)
      .Float("weight", &out->weight)
      .Bool("on", &out->on)
      .Raw("value", &out->value)
      .Custom("children",
              [&](const base::json::Node& n) -> base::Status {
                if (depth > 8) return base::Ok();
                return base::json::ReadList(n, "Item.children", &out->children,
                                            [&](const base::json::Node& c, Item* child) {
                                              return ReadItem(c, child, depth + 1);
                                            });
              })
      .Custom("tags",
              [&](const base::json::Node& n) {
                out->tags.clear();
                return base::json::ReadMap(n, "Item.tags", [&](const std::string& k, const base::json::Node& v) {
                  out->tags.emplace_back(k, std::string(v.KindName()));
                  return base::Ok();
                });
              })
      .Read(node);
}

// Error texts end up in JSON log lines, so they must never carry the
// input's raw (possibly invalid) bytes.
void CheckAscii(const base::Error& error) {
  for (unsigned char c : error.What()) {
    if (c >= 0x80) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = base::json::Parse(text);
  if (!doc) {
    CheckAscii(doc.error());
    return 0;
  }
  Item item;
  auto status = ReadItem(*doc, &item, 0);
  if (!status) CheckAscii(status.error());
  if (doc->kind == base::json::Node::Kind::kArray) {
    std::vector<Item> items;
    auto listed = base::json::ReadList(*doc, "items", &items, [](const base::json::Node& n, Item* it) {
      return ReadItem(n, it, 0);
    });
    if (!listed) CheckAscii(listed.error());
  }
  return 0;
}
