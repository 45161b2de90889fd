// The bridge: one registry of the objects a program binds to its UI and their
// operations. The workbench's UI calls an operation by its qualified name
// ("AuthService.Login"); the inspector's by number: objects in bind order,
// each object's operations in name order, numbered from 0. Both transports
// (the native window and the loopback HTTP one) deliver calls here.
//
// Arguments arrive as the JSON text of an array and are decoded with the
// lenient reader; an operation answers one JSON value (null for none) or an
// error whose text reaches the UI as the call's rejection. An unknown name or
// number is answered with an error, never with silence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/platform/webview/ui_context.h"

namespace webview {

// A parameter as the generated TypeScript client declares it.
struct Param {
  std::string name;     // "email"
  std::string ts_type;  // "string", "number", "boolean", "any", "Record<string, any>", ...
};

struct Operation {
  std::string name;            // "Login"
  std::vector<Param> params;   // in call order
  std::string ts_result = "void";
  // `args` is the decoded argument array (an array node, possibly empty).
  std::function<base::Result<Json>(const base::json::Node& args)> call;
};

class Bridge {
 public:
  // Objects keep the order they are bound in; binding the same object name
  // twice is a programming error.
  void Bind(std::string object, std::vector<Operation> operations);

  // "Object.Method".
  base::Result<Json> CallByName(std::string_view qualified_name, std::string_view args_json) const;
  // The inspector's numbering (see above).
  base::Result<Json> CallByNumber(int64_t number, std::string_view args_json) const;

  // Every bound operation in bind order, for the generated client and the
  // golden list: [{"object","name","number","params":[{"name","type"}],"result"}].
  Json Describe() const;
};

}  // namespace webview
