// Text helpers of the settings checks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace blocks {

// Without leading and trailing white space (ASCII and Unicode spaces).
std::string TrimSpace(std::string_view text);

// The number of Unicode characters of a UTF-8 text; a byte that starts no
// valid sequence counts as one character.
size_t CountCharacters(std::string_view text);

}  // namespace blocks
