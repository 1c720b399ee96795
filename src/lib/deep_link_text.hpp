#pragma once
// How deep links and argument lists are written to standard output and the log: no secret in either
// (a desktop launch sends standard output to the journal).
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// `text` with the value of every `token` query parameter replaced by "[redacted]".
std::string redact_link_token(std::string_view text);

// `text` (a log message, say) with the token values of every app link in it ("orvelle:" up to a space,
// a quote or an angle bracket) redacted; other text unchanged.
std::string redact_links_in_text(std::string_view text);

// The list as a debug listing, `["a", "b"]`, each item quoted with its quotes, backslashes and control
// characters escaped, and its token values redacted.
std::string debug_list(const std::vector<std::string>& items);

}  // namespace orvelle
