// The bridge: one registry of the objects a program binds to its UI and their
// operations. The workbench's UI calls an operation by its qualified name
// ("AuthService.Login"); the inspector's by number: objects in bind order,
// each object's operations in ascending byte order of their names, numbered
// from 0 and running on across the objects. Operations the program hands the
// window as hooks are simply not bound, so they take no number. Both
// transports (the native window and the loopback HTTP one) deliver calls here.
//
// Arguments arrive as a JSON array and are decoded with the lenient reader;
// an operation answers one JSON value (null for none) or an error whose text
// reaches the UI as the call's rejection. Errors of the bridge itself:
//   "method 'X.Y' not registered" / "method '16' not registered"
//   "error parsing arguments: <why>"   (not an array, wrong count or kinds)
// A C++ exception escaping an operation becomes an error with its what().
// Bind before the window runs; calls may then come from any number of
// threads at once (the registry is not changed any more).
//
// Typed operations from C++ functions: see bind.h.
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
  // twice is a programming error (it throws std::logic_error), as is an
  // operation name used twice within one object.
  void Bind(std::string object, std::vector<Operation> operations);

  // "Object.Method"; `args_json` is the JSON text of the argument array
  // (empty text: no arguments).
  base::Result<Json> CallByName(std::string_view qualified_name, std::string_view args_json) const;
  // The inspector's numbering (see above).
  base::Result<Json> CallByNumber(int64_t number, std::string_view args_json) const;
  // The same with the arguments already parsed (the transports' form); a
  // null node means no arguments.
  base::Result<Json> CallByName(std::string_view qualified_name, const base::json::Node& args) const;
  base::Result<Json> CallByNumber(int64_t number, const base::json::Node& args) const;

  // Every bound operation in bind order, for the generated client and the
  // golden list: [{"object","name","number","params":[{"name","type"}],"result"}].
  Json Describe() const;

 private:
  struct Entry {
    std::string object;
    Operation operation;
  };
  const Entry* FindByName(std::string_view qualified_name) const;
  base::Result<Json> Invoke(const Entry& entry, const base::json::Node& args) const;

  std::vector<std::string> objects_;
  std::vector<Entry> entries_;  // in number order
};

}  // namespace webview
