// The launch configuration the workbench hands to the inspector: tool paths,
// the signed-in user's tokens, the server's address and the identity
// provider's domain and client. Its JSON form is the sealed token's plaintext.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace launchtoken {

struct LaunchConfig {
  std::string AdbPath;          // "adb-path"
  std::string TesseractPath;    // "tesseract_path" (underscore, unlike the others)
  std::string AccessToken;      // "access-token"
  std::string RefreshToken;     // "refresh-token"
  std::string BaseURL;          // "base-url"
  std::string CognitoDomain;    // "cognito-domain"
  std::string CognitoClientID;  // "cognito-client-id"

  bool operator==(const LaunchConfig&) const = default;
};

// Compact JSON with the members sorted by key.
std::string ToJson(const LaunchConfig& config);

// Keys match exactly, else regardless of letter case; unknown keys are
// ignored and missing ones leave their field empty; a value that is not a
// string, a document that is not an object, or anything after the object
// fails. A document of just null leaves every field empty.
base::Result<LaunchConfig> DecodeLaunchConfig(std::string_view json_text);

}  // namespace launchtoken
