// The form encoding of queries and of the identity provider's request
// bodies: keys in sorted order, each key's values in the order given,
// everything but letters, digits and "-_.~" percent-encoded, a blank as "+".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sdk {

// Key -> values; std::map keeps the keys sorted.
using Query = std::map<std::string, std::vector<std::string>>;

std::string QueryEscape(std::string_view text);
std::string FormEncode(const Query& query);

}  // namespace sdk
