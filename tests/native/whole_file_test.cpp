// Whole-file reads: every byte of a file larger than one block, and clear texts for what is no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/whole_file.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

TEST(WholeFile, ReadsEveryByteOrSaysWhyNot) {
  testing::TempHome home;
  std::string bytes(200'003, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  auto file = home.path() / "blob.bin";
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(read_whole_file(file).value(), bytes);

  auto empty = home.path() / "empty.bin";
  std::ofstream(empty, std::ios::binary).flush();
  EXPECT_EQ(read_whole_file(empty).value(), "");

  auto missing = read_whole_file(home.path() / "missing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to open file " + (home.path() / "missing.bin").string());

  auto folder = read_whole_file(home.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "failed to read file " + home.path().string());
}

}  // namespace
}  // namespace orvelle
