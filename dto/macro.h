// Macros, subroutines and their requests as the server sends and takes
// them. A graph travels as the loose JSON object under "blocks" (the flow
// model reads it when it needs to); a translated macro keeps its commands
// undecoded for the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto {

struct SubRoutine {
  uint64_t ID = 0;
  std::string Name;
  std::string Description;
  Json Blocks;  // its own flow graph; null when the server sent none
  std::string MacroType;
  friend bool operator==(const SubRoutine&, const SubRoutine&) = default;
};

struct Macro {
  Json Blocks;
  std::string Name;
  std::string Description;
  std::string TargetDevice;  // "mobile" or "desktop"
  uint32_t ID = 0;
  std::optional<uint64_t> CategoryID;
  std::optional<std::string> CategoryName;
  std::vector<SubRoutine> Subroutines;
  std::string MacroType;  // "program", "subroutine" or "loop"
  std::optional<uint64_t> MarketplaceID;
  bool IsOwned = false;
  friend bool operator==(const Macro&, const Macro&) = default;
};

// The server's translation of a macro: the engine's macro document plus the
// macro's identifier. Commands and assets stay undecoded.
struct MacroExecution {
  std::string Name;
  std::string Description;
  std::string TargetDevice;
  std::vector<RawJson> Commands;
  std::vector<RawJson> Assets;
  RawListMap Subroutines;  // subroutine identifier in decimal -> its commands
  uint32_t ID = 0;
  friend bool operator==(const MacroExecution&, const MacroExecution&) = default;
};

struct CreateMacroRequest {
  std::string Name;
  std::string Description;
  std::string TargetDevice;
  std::optional<std::string> AIInstructions;
  std::optional<uint64_t> CategoryID;
  friend bool operator==(const CreateMacroRequest&, const CreateMacroRequest&) = default;
};

struct UpdateMacroRequest {
  Json Blocks;
  std::string Name;
  std::string Description;
  friend bool operator==(const UpdateMacroRequest&, const UpdateMacroRequest&) = default;
};

struct GetMacrosDto {
  std::string Name;
  std::string Description;
  std::string Sort;
  int64_t Page = 0;
  int64_t PageSize = 0;
  friend bool operator==(const GetMacrosDto&, const GetMacrosDto&) = default;
};

struct PaginatedMacrosDto {
  std::vector<Macro> Rows;
  int64_t Page = 0;
  int64_t PageSize = 0;
  int64_t TotalPages = 0;
  int64_t TotalRows = 0;
  friend bool operator==(const PaginatedMacrosDto&, const PaginatedMacrosDto&) = default;
};

struct MacroCategoryDto {
  uint64_t ID = 0;
  std::string Name;
  std::string Description;
  friend bool operator==(const MacroCategoryDto&, const MacroCategoryDto&) = default;
};

// The macro identifier goes into the request's path, never its body.
struct CreateSubroutineRequest {
  uint32_t MacroID = 0;
  std::string Name;
  std::string Description;
  std::optional<std::string> AIInstructions;
  friend bool operator==(const CreateSubroutineRequest&, const CreateSubroutineRequest&) = default;
};

struct RenameSubroutineRequest {
  std::string Name;
  friend bool operator==(const RenameSubroutineRequest&, const RenameSubroutineRequest&) = default;
};

struct ChatWithMacroRequest {
  std::vector<std::string> Messages;
  uint32_t MacroID = 0;
  friend bool operator==(const ChatWithMacroRequest&, const ChatWithMacroRequest&) = default;
};

struct ChatWithMacroResponse {
  std::string Message;
  friend bool operator==(const ChatWithMacroResponse&, const ChatWithMacroResponse&) = default;
};

DTO_DECLARE_JSON(SubRoutine)
DTO_DECLARE_JSON(Macro)
DTO_DECLARE_JSON(MacroExecution)
DTO_DECLARE_JSON(CreateMacroRequest)
DTO_DECLARE_JSON(UpdateMacroRequest)
DTO_DECLARE_JSON(GetMacrosDto)
DTO_DECLARE_JSON(PaginatedMacrosDto)
DTO_DECLARE_JSON(MacroCategoryDto)
DTO_DECLARE_JSON(CreateSubroutineRequest)
DTO_DECLARE_JSON(RenameSubroutineRequest)
DTO_DECLARE_JSON(ChatWithMacroRequest)
DTO_DECLARE_JSON(ChatWithMacroResponse)

}  // namespace dto
