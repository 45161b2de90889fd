// The X test program: where it is, copies of it under names of their own
// (the desktop layer finds programs by name, machine-wide, so each test
// uses a name no other test program runs), and its event log.
#pragma once

#include <string>
#include <vector>

namespace x11test {

// The built x11_test_window program.
std::string TestWindowPath();

// A copy (a hard link where possible) of the test program named `name`, in
// a folder private to this test process; returns its path.
std::string TestWindowCopy(const std::string& name);

// A fresh, empty log file path in that folder.
std::string NewLogPath(const std::string& name);

// The log's lines so far.
std::vector<std::string> ReadLog(const std::string& path);

// The characters of the log's "text" lines, joined.
std::string TypedText(const std::string& path);

// Removes the private folder with its copies and logs.
void RemoveTestFiles();

}  // namespace x11test
