// Node and branch identifiers of the flow graph. Some identifier texts carry
// meaning: a setting that refers to an "input-" node reads an input argument,
// one that refers to a "var-" node reads a variable.
#pragma once

#include <string>
#include <string_view>

namespace blocks {

inline constexpr std::string_view kVariableIDPrefix = "var-";
inline constexpr std::string_view kInputIDPrefix = "input-";
// The fixed nodes of every graph.
inline constexpr std::string_view kStartNodeID = "start";
inline constexpr std::string_view kEndNodeID = "end";
// Children of a loop node and the join node of a conditional are named after
// their owner: owner id + suffix.
inline constexpr std::string_view kLoopStartSuffix = "-start";
inline constexpr std::string_view kGroupEndSuffix = "-end";

// The branch path of the top level; nested branches append "-" + a branch id.
inline constexpr std::string_view kRootBranch = "root";
inline constexpr std::string_view kBranchIDAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A random version-4 UUID, 36 lower-case characters.
std::string NewUUID();

// Four characters from kBranchIDAlphabet.
std::string GenerateBranchID();

}  // namespace blocks
