// Files picked in an open dialog: readable (exists, stat, read_file and its base64 form) for the rest of
// the run although they lie outside the file-system scope; exactly those paths, and only for reading. A
// file chosen in a save dialog: writable the same way, and only for writing.
#include <gtest/gtest.h>

#include <chrono>

#include "app/host_setup.hpp"
#include "lib/facilities/facilities.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

TEST(PickedFiles, OnlyThePickedPathsAreReadableOutsideTheScope) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto outside = home.path() / "Pictures";
  testing::write_file(outside / "IMG_1.JPG", "jpeg");
  testing::write_file(outside / "other.png", "png");
  auto picked = (outside / "IMG_1.JPG").string();
  auto other = (outside / "other.png").string();
  auto& table = host->facilities();

  auto before = testing::call(table, "fs:read_file", {{"path", picked}});
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "path not allowed by the file-system scope: " + picked);

  facilities::grant_picked_files(*host, {(outside / "." / "IMG_1.JPG").string()}, facilities::PickedUse::read);
  struct Case {
    const char* op;
    std::string path;
    bool allowed;
  } cases[] = {
      {"fs:read_file", picked, true},
      {"fs:read_file_base64", picked, true},
      {"fs:stat", picked, true},
      {"fs:exists", picked, true},
      {"fs:read_file", other, false},
      {"fs:read_file_base64", other, false},
      {"fs:stat", other, false},
      {"fs:write_text_file", picked, false},
      {"fs:remove", picked, false},
  };
  for (const auto& c : cases) {
    command::json args{{"path", c.path}};
    if (std::string(c.op) == "fs:write_text_file") args["data"] = "x";
    auto reply = testing::call(table, c.op, args);
    EXPECT_EQ(reply.ok(), c.allowed) << c.op << " " << c.path;
  }
  EXPECT_EQ(testing::call(table, "fs:read_file", {{"path", picked}}).value(), command::json({106, 112, 101, 103}));
  EXPECT_EQ(testing::call(table, "fs:read_file_base64", {{"path", picked}}).value(), "anBlZw==");
  auto facts = testing::call(table, "fs:stat", {{"path", picked}}).value();
  EXPECT_EQ(facts["size"], 4);
  EXPECT_EQ(facts["isFile"], true);
  // Its modification time, in milliseconds since the epoch, as the file system has it.
  auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(picked));
  EXPECT_EQ(facts["modified"], std::chrono::duration_cast<std::chrono::milliseconds>(written.time_since_epoch()).count());
  EXPECT_EQ(testing::read_file(picked), "jpeg");
}

TEST(PickedFiles, OnlyThePathChosenInASaveDialogIsWritableOutsideTheScope) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto outside = home.path() / "Documents";
  fs::create_directories(outside);
  auto chosen = (outside / "prices.csv").string();
  auto beside = (outside / "other.csv").string();
  auto source = (home.data_dir() / "result.csv").string();
  testing::write_file(source, "a,b\n1,2\n");
  auto& table = host->facilities();
  auto write = [&](const std::string& path) { return testing::call(table, "fs:write_text_file", {{"path", path}, {"data", "x\n"}}); };
  auto copy = [&](const std::string& to) { return testing::call(table, "fs:copy_file", {{"oldPath", source}, {"newPath", to}}); };

  EXPECT_EQ(write(chosen).error(), "path not allowed by the file-system scope: " + chosen);
  EXPECT_FALSE(copy(chosen).ok());
  facilities::grant_picked_files(*host, {chosen}, facilities::PickedUse::write);
  ASSERT_TRUE(write(chosen).ok());
  EXPECT_EQ(testing::read_file(chosen), "x\n");
  ASSERT_TRUE(copy(chosen).ok());
  EXPECT_EQ(testing::read_file(chosen), "a,b\n1,2\n");
  // That path only, and only for writing: not the file beside it, not reading it back, not removing it.
  EXPECT_FALSE(write(beside).ok());
  EXPECT_FALSE(copy(beside).ok());
  EXPECT_FALSE(testing::call(table, "fs:read_file", {{"path", chosen}}).ok());
  EXPECT_FALSE(testing::call(table, "fs:remove", {{"path", chosen}}).ok());
  EXPECT_FALSE(testing::call(table, "fs:rename", {{"oldPath", source}, {"newPath", chosen}}).ok());
}

TEST(PickedFiles, StatAnswersAMissingFileWithItsPath) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto missing = (home.data_dir() / "gone.png").string();
  auto reply = testing::call(host->facilities(), "fs:stat", {{"path", missing}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "failed to read file facts " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(AutomationEndpoints, OnlyAnAutomationRunCanPointTheAppElsewhere) {
  const std::string given = R"(--automation-endpoints={"geminiBaseUrl":"http://127.0.0.1:9/gemini/v1beta"})";
  struct Case {
    std::vector<std::string> args;
    bool present;
  } cases[] = {
      {{"--automation", given}, true},
      {{given, "--automation"}, true},
      {{given}, false},
      {{"--automation"}, false},
      {{"--automation", "--automation-endpoints=not json"}, false},
      {{"--automation", "--automation-endpoints=[1]"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(facilities::automation_endpoints_arg(c.args).has_value(), c.present);
  EXPECT_EQ((*facilities::automation_endpoints_arg({"--automation", given}))["geminiBaseUrl"], "http://127.0.0.1:9/gemini/v1beta");

  testing::TempHome home;
  auto host = make_host({"--automation", given}).value();
  // Building the host never adds it (the dispatcher names any unknown entry "command"): the
  // application's start does, for an automation run only.
  EXPECT_EQ(testing::call(host->facilities(), "automation:endpoints", command::json::object()).error(),
            "command automation:endpoints not found");
  facilities::register_automation(*host, *facilities::automation_endpoints_arg({"--automation", given}));
  EXPECT_EQ(testing::call(host->facilities(), "automation:endpoints", command::json::object()).value()["geminiBaseUrl"],
            "http://127.0.0.1:9/gemini/v1beta");
}

}  // namespace
}  // namespace orvelle
