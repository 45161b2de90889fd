#pragma once

#include <string>

#include "base/error.h"

namespace internal::utils {

// Writes the gzip compression of the file `src` to `dst` (replaced when it
// exists). `src` is left alone; on failure `dst` is removed.
base::Status GzipFile(const std::string& src, const std::string& dst);

// The decompressed contents of the gzip file `path`.
base::Result<std::string> GunzipFile(const std::string& path);

}  // namespace internal::utils
