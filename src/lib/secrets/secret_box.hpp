#pragma once
// Secrets at rest (provider keys, the service token): sealed with a per-user key so local storage never
// holds them as plain text. Where the key lives: secret_key.hpp.
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace orvelle::secrets {

class SecretBox {
 public:
  // The user's key (load_or_create_key: the keyring, else `key_file`).
  static Result<SecretBox> open(const std::filesystem::path& key_file);
  explicit SecretBox(std::string key);

  // "v1:" + base64(nonce || ciphertext)
  std::string protect(std::string_view plain) const;
  Result<std::string> unprotect(std::string_view sealed) const;

 private:
  std::string key_;
};

}  // namespace orvelle::secrets
