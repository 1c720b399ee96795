#include "lib/facilities/facilities.hpp"
#include "lib/secrets/secret_box.hpp"

namespace orvelle::facilities {

// protect/unprotect for values the UI stores, such as a saved connection's password.
void register_secrets(Host& host) {
  for (bool seal : {true, false}) {
    host.facilities().add_sync(seal ? "secrets:protect" : "secrets:unprotect",
                               [&host, seal](const command::Args& args, const command::Caller&) -> command::Reply {
                                 auto value = args.required<std::string>("value");
                                 auto box = secrets::SecretBox::open(host.config().data_dir / "secret.key");
                                 if (!box) return fail(box.error());
                                 if (seal) return command::json(box->protect(value));
                                 auto plain = box->unprotect(value);
                                 if (!plain) return fail(plain.error());
                                 return command::json(std::move(*plain));
                               });
  }
}

}  // namespace orvelle::facilities
