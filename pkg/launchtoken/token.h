// The sealed launch token: AES-256-GCM over the launch configuration's JSON
// text with a fresh 12-byte nonce and a 16-byte tag, no additional data,
// carried as standard padded base64 of nonce ‖ ciphertext ‖ tag. The key is
// a build setting both programs hold (generated into the build folder).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/error.h"
#include "pkg/launchtoken/launch_config.h"

namespace launchtoken {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
using Key = std::span<const uint8_t>;

// The build's sealing key (32 bytes).
Key BuildKey();

// Seals `plaintext` with a nonce from the system's random source.
base::Result<std::string> Seal(std::string_view plaintext, Key key);
// Seals with a given nonce: for known-answer tests only.
base::Result<std::string> SealWithNonce(std::string_view plaintext, Key key,
                                        std::span<const uint8_t, kNonceSize> nonce);
// Opens a token into its plaintext: fails on bad base64 or fewer than 28
// bytes (one error for both), a key the cipher refuses, or a failed
// authentication (wrong key, any byte changed, cut short).
base::Result<std::string> Open(std::string_view token, Key key);

// The workbench's side: the configuration as JSON, sealed with `key`.
base::Result<std::string> SealLaunchConfig(const LaunchConfig& config, Key key);
// The inspector's side: open, then decode the JSON.
base::Result<LaunchConfig> OpenLaunchConfig(std::string_view token, Key key);

}  // namespace launchtoken
