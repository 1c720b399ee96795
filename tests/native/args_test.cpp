// Argument decoding through the real command table.
#include <gtest/gtest.h>

#include "app/host_setup.hpp"
#include "commands/webview/webview_state.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using testing::call;

// One row of the decoding table. The name becomes the suffix of the generated test's name, so it
// must be unique and hold only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  const char* command;
  const char* args;
  const char* expected_error;  // nullptr: decoding passes and the command's own answer follows
};

class ArgumentDecoding : public testing::SharedHost<::testing::TestWithParam<DecodeCase>> {
 protected:
};

// Sends one row through the real dispatcher. A row with an expected error must match it to the
// letter, so a change of wording in the decoder fails here as well as a change of behaviour.
TEST_P(ArgumentDecoding, AnswersTheFixedTexts) {
  const auto& c = GetParam();
  auto reply = call(host_->commands(), c.command, json::parse(c.args));
  if (c.expected_error) {
    ASSERT_FALSE(reply.ok()) << c.name;
    EXPECT_EQ(reply.error(), c.expected_error) << c.name;
  } else {
    // Decoding passed: whatever failed, it was not the arguments.
    if (!reply.ok()) {
      // These rows may still fail for other reasons, such as goto with no window to act on, so
      // only the two phrases that mark a decoding error are ruled out. A successful reply passes
      // without further checks.
      EXPECT_EQ(reply.error().find("missing required key"), std::string::npos) << reply.error();
      EXPECT_EQ(reply.error().find("invalid args"), std::string::npos) << reply.error();
    }
  }
}

// The rows pin down rules that are easy to break. Key spelling is exact and differs by command:
// get_file_metadata wants filePath, get_table_data wants filepath. Null counts as missing for a
// required key and as absent for an optional one. A value of the wrong JSON type reports its type
// ("0" is a string), while a number out of range reports the value (-1). For a list the offending
// element is named, so ["a",1] reports an integer, not an array.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"missing_key", "get_file_metadata", "{}", "command get_file_metadata missing required key filePath"},
        DecodeCase{"filepath_spelling", "get_table_data", R"({"filePath":"/x.csv","page":0,"pageSize":10})",
                   "command get_table_data missing required key filepath"},
        DecodeCase{"null_required_is_missing", "goto", R"({"label":null,"url":"http://a"})",
                   "command goto missing required key label"},
        DecodeCase{"wrong_type_string", "get_table_data", R"({"filepath":"/x.csv","page":"0","pageSize":10})",
                   "invalid args `page` for command `get_table_data`: invalid type: string, expected a non-negative integer"},
        DecodeCase{"wrong_type_negative", "get_table_data", R"({"filepath":"/x.csv","page":-1,"pageSize":10})",
                   "invalid args `page` for command `get_table_data`: invalid value: -1, expected a non-negative integer"},
        DecodeCase{"wrong_type_array", "join_files", R"({"inputPaths":["a",1],"outputPath":"o"})",
                   "invalid args `inputPaths` for command `join_files`: invalid type: integer, expected a sequence of strings"},
        DecodeCase{"unknown_wait_word", "goto", R"({"label":"l","url":"http://a","waitUntil":"idle"})",
                   "invalid args `waitUntil` for command `goto`: unknown variant `idle`, expected one of `load`, "
                   "`domcontentloaded`, `networkidle`, `commit`"},
        DecodeCase{"wait_null_is_absent", "goto", R"({"label":"l","url":"http://a","waitUntil":null})", nullptr},
        DecodeCase{"wait_word_known", "goback", R"({"label":"l","waitUntil":"networkidle"})", nullptr},
        DecodeCase{"optional_null_is_absent", "execute_sql", R"({"sql":"select 1","csvData":null,"maxRows":null})", nullptr},
        DecodeCase{"not_an_object", "get_opened_files", "[1,2]",
                   "invalid args for command get_opened_files: expected a JSON object, got array"},
        DecodeCase{"unknown_command", "drop_everything", "{}", "command drop_everything not found"},
        DecodeCase{"sync_missing_key", "store_eval_result", R"({"key":"k"})",
                   "command store_eval_result missing required key result"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the full set of registered commands. Adding, removing or renaming one, or changing whether
// it is synchronous, means updating this list and the counts with it.
TEST(CommandTable, HoldsAllTwentyEightCommandsWithFourSynchronous) {
  testing::TempHome home;
  auto host = make_host({}).value();
  const char* names[] = {"create_webview", "list_webviews", "get_webview_url", "navigate_webview", "show_webview",
                         "hide_webview", "close_webview", "goto", "goback", "goforward", "reload",
                         "change_webview_theme", "evaluate", "get_content", "store_eval_result", "get_database_path",
                         "delete_database", "execute_sql", "split_table", "save_table", "join_files",
                         "get_file_metadata", "get_table_data", "get_opened_files", "clear_opened_files",
                         "check_file_encoding", "convert_file_to_utf8", "convert_json_to_jsonl"};
  int sync = 0;
  for (const char* n : names) {
    EXPECT_TRUE(host->commands().has(n)) << n;
    // is_sync adds 1 for each synchronous command. The total of 4 together with the four names
    // checked below proves that no other listed command is synchronous.
    sync += host->commands().is_sync(n);
  }
  EXPECT_EQ(sync, 4);
  for (const char* n : {"list_webviews", "store_eval_result", "get_opened_files", "clear_opened_files"})
    EXPECT_TRUE(host->commands().is_sync(n)) << n;
  // Each listed name was found above, so an equal count leaves no room for an unlisted command.
  EXPECT_EQ(host->commands().names().size(), std::size(names));  // and nothing else
}

// Without a shell (the headless tool) the browser commands are registered and refuse plainly, after
// their arguments decode; list_webviews answers the empty list of views.
class HeadlessBrowserCommand : public testing::SharedHost<::testing::TestWithParam<std::pair<const char*, const char*>>> {};

// The arguments in each row are valid, so the refusal comes from the missing window and not from
// decoding. The text is compared whole because it is the same for each of these commands.
TEST_P(HeadlessBrowserCommand, NeedsAWindow) {
  auto [name, args] = GetParam();
  auto reply = call(host_->commands(), name, json::parse(args));
  ASSERT_FALSE(reply.ok()) << name;
  EXPECT_EQ(reply.error(), "this operation needs a window") << name;
}

// A browser command that needs a window belongs in this list with the smallest arguments that
// decode. list_webviews is left out because it succeeds without one and has its own test below.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessBrowserCommand,
    ::testing::Values(std::pair{"create_webview", R"({"label":"l","url":"https://example.com"})"},
                      std::pair{"get_webview_url", R"({"label":"l"})"},
                      std::pair{"navigate_webview", R"({"label":"l","url":"https://example.com"})"},
                      std::pair{"goto", R"({"label":"l","url":"https://example.com"})"},
                      std::pair{"goback", R"({"label":"l"})"}, std::pair{"goforward", R"({"label":"l"})"},
                      std::pair{"reload", R"({"label":"l"})"}, std::pair{"show_webview", R"({"label":"l"})"},
                      std::pair{"hide_webview", R"({"label":"l"})"}, std::pair{"close_webview", R"({"label":"l"})"},
                      std::pair{"change_webview_theme", R"({"label":"l","theme":"dark"})"},
                      std::pair{"evaluate", R"({"label":"l","script":"1"})"},
                      std::pair{"get_content", R"({"label":"l"})"}),
    [](const auto& info) { return std::string(info.param.first); });

// An empty array, not null or an error, so a caller can loop over the reply without a special
// case.
TEST(CommandTable, HeadlessListWebviewsAnswersNoViews) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto reply = call(host->commands(), "list_webviews", json::object());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json::array());
}

TEST(CommandTable, HugeArgumentObjectIsDecodedWithoutHarm) {
  testing::TempHome home;
  auto host = make_host({}).value();
  // The key alone is 20 * 1024 * 1024 = 20,971,520 characters, so the test covers one very long
  // string as well as very many keys.
  json args = {{"key", std::string(20 * 1024 * 1024, 'k')}, {"result", std::string(1024, 'r')}};
  // These 10,000 keys are unknown to the command; the call must still succeed, so undeclared
  // arguments are ignored rather than refused.
  for (int i = 0; i < 10000; ++i) args["extra" + std::to_string(i)] = i;
  auto reply = call(host->commands(), "store_eval_result", args, "browser-view");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(commands::webview::state_of(*host).eval_results.size(), 0u);  // nobody waits for that key: dropped
}

}  // namespace
}  // namespace orvelle
