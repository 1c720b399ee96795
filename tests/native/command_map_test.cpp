// The UI's typed command map (ui/bridge/commands.ts) names exactly the commands the host registers, so a
// command added or renamed on one side only fails here instead of at run time.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/host_setup.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

// The names of `export interface CommandMap { ... }`: one entry a line, "  name: {", up to the line "}".
std::vector<std::string> command_map_names(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> names;
  static const std::regex entry(R"(^  ([a-z_][a-z0-9_]*): \{)");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      inside = line == "export interface CommandMap {";
      continue;
    }
    if (line == "}") break;
    std::smatch m;
    if (std::regex_search(line, m, entry)) names.push_back(m[1]);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandMap, NamesAreTheDispatchers) {
  const std::filesystem::path file = ORVELLE_UI_COMMAND_MAP;
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "the UI's command map is missing: " << file;
  auto ui = command_map_names(file);
  ASSERT_FALSE(ui.empty()) << "no entries found in `export interface CommandMap {` of " << file;

  testing::TempHome home;
  auto host = make_host({}).value();  // registered as the application and orvelle-cmd register
  auto native = host->commands().names();

  std::vector<std::string> only_ui, only_native;
  std::set_difference(ui.begin(), ui.end(), native.begin(), native.end(), std::back_inserter(only_ui));
  std::set_difference(native.begin(), native.end(), ui.begin(), ui.end(), std::back_inserter(only_native));
  EXPECT_TRUE(only_ui.empty()) << "in the UI's command map but not registered: " << ::testing::PrintToString(only_ui);
  EXPECT_TRUE(only_native.empty()) << "registered but not in the UI's command map: "
                                   << ::testing::PrintToString(only_native);
  EXPECT_EQ(std::adjacent_find(ui.begin(), ui.end()), ui.end()) << "a name appears twice in " << file;
}

}  // namespace
}  // namespace orvelle
