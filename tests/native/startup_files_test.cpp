/*
 * Runs argument lists through collect_startup_files and single URLs through local_file_of, and
 * compares the resulting paths with the expected ones. Each StartupCase row becomes one named test
 * of the parameterized fixture, while LocalFiles calls its function directly. An entry that is no
 * usable local path is expected to vanish from the list, or to give nullopt, without an error.
 */
#include <gtest/gtest.h>

#include "lib/startup_files.hpp"

namespace orvelle {
namespace {

struct StartupCase {
  // Becomes the test's suffix, so it must be unique in the table and made of letters, digits and
  // underscores.
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> expected;
};

class StartupFiles : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupFiles, CollectsThePathsInOrder) {
  EXPECT_EQ(collect_startup_files(GetParam().args), GetParam().expected);
}

// The drive-letter rows look like URLs with a one-letter scheme, yet must come back unchanged as
// paths.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupFiles,
    ::testing::Values(
        StartupCase{"no_arguments", {}, {}},
        StartupCase{"plain_path", {"/home/u/data.csv"}, {"/home/u/data.csv"}},
        StartupCase{"relative_path", {"data.csv"}, {"data.csv"}},
        StartupCase{"option_skipped", {"--verbose"}, {}},
        StartupCase{"lone_hyphen_skipped", {"-"}, {}},
        StartupCase{"deep_link_skipped", {"orvelle://auth/callback?token=x"}, {}},
        StartupCase{"https_url_skipped", {"https://example.com/data.csv"}, {}},
        StartupCase{"mailto_skipped", {"mailto:someone@example.com"}, {}},
        StartupCase{"file_url_converted", {"file:///home/u/My%20Data.csv"}, {"/home/u/My Data.csv"}},
        StartupCase{"file_url_localhost", {"file://localhost/tmp/a.csv"}, {"/tmp/a.csv"}},
        StartupCase{"file_url_other_host_skipped", {"file://server/share/a.csv"}, {}},
        StartupCase{"file_url_query_dropped", {"file:///tmp/a.csv?x=1#top"}, {"/tmp/a.csv"}},
        StartupCase{"windows_drive_path", {"C:\\Users\\me\\Documents\\sales.csv"}, {"C:\\Users\\me\\Documents\\sales.csv"}},
        StartupCase{"windows_drive_forward", {"D:/data/x.parquet"}, {"D:/data/x.parquet"}},
        StartupCase{"duplicates_kept", {"/a.csv", "/a.csv"}, {"/a.csv", "/a.csv"}},
        StartupCase{"non_utf8_dropped", {std::string("/tmp/\xff\xfe.csv"), "/ok.csv"}, {"/ok.csv"}},
        StartupCase{"file_url_decoding_to_non_utf8_dropped", {"file:///tmp/%FF.csv"}, {}},
        StartupCase{"five_mixed",
                    {"--flag", "orvelle://auth/callback", "/data/sales.csv", "https://example.com/x",
                     "file:///data/other%20file.json"},
                    {"/data/sales.csv", "/data/other file.json"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Dropped and picked files: local "file" URLs whose paths the UI can hold.
TEST(LocalFiles, OnlyLocalUtf8PathsAreTaken) {
  // %C3%A9 is the two-byte UTF-8 form of é, whereas the %E9 below decodes to one byte that cannot
  // stand alone in UTF-8.
  EXPECT_EQ(local_file_of("file:///home/u/caf%C3%A9%20list.csv"), "/home/u/café list.csv");
  EXPECT_EQ(local_file_of("file://localhost/tmp/a.csv"), "/tmp/a.csv");
  EXPECT_EQ(local_file_of("file:///home/u/caf%E9.csv"), std::nullopt);  // a Latin-1 name
  EXPECT_EQ(local_file_of("file://otherhost/tmp/a.csv"), std::nullopt);
  EXPECT_EQ(local_file_of("https://example.com/a.csv"), std::nullopt);
  // %00 would decode to a NUL, which ends the path at /tmp/a wherever it is read as a C string.
  EXPECT_EQ(local_file_of("file:///tmp/a%00b.csv"), std::nullopt);
}

}  // namespace
}  // namespace orvelle
