// The command table: all 28 commands by exact name, four of them synchronous.
#include <string_view>
#include <vector>

#include "commands/database/store_commands.hpp"
#include "commands/table/table_commands.hpp"
#include "lib/host.hpp"

namespace orvelle {
namespace {

using command::Args;
using command::Caller;
using command::json;
using command::Reply;

// Argument kinds a signature can name. Each one picks a decode type in the switch below, so a new
// kind needs a case there or its arguments go unchecked. integer is signed 64-bit, count is
// unsigned and refuses negatives.
enum class Type { string, integer, count, number, strings, wait_until };
struct Param {
  std::string_view key;
  Type type;
  // False lets the key be absent or null; a value that is present must still have the right type.
  bool required;
};
// The order of params matters to the caller: the first one that fails decides the error text.
struct Signature {
  std::string_view name;
  std::vector<Param> params;
};

// Decodes every argument of a signature, so a malformed call fails the same way before and after the
// command's body exists.
void decode(const Args& args, const Signature& sig) {
  // The first bad argument throws and ends the loop. For execute_sql with only {"maxRows": -1},
  // the two optional inputs pass, then the missing sql is reported and maxRows is never looked at.
  for (const auto& p : sig.params) {
    // The decoded value is thrown away; only the exception counts. The type cannot be deduced from
    // a parameter, so the calls below spell out operator() with it.
    auto check = [&]<class T>() {
      if (p.required)
        (void)args.required<T>(p.key);
      else
        (void)args.optional<T>(p.key);
    };
    switch (p.type) {
      case Type::string: check.template operator()<std::string>(); break;
      case Type::integer: check.template operator()<std::int64_t>(); break;
      case Type::count: check.template operator()<std::uint64_t>(); break;
      case Type::number: check.template operator()<double>(); break;
      case Type::strings: check.template operator()<std::vector<std::string>>(); break;
      case Type::wait_until: check.template operator()<command::WaitUntil>(); break;
    }
  }
}

// Commands whose subsystems are not built yet: their arguments are decoded, then they answer a clear
// refusal instead of missing from the table.
const std::vector<Signature>& pending_commands() {
  constexpr bool req = true, opt = false;
  // Static because the registered handlers keep references to its entries long after this function
  // returns. It is built on the first call and not changed afterwards.
  static const std::vector<Signature> table = {
      {"create_webview", {{"label", Type::string, req}, {"url", Type::string, req}, {"title", Type::string, opt},
                          {"parentLabel", Type::string, opt}, {"theme", Type::string, opt},
                          {"waitUntil", Type::wait_until, opt}}},
      {"get_webview_url", {{"label", Type::string, req}}},
      {"navigate_webview", {{"label", Type::string, req}, {"url", Type::string, req}, {"waitUntil", Type::wait_until, opt}}},
      {"show_webview", {{"label", Type::string, req}, {"x", Type::number, opt}, {"y", Type::number, opt},
                        {"width", Type::number, opt}, {"height", Type::number, opt}}},
      {"hide_webview", {{"label", Type::string, req}}},
      {"close_webview", {{"label", Type::string, req}}},
      {"goto", {{"label", Type::string, req}, {"url", Type::string, req}, {"waitUntil", Type::wait_until, opt}}},
      {"goback", {{"label", Type::string, req}, {"waitUntil", Type::wait_until, opt}}},
      {"goforward", {{"label", Type::string, req}, {"waitUntil", Type::wait_until, opt}}},
      {"reload", {{"label", Type::string, req}, {"waitUntil", Type::wait_until, opt}}},
      {"change_webview_theme", {{"label", Type::string, req}, {"theme", Type::string, req}}},
      {"evaluate", {{"label", Type::string, req}, {"script", Type::string, req}}},
      {"get_content", {{"label", Type::string, req}}},
      {"get_database_path", {}},
      {"delete_database", {}},
      {"execute_sql", {{"csvData", Type::string, opt}, {"inputPath", Type::string, opt}, {"sql", Type::string, req},
                       {"maxRows", Type::count, opt}}},
      {"split_table", {{"csvData", Type::string, opt}, {"inputPath", Type::string, opt},
                       {"outputDir", Type::string, req}, {"numSplits", Type::count, req}}},
      {"save_table", {{"inputPath", Type::string, req}, {"outputPath", Type::string, req}}},
      {"join_files", {{"inputPaths", Type::strings, req}, {"outputPath", Type::string, req}}},
      {"get_file_metadata", {{"filePath", Type::string, req}}},
      {"get_table_data", {{"filepath", Type::string, req}, {"page", Type::count, req}, {"pageSize", Type::count, req},
                          {"totalRows", Type::count, opt}, {"columnNames", Type::strings, opt}}},
      {"check_file_encoding", {{"filePath", Type::string, req}}},
      {"convert_file_to_utf8", {{"inputPath", Type::string, req}, {"outputDir", Type::string, req}}},
      {"convert_json_to_jsonl", {{"inputPath", Type::string, req}, {"outputPath", Type::string, req}}},
  };
  return table;
}

// Fills the gaps left by the commands registered so far. Adding a command assigns its entry, so
// without the has() test a placeholder would replace a working command.
void register_pending(Host& host) {
  for (const auto& sig : pending_commands()) {
    if (host.commands().has(sig.name)) continue;  // built already
    // sig refers to an element of the static table, not to a loop copy, so the handler may keep
    // the reference.
    host.commands().add_async(std::string(sig.name), [&sig](Args args, Caller) -> asio::awaitable<Reply> {
      // An ArgumentError thrown here surfaces where the dispatcher awaits the handler and becomes
      // the call's error text, so a malformed call hears about its arguments before the refusal.
      decode(args, sig);
      co_return fail(std::string(sig.name) + " is not available yet");
    });
  }
  // Kept out of the table because its entries are all added as asynchronous, while this command
  // answers inline. It has no has() test, so it would replace an earlier command of the same name.
  host.commands().add_sync("list_webviews", [](const Args&, const Caller&) -> Reply {
    return fail("list_webviews is not available yet");
  });
}

// The handlers hold host by reference, here and in the function below, so host must outlive every
// call made through its command table.
void register_opened_files(Host& host) {
  host.commands().add_sync("get_opened_files", [&host](const Args&, const Caller&) -> Reply {
    return json(host.opened_files().copy());
  });
  host.commands().add_sync("clear_opened_files", [&host](const Args&, const Caller&) -> Reply {
    host.opened_files().clear();
    // A JSON null is a successful answer without a value, unlike fail, which carries an error
    // text.
    return json(nullptr);
  });
}

void register_eval_result(Host& host) {
  // Pages report script results here. A report for a key nobody waits for, or from another view than
  // the one the key was made for, is dropped; the page gets the same answer either way.
  host.commands().add_sync("store_eval_result", [&host](const Args& args, const Caller& caller) -> Reply {
    // Both keys must be present and be strings, so a page has to turn a script's result into text
    // before it reports it. A missing or mistyped key throws, and the dispatcher answers with that
    // error before anything is stored.
    auto key = args.required<std::string>("key");
    auto result = args.required<std::string>("result");
    // The view label is taken from the caller and not from the arguments, so a page cannot name
    // another view in its report.
    host.eval_results().store(key, caller.view_label, std::move(result));
    return json(nullptr);
  });
}

}  // namespace

// Fills the host's command table. A name registered twice keeps the later handler, so the order of
// these calls decides which one wins.
void register_commands(Host& host) {
  register_opened_files(host);
  register_eval_result(host);
  commands::database::register_store_commands(host);
  commands::table::register_table_commands(host);
  // Comes last so that its has() test sees the store and table commands registered above and adds
  // placeholders only for names still free.
  register_pending(host);
}

}  // namespace orvelle
