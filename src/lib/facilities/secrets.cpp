#include <mutex>
#include <optional>

#include "lib/facilities/facilities.hpp"
#include "lib/secrets/secret_box.hpp"
#include "lib/secrets/secret_key.hpp"

namespace orvelle::facilities {
namespace {

// The box with the user's key, read from the keyring (or the key file) once per process. A failure is
// not kept: the next call asks again, so a keyring unlocked meanwhile is found.
struct SecretBoxState {
  std::mutex mutex;
  std::optional<secrets::SecretBox> box;
};

Result<const secrets::SecretBox*> user_box(Host& host) {
  auto& state = host.module_state<SecretBoxState>();
  std::lock_guard lock(state.mutex);
  if (!state.box) {
    auto box = secrets::SecretBox::open(secrets::key_file_in(host.config().data_dir));
    if (!box) return fail(box.error());
    state.box.emplace(std::move(*box));
  }
  return &*state.box;
}

}  // namespace

// protect/unprotect for values the UI stores: the provider keys and the service token.
void register_secrets(Host& host) {
  for (bool seal : {true, false}) {
    host.facilities().add_sync(seal ? "secrets:protect" : "secrets:unprotect",
                               [&host, seal](const command::Args& args, const command::Caller&) -> command::Reply {
                                 auto value = args.required<std::string>("value");
                                 auto box = user_box(host);
                                 if (!box) return fail("the secret key is not available: " + box.error());
                                 if (seal) return command::json((*box)->protect(value));
                                 auto plain = (*box)->unprotect(value);
                                 if (!plain) return fail(plain.error());
                                 return command::json(std::move(*plain));
                               });
  }
}

}  // namespace orvelle::facilities
