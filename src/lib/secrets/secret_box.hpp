#pragma once
// Secrets at rest (such as a saved connection's password): sealed with a per-user key so the store never
// holds them as plain text. The key is a 0600 file in the application data directory.
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace orvelle::secrets {

class SecretBox {
 public:
  // Loads the key from `key_file`, creating it (owner read/write only) when missing.
  static Result<SecretBox> open(const std::filesystem::path& key_file);

  // "v1:" + base64(nonce || ciphertext)
  std::string protect(std::string_view plain) const;
  Result<std::string> unprotect(std::string_view sealed) const;

 private:
  std::string key_;
};

}  // namespace orvelle::secrets
