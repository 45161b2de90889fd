// Arbitrary bytes through the macro document reader and, when they decode,
// the command conversion with a registry of a few fake kinds whose
// constructors parse their raw maps like real ones: nothing may crash, leak
// or hang, and what reaches a constructor always has the raw maps' shape.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/commands/core/base_command.h"
#include "internal/commands/core/property_parser.h"
#include "internal/commands/core/raw.h"
#include "internal/registry/registry.h"
#include "internal/utils/logger.h"
#include "pkg/macro/convert.h"
#include "pkg/macro/macro_dto.h"

namespace {

using types::Value;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool IsText(const types::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  return it != map.end() && it->second.IsString();
}

// Exactly "name", "type" and "source"; the source exactly its four keys.
void CheckRawProperty(const core::RawProperty& raw) {
  Check(raw.size() == 3 && IsText(raw, core::kRawName) && IsText(raw, core::kRawType));
  auto source = raw.find(std::string(core::kRawSource));
  Check(source != raw.end() && source->second.IsMap());
  const types::ValueMap& s = *source->second.AsMap();
  Check(s.size() == 4 && IsText(s, core::kRawSourceType) && s.contains(std::string(core::kRawSourceValue)) &&
        IsText(s, core::kRawSourceCommandID) && IsText(s, core::kRawSourcePropertyPath));
}

// Error texts go into JSON log lines: they must stay valid UTF-8.
void CheckUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    Check(n != 0 && i + n <= text.size());
    for (size_t k = 1; k < n; ++k) Check((static_cast<unsigned char>(text[i + k]) >> 6) == 0x2);
    i += n;
  }
}

class FakeCommand : public core::BaseCommand {
 public:
  FakeCommand(const std::string& id, const std::string& name, std::string type, types::ErrorConfig config,
              types::PropertyMap properties)
      : core::BaseCommand(id, name, std::move(type), std::move(config)), properties_(std::move(properties)) {}

 private:
  types::PropertyMap properties_;
};

registry::CommandCreator Kind(std::string type, std::vector<types::PropertyDefinition> definitions) {
  return [type, parser = core::PropertyParser(definitions)](
             const std::string& id, const std::string& name, const core::RawProperties& raw, types::ErrorConfig config,
             const core::RawInputValues& inputs) -> base::Result<std::shared_ptr<types::Command>> {
    Check(raw.has_value());
    for (const auto& property : *raw) CheckRawProperty(property);
    for (const auto& input : inputs) {
      Check(input.size() == 3 && IsText(input, core::kRawInputID) && IsText(input, core::kRawInputName));
      const Value& list = input.at(std::string(core::kRawInputProperties));
      Check(list.IsList());
      for (const Value& item : *list.AsList()) {
        Check(item.IsMap());
        CheckRawProperty(*item.AsMap());
        (void)core::ParseProperty(*item.AsMap());  // a bad argument property is dropped, not fatal
      }
    }
    auto parsed = parser.ParseAndValidate(raw);
    if (!parsed) return base::Fail(base::Wrapf(std::move(parsed.error()), "invalid {} command properties: ", type));
    return std::make_shared<FakeCommand>(id, name, type, std::move(config), std::move(*parsed));
  };
}

const registry::Registry& FakeRegistry() {
  // Never destroyed, like the process-wide registry.
  static const registry::Registry* instance = [] {
    auto* r = new registry::Registry();
    const std::vector<types::PropertySourceType> any = {"static", "reference", "variable"};
    (void)r->Register("click",
                      Kind("click", {{"x", "number", true, Value(), any}, {"y", "number", true, Value(), any}}));
    (void)r->Register("label", Kind("label", {}));
    (void)r->Register("log", Kind("log", {{"message", "string", false, Value(""), {"static"}}}));
    (void)r->Register("wait", Kind("wait", {{"duration", "float", false, Value(1.0), any}}));
    (void)r->Register("subroutineCall", Kind("subroutineCall", {{"subroutineId", "string", true, Value(), any}}));
    return r;
  }();
  return *instance;
}

void Convert(const std::vector<macro::CommandDTO>& commands) {
  static const auto* logger = new internal::utils::Logger();  // writes nowhere
  auto converted = macro::ConvertCommands(commands, *logger, FakeRegistry());
  if (!converted) {
    CheckUtf8(converted.error().What());
    return;
  }
  Check(converted->size() == commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    Check((*converted)[i] != nullptr && (*converted)[i]->ID() == commands[i].ID);
    auto config = (*converted)[i]->GetErrorConfig();
    Check(config != nullptr && config->RetryInterval.count() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto macro = macro::DecodeMacro(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!macro) {
    CheckUtf8(macro.error().What());
    return 0;
  }
  Convert(macro->Commands);
  for (const auto& [key, commands] : macro->Subroutines) Convert(commands);
  return 0;
}
