#pragma once
// The operating system's text for an error number, in the form the table commands report it.
#include <cerrno>
#include <cstring>
#include <string>

namespace orvelle {

inline std::string os_error_text(int error = errno) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace orvelle
