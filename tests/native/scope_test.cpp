/*
 * Checks the rules that decide what a page in one of the application's views may reach: commands
 * and facilities, HTTP addresses, links for the opener, and file paths. Most tests are tables of
 * an input and the expected verdict, with near misses beside the accepted forms, and a failure
 * prints the input. The file path test first builds a temporary home with directories and symbolic
 * links, because its verdicts depend on what is on disk. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lib/shell/origin.hpp"
#include "lib/shell/permissions.hpp"
#include "lib/shell/scope.hpp"
#include "support/test_host.hpp"

namespace orvelle::shell {
namespace {

// An origin is the lowercased scheme and host, with an explicit port kept and the path and query
// dropped. Input without a host gives an empty string, which cannot equal the application's
// origin.
TEST(Origin, ComparesSchemeAndFullHost) {
  EXPECT_EQ(origin_of("orvelle://localhost/index.html"), "orvelle://localhost");
  EXPECT_EQ(origin_of("ORVELLE://LOCALHOST/x"), "orvelle://localhost");
  EXPECT_EQ(origin_of("http://127.0.0.1:8080/a?b"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of(""), "");
}

// The verdict depends on view kind, origin and command together. The main view needs the exact
// origin, so both a longer host and one cut short by a letter are refused. The browser view may
// store an eval result from a loopback page, yet gets no table data even when it shows the
// application's own origin.
TEST(Permissions, MainWindowOnAppOriginOnly) {
  struct Case {
    ViewKind kind;
    const char* origin;
    const char* command;
    bool allowed;
  } cases[] = {
      {ViewKind::main, "orvelle://localhost", "get_table_data", true},
      {ViewKind::main, "orvelle://localhost", "store_eval_result", true},
      {ViewKind::main, "orvelle://localhost.evil.com", "get_table_data", false},
      {ViewKind::main, "orvelle://localhos", "get_table_data", false},
      {ViewKind::main, "http://localhost", "get_table_data", false},
      {ViewKind::main, "https://example.com", "store_eval_result", false},
      {ViewKind::browser, "http://127.0.0.1:9000", "store_eval_result", true},
      {ViewKind::browser, "http://127.0.0.1:9000", "get_table_data", false},
      {ViewKind::browser, "orvelle://localhost", "get_table_data", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_call_command({c.kind, c.origin}, c.command), c.allowed) << c.origin << " " << c.command;
  }
  // Facilities follow the same pairing: the right origin in the browser view fails, and so does
  // the main view on a web origin.
  EXPECT_TRUE(may_call_facility({ViewKind::main, "orvelle://localhost"}, "fs:read_file"));
  EXPECT_FALSE(may_call_facility({ViewKind::browser, "orvelle://localhost"}, "fs:read_file"));
  EXPECT_FALSE(may_call_facility({ViewKind::main, "https://orvelle.studio"}, "fs:read_file"));
}

// Loopback hosts pass over http or https, but only with port 3000 written out. The service domain
// needs https and no other port, and a subdomain must be joined by a dot, so a name that merely
// ends in the same letters fails. Text before an "@" is user information and text after "?" is the
// query; neither is the host.
TEST(HttpScope, LoopbackPort3000AndTheServiceDomain) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://localhost:3000/api/auth/verify", true},
      {"https://localhost:3000/x", true},
      {"http://127.0.0.1:3000/", true},
      {"http://localhost:3001/", false},
      {"http://localhost/", false},
      {"https://orvelle.studio/api/auth/refresh", true},
      {"https://api.orvelle.studio/ai/proxy", true},
      {"https://a.b.orvelle.studio/", true},
      {"http://orvelle.studio/", false},
      {"https://orvelle.studio.evil.com/", false},
      {"https://evilorvelle.studio/", false},
      {"https://orvelle.studio@evil.com/", false},
      {"https://evil.com/?https://orvelle.studio", false},
      {"https://orvelle.studio:8443/", false},
      {"ftp://orvelle.studio/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http_scope_allows(c.url, "orvelle.studio"), c.allowed) << c.url;
}

// The scheme alone separates these cases, compared without regard to letter case. A bare path has
// no scheme and is refused, as are schemes that would open local files, run script or reach a file
// share.
TEST(OpenerScope, OnlyMailTelAndWebLinks) {
  EXPECT_TRUE(opener_allows("https://orvelle.studio/feedback"));
  EXPECT_TRUE(opener_allows("http://example.com"));
  EXPECT_TRUE(opener_allows("mailto:help@example.com"));
  EXPECT_TRUE(opener_allows("tel:+4930123"));
  EXPECT_TRUE(opener_allows("HTTPS://EXAMPLE.COM"));
  EXPECT_FALSE(opener_allows("file:///etc/passwd"));
  EXPECT_FALSE(opener_allows("javascript:alert(1)"));
  EXPECT_FALSE(opener_allows("smb://server/share"));
  EXPECT_FALSE(opener_allows("/usr/bin/xterm"));
}

// The data directory is open at any depth, the downloads directory only for its direct entries,
// and the listed private files not at all. Links are judged by where they lead.
TEST(FsScope, CanonicalPathsCannotEscape) {
  testing::TempHome home;
  auto data = home.path() / "data" / "app";
  auto downloads = home.path() / "Downloads";
  std::filesystem::create_directories(data / "deep" / "er");
  std::filesystem::create_directories(downloads / "sub");
  std::filesystem::create_directories(home.path() / "outside");
  std::filesystem::create_symlink(home.path() / "outside", data / "link-out");
  std::filesystem::create_symlink(home.path() / "outside", downloads / "link-out");
  { std::ofstream(data / "secret.key") << "k"; }
  // The link sits directly in downloads, where an ordinary file would pass, so the refusal has to
  // come from its target.
  std::filesystem::create_symlink(data / "secret.key", downloads / "key-link");
  // The parent directory exists but the target file does not, so resolving only existing files
  // would miss where a write ends up.
  std::filesystem::create_symlink(home.path() / "outside" / "not-yet.txt", downloads / "dangling");
  // The private file lies inside the allowed data directory, so its exclusion has to win over the
  // directory's permission.
  FsScope scope{data, downloads, {data / "secret.key"}};
  struct Case {
    // An owned string, since the paths are temporaries and one case contains a NUL. That case
    // passes its length, 8, because a plain literal would end at the NUL.
    std::string path;
    bool allowed;
  } cases[] = {
      {(data / "a.db").string(), true},
      {(data / "deep" / "er" / "new.txt").string(), true},
      {data.string(), true},
      {(downloads).string(), true},
      {(downloads / "file.csv").string(), true},
      {(downloads / "sub" / "file.csv").string(), false},
      {(data / ".." / "outside" / "x").string(), false},
      {(data / "deep" / ".." / ".." / ".." / "outside").string(), false},
      {(data / "link-out" / "x").string(), false},
      {(downloads / "link-out").string(), false},
      // ".." after a part that does not exist would otherwise skip resolving the link it names.
      {(downloads / "nosuch" / ".." / "link-out").string(), false},
      {(data / "nosuch" / ".." / "link-out" / "x").string(), false},
      {(data / "deep" / ".." / "a.db").string(), false},
      // A private file, by its path or through a link.
      {(data / "secret.key").string(), false},
      {(data / "." / "secret.key").string(), false},
      {(downloads / "key-link").string(), false},
      {(data / "secret.key2").string(), true},
      // A link whose target does not exist yet: a write would create the target outside.
      {(downloads / "dangling").string(), false},
      {(home.path() / "data" / "APP" / "x").string(), false},
      {(home.path() / "data" / "app-other" / "x").string(), false},
      {"relative/path", false},
      {"", false},
      {std::string("/tmp/a\0b", 8), false},
  };
  // Only the verdict is compared, not the resolved path. The table shows that ".." is refused even
  // when it would stay inside the data directory, and that names are matched whole: "secret.key2"
  // passes while "app-other" does not count as "app".
  for (const auto& c : cases) EXPECT_EQ(fs_scope_resolve(scope, c.path).ok(), c.allowed) << c.path;
}

}  // namespace
}  // namespace orvelle::shell
