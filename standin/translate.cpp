/*
 * Turns a macro drawn as a graph of blocks into flat lists of commands, where branches and loops
 * become labels and jumps. TranslateMacro indexes the main graph and each subroutine as a Graph,
 * then runs one Translator over each. A Translator follows the edges from the start block to the
 * end block and appends commands as it goes, recursing into the chains inside conditionals and
 * loops. All translators share one asset list, so an image used in several graphs is listed once.
 * Graphs point into the caller's JSON, which must outlive the translation. The first error ends
 * the whole run and names the graph it arose in.
 */
#include "standin/translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace standin {

namespace {

// A reference whose target starts with this is read as a variable instead of a block; see
// Translator::Source.
constexpr std::string_view kVariablePrefix = "var-";

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Json StaticSource(Json value) { return Json{{"source_type", "static"}, {"value", std::move(value)}}; }

Json StaticProperty(std::string name, std::string type, Json value) {
  return Json{
      {"name", std::move(name)}, {"type", std::move(type)}, {"resolver_context", StaticSource(std::move(value))}};
}

// The shape shared by all commands. "properties" is a list even when empty, so readers need not
// test for it.
Json Command(std::string id, std::string type, std::string name, Json properties = Json::array()) {
  return Json{{"id", std::move(id)},
              {"type", std::move(type)},
              {"name", std::move(name)},
              {"properties", std::move(properties)}};
}

// A label does nothing but carry an id, which is what the "target_block_id" of a jump names.
Json Label(std::string id, std::string name) { return Command(std::move(id), "label", std::move(name)); }

Json JumpTo(std::string id, std::string name, std::string target) {
  return Command(std::move(id), "jump_to", std::move(name),
                 Json::array({StaticProperty("target_block_id", "string", std::move(target))}));
}

// One graph, indexed.
class Graph {
 public:
  // `what` names the graph in error texts. Absent "nodes" or "edges" count as empty, while any
  // other non-list is refused; a graph with no blocks fails later, when Program() finds no start
  // block.
  static base::Result<Graph> From(const Json& blocks, const std::string& what) {
    Graph g;
    const Json* nodes = Member(blocks, "nodes");
    const Json* edges = Member(blocks, "edges");
    if (nodes != nullptr && !nodes->is_array()) return base::Fail(what + ": \"nodes\" is not a list");
    if (edges != nullptr && !edges->is_array()) return base::Fail(what + ": \"edges\" is not a list");
    if (nodes != nullptr) {
      for (const Json& n : *nodes) {
        std::string id = TextOr(n, "id");
        if (id.empty()) return base::Fail(what + ": a block has no id");
        if (g.byId_.contains(id)) return base::Fail(fmt::format("{}: two blocks have the id {}", what, id));
        // Both containers hold pointers into `blocks`, so that JSON must neither move nor change
        // while the Graph is in use.
        g.byId_[id] = &n;
        g.order_.push_back(&n);
      }
    }
    if (edges != nullptr) {
      // Edge ends are not checked here. An edge without a source matches no block, since empty ids
      // are refused above; an unknown target is reported when the walk gets to it.
      for (const Json& e : *edges) g.edges_.emplace_back(TextOr(e, "source"), TextOr(e, "target"));
    }
    return g;
  }

  const Json* Node(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }
  // "First" means first in the node list, not first along the edges.
  const Json* FirstOfType(std::string_view type) const {
    for (const Json* n : order_) {
      if (TextOr(*n, "type") == type) return n;
    }
    return nullptr;
  }
  std::vector<const Json*> OfType(std::string_view type) const {
    std::vector<const Json*> out;
    for (const Json* n : order_) {
      if (TextOr(*n, "type") == type) out.push_back(n);
    }
    return out;
  }
  // Targets of the edges leaving `id`, in edge order.
  std::vector<std::string> Successors(const std::string& id) const {
    std::vector<std::string> out;
    for (const auto& [s, t] : edges_) {
      if (s == id) out.push_back(t);
    }
    return out;
  }

 private:
  std::map<std::string, const Json*> byId_;
  // Keeps the order of the node list, which the map, sorted by id, loses. FirstOfType and OfType
  // depend on it.
  std::vector<const Json*> order_;
  std::vector<std::pair<std::string, std::string>> edges_;
};

std::string TypeOf(const Json& node) { return TextOr(node, "type"); }
std::string IdOf(const Json& node) { return TextOr(node, "id"); }
const Json& DataOf(const Json& node) {
  // One shared empty object stands in for missing data, so callers can look up members without
  // testing first and the returned reference stays valid.
  static const Json kEmpty = Json::object();
  const Json* d = Member(node, "data");
  return d != nullptr && d->is_object() ? *d : kEmpty;
}
std::string LabelOf(const Json& node) { return TextOr(DataOf(node), "label"); }
// An empty object counts as no settings at all, unlike in BlockConfigOf, which accepts one.
const Json* ExecutionConfigOf(const Json& node) {
  const Json* c = Member(DataOf(node), "executionConfig");
  return c != nullptr && c->is_object() && !c->empty() ? c : nullptr;
}
const Json* BlockConfigOf(const Json& node) {
  const Json* c = Member(DataOf(node), "blockConfig");
  return c != nullptr && c->is_object() ? c : nullptr;
}

// Gives for example: block "Wait" (b7), or just: block b7 when there is no label.
std::string Describe(const Json& node) {
  std::string label = LabelOf(node);
  if (label.empty()) return fmt::format("block {}", IdOf(node));
  return fmt::format("block \"{}\" ({})", label, IdOf(node));
}

// The properties of an input block: name -> {type, default}.
struct InputProperty {
  std::string name;
  std::string type;
  Json defaultValue;
};

// Properties without a name are dropped, since nothing could refer to them. A missing type becomes
// "string" and a missing default becomes null.
std::vector<InputProperty> InputProperties(const Json& input) {
  std::vector<InputProperty> out;
  const Json* config = BlockConfigOf(input);
  const Json* props = config != nullptr ? Member(*config, "properties") : nullptr;
  if (props == nullptr || !props->is_array()) return out;
  for (const Json& p : *props) {
    InputProperty ip;
    ip.name = TextOr(p, "name");
    ip.type = TextOr(p, "type", "string");
    const Json* d = Member(p, "defaultValue");
    ip.defaultValue = d != nullptr ? *d : Json(nullptr);
    if (!ip.name.empty()) out.push_back(std::move(ip));
  }
  return out;
}

// Good for a single Program() call, which moves the result out and leaves visited_ filled. The
// graph, the subroutine map and the lookup are held by reference and must outlive it.
class Translator {
 public:
  Translator(const Graph& graph, bool inSubroutine, const std::map<uint64_t, Graph>& subroutines,
             const AssetLookup& lookup, Json* assets, std::string what)
      : graph_(graph),
        inSubroutine_(inSubroutine),
        subroutines_(subroutines),
        lookup_(lookup),
        assets_(assets),
        what_(std::move(what)) {}

  // The start and end blocks yield no commands of their own; an edge straight from one to the
  // other gives an empty list.
  base::Result<Json> Program() {
    const Json* start = graph_.FirstOfType("start");
    const Json* end = graph_.FirstOfType("end");
    if (start == nullptr) return Fail("the graph has no start block");
    if (end == nullptr) return Fail("the graph has no end block");
    auto next = Next(*start);
    if (!next) return base::Fail(next.error());
    if (auto s = Walk(*next, IdOf(*end)); !s) return base::Fail(s.error());
    return std::move(out_);
  }

 private:
  std::unexpected<base::Error> Fail(const std::string& text) const { return base::Fail(what_ + ": " + text); }

  // The block after `node` on its chain.
  base::Result<std::string> Next(const Json& node) const {
    auto successors = graph_.Successors(IdOf(node));
    if (successors.empty()) return Fail(fmt::format("no edge leaves {}", Describe(node)));
    // Takes the first edge and ignores others, as a plain block has one way on. Branching is left
    // to EmitConditional, which reads all successors.
    return successors.front();
  }

  // Emits the chain from `from` up to, not including, `stop`.
  base::Status Walk(std::string from, const std::string& stop) {
    std::string current = std::move(from);
    while (current != stop) {
      const Json* node = graph_.Node(current);
      if (node == nullptr) return Fail(fmt::format("an edge leads to the missing block {}", current));
      // Each round adds a new id, so the walk must end. For a cycle from A to B and back, the
      // second arrival at A fails here. `stop` is not entered; whoever passed it deals with that
      // block.
      if (!visited_.insert(current).second) {
        return Fail(fmt::format("{} is reached twice: the chain does not lead to the end", Describe(*node)));
      }
      auto next = Emit(*node);
      if (!next) return base::Fail(next.error());
      // For a conditional or a loop, Emit has already written the whole group, and this is the
      // block behind it.
      current = *next;
    }
    return base::Ok();
  }

  // Writes the commands for one block and returns the id at which the chain goes on. Groups and
  // special blocks are picked out first; any other type must carry its command in its execution
  // settings.
  base::Result<std::string> Emit(const Json& node) {
    const std::string type = TypeOf(node);
    if (type == "conditional_start") return EmitConditional(node);
    if (type == "loop") return EmitLoop(node);
    if (type == "subroutine") {
      if (auto s = EmitSubroutineCall(node); !s) return base::Fail(s.error());
      return Next(node);
    }
    if (type == "capture_screenshot") {
      out_.push_back(Command(IdOf(node), "capture_screenshot", LabelOf(node)));
      return Next(node);
    }
    // Even an unconditional break needs an edge leaving it: the walk still has to reach the loop's
    // end block, although a run jumps away here.
    if (type == "loop_break" || type == "loop_continue" || type == "loop_break_if" || type == "loop_continue_if") {
      if (auto s = EmitLoopJump(node, type); !s) return base::Fail(s.error());
      return Next(node);
    }
    // An input block produces no command. Its properties are read where they are used: by Source()
    // in the main graph and by EmitSubroutineCall for a subroutine.
    if (type == "create_input") return Next(node);
    // These blocks are consumed by Program(), EmitConditional or EmitLoop. Meeting one on an
    // ordinary chain means an edge crosses the border of a group.
    if (type == "start" || type == "end" || type == "condition" || type == "default_condition" ||
        type == "conditional_end" || type == "loop_start" || type == "loop_end") {
      return Fail(fmt::format("{} of type {} stands outside its group", Describe(node), type));
    }
    auto command = CommandOf(node);
    if (!command) return base::Fail(command.error());
    out_.push_back(std::move(*command));
    return Next(node);
  }

  // The command of a configured block.
  base::Result<Json> CommandOf(const Json& node) {
    const Json* config = ExecutionConfigOf(node);
    if (config == nullptr || TextOr(*config, "type").empty()) {
      return Fail(fmt::format("{} has no execution settings: save its settings first", Describe(node)));
    }
    const std::string type = TextOr(*config, "type");
    // The command type comes from the settings, not from the block's own type; the label serves as
    // the name when the settings give none.
    Json command = Command(IdOf(node), type, TextOr(*config, "name", LabelOf(node)));
    auto properties = Properties(node, *config, type);
    if (!properties) return base::Fail(properties.error());
    command["properties"] = std::move(*properties);
    if (const Json* ec = Member(*config, "error_config"); ec != nullptr && ec->is_object()) {
      Json out = Json::object();
      out["action"] = TextOr(*ec, "action", "stop");
      // The target is renamed on the way, from "target_block_id" to "target_command_id". Like the
      // retry numbers, it is left out when not given, while "action" falls back to "stop".
      if (std::string target = TextOr(*ec, "target_block_id"); !target.empty()) out["target_command_id"] = target;
      if (auto retries = IntMember(*ec, "max_retries")) out["max_retries"] = *retries;
      if (auto delay = IntMember(*ec, "retry_delay")) out["retry_delay"] = *delay;
      command["error_config"] = std::move(out);
    }
    return command;
  }

  base::Result<Json> Properties(const Json& node, const Json& config, const std::string& type) {
    Json out = Json::array();
    const Json* props = Member(config, "properties");
    if (props == nullptr) return out;
    if (!props->is_array()) return Fail(fmt::format("{}: \"properties\" is not a list", Describe(node)));
    for (const Json& p : *props) {
      const std::string name = TextOr(p, "name");
      // In this one place the property means the variable itself instead of its value, which
      // Source() expresses differently.
      auto translated = Property(node, p, /*namesVariable=*/type == "variable_operation" && name == "variable");
      if (!translated) return base::Fail(translated.error());
      // A null is a property without a value. It is dropped, not reported, so required ones have
      // to be checked by the caller, as Comparison does.
      if (translated->is_null()) continue;
      if (type == "find_object" && name == "templatePath") {
        auto asset = TemplateAsset(node, *translated);
        if (!asset) return base::Fail(asset.error());
        *translated = std::move(*asset);
      }
      out.push_back(std::move(*translated));
    }
    return out;
  }

  // One property; null when it is left out (a static null).
  base::Result<Json> Property(const Json& node, const Json& p, bool namesVariable) {
    const std::string name = TextOr(p, "name");
    if (name.empty()) return Fail(fmt::format("{} has a property without a name", Describe(node)));
    Json out{{"name", name}, {"type", TextOr(p, "type", "string")}};
    static const Json kEmpty = Json::object();
    const Json* rc = Member(p, "resolver_context");
    // A missing or malformed context is read as an empty object, which Source() takes for a static
    // source with no value, so the property is left out.
    const Json& context = rc != nullptr && rc->is_object() ? *rc : kEmpty;
    auto source = Source(node, name, context, namesVariable);
    if (!source) return base::Fail(source.error());
    if (source->is_null()) return Json(nullptr);
    out["resolver_context"] = std::move(*source);
    return out;
  }

  // Translates where a value comes from. The result is null when a static source has no value, and
  // an error when the source cannot be resolved.
  base::Result<Json> Source(const Json& node, const std::string& name, const Json& context, bool namesVariable) {
    const std::string kind = TextOr(context, "source_type", "static");
    const std::string target = TextOr(context, "target_block_id");
    const std::string path = TextOr(context, "property_path");
    if (kind == "static") {
      const Json* value = Member(context, "value");
      if (value == nullptr) return Json(nullptr);
      return StaticSource(*value);
    }
    // Two spellings of a variable are accepted. A target of "var-x" becomes a reference with the
    // path "value", or, when the variable itself is meant, a variable source with "var-x" as both
    // target and path.
    if (kind == "variable" || (kind == "reference" && StartsWith(target, kVariablePrefix))) {
      if (target.empty()) return Fail(fmt::format("{}: {} names no variable", Describe(node), name));
      if (namesVariable) {
        return Json{{"source_type", "variable"}, {"target_block_id", target}, {"property_path", target}};
      }
      return Json{{"source_type", "reference"}, {"target_block_id", target}, {"property_path", "value"}};
    }
    if (kind == "argument") {
      // In a subroutine the argument stays symbolic, because each call brings its own values. The
      // main graph has no caller, so below the input's default is put in directly: an argument
      // whose default is 3 becomes a static 3.
      if (inSubroutine_) return Json{{"source_type", "argument"}, {"target_block_id", target}, {"property_path", path}};
      const Json* input = graph_.Node(target);
      if (input == nullptr || TypeOf(*input) != "create_input") {
        return Fail(fmt::format("{}: {} reads the missing input {}", Describe(node), name, target));
      }
      for (const InputProperty& ip : InputProperties(*input)) {
        if (ip.name == path) return StaticSource(ip.defaultValue);
      }
      return Fail(
          fmt::format("{}: {} reads the property \"{}\" that {} lacks", Describe(node), name, path, Describe(*input)));
    }
    if (kind == "reference") {
      if (target.empty()) return Fail(fmt::format("{}: {} names no block", Describe(node), name));
      // An empty path is passed on as it stands; just the target is required.
      return Json{{"source_type", "reference"}, {"target_block_id", target}, {"property_path", path}};
    }
    return Fail(fmt::format("{}: {} has the unknown source \"{}\"", Describe(node), name, kind));
  }

  // Checks the image id of a template property, records the image in the shared asset list and
  // returns the property rewritten.
  base::Result<Json> TemplateAsset(const Json& node, const Json& property) {
    const Json* value = Member(property["resolver_context"], "value");
    std::optional<int64_t> id;
    if (value != nullptr && value->is_string()) {
      try {
        size_t used = 0;
        long long v = std::stoll(value->get<std::string>(), &used);
        // The whole text must be a number: "12" gives 12, but "12px" uses 2 of 4 characters and
        // leaves the id unset. Text without digits or out of range throws, with the same outcome.
        if (used == value->get<std::string>().size()) id = v;
      } catch (...) {
      }
    } else if (value != nullptr) {
      id = IntOf(*value);
    }
    if (TextOr(property["resolver_context"], "source_type") != "static" || !id || *id < 1) {
      return Fail(fmt::format("{} has no template image", Describe(node)));
    }
    // The list is shared by all graphs, so a repeated image is neither looked up nor added again.
    const bool listed = std::any_of(assets_->begin(), assets_->end(), [&](const Json& a) { return a["id"] == *id; });
    if (!listed) {
      auto record = lookup_(*id);
      if (!record) {
        return Fail(
            fmt::format("{} uses the template image {}, which is not in the image library", Describe(node), *id));
      }
      assets_->push_back(Json{{"id", *id}, {"name", record->name}, {"url", record->url}, {"hash", record->hash}});
    }
    // The id always leaves as text, so a stored 12 and a stored "12" give the same property.
    return StaticProperty("templatePath", "string", fmt::format("{}", *id));
  }

  // The comparison of a condition-like block as jump_if properties.
  base::Result<Json> Comparison(const Json& node, const std::string& target) {
    const Json* config = ExecutionConfigOf(node);
    if (config == nullptr) {
      return Fail(fmt::format("{} has no execution settings: save its settings first", Describe(node)));
    }
    auto properties = Properties(node, *config, "condition");
    if (!properties) return base::Fail(properties.error());
    Json out = Json::array();
    // The operands are picked by name, so the result has a fixed order whatever the order in the
    // settings: left operand, operator, right operand, then the target added below.
    for (const char* wanted : {"leftOperand", "operator", "rightOperand"}) {
      bool found = false;
      for (const Json& p : *properties) {
        if (TextOr(p, "name") == wanted) {
          out.push_back(p);
          found = true;
        }
      }
      if (!found) return Fail(fmt::format("{} lacks its {}", Describe(node), wanted));
    }
    out.push_back(StaticProperty("target_block_id", "string", target));
    return out;
  }

  // Lays out all tests first, then the branches. With head c, rules r1 and r2 and default d:
  // r1-test, r2-test, a jump to d, label r1 with its chain and a jump to c-end, the same for r2,
  // label d with its chain, label c-end. Without a default, the jump after the tests goes to
  // c-end.
  base::Result<std::string> EmitConditional(const Json& head) {
    // The join block is found by its id, the head's id plus "-end", not by following edges.
    const std::string joinId = IdOf(head) + "-end";
    const Json* join = graph_.Node(joinId);
    if (join == nullptr || TypeOf(*join) != "conditional_end") {
      return Fail(fmt::format("{} has no end block {}", Describe(head), joinId));
    }
    std::vector<const Json*> rules;
    const Json* fallback = nullptr;
    // The order of the edges leaving the head is the order of the tests, so the earliest rule that
    // holds wins. A second default branch is refused as no branch.
    for (const std::string& id : graph_.Successors(IdOf(head))) {
      const Json* branch = graph_.Node(id);
      if (branch == nullptr) return Fail(fmt::format("an edge leads to the missing block {}", id));
      if (TypeOf(*branch) == "condition") {
        rules.push_back(branch);
      } else if (TypeOf(*branch) == "default_condition" && fallback == nullptr) {
        fallback = branch;
      } else {
        return Fail(fmt::format("{} leads to {}, which is no branch", Describe(head), Describe(*branch)));
      }
    }
    for (const Json* rule : rules) {
      // Branch blocks do not pass through Walk, so they are marked here; two edges to the same
      // rule are caught this way.
      if (!visited_.insert(IdOf(*rule)).second) return Fail(fmt::format("{} is reached twice", Describe(*rule)));
      auto properties = Comparison(*rule, IdOf(*rule));
      if (!properties) return base::Fail(properties.error());
      // The test needs an id of its own, because the rule's id goes to the label it jumps to.
      out_.push_back(Command(IdOf(*rule) + "-test", "jump_if", LabelOf(*rule), std::move(*properties)));
    }
    // Reached when no test has jumped.
    out_.push_back(JumpTo(IdOf(head), LabelOf(head), fallback != nullptr ? IdOf(*fallback) : joinId));
    for (const Json* rule : rules) {
      out_.push_back(Label(IdOf(*rule), LabelOf(*rule)));
      auto next = Next(*rule);
      if (!next) return base::Fail(next.error());
      if (auto s = Walk(*next, joinId); !s) return base::Fail(s.error());
      // Without this jump a finished branch would run on into the next one. The default branch
      // comes last and needs none.
      out_.push_back(JumpTo(IdOf(*rule) + "-done", LabelOf(*rule), joinId));
    }
    if (fallback != nullptr) {
      if (!visited_.insert(IdOf(*fallback)).second)
        return Fail(fmt::format("{} is reached twice", Describe(*fallback)));
      out_.push_back(Label(IdOf(*fallback), LabelOf(*fallback)));
      auto next = Next(*fallback);
      if (!next) return base::Fail(next.error());
      if (auto s = Walk(*next, joinId); !s) return base::Fail(s.error());
    }
    // Each branch walk stopped before the join without marking it, so it is entered once here,
    // after all branches.
    if (!visited_.insert(joinId).second) return Fail(fmt::format("{} is reached twice", Describe(*join)));
    out_.push_back(Label(joinId, LabelOf(*join)));
    return Next(*join);
  }

  // Prefers a block whose "parentId" names this loop, then falls back to the loop's id plus
  // "-start" or "-end". The result is null when neither is found.
  const Json* LoopChild(const Json& loop, std::string_view type) const {
    for (const Json* n : graph_.OfType(type)) {
      if (TextOr(*n, "parentId") == IdOf(loop)) return n;
    }
    return graph_.Node(IdOf(loop) + (type == "loop_start" ? "-start" : "-end"));
  }

  // Puts the test behind the body. A loop L that counts to 3 sets L-counter to 0, then come the
  // start label, the body, the label L-next, an increment, a jump back while the counter is below
  // 3, and the end label. The body runs with the counter at 0, 1 and 2. An infinite loop has a
  // plain jump back and no counter.
  base::Result<std::string> EmitLoop(const Json& loop) {
    const std::string id = IdOf(loop);
    const Json* first = LoopChild(loop, "loop_start");
    const Json* last = LoopChild(loop, "loop_end");
    if (first == nullptr || last == nullptr)
      return Fail(fmt::format("{} lacks its start or end block", Describe(loop)));
    const Json* config = ExecutionConfigOf(loop);
    // Stays so when the loop has no settings or does not name a type.
    std::string iteration = "infinite";
    std::optional<int64_t> count;
    if (config != nullptr) {
      if (const Json* props = Member(*config, "properties"); props != nullptr && props->is_array()) {
        for (const Json& p : *props) {
          const Json* rc = Member(p, "resolver_context");
          const Json* value = rc != nullptr ? Member(*rc, "value") : nullptr;
          if (TextOr(p, "name") == "iterationType" && value != nullptr && value->is_string()) {
            iteration = value->get<std::string>();
          }
          if (TextOr(p, "name") == "counter" && value != nullptr) count = IntOf(*value);
        }
      }
    }
    const bool counted = iteration == "counter";
    if (!counted && iteration != "infinite") {
      return Fail(fmt::format("{} has the unknown loop type \"{}\"", Describe(loop), iteration));
    }
    // As the body runs before the first test, a count of 0 could not be honoured, so it is
    // refused.
    if (counted && (!count || *count < 1)) {
      return Fail(fmt::format("{} counts to no whole number of at least 1", Describe(loop)));
    }
    // Derived from the loop's id, which gives nested loops separate counters.
    const std::string counter = id + "-counter";
    if (counted) {
      // Stands before the start label, so the jump back does not reset the counter, while entering
      // an inner loop again from an outer one does.
      out_.push_back(Command(id, "createVariable", LabelOf(loop),
                             Json::array({StaticProperty("variableName", "string", counter),
                                          StaticProperty("initialValue", "number", 0)})));
    }
    if (!visited_.insert(IdOf(*first)).second) return Fail(fmt::format("{} is reached twice", Describe(*first)));
    out_.push_back(Label(IdOf(*first), LabelOf(*first)));
    // Pushed for the body alone, so loops_.back() is the innermost loop while its blocks are
    // written. An error leaves the entry behind, which does no harm because the translation ends
    // there.
    loops_.push_back(Loop{id, IdOf(*last)});
    auto next = Next(*first);
    if (!next) return base::Fail(next.error());
    if (auto s = Walk(*next, IdOf(*last)); !s) return base::Fail(s.error());
    loops_.pop_back();
    // This is where loop_continue lands. It must come before the increment, or a continued round
    // would not be counted.
    out_.push_back(Label(id + "-next", LabelOf(loop)));
    if (counted) {
      out_.push_back(Command(id + "-count", "incrementVariable", LabelOf(loop),
                             Json::array({StaticProperty("variableName", "string", counter),
                                          StaticProperty("incrementValue", "number", 1)})));
      // The left operand is spelled out because StaticProperty would make it a literal. It reads
      // the counter through a variable source that has the name in "property_path" and an empty
      // target.
      out_.push_back(Command(
          id + "-repeat", "jump_if", LabelOf(loop),
          Json::array({Json{{"name", "leftOperand"},
                            {"type", "number"},
                            {"resolver_context",
                             {{"source_type", "variable"}, {"target_block_id", ""}, {"property_path", counter}}}},
                       StaticProperty("operator", "string", "<"), StaticProperty("rightOperand", "number", *count),
                       StaticProperty("target_block_id", "string", IdOf(*first))})));
    } else {
      out_.push_back(JumpTo(id + "-repeat", LabelOf(loop), IdOf(*first)));
    }
    if (!visited_.insert(IdOf(*last)).second) return Fail(fmt::format("{} is reached twice", Describe(*last)));
    out_.push_back(Label(IdOf(*last), LabelOf(*last)));
    // The chain goes on from the edge leaving the loop block itself, not from one leaving its end
    // block.
    return Next(loop);
  }

  base::Status EmitLoopJump(const Json& node, const std::string& type) {
    if (loops_.empty()) return Fail(fmt::format("{} lies outside a loop", Describe(node)));
    const Loop& loop = loops_.back();
    const bool exits = type == "loop_break" || type == "loop_break_if";
    // A break goes to the end label, behind the jump back; a continue goes to "-next", so counting
    // and the test still take place.
    const std::string target = exits ? loop.endLabel : loop.id + "-next";
    if (type == "loop_break" || type == "loop_continue") {
      out_.push_back(JumpTo(IdOf(node), LabelOf(node), target));
      return base::Ok();
    }
    // The conditional forms become one jump_if that goes to the same target when the comparison
    // holds and otherwise falls through.
    auto properties = Comparison(node, target);
    if (!properties) return base::Fail(properties.error());
    out_.push_back(Command(IdOf(node), "jump_if", LabelOf(node), std::move(*properties)));
    return base::Ok();
  }

  // Writes a call, not the subroutine's commands, so subroutines that call each other do not make
  // the translation recurse.
  base::Status EmitSubroutineCall(const Json& node) {
    const Json* config = BlockConfigOf(node);
    const Json* sid = config != nullptr ? Member(*config, "subroutineId") : nullptr;
    std::optional<int64_t> id;
    if (sid != nullptr && sid->is_string()) {
      try {
        size_t used = 0;
        long long v = std::stoll(sid->get<std::string>(), &used);
        if (used == sid->get<std::string>().size()) id = v;
      } catch (...) {
      }
    } else if (sid != nullptr) {
      id = IntOf(*sid);
    }
    // Also keeps the cast below from turning a negative id into a huge unsigned one.
    if (!id || *id < 1) return Fail(fmt::format("{} calls no subroutine", Describe(node)));
    auto it = subroutines_.find(static_cast<uint64_t>(*id));
    if (it == subroutines_.end()) {
      return Fail(fmt::format("{} calls the subroutine {}, which the macro does not have", Describe(node), *id));
    }
    // What the caller saved, by input block id and property name.
    std::map<std::pair<std::string, std::string>, const Json*> saved;
    if (const Json* values = config != nullptr ? Member(*config, "inputValues") : nullptr;
        values != nullptr && values->is_array()) {
      for (const Json& input : *values) {
        const Json* props = Member(input, "properties");
        if (props == nullptr || !props->is_array()) continue;
        // Holds pointers into the node's own JSON. If a property is saved twice, the later entry
        // wins.
        for (const Json& p : *props) saved[{TextOr(input, "id"), TextOr(p, "name")}] = &p;
      }
    }
    Json inputValues = Json::array();
    // The subroutine's present input blocks decide what is passed. Saved values for properties it
    // no longer has are dropped, and properties added since the call was saved get their defaults.
    for (const Json* input : it->second.OfType("create_input")) {
      Json props = Json::array();
      for (const InputProperty& ip : InputProperties(*input)) {
        auto found = saved.find({IdOf(*input), ip.name});
        Json property;
        if (found != saved.end()) {
          // Translated in the caller's setting: a saved argument becomes a default value in the
          // main graph, but stays an argument when the call stands in a subroutine.
          auto translated = Property(node, *found->second, false);
          if (!translated) return base::Fail(translated.error());
          property = std::move(*translated);
        }
        // Covers both a property that was not saved and one saved without a value.
        if (property.is_null()) property = StaticProperty(ip.name, ip.type, ip.defaultValue);
        props.push_back(std::move(property));
      }
      inputValues.push_back(Json{{"id", IdOf(*input)}, {"name", LabelOf(*input)}, {"properties", std::move(props)}});
    }
    Json command = Command(IdOf(node), "subroutineCall", LabelOf(node),
                           Json::array({StaticProperty("subRoutineId", "number", *id)}));
    command["inputValues"] = std::move(inputValues);
    out_.push_back(std::move(command));
    return base::Ok();
  }

  struct Loop {
    std::string id;
    std::string endLabel;
  };

  const Graph& graph_;
  const bool inSubroutine_;
  const std::map<uint64_t, Graph>& subroutines_;
  const AssetLookup& lookup_;
  // Owned by TranslateMacro and shared by its translators; this class just appends to it.
  Json* assets_;
  const std::string what_;
  Json out_ = Json::array();
  // Covers the whole graph, not one chain, so a block shared by two branches is refused as well as
  // a cycle.
  std::set<std::string> visited_;
  std::vector<Loop> loops_;
};

}  // namespace

base::Result<Json> TranslateMacro(const MacroGraph& macro, const AssetLookup& lookup) {
  auto main = Graph::From(macro.blocks, fmt::format("macro \"{}\"", macro.name));
  if (!main) return base::Fail(main.error());
  std::map<uint64_t, Graph> subs;
  // Kept beside the graphs because a Graph does not store its name, which the error texts below
  // need.
  std::map<uint64_t, std::string> names;
  for (const SubroutineGraph& s : macro.subroutines) {
    auto g = Graph::From(s.blocks, fmt::format("subroutine \"{}\"", s.name));
    if (!g) return base::Fail(g.error());
    subs.emplace(s.id, std::move(*g));
    names[s.id] = s.name;
  }

  Json assets = Json::array();
  Translator program(*main, false, subs, lookup, &assets, fmt::format("macro \"{}\"", macro.name));
  auto commands = program.Program();
  if (!commands) return base::Fail(commands.error());
  Json subroutines = Json::object();
  // Subroutines are translated in order of id, whether or not anything calls them, so an error in
  // an unused one also fails the macro.
  for (const auto& [id, graph] : subs) {
    Translator sub(graph, true, subs, lookup, &assets, fmt::format("subroutine \"{}\"", names[id]));
    auto list = sub.Program();
    if (!list) return base::Fail(list.error());
    // JSON keys are text, so subroutine 7 is stored under "7", while the calls carry the id as a
    // number.
    subroutines[fmt::format("{}", id)] = std::move(*list);
  }
  return Json{{"name", macro.name},
              {"description", macro.description},
              {"target_device", macro.target_device},
              {"commands", std::move(*commands)},
              {"assets", std::move(assets)},
              {"subroutines", std::move(subroutines)},
              {"id", macro.id}};
}

}  // namespace standin
