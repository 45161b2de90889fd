// What the build recorded about itself: the source revision, its commit
// time, whether the work tree had changes, and the program version.
#pragma once

#include <string_view>

namespace internal::utils {

// The commit's full hash; empty when built outside a git checkout.
std::string_view BuildRevision();
// The commit time in ISO 8601 (git's %cI); empty without a revision.
std::string_view BuildTime();
// Whether the work tree differed from the commit.
bool BuildModified();
// The program version set at build time (BRINDLE_VERSION).
std::string_view ProgramVersion();

}  // namespace internal::utils
