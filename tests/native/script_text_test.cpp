// The texts the host writes for a page: base64 of a file's bytes and JSON values as script literals.
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>

#include "lib/base64.hpp"
#include "lib/shell/script_literal.hpp"

namespace orvelle {
namespace {

// libsodium's encoder as the reference, for every length of tail and a large buffer.
TEST(Base64, EncodesAsTheReferenceAndDecodesBack) {
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(7);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 67; ++n) lengths.push_back(n);
  // 1048578 is a multiple of 3, so this buffer encodes without padding; the short lengths cover
  // the one- and two-byte tails.
  lengths.push_back(1024 * 1024 + 2);
  for (auto n : lengths) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    // The macro's size includes the terminating NUL: one byte needs 4 characters plus 1, so 5 here
    // and 4 after the resize below.
    std::string expected(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(expected.data(), expected.size(), reinterpret_cast<const unsigned char*>(bytes.data()), n,
                      sodium_base64_VARIANT_ORIGINAL);
    expected.resize(expected.size() - 1);  // the terminating NUL
    auto encoded = to_base64(bytes);
    EXPECT_EQ(encoded, expected) << n;
    EXPECT_EQ(from_base64(encoded), bytes) << n;
  }
}

// An HTML parser ends a script element at its closing tag even inside a string, so "</" is written
// as "<\/", which JSON reads as the same text. U+2028 and U+2029 are escaped because JavaScript
// engines before ES2019 took them as line ends inside literals. A lone "<" or "/" stays as it is,
// and an invalid UTF-8 byte becomes U+FFFD.
TEST(ScriptLiteral, IsJsonThatNoScriptElementOrOldEngineTripsOver) {
  using json = nlohmann::ordered_json;
  struct Case {
    json value;
    std::string literal;
  } cases[] = {
      {"plain text 123 +/=", R"("plain text 123 +/=")"},
      {"", R"("")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a</script>b", R"("a<\/script>b")"},
      {"x < y", R"("x < y")"},
      {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"("sep\u2028par\u2029")"},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
      {"Grüße 🙂", "\"Grüße 🙂\""},
      {json{{"html", "</div>"}, {"n", 1.5}, {"none", nullptr}}, R"({"html":"<\/div>","n":1.5,"none":null})"},
      {json::array({1, "two", true}), R"([1,"two",true])"},
      {json{{"html", "<p>a</p><br/></div><"}}, R"({"html":"<p>a<\/p><br/><\/div><"})"},
      {json{{"price", "5 \xE2\x82\xAC\xE2\x80\xA8"}}, "{\"price\":\"5 \xE2\x82\xAC\\u2028\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::to_script_literal(c.value), c.literal) << c.literal;
}

}  // namespace
}  // namespace orvelle
