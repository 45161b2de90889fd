// Saved macro graphs as the workbench writes them (blocks with their
// blockConfig and executionConfig), for the translation's tests: a linear
// macro, loops, a conditional and subroutine calls, each with the device
// commands a run of its translation must send.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "standin/json_util.h"

namespace standin::testing {

inline Json Context(std::string kind, Json value, Json target, Json path) {
  return Json{{"source_type", std::move(kind)},
              {"value", std::move(value)},
              {"target_block_id", std::move(target)},
              {"property_path", std::move(path)}};
}
inline Json Static(std::string name, std::string type, Json value) {
  return Json{{"name", std::move(name)},
              {"type", std::move(type)},
              {"resolver_context", Context("static", std::move(value), nullptr, nullptr)}};
}
// A value read from a create-variable block ("var-..."), as a selection writes it.
inline Json FromVariable(std::string name, std::string var) {
  return Json{{"name", std::move(name)},
              {"type", "number"},
              {"resolver_context", Context("variable", nullptr, std::move(var), "value")}};
}
// A value read from an input block ("input-...") property.
inline Json FromInput(std::string name, std::string input, std::string property) {
  return Json{{"name", std::move(name)},
              {"type", "number"},
              {"resolver_context", Context("argument", nullptr, std::move(input), std::move(property))}};
}

inline Json ErrorConfig() {
  return Json{{"target_block_id", nullptr}, {"max_retries", nullptr}, {"retry_delay", nullptr}, {"action", "stop"}};
}

inline Json Exec(std::string name, std::string type, Json properties, bool with_error_config = true) {
  Json out{{"name", std::move(name)}, {"type", std::move(type)}, {"properties", std::move(properties)}};
  if (with_error_config) out["error_config"] = ErrorConfig();
  return out;
}

class GraphBuilder {
 public:
  GraphBuilder() {
    Node("start", "start", "Start");
    Node("end", "end", "End");
  }
  // A block; `exec` null gives an empty executionConfig.
  GraphBuilder& Node(std::string id, std::string type, std::string label, Json exec = nullptr, Json block = nullptr,
                     std::string parent = "") {
    Json data{{"label", label},
              {"blockConfig", block.is_null() ? Json{{"isValid", true}} : std::move(block)},
              {"executionConfig", exec.is_null() ? Json::object() : std::move(exec)},
              {"branch", "root"}};
    Json n{{"id", std::move(id)},
           {"type", std::move(type)},
           {"position", {{"x", 0}, {"y", 0}}},
           {"data", std::move(data)}};
    if (!parent.empty()) {
      n["parentId"] = parent;
      n["extent"] = "parent";
    }
    nodes_.push_back(std::move(n));
    return *this;
  }
  GraphBuilder& Edge(const std::string& from, const std::string& to) {
    edges_.push_back(Json{{"id", "e" + from + "-" + to},
                          {"source", from},
                          {"target", to},
                          {"type", "edge-with-button"},
                          {"markerEnd", {{"type", "arrowclosed"}, {"color", "#9d3cff"}}},
                          {"className", "stroke-primary-600"},
                          {"style", {{"stroke", "#9d3cff"}}}});
    return *this;
  }
  // Edges along `ids` in order.
  GraphBuilder& Chain(const std::vector<std::string>& ids) {
    for (size_t i = 0; i + 1 < ids.size(); ++i) Edge(ids[i], ids[i + 1]);
    return *this;
  }
  GraphBuilder& Click(std::string id, int x, int y, std::string parent = "") {
    return Node(id, "click", "Tap " + id,
                Exec("Tap " + id, "click",
                     Json::array({Static("x", "number", x), Static("y", "number", y), Static("delay", "number", 0)})),
                nullptr, std::move(parent));
  }
  GraphBuilder& CreateVariable(std::string id, double value) {
    return Node(id, "create_variable", "Variable",
                Exec("Variable", "create_variable",
                     Json::array({Static("variableName", "string", id), Static("variableType", "string", "number"),
                                  Static("initialValue", "number", value)})),
                Json{{"id", id}, {"isValid", true}});
  }
  GraphBuilder& AddOne(std::string id, std::string var, std::string parent = "") {
    return Node(id, "variable_operation", "Count",
                Exec("Count", "variable_operation",
                     Json::array({Static("value", "number", 1),
                                  Json{{"name", "variable"},
                                       {"type", "string"},
                                       {"resolver_context", Context("variable", nullptr, var, nullptr)}},
                                  Static("operation", "string", "add")})),
                nullptr, std::move(parent));
  }
  // A condition-like block comparing a variable with a number.
  GraphBuilder& Compare(std::string id, std::string type, std::string var, std::string op, double right,
                        std::string parent = "") {
    return Node(id, type, "If " + id,
                Exec("If " + id, "condition",
                     Json::array({FromVariable("leftOperand", var), Static("rightOperand", "number", right),
                                  Static("operator", "string", op)}),
                     false),
                nullptr, std::move(parent));
  }
  GraphBuilder& Loop(std::string id, Json counter) {
    Node(id, "loop", "Loop",
         Exec("Loop", "loop",
              Json::array({Static("iterationType", "string", counter.is_null() ? "infinite" : "counter"),
                           Static("counter", "number", counter)})));
    Node(id + "-start", "loop_start", "Loop Start", nullptr, nullptr, id);
    Node(id + "-end", "loop_end", "Loop End", nullptr, nullptr, id);
    return *this;
  }

  Json Blocks() const { return Json{{"nodes", nodes_}, {"edges", edges_}}; }

 private:
  Json nodes_ = Json::array();
  Json edges_ = Json::array();
};

struct Fixture {
  std::string name;
  Json blocks;
  // The fake emulator's "input ..." commands after a run.
  std::vector<std::string> inputs;
};

// Taps, a key press and a swipe, one after the other.
inline Fixture Linear() {
  GraphBuilder g;
  g.Click("a", 10, 20)
      .Node("k", "key_press", "Enter",
            Exec("Enter", "key_press", Json::array({Static("duration", "number", 100), Static("key", "number", 66)})))
      .Node("w", "wait", "Pause", Exec("Pause", "wait", Json::array({Static("duration", "number", 1)})))
      .Node("s", "swipe", "Swipe",
            Exec("Swipe", "swipe",
                 Json::array({Static("startX", "number", 1), Static("startY", "number", 2), Static("endX", "number", 3),
                              Static("endY", "number", 4), Static("duration", "number", 100)})))
      .Node("shot", "capture_screenshot", "Shot")
      .Click("b", 30, 40)
      .Chain({"start", "a", "k", "w", "s", "shot", "b", "end"});
  return {"linear", g.Blocks(), {"input tap 10 20", "input keyevent 66", "input swipe 1 2 3 4 100", "input tap 30 40"}};
}

// A counter loop of three rounds that starts over in its second round
// before tapping, an endless loop that starts over until its exit test holds
// after two taps, and an endless loop left by a plain exit.
inline Fixture Loops() {
  GraphBuilder g;
  g.CreateVariable("var-k", 0)
      .CreateVariable("var-n", 0)
      .Loop("L1", 3)
      .AddOne("inc-k", "var-k", "L1")
      .Compare("skip", "loop_continue_if", "var-k", "==", 2, "L1")
      .Click("t1", 5, 5, "L1")
      .Loop("L2", nullptr)
      .Click("t2", 7, 7, "L2")
      .AddOne("inc-n", "var-n", "L2")
      .Compare("leave", "loop_break_if", "var-n", ">=", 2, "L2")
      .Node("again", "loop_continue", "Start Loop Over", nullptr, nullptr, "L2")
      .Loop("L3", nullptr)
      .Click("t3", 6, 6, "L3")
      .Node("out", "loop_break", "Exit Loop", nullptr, nullptr, "L3")
      .Chain({"start", "var-k", "var-n", "L1", "L2", "L3", "end"})
      .Chain({"L1-start", "inc-k", "skip", "t1", "L1-end"})
      .Chain({"L2-start", "t2", "inc-n", "leave", "again", "L2-end"})
      .Chain({"L3-start", "t3", "out", "L3-end"});
  return {"loops", g.Blocks(), {"input tap 5 5", "input tap 5 5", "input tap 7 7", "input tap 7 7", "input tap 6 6"}};
}

// Two rules and the default; the second rule holds (x = 5 > 3), then the
// block after the group; a nested conditional inside that branch takes its
// default.
inline Fixture Conditional() {
  GraphBuilder g;
  g.CreateVariable("var-x", 5)
      .Node("c", "conditional_start", "Conditional Start")
      .Compare("r1", "condition", "var-x", ">", 10)
      .Compare("r2", "condition", "var-x", ">", 3)
      .Node("d", "default_condition", "Default Rule")
      .Node("c-end", "conditional_end", "Conditional End")
      .Click("one", 1, 1)
      .Click("two", 2, 2)
      .Click("three", 3, 3)
      .Node("n", "conditional_start", "Inner")
      .Compare("n1", "condition", "var-x", "<", 0)
      .Node("nd", "default_condition", "Inner Default")
      .Node("n-end", "conditional_end", "Inner End")
      .Click("inner", 8, 8)
      .Click("after", 4, 4)
      .Chain({"start", "var-x", "c"})
      .Edge("c", "r1")
      .Edge("c", "r2")
      .Edge("c", "d")
      .Chain({"r1", "one", "c-end"})
      .Chain({"r2", "two", "n"})
      .Edge("n", "n1")
      .Edge("n", "nd")
      .Edge("n1", "n-end")
      .Chain({"nd", "inner", "n-end", "c-end"})
      .Chain({"d", "three", "c-end", "after", "end"});
  return {"conditional", g.Blocks(), {"input tap 2 2", "input tap 8 8", "input tap 4 4"}};
}

// A subroutine that taps at its input's x and y.
inline Json TapSubroutine() {
  GraphBuilder g;
  g.Node("input-a", "create_input", "Point", nullptr,
         Json{{"properties", Json::array({{{"id", "p1"}, {"name", "x"}, {"type", "number"}, {"defaultValue", 9}},
                                          {{"id", "p2"}, {"name", "y"}, {"type", "number"}, {"defaultValue", 9}}})},
              {"isValid", true}})
      .Node("tap", "click", "Tap",
            Exec("Tap", "click",
                 Json::array(
                     {FromInput("x", "input-a", "x"), FromInput("y", "input-a", "y"), Static("delay", "number", 0)})))
      .Edge("input-a", "start")
      .Chain({"start", "tap", "end"});
  return g.Blocks();
}

// The main graph: two calls of subroutine `sub`, the first with x given and
// y left to its default, the second with x from a variable.
inline Fixture Subroutine(uint64_t sub) {
  auto call = [&](Json values) {
    return Json{{"subroutineId", sub}, {"inputValues", std::move(values)}, {"isValid", true}};
  };
  auto value = [](std::string name, Json context) {
    return Json{{"name", std::move(name)}, {"type", "number"}, {"resolver_context", std::move(context)}};
  };
  GraphBuilder g;
  g.CreateVariable("var-v", 40)
      .Node("call1", "subroutine", "Tap at", nullptr,
            call(Json::array({{{"id", "input-a"},
                               {"name", "Point"},
                               {"properties", Json::array({value("x", Context("static", 30, nullptr, nullptr))})}}})))
      .Node("call2", "subroutine", "Tap at", nullptr,
            call(Json::array({{{"id", "input-a"},
                               {"name", "Point"},
                               {"properties", Json::array({value("x", Context("variable", nullptr, "var-v", "value")),
                                                           value("y", Context("static", 41, nullptr, nullptr))})}}})))
      .Chain({"start", "var-v", "call1", "call2", "end"});
  return {"subroutine", g.Blocks(), {"input tap 30 9", "input tap 40 41"}};
}

}  // namespace standin::testing
