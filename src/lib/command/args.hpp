#pragma once
// Decodes a command's JSON argument object by key, with the host's fixed texts for missing and invalid keys.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvelle::command {

using json = nlohmann::ordered_json;

// Thrown inside argument decoding only; the dispatcher turns it into the call's error text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The page-load strategies a navigation can wait for.
enum class WaitUntil { load, dom_content_loaded, network_idle, commit };
std::string_view display_name(WaitUntil w);

class Args {
 public:
  Args(std::string_view command, json object);

  template <class T>
  T required(std::string_view key) const {
    const json* v = find(key);
    if (!v) throw ArgumentError("command " + command_ + " missing required key " + std::string(key));
    return decode<T>(key, *v);
  }

  // Absent and null are the same: the argument is not given.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    return decode<T>(key, *v);
  }

  const std::string& command() const { return command_; }

 private:
  const json* find(std::string_view key) const;
  template <class T>
  T decode(std::string_view key, const json& v) const;
  [[noreturn]] void invalid(std::string_view key, std::string_view expected, const json& got) const;

  std::string command_;
  json object_;
};

template <> std::string Args::decode<std::string>(std::string_view, const json&) const;
template <> std::int64_t Args::decode<std::int64_t>(std::string_view, const json&) const;
template <> std::uint64_t Args::decode<std::uint64_t>(std::string_view, const json&) const;
template <> double Args::decode<double>(std::string_view, const json&) const;
template <> std::vector<std::string> Args::decode<std::vector<std::string>>(std::string_view, const json&) const;
template <> WaitUntil Args::decode<WaitUntil>(std::string_view, const json&) const;
template <> bool Args::decode<bool>(std::string_view, const json&) const;
template <> json Args::decode<json>(std::string_view, const json&) const;

}  // namespace orvelle::command
