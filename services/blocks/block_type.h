// Block types of the flow graph: the node type keys that the block editor
// canvas and the server share, with the display names that label new blocks.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace blocks {

// A node's type key. A plain text: graphs may carry keys we do not know.
using BlockType = std::string;

inline constexpr std::string_view kBlockClick = "click";
inline constexpr std::string_view kBlockCaptureScreenshot = "capture_screenshot";
inline constexpr std::string_view kBlockFindObject = "find_object";
inline constexpr std::string_view kBlockReadText = "read_text";
inline constexpr std::string_view kBlockInputText = "input_text";
inline constexpr std::string_view kBlockSwipe = "swipe";
inline constexpr std::string_view kBlockConditionalStart = "conditional_start";
inline constexpr std::string_view kBlockCondition = "condition";
inline constexpr std::string_view kBlockDefaultCondition = "default_condition";
inline constexpr std::string_view kBlockConditionalEnd = "conditional_end";
inline constexpr std::string_view kBlockLoop = "loop";
inline constexpr std::string_view kBlockLoopStart = "loop_start";
inline constexpr std::string_view kBlockLoopEnd = "loop_end";
inline constexpr std::string_view kBlockLoopBreak = "loop_break";
inline constexpr std::string_view kBlockStart = "start";
inline constexpr std::string_view kBlockEnd = "end";
inline constexpr std::string_view kBlockWait = "wait";
inline constexpr std::string_view kBlockOpenApp = "open_app";
inline constexpr std::string_view kBlockKeyPress = "key_press";
inline constexpr std::string_view kBlockCreateVariable = "create_variable";
inline constexpr std::string_view kBlockCreateInput = "create_input";
inline constexpr std::string_view kBlockVariableOperation = "variable_operation";
inline constexpr std::string_view kBlockLoopBreakIf = "loop_break_if";
inline constexpr std::string_view kBlockLoopContinue = "loop_continue";
inline constexpr std::string_view kBlockLoopContinueIf = "loop_continue_if";
inline constexpr std::string_view kBlockSubroutine = "subroutine";
inline constexpr std::string_view kBlockLog = "log";

struct BlockTypeInfo {
  std::string_view Key;
  std::string_view DisplayName;
};

// The 27 block types in the order of the display-name table.
inline constexpr std::array<BlockTypeInfo, 27> kBlockTypes = {{
    {kBlockClick, "Click Action"},
    {kBlockCaptureScreenshot, "Capture Screenshot"},
    {kBlockFindObject, "Find Object Action"},
    {kBlockReadText, "Read Text Action"},
    {kBlockInputText, "Input Text Action"},
    {kBlockSwipe, "Swipe Action"},
    {kBlockConditionalStart, "Conditional"},
    {kBlockCondition, "Condition"},
    {kBlockDefaultCondition, "Default Condition"},
    {kBlockConditionalEnd, "Conditional End"},
    {kBlockLoop, "Loop"},
    {kBlockLoopStart, "Loop Start"},
    {kBlockLoopEnd, "Loop End"},
    {kBlockLoopBreak, "Exit Loop"},
    {kBlockStart, "Start"},
    {kBlockEnd, "End"},
    {kBlockWait, "Wait"},
    {kBlockOpenApp, "Open App"},
    {kBlockKeyPress, "Key Press"},
    {kBlockCreateVariable, "Create Variable"},
    {kBlockCreateInput, "Input"},
    {kBlockVariableOperation, "Variable Operation"},
    {kBlockLoopBreakIf, "Exit Loop If"},
    {kBlockLoopContinue, "Start Loop Over"},
    {kBlockLoopContinueIf, "Start Loop Over If"},
    {kBlockSubroutine, "Subroutine"},
    {kBlockLog, "Log"},
}};

// The label a newly inserted block of this type gets; empty for a key
// outside the table.
std::string_view DisplayName(std::string_view type);

}  // namespace blocks
