#pragma once
#include <string>
#include <string_view>

namespace orvelle::shell {

// "scheme://host[:port]" of an absolute URL, scheme and host lower-cased; empty when there is none.
std::string origin_of(std::string_view url);

}  // namespace orvelle::shell
