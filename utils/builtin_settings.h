// What the build puts into the workbench: its settings file and version
// (cmake/settings.cmake generates the definitions).
#pragma once

#include <string_view>

namespace utils {

// The built-in "env.yaml".
std::string_view BuiltinEnvYaml();

// The program version set at build time: written in the start-up log,
// returned to the UI, part of the API client's user agent.
std::string_view ProgramVersion();

}  // namespace utils
