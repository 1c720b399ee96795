#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace orvelle::shell {

// A JSON value written so that it is also a safe JavaScript expression inside any script: invalid UTF-8
// is replaced, and the line separators that older engines reject in string literals are escaped, as are
// "</" sequences so the text can never close a script element.
std::string to_script_literal(const nlohmann::ordered_json& value);

}  // namespace orvelle::shell
