// The failure of an OCR program run that ended with an exit code.
#pragma once

#include <string>

#include "base/error.h"

namespace imageutils::tesseract {

struct OCRError {
  int Code = -1;       // the exit code; -1 when the program gave none (killed)
  std::string Stderr;  // what the program wrote to its standard error

  // "tesseract error (code %d): %s" with the trimmed error output, or
  // "unknown error" in its place when nothing is left.
  std::string What() const;
  // As an error value of `kind`, so that a run ended by a cancelled or
  // expired context can still be told apart.
  base::Error ToError(base::ErrorKind kind = base::ErrorKind::kOther) const;
};

}  // namespace imageutils::tesseract
