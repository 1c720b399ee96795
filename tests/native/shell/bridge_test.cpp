// The invoke bridge, permissions and scopes on real WebKitGTK views.
#include <filesystem>

#include "lib/base64.hpp"
#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using command::json;

class Bridge : public ShellSuite {};

TEST_F(Bridge, MainWindowLoadsTheEmbeddedUiFromTheAppOrigin) {
  open_main_window();
  EXPECT_EQ(run("main", "location.origin"), "orvelle://localhost");
  // The app goes on to its tables home, and a route reloaded by path gets the app page too.
  EXPECT_TRUE(wait_for([] { return run("main", "!!document.querySelector('[data-testid=tables-home]')") == true; }));
  EXPECT_EQ(run("main", "location.pathname"), "/tables");
  auto missing = await_in_page("main", "fetch('/no-such-file.js').then(r => r.status)");
  EXPECT_EQ(missing["value"], 404);
  auto route = await_in_page("main", "fetch('/tables/some-id').then(r => r.text()).then(t => t.includes('id=\"root\"'))");
  EXPECT_EQ(route["value"], true);
  EXPECT_EQ(run("main", "document.contentType"), "text/html");
  EXPECT_EQ(run("main", "document.characterSet"), "UTF-8");
}

TEST_F(Bridge, EveryAssetTypeIsServedWithItsContentType) {
  open_main_window();
  EXPECT_TRUE(wait_for([] { return run("main", "!!document.querySelector('[data-testid=tables-home]')") == true; }));
  // The stylesheet applies: under "nosniff" a style sheet without its content type loads with no rules.
  EXPECT_EQ(run("main", "[...document.styleSheets].every(s => s.cssRules.length > 0)"), true);
  EXPECT_EQ(run("main", "document.styleSheets.length > 0"), true);
  auto types = await_in_page("main",
      "Promise.all([...document.querySelectorAll('link[rel=stylesheet], script[src]')]"
      ".map(e => fetch(e.href || e.src).then(r => r.headers.get('content-type'))))");
  ASSERT_TRUE(types["value"].is_array());
  ASSERT_FALSE(types["value"].empty());
  for (const auto& type : types["value"]) {
    ASSERT_TRUE(type.is_string());
    const auto text = type.get<std::string>();
    EXPECT_TRUE(text.starts_with("text/css") || text.starts_with("text/javascript")) << text;
  }
  auto missing = await_in_page("main",
      "fetch('/assets/missing.woff2').then(r => [r.status, r.headers.get('content-type'), r.headers.get('x-content-type-options')])");
  EXPECT_EQ(missing["value"], json::array({404, "text/plain; charset=utf-8", "nosniff"}));
}

TEST_F(Bridge, MainWindowCallsCommandsAndFacilities) {
  open_main_window();
  auto files = await_in_page("main", "window.__ORVELLE__.invoke('get_opened_files')");
  EXPECT_EQ(files["ok"], true);
  EXPECT_EQ(files["value"], json::array());
  auto unknown = await_in_page("main", "window.__ORVELLE__.invoke('drop_everything', {})");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["error"], "command drop_everything not found");
  auto missing = await_in_page("main", "window.__ORVELLE__.invoke('get_file_metadata')");
  EXPECT_EQ(missing["error"], "command get_file_metadata missing required key filePath");
  auto platform = await_in_page("main", "window.__ORVELLE__.invoke('os:platform')");
  EXPECT_EQ(platform["value"], "linux");
  auto version = await_in_page("main", "window.__ORVELLE__.invoke('app:version')");
  EXPECT_EQ(version["value"], "0.1.3");
  auto data_dir = await_in_page("main", "window.__ORVELLE__.invoke('path:app_data_dir')");
  EXPECT_EQ(data_dir["value"], host_->config().data_dir.string());
}

// A page that aborts its call (its caller has gone) stops the command; the call is rejected with its error.
TEST_F(Bridge, AnAbortedCallStopsItsCommand) {
  open_main_window();
  auto aborted = await_in_page("main", R"JS((() => {
    const c = new AbortController();
    const call = window.__ORVELLE__.invoke('execute_sql',
      { csvData: 'a\n1\n', sql: 'SELECT sum(x.range) AS s FROM range(1000000000000) x' }, { signal: c.signal });
    setTimeout(() => c.abort(), 300);
    return call;
  })())JS");
  EXPECT_EQ(aborted["ok"], false);
  EXPECT_EQ(aborted["error"], "Task execution error: the command was cancelled");
  auto after = await_in_page("main", "window.__ORVELLE__.invoke('execute_sql', { csvData: 'a\\n2\\n', sql: 'SELECT a FROM data' })");
  EXPECT_EQ(after["value"]["csvData"], "a\n2\n");
}

// A call still running when the page reloads answers nobody: the new document numbers its calls afresh,
// and the old call's answer would settle the new page's call of the same number.
TEST_F(Bridge, AnswersOfAPageThatReloadedReachNoOtherPage) {
  open_main_window();
  EXPECT_TRUE(wait_for([] { return run("main", "!!document.querySelector('[data-testid=tables-home]')") == true; }));
  run("main", R"JS(window.__ORVELLE__.invoke('execute_sql',
        { csvData: 'a\n1\n', sql: 'SELECT sum(x.range) AS s FROM range(1500000000) x' }).catch(() => undefined);
      window.__before = true; undefined)JS");
  run("main", "location.reload(); undefined");
  EXPECT_TRUE(wait_for([] { return run("main", "window.__before === undefined && !!document.querySelector('[data-testid=tables-home]')") == true; }));
  // Whichever document is in place (the app may load once more as it starts) listens for the old answer.
  const char* stray = R"JS((window.__stray ??= (document.addEventListener('orvelle:reply', (e) => {
        if (e.detail.includes('csvData')) window.__stray.push(e.detail); }), [])).length)JS";
  EXPECT_FALSE(wait_for([&] { return run("main", stray) != 0; }, 10000)) << run("main", "window.__stray").dump();
  // The new page's own calls answer as ever.
  auto files = await_in_page("main", "window.__ORVELLE__.invoke('get_opened_files')");
  EXPECT_EQ(files["ok"], true);
}

TEST_F(Bridge, EventsReachTheAppPage) {
  open_main_window();
  run("main", "window.__events = []; window.__ORVELLE__.listen('file-opened', e => window.__events.push(e.payload)); undefined");
  shell_->emit("file-opened", json::array({"/data/a.csv", "/data/b c.json"}));
  EXPECT_TRUE(wait_for([] { return run("main", "window.__events.length") == 1; }));
  EXPECT_EQ(run("main", "window.__events[0]"), json::array({"/data/a.csv", "/data/b c.json"}));
}

TEST_F(Bridge, BrowserViewMayReportResultsAndNothingElse) {
  web_->route("/page.html", {200, "text/html", "<html><body>hello</body></html>", {}});
  open_browser_view("webview-test", web_->url("/page.html"));
  auto report = await_in_page("webview-test", "window.__ORVELLE__.invoke('store_eval_result', {key: 'k', result: 'r'})");
  EXPECT_EQ(report["ok"], true);
  EXPECT_TRUE(report["value"].is_null());
  for (const char* name : {"get_opened_files", "get_table_data", "os:platform", "fs:read_text_file"}) {
    auto refused = await_in_page("webview-test", std::string("window.__ORVELLE__.invoke('") + name + "', {})");
    EXPECT_EQ(refused["ok"], false) << name;
    EXPECT_EQ(refused["error"], std::string(name) + " not allowed from this page") << name;
  }
  shell_->close_window("webview-test");
}

TEST_F(Bridge, BrowserViewStorageIsApartFromTheApp) {
  open_main_window();
  run("main", "localStorage.setItem('api-keys-storage', 'secret'); undefined");
  web_->route("/store.html", {200, "text/html", "<html><body>s</body></html>", {}});
  open_browser_view("webview-storage", web_->url("/store.html"));
  // Even an app-origin page inside a browser view sees other storage and no commands.
  auto read = await_in_page("webview-storage", "new Promise(r => { location.href = 'orvelle://localhost/index.html'; r(1); })");
  wait_for([] { return run("webview-storage", "location.origin") == "orvelle://localhost"; });
  wait_for([] { return run("webview-storage", "document.readyState") == "complete"; });
  EXPECT_EQ(run("webview-storage", "localStorage.getItem('api-keys-storage')"), nullptr);
  auto refused = await_in_page("webview-storage", "window.__ORVELLE__.invoke('get_opened_files')");
  EXPECT_EQ(refused["ok"], false);
  shell_->close_window("webview-storage");
}

TEST_F(Bridge, CrossOriginFrameInsideTheMainWindowCannotReachTheHandler) {
  open_main_window();
  web_->route("/frame.html",
              {200, "text/html",
               "<script>"
               "const probe = {"
               "  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc),"
               "  bridge: typeof window.__ORVELLE__,"
               "  parent: (() => { try { parent.document.dispatchEvent(new CustomEvent('orvelle:invoke', "
               "    {detail: JSON.stringify({id: 'x', cmd: 'clear_opened_files', args: {}})})); return 'reached'; }"
               "    catch (e) { return 'blocked'; } })(),"
               "  top: (() => { try { return typeof top.__ORVELLE__; } catch (e) { return 'blocked'; } })()"
               "};"
               "fetch('/report?' + encodeURIComponent(JSON.stringify(probe)));"
               "</script>",
               {}});
  host_->opened_files().replace({"/keep.csv"});
  run("main", "const f = document.createElement('iframe'); f.src = '" + web_->url("/frame.html") +
                  "'; document.body.appendChild(f); undefined");
  ASSERT_TRUE(wait_for([] { return web_->last_request().find("GET /report?") != std::string::npos; }));
  std::string request = web_->last_request();
  std::string query = request.substr(request.find('?') + 1, request.find(' ', request.find('?')) - request.find('?') - 1);
  std::string decoded;
  for (size_t i = 0; i < query.size(); ++i) {
    if (query[i] == '%' && i + 2 < query.size()) {
      decoded.push_back(static_cast<char>(std::stoi(query.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(query[i]);
    }
  }
  auto probe = json::parse(decoded);
  EXPECT_EQ(probe["handler"], "undefined");
  EXPECT_EQ(probe["bridge"], "undefined");
  EXPECT_EQ(probe["parent"], "blocked");
  EXPECT_EQ(probe["top"], "blocked");
  EXPECT_EQ(host_->opened_files().copy(), std::vector<std::string>{"/keep.csv"});
  host_->opened_files().clear();
}

TEST_F(Bridge, HttpClientRefusesHostsOutsideTheScope) {
  open_main_window();
  web_->route("/secret", {200, "text/plain", "secret", {}});
  int before = web_->requests();
  auto refused = await_in_page("main", "window.__ORVELLE__.invoke('http:fetch', {clientConfig: {method: 'GET', url: '" +
                                           web_->url("/secret") + "', headers: [], data: null}})");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "url not allowed by the HTTP scope: " + web_->url("/secret"));
  EXPECT_EQ(web_->requests(), before);
}

TEST_F(Bridge, HttpClientStreamsAResponseFromTheScope) {
  open_main_window();
  std::unique_ptr<HttpFixtureServer> service;
  try {
    service = std::make_unique<HttpFixtureServer>(3000);
  } catch (...) {
    GTEST_SKIP() << "port 3000 is busy";
  }
  service->route("/api/auth/verify", {200, "application/json", R"({"valid":true})", {{"X-Test", "yes"}}});
  auto response = await_in_page("main", R"((async () => {
      const inv = window.__ORVELLE__.invoke;
      const rid = await inv('http:fetch', {clientConfig: {method: 'POST', url: 'http://localhost:3000/api/auth/verify',
                                           headers: [['Content-Type', 'application/json']], data: [123, 125]}});
      const head = await inv('http:fetch_send', {rid});
      let body = [];
      for (;;) {
        const chunk = await inv('http:fetch_read_body', {rid: head.rid});
        const flag = chunk[chunk.length - 1];
        body = body.concat(chunk.slice(0, -1));
        if (flag === 1) break;
      }
      return {status: head.status, url: head.url, test: head.headers.find(h => h[0] === 'X-Test')[1],
              body: String.fromCharCode(...body)};
    })())");
  EXPECT_EQ(response["ok"], true) << response.dump();
  EXPECT_EQ(response["value"]["status"], 200);
  EXPECT_EQ(response["value"]["url"], "http://localhost:3000/api/auth/verify");
  EXPECT_EQ(response["value"]["test"], "yes");
  EXPECT_EQ(response["value"]["body"], R"({"valid":true})");
  EXPECT_NE(service->last_request().find("POST /api/auth/verify"), std::string::npos);
}

// Text answers travel apart from their header: each arrives exactly, whatever it holds.
TEST_F(Bridge, TextAnswersReachThePageExactly) {
  open_main_window();
  auto data = host_->config().data_dir;
  std::filesystem::create_directories(data);
  const std::string texts[] = {
      "",
      "two\nlines\r\nand a tab\t",
      "</script><script>alert(1)</script> \xE2\x80\xA8 \xE2\x80\xA9 \"quoted\" back\\slash",
      "{\"id\":\"1\",\"ok\":false}\n{\"text\":true}",
      "Grüße, 東京, 🙂",
  };
  int n = 0;
  for (const auto& text : texts) {
    auto file = data / ("text" + std::to_string(n++) + ".txt");
    write_file(file, text);
    auto read = await_in_page("main", "window.__ORVELLE__.invoke('fs:read_text_file', " + json{{"path", file.string()}}.dump() + ")");
    EXPECT_EQ(read["ok"], true) << read.dump();
    EXPECT_EQ(read["value"], text) << file;
  }
  // A large binary file's base64 text, checked in the page against its length and both ends.
  std::string bytes(3 * 1024 * 1024 + 1, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  write_file(data / "large.bin", bytes);
  auto encoded = to_base64(bytes);
  auto large = await_in_page("main", "window.__ORVELLE__.invoke('fs:read_file_base64', " +
                                         json{{"path", (data / "large.bin").string()}}.dump() +
                                         ").then(t => [t.length, t.slice(0, 16), t.slice(-16)])");
  EXPECT_EQ(large["value"], json::array({encoded.size(), encoded.substr(0, 16), encoded.substr(encoded.size() - 16)}));
  auto failed = await_in_page("main", "window.__ORVELLE__.invoke('fs:read_text_file', {path: '/etc/passwd'})");
  EXPECT_EQ(failed["error"], "path not allowed by the file-system scope: /etc/passwd");
}

TEST_F(Bridge, FileSystemRefusesPathsOutsideTheScope) {
  open_main_window();
  auto data = host_->config().data_dir;
  std::filesystem::create_directories(data);
  auto outside = home_->path() / "outside.txt";
  write_file(outside, "private");
  std::filesystem::create_symlink(outside, data / "sneaky.txt");
  auto inv = [](const std::string& op, const json& args) {
    return await_in_page("main", "window.__ORVELLE__.invoke('" + op + "', " + args.dump() + ")");
  };
  for (const std::string& path : {std::string("/etc/passwd"), (data / ".." / ".." / "outside.txt").string(),
                                  (data / "sneaky.txt").string(), outside.string()}) {
    auto r = inv("fs:read_text_file", {{"path", path}});
    EXPECT_EQ(r["ok"], false) << path;
    EXPECT_EQ(r["error"], "path not allowed by the file-system scope: " + path);
  }
  auto written = inv("fs:write_text_file", {{"path", (data / "notes.txt").string()}, {"data", "hello"}});
  EXPECT_EQ(written["ok"], true) << written.dump();
  auto read = inv("fs:read_text_file", {{"path", (data / "notes.txt").string()}});
  EXPECT_EQ(read["value"], "hello");
  auto escaped = inv("fs:write_text_file", {{"path", (data / ".." / "escaped.txt").string()}, {"data", "x"}});
  EXPECT_EQ(escaped["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(data.parent_path() / "escaped.txt"));
}

}  // namespace
}  // namespace orvelle::testing
