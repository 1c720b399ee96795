#include "lib/secrets/secret_key.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "lib/log/logger.hpp"
#include "lib/shell/keyring.hpp"

// GCC 12 warns wrongly when a string of a known 32 bytes is moved into a Result (its variant copy).
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"

namespace orvelle::secrets {
namespace {

constexpr std::string_view log_target = "orvelle_lib::secrets";
constexpr std::string_view keyring_label = "Orvelle secret key";

// The keyring holds text: the key's bytes in base64.
std::string key_text(const std::string& key) {
  std::string out(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<std::string> key_from_text(std::string_view text) {
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != crypto_secretbox_KEYBYTES)
    return fail("the secret key in the keyring is damaged");
  return key;
}

// The file's key; an empty text when there is no file.
Result<std::string> read_key_file(const std::filesystem::path& key_file) {
  std::ifstream in(key_file, std::ios::binary);
  if (!in) return std::string();
  std::string key(std::istreambuf_iterator<char>(in), {});
  if (key.size() != crypto_secretbox_KEYBYTES) return fail("the secret key file is damaged");
  return key;
}

Status write_key_file(const std::filesystem::path& key_file, const std::string& key) {
  std::error_code ec;
  std::filesystem::create_directories(key_file.parent_path(), ec);
  int fd = ::open(key_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create the secret key file");
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  written = ::close(fd) == 0 && written;
  if (!written) {
    // A part of a key would read as a damaged file at every later start: none is left, and the next
    // start makes the key again.
    ::unlink(key_file.c_str());
    return fail("cannot write the secret key file");
  }
  return ok_status();
}

std::string new_key() {
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  return key;
}

}  // namespace

Result<std::string> load_or_create_key(const std::filesystem::path& key_file) {
  if (sodium_init() < 0) return fail("the crypto library failed to start");
  auto keyring = shell::keyring_read(keyring_item);
  if (!keyring) return fail(keyring.error());
  using Outcome = shell::KeyringRead::Outcome;
  if (keyring->outcome == Outcome::found) return key_from_text(keyring->secret);

  auto read = read_key_file(key_file);
  if (!read) return fail(read.error());
  std::string file_key = std::move(*read);
  if (keyring->outcome == Outcome::unavailable) {
    log::info(log_target, "Secret key kept in a file: {}", keyring->reason);
    if (!file_key.empty()) return file_key;
    auto key = new_key();
    if (auto written = write_key_file(key_file, key); !written) return fail(written.error());
    return key;
  }

  if (!file_key.empty()) {
    // Copied into the keyring once; the file stays for sessions that have no keyring.
    if (auto stored = shell::keyring_write(keyring_item, keyring_label, key_text(file_key)); !stored)
      log::warn(log_target, "The secret key file was not copied into the keyring: {}", stored.error());
    else
      log::info(log_target, "The secret key file was copied into the keyring");
    return file_key;
  }
  auto key = new_key();
  if (auto stored = shell::keyring_write(keyring_item, keyring_label, key_text(key)); !stored)
    return fail(stored.error());
  return key;
}

}  // namespace orvelle::secrets
