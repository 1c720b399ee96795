#pragma once
// Where the secret box's key lives: in the user's keyring when the session has one, else in a 0600 file
// of the data directory (a session without a Secret Service: a bare window manager, a remote shell).
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace orvelle::secrets {

// The key's file, when it is kept in one: in the data directory, which the UI's file access leaves out.
inline std::filesystem::path key_file_in(const std::filesystem::path& data_dir) { return data_dir / "secret.key"; }

// The keyring item's name, in the application's schema.
inline constexpr std::string_view keyring_item = "secret-box-key";

// The key, found in this order: the keyring's item; the key file of earlier versions (copied into the
// keyring once, and kept, so a session without a keyring still opens what it sealed); else a new key,
// stored in the keyring when one answers, else in the file. A keyring that answers but will not give its
// item (locked, unlock dismissed) is an error: a second key is never made while one may exist.
Result<std::string> load_or_create_key(const std::filesystem::path& key_file);

}  // namespace orvelle::secrets
