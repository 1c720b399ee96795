/*
 * Serves the UI's file pickers and message boxes through the shell, so each operation fails when
 * there is none. The two pickers share one handler that reads the options, shows the dialog,
 * records the picked paths as granted and then answers with them. The three message boxes share
 * another, which differs only in kind and default button labels.
 */
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {
namespace {

shell::FileDialogOptions dialog_options(const command::Args& args) {
  shell::FileDialogOptions o;
  o.title = args.optional<std::string>("title").value_or("");
  o.default_path = args.optional<std::string>("defaultPath");
  o.multiple = args.optional<bool>("multiple").value_or(false);
  o.directory = args.optional<bool>("directory").value_or(false);
  if (auto filters = args.optional<command::json>("filters")) {
    if (filters->is_array())
      for (const auto& f : *filters) {
        // An entry without a text name is left out and the dialog still opens; extensions that are
        // not text are dropped the same way.
        if (!f.is_object() || !f.value("name", command::json()).is_string()) continue;
        shell::FileFilter filter{f["name"].get<std::string>(), {}};
        for (const auto& e : f.value("extensions", command::json::array()))
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        o.filters.push_back(std::move(filter));
      }
  }
  return o;
}

}  // namespace

void register_dialog(Host& host) {
  for (bool save : {false, true}) {
    host.facilities().add_sync(save ? "dialog:save" : "dialog:open",
                               [&host, save](const command::Args& args, const command::Caller&) {
                                 auto options = dialog_options(args);
                                 return with_shell(host, [&](shell::Shell& s) -> command::Reply {
                                   auto picked = s.pick_files(options, save);
                                   // A failed dialog and an empty choice both answer null, so
                                   // front() below has at least one path to return.
                                   if (!picked || picked->empty()) return command::json(nullptr);
                                   // Open-dialog picks may be read, a save dialog's choice written (that
                                   // path only), for the rest of the run.
                                   grant_picked_files(host, *picked, save ? PickedUse::write : PickedUse::read);
                                   // With "multiple" set, an open dialog answers an array even for
                                   // one file; a save dialog answers a single path whatever that
                                   // option says.
                                   if (options.multiple && !save) return command::json(*picked);
                                   return command::json(picked->front());
                                 });
                               });
  }
  struct Box {
    const char* op;
    shell::MessageKind kind;
    const char* ok;
    const char* cancel;
  };
  for (Box box : {Box{"dialog:message", shell::MessageKind::message, "Ok", ""},
                  Box{"dialog:ask", shell::MessageKind::ask, "Yes", "No"},
                  Box{"dialog:confirm", shell::MessageKind::confirm, "Ok", "Cancel"}}) {
    // The box is captured by value because the loop variable is gone when the handler runs; its
    // label pointers refer to string literals, which last as long as the program.
    host.facilities().add_sync(box.op, [&host, box](const command::Args& args, const command::Caller&) {
      auto message = args.required<std::string>("message");
      auto title = args.optional<std::string>("title").value_or("Orvelle");
      auto ok = args.optional<std::string>("okLabel").value_or(box.ok);
      auto cancel = args.optional<std::string>("cancelLabel").value_or(box.cancel);
      return with_shell(host, [&](shell::Shell& s) -> command::Reply {
        return command::json(s.show_message(box.kind, title, message, ok, cancel));
      });
    });
  }
}

}  // namespace orvelle::facilities
