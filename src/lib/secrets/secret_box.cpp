/*
 * Seals texts with libsodium's secretbox under the one key the object holds. protect puts a random
 * nonce, the authentication tag and the encrypted bytes into one buffer and encodes it; unprotect
 * reverses those steps and fails at the first that does not fit.
 */
#include "lib/secrets/secret_box.hpp"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "lib/base64.hpp"
#include "lib/secrets/secret_key.hpp"

namespace orvelle::secrets {
namespace {

constexpr std::string_view prefix = "v1:";

}  // namespace

// libsodium reads crypto_secretbox_KEYBYTES bytes from the key, so it must be that long;
// load_or_create_key returns no other length.
SecretBox::SecretBox(std::string key) : key_(std::move(key)) {
  if (sodium_init() < 0) std::abort();  // libsodium cannot start: no random numbers to seal with
}

Result<SecretBox> SecretBox::open(const std::filesystem::path& key_file) {
  auto key = load_or_create_key(key_file);
  if (!key) return fail(key.error());
  return SecretBox(std::move(*key));
}

std::string SecretBox::protect(std::string_view plain) const {
  // 24 bytes of nonce, 16 of tag, then the text: 5 bytes of text make 45, or 60 base64 characters
  // after the prefix.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // A nonce must not repeat under the same key, so each call draws a new one.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key_.data()));
  return std::string(prefix) + to_base64(sealed);
}

Result<std::string> SecretBox::unprotect(std::string_view sealed) const {
  if (!sealed.starts_with(prefix)) return fail("not a sealed secret");
  auto bytes = from_base64(sealed.substr(prefix.size()));
  if (!bytes) return fail("not a sealed secret");
  // Checked before the subtraction below, which would wrap for a shorter input.
  if (bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return fail("not a sealed secret");
  std::string plain(bytes->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes->data());
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 bytes->size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(key_.data())) != 0)
    return fail("the secret cannot be opened with this user's key");
  return plain;
}

}  // namespace orvelle::secrets
