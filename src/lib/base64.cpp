#include "lib/base64.hpp"

#include <sodium.h>

#include <cstdint>
#include <cstring>

namespace orvelle {

// A plain table walk: what is encoded here is file contents and sealed (already encrypted) values, so
// the constant-time encoder, several times slower on a large attachment, buys nothing.
std::string to_base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  for (std::size_t i = 0; i < whole; i += 3, to += 4) {
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    to[0] = alphabet[n >> 18];
    to[1] = alphabet[(n >> 12) & 63];
    to[2] = alphabet[(n >> 6) & 63];
    to[3] = alphabet[n & 63];
  }
  if (const std::size_t rest = bytes.size() - whole; rest > 0) {
    const std::uint32_t n = (std::uint32_t{in[whole]} << 16) | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
    to[0] = alphabet[n >> 18];
    to[1] = alphabet[(n >> 12) & 63];
    if (rest == 2) to[2] = alphabet[(n >> 6) & 63];
  }
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace orvelle
