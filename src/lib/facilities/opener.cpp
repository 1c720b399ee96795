/*
 * Answers the UI's requests to open a URL, a file or the folder around it, and to read the deep
 * links in the host's configuration. Requests to open something are vetted first, URLs by
 * opener_allows and paths by the file scope, and then go through open, which does no vetting of
 * its own.
 */
#include "lib/facilities/facilities.hpp"
#include "lib/shell/scope.hpp"

namespace orvelle::facilities {
namespace {

command::Reply open(Host& host, const std::string& uri) {
  return with_shell(host, [&](shell::Shell& s) -> command::Reply {
    auto status = s.open_uri(uri);
    if (!status) return fail("failed to open " + uri + ": " + status.error());
    return command::json(nullptr);
  });
}

std::string file_uri(const std::filesystem::path& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : p.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace

void register_opener(Host& host) {
  host.facilities().add_sync("opener:open_url", [&host](const command::Args& args, const command::Caller&) {
    auto url = args.required<std::string>("url");
    if (!shell::opener_allows(url)) return command::Reply(fail("opening '" + url + "' is not allowed"));
    return open(host, url);
  });
  // Paths open only inside the file-system scope; revealing opens the containing folder.
  for (bool reveal : {false, true}) {
    host.facilities().add_sync(reveal ? "opener:reveal_item_in_dir" : "opener:open_path",
                               [&host, reveal](const command::Args& args, const command::Caller&) {
                                 auto path = shell::fs_scope_resolve(ui_file_scope(host),
                                                                     args.required<std::string>("path"));
                                 if (!path) return command::Reply(fail(path.error()));
                                 // The URI is built from the resolved path, not from the text the
                                 // UI sent, so what was checked is what opens.
                                 return open(host, file_uri(reveal ? path->parent_path() : *path));
                               });
  }
}

void register_deep_link(Host& host) {
  host.facilities().add_sync("deep-link:get_current", [&host](const command::Args&, const command::Caller&) {
    const auto& links = host.config().deep_links;
    return command::Reply(links.empty() ? command::json(nullptr) : command::json(links));
  });
}

}  // namespace orvelle::facilities
