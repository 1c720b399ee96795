/*
 * Starts one host, one shell and one web server per test suite and gives the tests blocking calls
 * on top of callback-based ones. A command or script is started, its callback stores the answer,
 * and wait_for serves the shell's loop until the answer is there or time runs out. Page
 * expressions go one step further: they leave their settled value in a page global that is polled
 * with further scripts. The static pointers own their objects, so set-up and tear-down must stay
 * in step.
 */
#include "shell/shell_fixture.hpp"

namespace orvelle::testing {

TempHome* ShellSuite::home_ = nullptr;
Host* ShellSuite::host_ = nullptr;
shell::Shell* ShellSuite::shell_ = nullptr;
HttpFixtureServer* ShellSuite::web_ = nullptr;

void ShellSuite::SetUpTestSuite() {
  home_ = new TempHome();
  // Ownership moves from the smart pointer to the static member; TearDownTestSuite deletes it.
  host_ = make_host({}).value().release();
  auto shell = shell::create_shell({host_->config().data_dir.string(), false});
  ASSERT_TRUE(shell.ok()) << shell.error();
  shell_ = shell.value().release();
  host_->attach_shell(shell_);
  host_->mutable_config().navigation_wait_polls = 30;  // 3 s instead of 30 s
  shell_->set_message_handler([](const shell::Message& m, shell::ReplyFn reply) {
    shell::route_message(host_->commands(), host_->facilities(), m, reply);
  });
  web_ = new HttpFixtureServer();
}

void ShellSuite::TearDownTestSuite() {
  delete web_;
  // The host is detached before the shell is deleted, so it does not hold a pointer to a dead
  // shell while it is itself taken down.
  host_->attach_shell(nullptr);
  delete shell_;
  delete host_;
  delete home_;
}

command::Reply ShellSuite::command(const std::string& name, const command::json& args, int timeout_ms) {
  // Shared with the callback because an answer can arrive after this function has given up and
  // returned; a local variable would be gone by then.
  std::shared_ptr<std::optional<command::Reply>> reply = std::make_shared<std::optional<command::Reply>>();
  host_->commands().call(name, args, command::Caller{"main"}, [reply](command::Reply r) {
    // The answer is stored from a task posted to the shell, so it is written by the loop that
    // wait_for serves and not wherever the command happens to finish.
    shell_->post([reply, r = std::move(r)]() mutable { reply->emplace(std::move(r)); });
  });
  if (!wait_for([&] { return reply->has_value(); }, timeout_ms)) return fail("test: no answer in time");
  return std::move(**reply);
}

bool ShellSuite::wait_for(const std::function<bool()>& done, int timeout_ms) {
  return shell_->run_until(done, timeout_ms);
}

command::json ShellSuite::run(const std::string& label, const std::string& script) {
  std::optional<Result<command::json>> out;
  shell_->run_script(label, script, [&](Result<command::json> r) { out.emplace(std::move(r)); });
  // A timeout or script error comes back as a plain string, so callers that poll for `true`, an
  // object or a certain text simply see "not yet".
  if (!wait_for([&] { return out.has_value(); })) return "timeout";
  if (!out->ok()) return "script error: " + out->error();
  return out->value();
}

// The result goes through one global per page, so two calls on the same page must not overlap. It
// is set to null first, which keeps an earlier result from being taken for the new one. After a
// timeout the last polled value is returned, which is not an object.
command::json ShellSuite::await_in_page(const std::string& label, const std::string& expression, int timeout_ms) {
  run(label,
      "window.__testResult = null; (async () => { try { window.__testResult = { ok: true, value: await (" + expression +
          ") }; } catch (e) { window.__testResult = { ok: false, error: (e && e.message) || String(e) }; } })(); "
          "undefined");
  command::json result;
  wait_for(
      [&] {
        result = run(label, "window.__testResult");
        return result.is_object();
      },
      timeout_ms);
  return result;
}

void ShellSuite::open_main_window() {
  if (shell_->has_window("main")) return;
  shell::WindowOptions o;
  o.label = "main";
  o.title = "Orvelle";
  o.url = "orvelle://localhost/index.html";
  o.kind = shell::ViewKind::main;
  ASSERT_TRUE(shell_->create_window(o).ok());
  // A `false`, "timeout" or error string all differ from `true`, so polling goes on while the page
  // is still loading.
  ASSERT_TRUE(wait_for([] { return run("main", "typeof window.__ORVELLE__ === 'object'") == true; }, 30000));
}

void ShellSuite::open_browser_view(const std::string& label, const std::string& url) {
  shell::WindowOptions o;
  o.label = label;
  o.title = label;
  o.url = url;
  o.kind = shell::ViewKind::browser;
  ASSERT_TRUE(shell_->create_window(o).ok());
  // The script yields false until the document is complete, then its address. That address must
  // equal `url` character for character, so pass it in the form the browser reports.
  ASSERT_TRUE(wait_for([&] { return run(label, "document.readyState === 'complete' && location.href") == url; }, 30000));
}

}  // namespace orvelle::testing
