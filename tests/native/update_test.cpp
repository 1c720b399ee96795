// Self-update: minisign signatures made by Debian's minisign with throwaway keys, release manifests,
// installs from real .tar.gz archives, and the facility against a feed on 127.0.0.1.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/facilities/facilities.hpp"
#include "lib/update/install.hpp"
#include "lib/update/manifest.hpp"
#include "lib/update/minisign.hpp"
#include "support/http_fixture_server.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Tests the update code from single functions up to the whole facility. Key pairs and signatures
// come from the minisign program, archives from libarchive, and both are handed to the parsers,
// verifiers and installer under test. The first fixture holds a temporary folder with two key
// pairs. The second builds on it with an application host, a local HTTP server and a small fake
// installation, so a test publishes a release, calls the facility by command name and then looks
// at the files in the prefix. The keys must exist before anything is signed, and a release must be
// published before the facility is asked to fetch it.
std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Adding to i, rather than subtracting 2 from the unsigned size, keeps inputs shorter than two
  // bytes from wrapping round. Empty input skips the loop and both tails and gives an empty
  // string.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts stop bytes above 127 from being sign-extended over their neighbours. "Man" becomes
    // 0x4D616E, which splits into 19, 22, 5 and 46, or "TWFu".
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int s : {18, 12, 6, 0}) out += digits[(v >> s) & 63];
  }
  // One byte left over: its 8 bits fill two digits, the second padded with zero bits, so "M"
  // becomes "TQ==".
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += digits[(v >> 18) & 63], out += digits[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes left over: 16 bits need three digits, so "Ma" becomes "TWE=".
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += digits[(v >> 18) & 63], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += '=';
  }
  return out;
}

// Tests fill this by position as path, bytes, type, mode, so the order of the fields matters.
// Directories are given empty bytes, since the size in the header comes from them while data is
// written for regular files alone.
struct Member {
  std::string path;
  std::string bytes;
  int type = AE_IFREG;  // AE_IFLNK: `bytes` is the link's target
  int mode = 0644;
};

// A .tar.gz written by libarchive, so members can be anything a hostile archive may hold.
void write_archive(const fs::path& file, const std::vector<Member>& members) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // ASSERT macros can be used just in functions that return void, which is why this helper returns
  // nothing.
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, m.mode);
    if (m.type == AE_IFLNK) {
      // A link's target travels in the header, so its size is set to 0 and no data follows it.
      archive_entry_set_symlink(e, m.bytes.c_str());
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_size(e, m.bytes.size());
    }
    archive_write_header(a, e);
    if (m.type == AE_IFREG) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the archive and flushes the gzip stream, so callers that read the
  // file back straight away get it whole.
  archive_write_close(a);
  archive_write_free(a);
}

// The folder and keys are static and made once per suite, because running minisign for each test
// would be slow. Tests in a suite therefore share dir() and must not count on it being empty.
class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new testing::TempHome();
    for (const char* k : {"a", "b"}) {
      // -W makes a key without a password, so minisign does not stop to ask for one.
      auto cmd = "minisign -G -W -p " + (dir() / (std::string(k) + ".pub")).string() + " -s " +
                 (dir() / (std::string(k) + ".sec")).string() + " > /dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << "minisign is needed (scripts/apt-packages.txt)";
    }
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static fs::path dir() { return home_->path(); }
  // The signature file's text for `file`, by key "a" or "b"; `legacy` signs the bytes themselves.
  static std::string sign(const fs::path& file, const char* key = "a", bool legacy = false,
                          const std::string& comment = "release") {
    auto sig = file.string() + ".minisig";
    // Removing the old signature first means that a failed signing cannot hand back the one from
    // an earlier call for the same file.
    fs::remove(sig);
    // The command goes through the shell with the comment in single quotes and the paths bare, so
    // the comment must hold no single quote and the paths no spaces.
    auto cmd = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + (dir() / (std::string(key) + ".sec")).string() +
               " -m " + file.string() + " -x " + sig + " -t '" + comment + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(sig);
  }
  static update::PublicKey key(const char* name = "a") {
    return update::parse_public_key(read_file(dir() / (std::string(name) + ".pub"))).value();
  }
  // Encodes the whole .pub file, comment line included, and not just the key line inside it.
  static std::string key_setting(const char* name = "a") { return base64(read_file(dir() / (std::string(name) + ".pub"))); }
  static inline testing::TempHome* home_ = nullptr;
};

// Each case pairs a signature text with file contents and names the exact error expected. The same
// pair is then checked twice, once from the file on disk and once as a stream, and both ways must
// agree.
TEST_F(UpdateTest, SignaturesVerifyOnlyUnchangedFilesFromTheTrustedKey) {
  auto file = dir() / "payload.bin";
  write_file(file, std::string(200000, 'x') + "end");
  const auto good = sign(file);
  const auto legacy = sign(file, "a", true);
  const auto other = sign(file, "b");
  // Text after the last newline is dropped, and join puts a newline after each line, so the two
  // undo each other for text that ends in a newline. Index 1 is the signature and index 2 the
  // trusted comment.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) out.push_back(text.substr(start, end - start)), start = end + 1;
    return out;
  };
  auto join = [](const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
  };
  // Key "b"'s signature under key "a"'s id: the right id, the wrong signature.
  auto forged = lines(other);
  {
    auto a_bytes = update::decode_base64(lines(good)[1]).value();
    auto b_bytes = update::decode_base64(forged[1]).value();
    // The decoded line starts with a two-byte algorithm mark, then the eight-byte key id, then the
    // signature. Copying bytes 2 to 9 from key "a" gets past the key id comparison, so the
    // signature check itself has to refuse it.
    b_bytes.replace(2, 8, a_bytes.substr(2, 8));
    forged[1] = base64(b_bytes);
  }
  auto edited = lines(good);
  edited[2] = "trusted comment: release 9.9.9";
  auto bad_base64 = lines(good);
  bad_base64[1] = "RUS%%%";

  struct Case {
    const char* name;
    std::string signature;
    bool change_byte;
    std::string error;  // empty: verifies
  };
  const Case cases[] = {
      {"good prehashed", good, false, ""},
      {"good legacy", legacy, false, ""},
      {"a byte changed", good, true, "the update's signature does not match its contents"},
      {"a byte changed, legacy", legacy, true, "the update's signature does not match its contents"},
      {"other key", other, false, "the update was signed with another key"},
      {"wrong signature under the key's id", join(forged), false, "the update's signature does not match its contents"},
      {"edited trusted comment", join(edited), false, "the update's trusted comment does not match its signature"},
      {"bad base64", join(bad_base64), false, "the update's signature is malformed"},
      {"three lines", join({lines(good)[0], lines(good)[1], lines(good)[2]}), false, "the update's signature is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written afresh for each case because the one before may have changed it. "enD"
    // has the same length as "end", so the contents differ but the size does not.
    write_file(file, std::string(200000, 'x') + (c.change_byte ? "enD" : "end"));
    auto sig = update::parse_signature(c.signature);
    // Parse errors and verification errors end up in one verdict, so a case states its error text
    // without saying which stage gives it.
    Status verdict = sig ? update::verify_file(file, key(), *sig) : Status(fail(sig.error()));
    if (c.error.empty()) {
      EXPECT_TRUE(verdict) << verdict.error();
    } else {
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error(), c.error);
    }
    // A verifier needs a parsed signature, so the malformed cases end here.
    if (!sig) continue;
    // The same check made while the bytes arrive, in pieces of any size, says the same.
    update::StreamVerifier streamed(key(), *sig);
    const std::string bytes = read_file(file);
    // 200,003 bytes in pieces of 4093 make 48 full pieces and a last one of 3539, so the short
    // final piece is covered too.
    for (std::size_t at = 0; at < bytes.size(); at += 4093)
      streamed.update(bytes.data() + at, std::min<std::size_t>(4093, bytes.size() - at));
    Status again = streamed.finish(file);
    EXPECT_EQ(static_cast<bool>(again), static_cast<bool>(verdict));
    if (!again && !verdict) {
      EXPECT_EQ(again.error(), verdict.error());
    }
  }
}

TEST_F(UpdateTest, TheKeySettingIsBase64OfTheKeyFileIn152Characters) {
  auto setting = key_setting();
  // 152 characters are 38 groups of four, which hold 112 to 114 bytes of key file.
  EXPECT_EQ(setting.size(), 152u);
  auto parsed = update::parse_public_key_setting(setting);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->key_id, key().key_id);
  EXPECT_FALSE(update::parse_public_key_setting("not base64!"));
  // This is valid base64 of a file with the right two-line shape, so it is the key line, too short
  // for a key, that has to be refused.
  EXPECT_FALSE(update::parse_public_key_setting(base64("untrusted comment: x\nRWQshort\n")));
}

TEST_F(UpdateTest, ManifestsOfferOnlyStrictlyNewerReleasesOverHttps) {
  // With platform false the Linux entry is left out, which gives a well-formed manifest with
  // nothing to install. The signature goes in as base64, and the "sig text" check further down
  // shows that parsing decodes it.
  auto manifest = [](const std::string& version, const std::string& url, bool platform = true) {
    nlohmann::json doc = {{"version", version}, {"notes", "Fixes"}, {"published", "2026-12-15T00:00:00Z"}};
    if (platform) doc["linux-x86_64"] = {{"url", url}, {"size", 10}, {"signature", base64("sig text")}};
    return doc.dump();
  };
  const std::string https = "https://releases.example/orvelle.tar.gz";
  struct Case {
    const char* name;
    std::string text;
    bool loopback_allowed;
    const char* error;  // null: parses
    bool offered;
  };
  const Case cases[] = {
      {"newer", manifest("0.2.0", https), false, nullptr, true},
      {"newer patch with a v", manifest("v0.1.4", https), false, nullptr, true},
      {"same", manifest("0.1.3", https), false, nullptr, false},
      {"older", manifest("0.1.2", https), false, nullptr, false},
      {"pre-release of the same", manifest("0.1.3-rc1", https), false, nullptr, false},
      {"malformed", "{\"version\": ", false, "the update manifest is not a JSON object", false},
      {"not a version", manifest("latest", https), false, "the update manifest's version is not a version: latest", false},
      {"no platform", manifest("0.2.0", https, false), false, "the update manifest has no release for Linux x86-64", false},
      {"plain http off loopback", manifest("0.2.0", "http://releases.example/a.tar.gz"), true,
       "the update address is not HTTPS: http://releases.example/a.tar.gz", false},
      {"plain http to loopback, not allowed", manifest("0.2.0", "http://127.0.0.1:9/a.tar.gz"), false,
       "the update address is not HTTPS: http://127.0.0.1:9/a.tar.gz", false},
      {"plain http to loopback, automation", manifest("0.2.0", "http://127.0.0.1:9/a.tar.gz"), true, nullptr, true},
      {"look-alike loopback host", manifest("0.2.0", "http://127.0.0.1.example/a"), true,
       "the update address is not HTTPS: http://127.0.0.1.example/a", false},
      {"over 1 MB", std::string(update::max_manifest_bytes + 1, ' '), false, "the update manifest is larger than 1 MB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.1.3 stands as the running version. The result has two layers: an error if the manifest is
    // unusable, otherwise an optional that is empty when the release is not newer. So 0.1.3-rc1
    // parses but is not offered, as a pre-release ranks below its release.
    auto parsed = update::parse_manifest(c.text, "0.1.3", c.loopback_allowed);
    if (c.error) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->has_value(), c.offered);
    if (*parsed) {
      EXPECT_EQ((*parsed)->signature, "sig text");
      EXPECT_EQ((*parsed)->size, 10u);
    }
  }
}

TEST_F(UpdateTest, InstallsReplaceFilesOnlyFromArchivesOfPlainRelativeFiles) {
  struct Case {
    const char* name;
    std::vector<Member> members;
    const char* error;  // null: installs
  };
  const Case cases[] = {
      {"good", {{"./bin/", "", AE_IFDIR, 0755}, {"bin/orvelle", "new program", AE_IFREG, 0755}, {"lib/orvelle/libduckdb.so", "new engine"}}, nullptr},
      {"dot-dot", {{"lib/orvelle/libduckdb.so", "new engine"}, {"bin/../../escape", "x"}}, "the update holds a member outside its folder: bin/../../escape"},
      {"absolute", {{"/tmp/orvelle-escape", "x"}}, "the update holds a member outside its folder: /tmp/orvelle-escape"},
      {"symlink", {{"bin/orvelle", "/bin/sh", AE_IFLNK}}, "the update holds a member that is not a regular file: bin/orvelle"},
      {"empty", {}, "the update holds no files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own prefix, so files installed by the good case cannot be mistaken for
    // those of another.
    auto prefix = dir() / "prefix" / c.name;
    write_file(prefix / "bin" / "orvelle", "old program");
    write_file(prefix / "lib" / "orvelle" / "libduckdb.so", "old engine");
    auto archive = dir() / (std::string(c.name) + ".tar.gz");
    write_archive(archive, c.members);
    auto staging = prefix / "lib" / "orvelle" / ".update-test";
    fs::create_directories(staging);
    auto installed = update::install_payload(archive, staging, prefix);
    if (!c.error) {
      ASSERT_TRUE(installed) << installed.error();
      EXPECT_EQ(read_file(prefix / "bin" / "orvelle"), "new program");
      EXPECT_EQ(read_file(prefix / "lib" / "orvelle" / "libduckdb.so"), "new engine");
      // The program must be executable after the swap, so the mode 0755 stored in the archive has
      // to reach the installed file.
      EXPECT_EQ(fs::status(prefix / "bin" / "orvelle").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    } else {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error(), c.error);
      EXPECT_EQ(read_file(prefix / "bin" / "orvelle"), "old program");
      // In the dot-dot case a good libduckdb.so comes before the bad member, so this also demands
      // that a refused archive leaves none of its earlier members installed.
      EXPECT_EQ(read_file(prefix / "lib" / "orvelle" / "libduckdb.so"), "old engine");
      EXPECT_FALSE(fs::exists("/tmp/orvelle-escape"));
      // From the prefix "prefix/dot-dot", the path bin/../../escape climbs out of bin and then out
      // of the prefix, and would land here.
      EXPECT_FALSE(fs::exists(dir() / "prefix" / "escape"));
    }
  }
}

// The first argument stays as the program, and later ones stay if they are options. The data file
// and the sign-in link are dropped, so five arguments become three and a restart does not open or
// redeem them again.
TEST(RestartArguments, KeepTheProgramAndItsOptionsOnly) {
  EXPECT_EQ(facilities::restart_arguments({"/opt/bin/orvelle", "--automation", "/data/a.csv",
                                           "orvelle://auth/callback?token=t", "--automation-endpoints={}"}),
            (std::vector<std::string>{"/opt/bin/orvelle", "--automation", "--automation-endpoints={}"}));
  EXPECT_EQ(facilities::restart_arguments({"/opt/bin/orvelle"}), (std::vector<std::string>{"/opt/bin/orvelle"}));
}

// The facility as the UI calls it, against a feed on 127.0.0.1 and an installation in a temporary prefix.
class UpdaterFacility : public testing::SharedHost<UpdateTest> {
 protected:
  // The folder and keys are set up before the host and torn down after it, so they are there for
  // as long as the host is.
  static void SetUpTestSuite() {
    UpdateTest::SetUpTestSuite();
    testing::SharedHost<UpdateTest>::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    testing::SharedHost<UpdateTest>::TearDownTestSuite();
    UpdateTest::TearDownTestSuite();
  }
  // The host's configuration outlasts a single test, so the update settings are written again each
  // time. The server is a member and thus new for each test, which means its address has to be set
  // again as well.
  void SetUp() override {
    prefix_ = dir() / "installed";
    // This also clears staging folders left by an earlier test, which untouched() would otherwise
    // count.
    fs::remove_all(prefix_);
    write_file(prefix_ / "bin" / "orvelle", "old program");
    write_file(prefix_ / "lib" / "orvelle" / "libduckdb.so", "old engine");
    auto& update = host_->mutable_config().update;
    update.feed_url = server_.url("/releases/latest/download/latest.json");
    update.public_key = key_setting();
    // The fixture server speaks plain HTTP, which the manifest check refuses even on loopback
    // unless this is set.
    update.allow_loopback_http = true;
    update.install_prefix = prefix_;
  }
  // Serves a release of `version` whose payload is `payload` (announced as `size`), signed by `key`.
  void publish(const std::string& version, const std::string& payload, const std::string& signature,
               std::optional<std::uint64_t> size = std::nullopt) {
    nlohmann::json doc = {{"version", version}, {"notes", "Faster tables"}, {"published", "2026-12-15T00:00:00Z"}};
    doc["linux-x86_64"] = {{"url", server_.url("/payload.tar.gz")}, {"size", size.value_or(payload.size())}, {"signature", base64(signature)}};
    server_.route("/releases/latest/download/latest.json", {200, "application/json", doc.dump(), {}});
    server_.route("/payload.tar.gz", {200, "application/gzip", payload, {}});
  }
  // The file is overwritten by each call, but the bytes are returned, so a test can hold several
  // payloads at once.
  std::string payload(const std::vector<Member>& members) {
    auto file = dir() / "release.tar.gz";
    write_archive(file, members);
    return read_file(file);
  }
  std::string signature_of(const std::string& bytes, const char* key = "a") {
    auto file = dir() / "signed.bin";
    write_file(file, bytes);
    return sign(file, key);
  }
  command::Reply call(const std::string& name) { return testing::call(host_->facilities(), name, nlohmann::ordered_json::object()); }
  // Besides the old contents, this demands that no folder starting with ".update-" is left. It
  // needs lib/orvelle to exist, which SetUp sees to.
  bool untouched() {
    bool staging_left = false;
    for (const auto& e : fs::directory_iterator(prefix_ / "lib" / "orvelle"))
      staging_left = staging_left || e.path().filename().string().starts_with(".update-");
    return read_file(prefix_ / "bin" / "orvelle") == "old program" &&
           read_file(prefix_ / "lib" / "orvelle" / "libduckdb.so") == "old engine" && !staging_left;
  }
  testing::HttpFixtureServer server_;
  fs::path prefix_;
};

TEST_F(UpdaterFacility, ANewerSignedReleaseIsOfferedDownloadedAndInstalled) {
  auto bytes = payload({{"bin/orvelle", "new program", AE_IFREG, 0755}, {"lib/orvelle/libduckdb.so", "new engine"}});
  publish("0.2.0", bytes, signature_of(bytes));
  auto offered = call("updater:check");
  ASSERT_TRUE(offered) << offered.error();
  // The exact text shows that the UI gets the version and notes, while the address, size,
  // signature and publishing date stay behind.
  EXPECT_EQ(offered->dump(), R"({"version":"0.2.0","notes":"Faster tables"})");
  auto installed = call("updater:download_and_install");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(prefix_ / "bin" / "orvelle"), "new program");
  EXPECT_EQ(read_file(prefix_ / "lib" / "orvelle" / "libduckdb.so"), "new engine");
}

TEST_F(UpdaterFacility, ASecondUpdateNowJoinsTheRunningOneAndAnOldStagingFolderGoes) {
  auto bytes = payload({{"bin/orvelle", "new program", AE_IFREG, 0755}});
  publish("0.2.0", bytes, signature_of(bytes));
  // Stands for what an interrupted update leaves behind. The next update has to clear it away.
  fs::create_directories(prefix_ / "lib" / "orvelle" / ".update-left" / "files");
  const int before = server_.requests();
  // The callbacks hold references to these promises, so both futures are waited on before any
  // ASSERT can leave the test.
  std::promise<command::Reply> first, second;
  auto a = first.get_future(), b = second.get_future();
  host_->facilities().call("updater:download_and_install", nlohmann::ordered_json::object(), {}, [&](command::Reply r) { first.set_value(std::move(r)); });
  // Sent without waiting for the first answer, so that it arrives while that update is under way.
  // Two separate runs would make four requests instead of two.
  host_->facilities().call("updater:download_and_install", nlohmann::ordered_json::object(), {}, [&](command::Reply r) { second.set_value(std::move(r)); });
  auto ra = a.get(), rb = b.get();
  ASSERT_TRUE(ra) << ra.error();
  ASSERT_TRUE(rb) << rb.error();
  EXPECT_EQ(server_.requests() - before, 2);  // one manifest, one payload
  EXPECT_EQ(read_file(prefix_ / "bin" / "orvelle"), "new program");
  EXPECT_FALSE(fs::exists(prefix_ / "lib" / "orvelle" / ".update-left"));
}

TEST_F(UpdaterFacility, FailuresLeaveTheInstalledVersionAsItWas) {
  auto bytes = payload({{"bin/orvelle", "new program", AE_IFREG, 0755}, {"lib/orvelle/libduckdb.so", "new engine"}});
  // This archive is signed properly later on, so its signature passes and the refusal has to come
  // from the member path.
  auto hostile = payload({{"lib/orvelle/libduckdb.so", "new engine"}, {"../escape", "x"}});
  auto altered = bytes;
  // Flipping one bit keeps the length, so the size check passes and the signature has to catch the
  // change.
  altered[altered.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::optional<std::uint64_t> size;
    std::string error_start;
  };
  const Case cases[] = {
      {"bad signature (other key)", bytes, signature_of(bytes, "b"), std::nullopt, "the update was signed with another key"},
      {"payload changed after signing", altered, signature_of(bytes), std::nullopt, "the update's signature does not match its contents"},
      {"truncated download", bytes.substr(0, bytes.size() - 10), signature_of(bytes), bytes.size(), "the update download was cut short"},
      {"longer than announced", bytes, signature_of(bytes), bytes.size() - 10, "the update is longer than announced"},
      {"signed archive with a member outside", hostile, signature_of(hostile), std::nullopt, "the update holds a member outside its folder: ../escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cut-short case serves ten bytes fewer than it announces, and the longer case announces
    // ten fewer than it serves.
    publish("0.2.0", c.served, c.signature, c.size);
    auto answer = call("updater:download_and_install");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(c.error_start)) << answer.error();
    // The cases share one installation, so a change made by one would show up in those after it
    // too.
    EXPECT_TRUE(untouched());
  }
}

TEST_F(UpdaterFacility, NothingIsOfferedWithoutANewerReleaseAWritableInstallOrAServer) {
  auto bytes = payload({{"bin/orvelle", "new program", AE_IFREG, 0755}});
  publish("0.1.3", bytes, signature_of(bytes));
  auto same = call("updater:check");
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(same->is_null());
  // The payload is properly signed, so the refusal rests on the version alone. Installing compares
  // versions itself and does not depend on an earlier check.
  auto replay = call("updater:download_and_install");
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error(), "there is no newer version");
  EXPECT_TRUE(untouched());

  publish("0.2.0", bytes, signature_of(bytes));
  if (::geteuid() != 0) {  // root writes anywhere
    fs::permissions(prefix_ / "bin", fs::perms::owner_write, fs::perm_options::remove);
    auto unwritable = call("updater:check");
    // Write permission comes back before the assertions, as a failed ASSERT would leave the folder
    // read-only and get in the way of its removal.
    fs::permissions(prefix_ / "bin", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(unwritable);
    EXPECT_TRUE(unwritable->is_null());
  }

  host_->mutable_config().update.install_prefix.clear();  // the test program is no installed copy
  auto build_tree = call("updater:check");
  ASSERT_TRUE(build_tree);
  EXPECT_TRUE(build_tree->is_null());
  // Put back so that the failures below come from the unreachable feed and not from the lack of an
  // installation.
  host_->mutable_config().update.install_prefix = prefix_;

  // Nothing is expected to listen on port 1, so the connection fails at once. Unlike the cases
  // above, which answer null, a feed that cannot be reached is reported as an error.
  host_->mutable_config().update.feed_url = "http://127.0.0.1:1/releases/latest/download/latest.json";
  auto down = call("updater:check");
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("the update manifest could not be fetched: ")) << down.error();
  auto down_install = call("updater:download_and_install");
  ASSERT_FALSE(down_install);
  EXPECT_TRUE(untouched());
}

}  // namespace
}  // namespace orvelle
