// The engine's text-valued kinds and storage codes. The kinds are plain texts,
// since the macro document carries texts beyond the known ones unchanged
// (error actions, property types); the constants hold the known values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace types {

// The kind of a command: a registry key.
using CommandType = std::string;

inline constexpr std::string_view kCommandClick = "click";
inline constexpr std::string_view kCommandLabel = "label";
// Built by the label constructor; such a command reports the type "label".
inline constexpr std::string_view kCommandEnd = "end";
inline constexpr std::string_view kCommandCreateVariable = "createVariable";
inline constexpr std::string_view kCommandDecrementVariable = "decrementVariable";
inline constexpr std::string_view kCommandIncrementVariable = "incrementVariable";
inline constexpr std::string_view kCommandFindObject = "find_object";
inline constexpr std::string_view kCommandOpenApp = "open_app";
inline constexpr std::string_view kCommandSwipe = "swipe";
inline constexpr std::string_view kCommandWait = "wait";
inline constexpr std::string_view kCommandJumpIf = "jump_if";
inline constexpr std::string_view kCommandCaptureScreenshot = "capture_screenshot";
inline constexpr std::string_view kCommandReadText = "read_text";
inline constexpr std::string_view kCommandInputText = "input_text";
inline constexpr std::string_view kCommandKeyPress = "key_press";
inline constexpr std::string_view kCommandJumpTo = "jump_to";
// The user's own numeric variable; not the same kind as "createVariable".
inline constexpr std::string_view kCommandUserCreateVariable = "create_variable";
inline constexpr std::string_view kCommandVariableOperation = "variable_operation";
inline constexpr std::string_view kCommandSubroutineCall = "subroutineCall";
inline constexpr std::string_view kCommandLog = "log";

// Every command kind, in registration order.
inline constexpr std::array<std::string_view, 20> kCommandTypes = {
    kCommandClick,
    kCommandLabel,
    kCommandEnd,
    kCommandCreateVariable,
    kCommandDecrementVariable,
    kCommandIncrementVariable,
    kCommandFindObject,
    kCommandOpenApp,
    kCommandSwipe,
    kCommandWait,
    kCommandJumpIf,
    kCommandCaptureScreenshot,
    kCommandReadText,
    kCommandInputText,
    kCommandKeyPress,
    kCommandJumpTo,
    kCommandUserCreateVariable,
    kCommandVariableOperation,
    kCommandSubroutineCall,
    kCommandLog,
};

using DeviceType = std::string;

// An Android emulator reached over ADB.
inline constexpr std::string_view kDeviceMobile = "mobile";
// The local desktop on one display.
inline constexpr std::string_view kDeviceDesktop = "desktop";

// The declared value type of a property.
using PropertyType = std::string;

inline constexpr std::string_view kPropertyNumber = "number";
inline constexpr std::string_view kPropertyFloat = "float";
inline constexpr std::string_view kPropertyString = "string";
// A text that may be absent.
inline constexpr std::string_view kPropertyOptionalString = "string?";
inline constexpr std::string_view kPropertyBoolean = "boolean";
inline constexpr std::string_view kPropertyImage = "image";
inline constexpr std::string_view kPropertyStringArray = "string_array";
// Only labels the defaults of some `find_object` definitions; the static
// value checks do not know it.
inline constexpr std::string_view kPropertyBool = "bool";

// Where a property's value comes from.
using PropertySourceType = std::string;

inline constexpr std::string_view kSourceStatic = "static";
inline constexpr std::string_view kSourceReference = "reference";
inline constexpr std::string_view kSourceVariable = "variable";
inline constexpr std::string_view kSourceArgument = "argument";
inline constexpr std::string_view kSourceDynamic = "dynamic";

// The level of a run-log entry.
using LogLevel = std::string;

inline constexpr std::string_view kLogDebug = "DEBUG";
inline constexpr std::string_view kLogInfo = "INFO";
inline constexpr std::string_view kLogUser = "USER";
inline constexpr std::string_view kLogOperation = "OPERATION";
inline constexpr std::string_view kLogWarn = "WARN";
inline constexpr std::string_view kLogError = "ERROR";

// What should happen when a command fails; carried, not acted on.
using ErrorAction = std::string;

inline constexpr std::string_view kErrorActionStop = "stop";

// The code stored beside every value in the store. It describes the value;
// nothing checks it against the value's kind.
using StorageType = int64_t;

inline constexpr StorageType kStorageAny = 0;              // subroutine arguments: any value
inline constexpr StorageType kStorageInt = 1;              // integer outputs and variables
inline constexpr StorageType kStorageFloat = 2;            // float variables
inline constexpr StorageType kStorageString = 3;           // text outputs
inline constexpr StorageType kStorageBool = 4;             // flags (and `open_app`'s status text)
inline constexpr StorageType kStorageImage = 5;            // a captured screenshot as PNG bytes
inline constexpr StorageType kStorageDetectedObjects = 6;  // the matches of `find_object`
inline constexpr StorageType kStorageBounds = 7;           // the scan area of `read_text` (an IntMap)

}  // namespace types
