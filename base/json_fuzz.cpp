// Arbitrary bytes through the parser and a record reader with every field
// kind, nested lists and maps: nothing may crash, leak or hang, and every
// error text stays printable and short.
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
                return base::json::ReadList(
                    n, "Item.children", &out->children,
                    [&](const base::json::Node& c, Item* child) { return ReadItem(c, child, depth + 1); });
              })
      .Custom("tags",
              [&](const base::json::Node& n) {
                out->tags.clear();
                return base::json::ReadMap(n, "Item.tags", [&](const std::string& k, const base::json::Node& v) {
                  out->tags.emplace_back(k, std::string(v.KindName()));
                  // A path built from the document's own keys, as callers
                  // build them for nested records.
                  if (v.kind == base::json::Node::Kind::kArray) {
                    return base::Status(base::Fail(base::json::MismatchError(v, "Item.tags[" + k + "]", "object")));
                  }
                  return base::Ok();
                });
              })
      .Read(node);
}

// Error texts end up in JSON log lines and the UI, so they must be short,
// valid UTF-8 and free of anything that acts rather than shows (control
// characters, the input's raw bytes): Excerpt leaves such a text as it is.
void CheckPrintableAndShort(const base::Error& error) {
  const std::string& text = error.What();
  if (text.size() > 400) __builtin_trap();
  if (base::json::Excerpt(text, text.size()) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = base::json::Parse(text);
  if (!doc) {
    CheckPrintableAndShort(doc.error());
    return 0;
  }
  Item item;
  auto status = ReadItem(*doc, &item, 0);
  if (!status) CheckPrintableAndShort(status.error());
  if (doc->kind == base::json::Node::Kind::kArray) {
    std::vector<Item> items;
    auto listed = base::json::ReadList(*doc, "items", &items,
                                       [](const base::json::Node& n, Item* it) { return ReadItem(n, it, 0); });
    if (!listed) CheckPrintableAndShort(listed.error());
  }
  return 0;
}
