// The translation of a saved macro (its flow graph and those of its
// subroutines) into the engine's macro document, the answer of
// "/api/macros/<id>/execute".
//
// Our rules:
//  - A program is the chain from the graph's start block to its end block
//    along the edges (the first edge leaving a block, in edge order). Input
//    blocks stand outside the chain and give no command.
//  - Each configured block becomes one command from its executionConfig:
//    the command's id is the block's id, its type and name those of the
//    executionConfig, its properties translated one by one (below), its
//    error_config carried over (action, target as "target_command_id",
//    whole-number retries). A screenshot block becomes a capture_screenshot
//    command without properties.
//  - A conditional group becomes, in order: one jump_if per rule branch
//    (id "<rule id>-test", the rule's comparison, jumping to the rule's
//    label), a jump_to the default branch (id: the head's id), then each
//    rule branch as a label (the rule's id), its blocks and a jump_to the
//    group's end (id "<rule id>-done"), then the default branch as a label
//    (its id) and its blocks, and last the group's end as a label (the join
//    block's id). Nested groups follow the same rule inside their branch.
//  - A loop group becomes: for a counter loop a counter createVariable
//    (id: the loop's id, variable "<loop id>-counter", 0); the loop-start
//    label (the loop-start block's id); the loop's blocks; a label
//    "<loop id>-next"; for a counter loop an incrementVariable by 1
//    ("<loop id>-count") and a jump_if ("<loop id>-repeat") back to the
//    loop-start label while the counter is below the loop's count, for an
//    infinite loop a jump_to ("<loop id>-repeat") back; last the loop-end
//    label (the loop-end block's id). "Exit loop" jumps to the loop-end
//    label, "start loop over" to "<loop id>-next"; their "if" forms are
//    jump_if commands with the block's comparison.
//  - A subroutine block becomes a subroutineCall (id: the block's id) whose
//    subRoutineId is the called subroutine's identifier and whose input
//    values are the called subroutine's input blocks: each property with the
//    value the caller saved for it (same input block, same property name),
//    else the input's default value. Every subroutine of the macro is its
//    own command list under its decimal identifier.
//  - Property sources: "static" keeps its value (a null value is left out,
//    so the engine's default applies); "reference" keeps its block and
//    output; a variable ("var-" block) is read as that variable block's
//    "value" output, except the target of a variable operation, which names
//    the variable; an input ("input-" block) stays an argument inside a
//    subroutine and becomes the input's default value in the main program,
//    which no caller fills.
//  - Image assets: every find_object's template image (its library image's
//    identifier) is listed once in "assets" with the library record's name,
//    its URL and the MD5 of its file; templatePath carries the identifier as
//    decimal text.
// A graph that breaks these rules (a chain that never reaches its end, a
// block without execution settings, a loop exit outside a loop, a missing
// subroutine or image) is refused with a message naming the block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "standin/json_util.h"

namespace standin {

struct AssetRecord {
  std::string name;
  std::string url;
  std::string hash;
};

// The image library's record of an image identifier, or nothing.
using AssetLookup = std::function<std::optional<AssetRecord>(int64_t id)>;

struct SubroutineGraph {
  uint64_t id = 0;
  std::string name;
  Json blocks;  // {"nodes": [...], "edges": [...]}
};

struct MacroGraph {
  uint64_t id = 0;
  std::string name;
  std::string description;
  std::string target_device;
  Json blocks;
  std::vector<SubroutineGraph> subroutines;
};

// The macro document with "name", "description", "target_device",
// "commands", "assets", "subroutines" and "id".
base::Result<Json> TranslateMacro(const MacroGraph& macro, const AssetLookup& assets);

}  // namespace standin
