// Small text helpers the programs share. ASCII only: the texts they work on
// (program names, protocol words, command output) are ASCII, and the locale
// must never change what they do.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Without leading and trailing blanks (space, tab, CR, LF, FF, VT).
std::string_view TrimSpace(std::string_view text);

// A-Z as a-z, every other byte unchanged.
std::string LowerAscii(std::string_view text);

}  // namespace base
