// A seeded mutation loop over the file readers: small CSV, JSON and JSONL files, bent at random (bytes
// flipped, quotes, brackets and line breaks thrown in, cut short, doubled), are read by the metadata,
// page and encoding commands through the real command table. Every answer must be a result or an error
// text; a crash of the engine's worker process fails the test (the process answers it as an error). `make test` runs it for a few seconds; for a longer run:
//   ORVELLE_FUZZ_SECONDS=600 build/tests/native/native_tests --gtest_filter='MutationFuzz.*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;

struct Seed {
  std::string extension;
  std::string bytes;
};

const std::vector<Seed>& seeds() {
  static const std::vector<Seed> list = {
      {"csv", "id,name,note\n1,\"Ann \"\"A\"\"\",\"two\nlines\"\r\n2,Bo,\n3,\"Zoë, Köln\",9007199254740993\n"},
      {"csv", "a;b\n\"unterminated,1\n2,3"},
      {"json", R"([{"a":1,"b":"x"},{"a":2.5,"b":null,"c":[1,{"d":"e"}]},{"a":-3,"b":"\u00e9\"q"}])"},
      {"jsonl", "{\"a\":1,\"b\":\"x\"}\n{\"a\":2,\"b\":{\"c\":[1,2]}}\n\n{\"a\":3}\n"},
  };
  return list;
}

std::string mutate(std::string s, std::mt19937_64& rng) {
  static constexpr char kSpecials[] = "\"',\n\r{}[]:\\\0\xff\xc3";
  static const std::string specials(kSpecials, sizeof kSpecials - 1);  // the NUL included
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int edits = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < edits; ++i) {
    switch (rng() % 6) {
      case 0: if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8)); break;
      case 1: s.insert(pick(s.size() + 1), 1, specials[pick(specials.size())]); break;
      case 2: if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8)); break;
      case 3: s.resize(pick(s.size() + 1)); break;
      case 4: { auto at = pick(s.size() + 1); s.insert(at, s.substr(0, pick(s.size() + 1))); break; }
      case 5: s.insert(pick(s.size() + 1), std::string(1 + pick(64), specials[pick(specials.size())])); break;
    }
  }
  return s;
}

class MutationFuzz : public testing::SharedHost<> {};

TEST_F(MutationFuzz, ReadersAnswerEveryBentFile) {
  const char* configured = std::getenv("ORVELLE_FUZZ_SECONDS");
  const auto budget = std::chrono::seconds(configured ? std::atoi(configured) : 3);
  const auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 rng(seed);
  const auto end = std::chrono::steady_clock::now() + budget;
  int files = 0, answered = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto& base = seeds()[files % seeds().size()];
    auto path = file("fuzz-" + std::to_string(files % 8) + "." + base.extension, mutate(base.bytes, rng));
    ++files;
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"get_file_metadata", {{"filePath", path}}},
             {"get_table_data", {{"filepath", path}, {"page", 0}, {"pageSize", 100}}},
             {"check_file_encoding", {{"filePath", path}}}}) {
      auto reply = testing::call(host_->commands(), name, args);
      if (!reply.ok()) EXPECT_FALSE(reply.error().empty()) << name << " on " << path << " (seed " << seed << ")";
      // The engine's worker answers a crash as an error and starts again; the fuzz still counts it as one.
      if (!reply.ok() && reply.error().find("the table engine stopped") != std::string::npos) {
        auto kept = std::filesystem::temp_directory_path() /
                    ("fuzz-crash-" + std::to_string(seed) + "-" + std::to_string(files) + "." + base.extension);
        std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << name << " crashed the engine on " << kept << " (seed " << seed << "): " << reply.error();
      }
      ++answered;
    }
  }
  EXPECT_GT(files, 0);
  std::printf("mutation fuzz: %d files, %d answers, seed %llu\n", files, answered, static_cast<unsigned long long>(seed));
}

}  // namespace
}  // namespace orvelle
