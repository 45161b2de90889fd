// The OCR program: the process-wide path every run uses, how each run of it
// is prepared, and the runs that ask it about itself (version, languages).
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"

namespace imageutils::tesseract {

// Makes `path` the program every client runs: a path that exists (file or
// folder) as given, else a name that is not absolute as found on PATH.
// Otherwise "tesseract binary not found" and the program stays as it was.
base::Status SetTesseractCmd(const std::string& path);

// The program path in use: "tesseract" (looked up on PATH when started)
// until SetTesseractCmd replaces it.
std::string GetTesseractCmd();

// A hidden, unstarted run of the current program with `args`, bound to
// `ctx`, its streams on the null device. OpenMP is held to one thread:
// several OCR programs at once, one per device run, are many times slower
// when each spreads over every core.
base::Command PrepareTesseract(const base::Context& ctx, const std::vector<std::string>& args);

// Runs "--version" and refuses programs older than 3.05.
base::Status checkVersion();

// The languages the program lists, in its order.
base::Result<std::vector<std::string>> GetAvailableLanguages();

// Fails with "specified language data not found" unless the program lists
// `language` exactly.
base::Status validateLanguage(const std::string& language);

}  // namespace imageutils::tesseract
