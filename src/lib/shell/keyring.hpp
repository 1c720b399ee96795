#pragma once
// The user's keyring: the desktop's own store of secrets, unlocked with the user's session (the
// freedesktop Secret Service on Linux). One item per name, in the application's schema.
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::shell {

struct KeyringRead {
  enum class Outcome {
    found,        // `secret` holds the item's text
    absent,       // the keyring answers and has no such item
    unavailable,  // no keyring runs in this session (no session bus, no service): `reason` says why
  };
  Outcome outcome = Outcome::absent;
  std::string secret;
  std::string reason;
};

// Fails when the keyring answers but cannot give the item (locked, the unlock prompt dismissed).
Result<KeyringRead> keyring_read(std::string_view name);
// Stores (or replaces) the item; `label` is what the desktop's keyring manager shows for it.
Status keyring_write(std::string_view name, std::string_view label, std::string_view secret);

}  // namespace orvelle::shell
