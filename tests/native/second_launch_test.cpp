/*
 * Checks how the arguments of a later start turn into events, log text and stored deep links, and
 * how the text helpers treat tokens, quoting and bad UTF-8. Seen supplies the two callbacks that
 * handle_second_launch reports through and keeps what they receive in memory, so that a test can
 * compare order, payloads and output afterwards. The list of deep links belongs to the test and is
 * changed in place by the call, which is why each test starts with its own. The helpers are also
 * tried directly, with tables where several inputs share one check.
 */
#include <gtest/gtest.h>

#include "lib/deep_link_text.hpp"
#include "lib/opened_files.hpp"
#include "lib/second_launch.hpp"
#include "lib/utf8.hpp"

namespace orvelle {
namespace {

using json = nlohmann::ordered_json;

struct Seen {
  std::vector<std::pair<std::string, json>> events;
  std::string out;
  // Both callbacks capture this, so the Seen object must stay where it is, neither moved nor
  // destroyed, for as long as the returned value is in use.
  SecondLaunchIo io() {
    return {[this](const std::string& e, const json& p) { events.emplace_back(e, p); },
            [this](std::string_view line) { out += line; }};
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& [e, p] : events) n.push_back(e);
    return n;
  }
};

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> events;           // in order
  std::vector<std::string> links_after;      // current deep links afterwards (start: {"orvelle://first"})
  std::vector<std::string> files;            // the "file-opened" payload, when emitted
};

class SecondLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(SecondLaunch, EmitsTheEventsInOrder) {
  const auto& c = GetParam();
  Seen seen;
  std::vector<std::string> links = {"orvelle://first"};
  handle_second_launch(c.args, "/home/u/work", links, seen.io());
  EXPECT_EQ(seen.names(), c.events);
  EXPECT_EQ(links, c.links_after);
  for (const auto& [event, payload] : seen.events) {
    if (event == "single-instance") {
      // Only the count is compared, so this table does not show what became of an argument's text,
      // such as the \xff path in the last case. NonUtf8ArgumentsBecomeReplacementCharacters checks
      // that.
      EXPECT_EQ(payload.size(), c.args.size());
    } else if (event == "file-opened") {
      EXPECT_EQ(payload.get<std::vector<std::string>>(), c.files);
    } else {
      // The names left over are the two link events. The table expects them only where a lone link
      // follows the program path, so args[1] is that link.
      EXPECT_EQ(payload, json(std::vector<std::string>{c.args[1]}));
    }
  }
}

const std::vector<std::string> only_instance = {"single-instance"};
// The link events come before "single-instance", while "file-opened" comes after it. The vectors
// are compared element by element, so a swap fails.
const std::vector<std::string> link_events = {"deep-link://new-url", "deep-link-received", "single-instance"};
const std::vector<std::string> first = {"orvelle://first"};

// A link counts only when it is the sole argument after the program path: with two links, or a
// link and a file, the stored links stay at the first one. A link beside a file is not taken for a
// file either. Relative paths are resolved against /home/u/work, so ../t.csv gives /home/u/t.csv,
// and %20 in a file URL becomes a space. The first field becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SecondLaunch,
    ::testing::Values(
        LaunchCase{"no_arguments", {"/usr/bin/orvelle"}, only_instance, first, {}},
        LaunchCase{"lone_link", {"/usr/bin/orvelle", "orvelle://auth/callback?token=abc"}, link_events,
                   {"orvelle://auth/callback?token=abc"}, {}},
        LaunchCase{"link_scheme_any_case", {"/usr/bin/orvelle", "ORVELLE://x"}, link_events, {"ORVELLE://x"}, {}},
        LaunchCase{"two_links", {"/usr/bin/orvelle", "orvelle://a", "orvelle://b"}, only_instance, first, {}},
        LaunchCase{"other_scheme", {"/usr/bin/orvelle", "https://example.com/"}, only_instance, first, {}},
        LaunchCase{"bare_word_is_a_file", {"/usr/bin/orvelle", "orvelle"}, {"single-instance", "file-opened"}, first,
                   {"/home/u/work/orvelle"}},
        LaunchCase{"link_with_space", {"/usr/bin/orvelle", "orvelle://a b"}, only_instance, first, {}},
        LaunchCase{"relative_file", {"/usr/bin/orvelle", "data/t.csv"}, {"single-instance", "file-opened"}, first,
                   {"/home/u/work/data/t.csv"}},
        LaunchCase{"dot_dot_file", {"/usr/bin/orvelle", "../t.csv"}, {"single-instance", "file-opened"}, first,
                   {"/home/u/t.csv"}},
        LaunchCase{"absolute_and_file_url",
                   {"/usr/bin/orvelle", "--automation", "/tmp/a.csv", "file:///tmp/b%20c.json"},
                   {"single-instance", "file-opened"}, first, {"/tmp/a.csv", "/tmp/b c.json"}},
        LaunchCase{"link_and_file", {"/usr/bin/orvelle", "orvelle://a", "/tmp/a.csv"},
                   {"single-instance", "file-opened"}, first, {"/tmp/a.csv"}},
        LaunchCase{"non_utf8_file_dropped", {"/usr/bin/orvelle", "/tmp/\xff.csv"}, only_instance, first, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of later starts that arrive before the UI first looked at its files are kept for that look;
// after it, they are the caller's to announce.
TEST(OpenedFilesOfLaterStarts, WaitForTheFirstLookThenAreAnnounced) {
  OpenedFiles files;
  files.replace({"/start.csv"});
  EXPECT_TRUE(files.keep_until_looked({"/second.csv"}));
  EXPECT_EQ(files.look(), (std::vector<std::string>{"/start.csv", "/second.csv"}));
  // A look does not empty the list, and a refused file is not added to it, so the next look
  // returns the same two paths.
  EXPECT_FALSE(files.keep_until_looked({"/third.csv"}));
  EXPECT_EQ(files.look(), (std::vector<std::string>{"/start.csv", "/second.csv"}));
}

TEST(SecondLaunchOutput, WritesTheLineWithTheTokenRedacted) {
  Seen seen;
  std::vector<std::string> links;
  handle_second_launch({"/usr/bin/orvelle", "orvelle://auth/callback?token=s3cr3t&next=a"}, "/home/u", links,
                       seen.io());
  // The link's own line comes first, then the line with all arguments and the working directory.
  // The hidden value ends at the &, so next=a stays readable.
  EXPECT_EQ(seen.out,
            "Deep link received: [\"orvelle://auth/callback?token=[redacted]&next=a\"]\n"
            "Orvelle, [\"/usr/bin/orvelle\", \"orvelle://auth/callback?token=[redacted]&next=a\"], /home/u\n");
  EXPECT_EQ(seen.out.find("s3cr3t"), std::string::npos);
  // The page gets the link whole: it completes the sign-in with it.
  EXPECT_EQ(seen.events[0].second[0], "orvelle://auth/callback?token=s3cr3t&next=a");
}

TEST(SecondLaunchOutput, NonUtf8ArgumentsBecomeReplacementCharacters) {
  Seen seen;
  std::vector<std::string> links;
  // The literal is split after \xff because a hex escape takes every hex digit that follows, and b
  // is one. The lone \xc3 opens a two-byte sequence that never ends, so it too becomes one U+FFFD.
  handle_second_launch({"/usr/bin/orvelle", "a\xff" "b", "\xc3"}, "/home/\xfe", links, seen.io());
  ASSERT_EQ(seen.names(), only_instance);
  EXPECT_EQ(seen.events[0].second, json({"/usr/bin/orvelle", "a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD"}));
  EXPECT_TRUE(is_valid_utf8(seen.out));
  EXPECT_NE(seen.out.find("/home/\xEF\xBF\xBD"), std::string::npos);
}

struct RedactCase {
  const char* text;
  const char* expected;
};

class Redaction : public ::testing::TestWithParam<RedactCase> {};

TEST_P(Redaction, HidesTokenValuesOnly) { EXPECT_EQ(redact_link_token(GetParam().text), GetParam().expected); }

// The parameter must be named exactly token and stand in the query: mytoken and a token after #
// are left alone. The value runs up to the next & or #, and an empty value still gets the mark.
INSTANTIATE_TEST_SUITE_P(
    Table, Redaction,
    ::testing::Values(RedactCase{"orvelle://auth/callback?token=abc", "orvelle://auth/callback?token=[redacted]"},
                      RedactCase{"orvelle://x?a=1&token=abc&b=2#f", "orvelle://x?a=1&token=[redacted]&b=2#f"},
                      RedactCase{"orvelle://x?token=", "orvelle://x?token=[redacted]"},
                      RedactCase{"orvelle://x?mytoken=abc", "orvelle://x?mytoken=abc"},
                      RedactCase{"orvelle://x#token=abc", "orvelle://x#token=abc"},
                      RedactCase{"/tmp/data.csv", "/tmp/data.csv"}));

TEST(RedactLinksInText, HidesTokensOfAppLinksOnly) {
  // Within running text the value also ends at a space or a quotation mark, so the words and
  // brackets around a link survive. The scheme matches in any case, and links of other schemes
  // keep their tokens.
  EXPECT_EQ(redact_links_in_text("open orvelle://auth/callback?token=abc now"),
            "open orvelle://auth/callback?token=[redacted] now");
  EXPECT_EQ(redact_links_in_text("[\"ORVELLE://x?token=abc\", \"orvelle://y?token=d\"]"),
            "[\"ORVELLE://x?token=[redacted]\", \"orvelle://y?token=[redacted]\"]");
  EXPECT_EQ(redact_links_in_text("https://e.com/?token=abc"), "https://e.com/?token=abc");
  EXPECT_EQ(redact_links_in_text("no link"), "no link");
}

TEST(DebugList, EscapesLikeADebugListing) {
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({"a\"b", "c\\d", "e\nf", "\x1b"}), R"(["a\"b", "c\\d", "e\nf", "\u{1b}"])");
}

TEST(Utf8Lossy, ReplacesEachBadSequence) {
  EXPECT_EQ(to_utf8_lossy("plain"), "plain");
  EXPECT_EQ(to_utf8_lossy("\xe2\x82\xac"), "\xe2\x82\xac");
  // A sequence that breaks off gives one mark for its whole valid start, here two bytes, and the x
  // after it is kept. In the next case \xed may not be followed by \xa0, since that would encode a
  // surrogate, so each of the three bytes gets a mark of its own.
  EXPECT_EQ(to_utf8_lossy("\xe2\x82" "x"), "\xEF\xBF\xBD" "x");
  EXPECT_EQ(to_utf8_lossy("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvelle
