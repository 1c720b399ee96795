/*
 * Checks a call's JSON arguments and converts them to C++ types. The constructor insists on an
 * object, required and optional look a key up through find, and the decode specialisation for the
 * wanted type either returns the value or throws ArgumentError with the command and key in its
 * text. No type is coerced from a string, and a null never reaches decode.
 */
#include "lib/command/args.hpp"

#include <cmath>
#include <limits>

namespace orvelle::command {
namespace {

std::string_view json_kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::number_float: return "floating point number";
    // Signed and unsigned integers are separate types in the JSON library but read the same to the
    // user.
    default: return "integer";
  }
}

}  // namespace

std::string_view display_name(WaitUntil w) {
  switch (w) {
    case WaitUntil::load: return "Load";
    case WaitUntil::dom_content_loaded: return "DomContentLoaded";
    case WaitUntil::network_idle: return "NetworkIdle";
    case WaitUntil::commit: return "Commit";
  }
  return "Load";
}

Args::Args(std::string_view command, json object) : command_(command), object_(std::move(object)) {
  if (!object_.is_object())
    throw ArgumentError("invalid args for command " + command_ + ": expected a JSON object, got " +
                        std::string(json_kind(object_)));
}

// The pointer leads into object_ and is good only while this Args lives.
const json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Args::invalid(std::string_view key, std::string_view expected, const json& got) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: invalid type: " + std::string(json_kind(got)) + ", expected " + std::string(expected));
}

template <>
std::string Args::decode<std::string>(std::string_view key, const json& v) const {
  if (!v.is_string()) invalid(key, "a string", v);
  return v.get<std::string>();
}

template <>
std::int64_t Args::decode<std::int64_t>(std::string_view key, const json& v) const {
  if (!v.is_number_integer()) invalid(key, "an integer", v);
  // The library keeps large positive integers as unsigned. 9223372036854775808 is one above the
  // signed maximum and would turn negative in the conversion, so it is refused.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    invalid(key, "an integer that fits in 64 bits", v);
  return v.get<std::int64_t>();
}

template <>
std::uint64_t Args::decode<std::uint64_t>(std::string_view key, const json& v) const {
  if (!v.is_number_integer()) invalid(key, "a non-negative integer", v);
  // is_number_integer holds for both signed and unsigned storage, so only the signed form needs
  // the sign test. For -1 the text says "invalid value: -1", as the type is right and only the
  // range is wrong. A float such as 5.0 has already been refused above.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: invalid value: " + v.dump() + ", expected a non-negative integer");
  return v.get<std::uint64_t>();
}

template <>
double Args::decode<double>(std::string_view key, const json& v) const {
  // Integers are accepted too and converted, so 3 gives 3.0.
  if (!v.is_number()) invalid(key, "a number", v);
  double d = v.get<double>();
  if (!std::isfinite(d)) invalid(key, "a finite number", v);
  return d;
}

template <>
std::vector<std::string> Args::decode<std::vector<std::string>>(std::string_view key, const json& v) const {
  if (!v.is_array()) invalid(key, "a sequence of strings", v);
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    // Reports the kind of the offending item, not of the array: ["a", 3] gives "invalid type:
    // integer". One bad item fails the whole argument.
    if (!item.is_string()) invalid(key, "a sequence of strings", item);
    out.push_back(item.get<std::string>());
  }
  return out;
}

template <>
WaitUntil Args::decode<WaitUntil>(std::string_view key, const json& v) const {
  if (!v.is_string()) invalid(key, "a page-load strategy", v);
  const auto& word = v.get_ref<const std::string&>();
  // The match is exact and case-sensitive, so the display form "Load" is not accepted here.
  if (word == "load") return WaitUntil::load;
  if (word == "domcontentloaded") return WaitUntil::dom_content_loaded;
  if (word == "networkidle") return WaitUntil::network_idle;
  if (word == "commit") return WaitUntil::commit;
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: unknown variant `" +
                      word + "`, expected one of `load`, `domcontentloaded`, `networkidle`, `commit`");
}

template <>
bool Args::decode<bool>(std::string_view key, const json& v) const {
  // Numbers do not count as booleans: 0 and 1 are refused.
  if (!v.is_boolean()) invalid(key, "a boolean", v);
  return v.get<bool>();
}

template <>
json Args::decode<json>(std::string_view, const json& v) const {
  // Takes a value of whatever kind as it is, copied out of the argument object.
  return v;
}

}  // namespace orvelle::command
