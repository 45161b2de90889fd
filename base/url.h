// URL texts that are safe to show. Pre-signed download addresses carry
// credentials in their query (and some addresses in their user info), so no
// error or log line may print a URL as given: it prints RedactUrl(url).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Scheme, host (and port) and path only: user info, query and fragment are
// dropped. "https://u:p@h:8443/a?sig=x#f" -> "https://h:8443/a". A text
// without "://" keeps what precedes its first "?" or "#", minus any user
// info before the first "/".
std::string RedactUrl(std::string_view url);

// `text` with every URL in it ("scheme://" up to a blank, a quote or an
// angle bracket) replaced by its RedactUrl form, for third-party messages.
std::string RedactUrlsIn(std::string_view text);

// What RedactUrl drops, where not empty: user info, query and fragment.
std::vector<std::string_view> UrlSecrets(std::string_view url);

}  // namespace base
