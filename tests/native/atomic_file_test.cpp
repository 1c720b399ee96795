// Whole-file writes go beside the target and replace it only when complete: the helper itself and the
// file-system facility's writes that use it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "lib/atomic_file.hpp"
#include "app/host_setup.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the names are sorted before comparing. The tests compare the
// whole listing, which also exposes a temporary file left beside the target.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Covers both ways a write can end: dropped without a commit, which must leave the target and its
// folder as they were, and completed through the one-call helper.
TEST(AtomicFile, ReplacesOnlyOnCommit) {
  testing::TempHome home;
  auto target = home.path() / "t.txt";
  testing::write_file(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    auto f = AtomicFile::create(target);
    ASSERT_TRUE(f.ok()) << f.error();
    ASSERT_TRUE(f->write("new contents").ok());
    EXPECT_EQ(testing::read_file(target), "old");  // nobody sees the new file before it is whole
  }  // dropped without commit
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_EQ(listing(home.path()), std::vector<std::string>{"t.txt"});
  ASSERT_TRUE(write_file_atomically(target, "new").ok());
  EXPECT_EQ(testing::read_file(target), "new");
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask keeps only the nine permission bits, since st_mode also carries the file type. A
  // replacement is a new file, so 0640 survives only if it is carried over from the old one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay
  EXPECT_EQ(listing(home.path()), std::vector<std::string>{"t.txt"});
}

// Replacing the link's own path would turn the link into a regular file and leave real.txt stale,
// so the test checks both the link and the file behind it.
TEST(AtomicFile, WritesThroughALinkAndRefusesNonRegularTargets) {
  testing::TempHome home;
  auto real = home.path() / "real.txt";
  testing::write_file(real, "old");
  fs::create_symlink(real, home.path() / "link.txt");
  ASSERT_TRUE(write_file_atomically(home.path() / "link.txt", "via link").ok());
  EXPECT_TRUE(fs::is_symlink(home.path() / "link.txt"));
  EXPECT_EQ(testing::read_file(real), "via link");
  fs::create_directories(home.path() / "dir");
  EXPECT_EQ(write_file_atomically(home.path() / "dir", "x").error(), "Is a directory (os error 21)");
  // A device must be refused, not replaced: putting a regular file in its place would break it for
  // the whole system.
  EXPECT_EQ(write_file_atomically("/dev/null", "x").error(), "not a regular file");
  EXPECT_TRUE(write_file_atomically(home.path() / "no" / "such" / "dir.txt", "x").error().starts_with("No such file"));
}

TEST(AtomicFile, CopiesRangesAndKeepsTheOldFileWhenAWriteFails) {
  testing::TempHome home;
  auto source = home.path() / "source.bin";
  std::string bytes;
  // The bytes step by 7 and repeat every 256, so a copy from the wrong offset shows up: offset
  // 1000 holds 7000 mod 256 = 88, while offset 0 holds 0.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
  testing::write_file(source, bytes);
  int fd = ::open(source.c_str(), O_RDONLY);
  auto target = home.path() / "copy.bin";
  {
    auto f = AtomicFile::create(target);
    ASSERT_TRUE(f->write("head:").ok());
    // The arguments are offset and length, appended after what was already written, so the result
    // is "head:" followed by source bytes 1000 to 200999.
    ASSERT_TRUE(f->copy_from(fd, 1000, 200000).ok());
    ASSERT_TRUE(f->commit().ok());
  }
  EXPECT_EQ(testing::read_file(target), "head:" + bytes.substr(1000, 200000));
  // 299990 + 20 = 300010, ten bytes more than the source holds. A short copy must be an error, not
  // a silently truncated file.
  EXPECT_FALSE(AtomicFile::create(home.path() / "x")->copy_from(fd, 299990, 20).ok());  // past the end
  {
    // Makes writing fail partway without filling a disk: the source has 300,000 bytes and the
    // limit is 4096.
    testing::FileSizeLimit limit(4096);
    auto f = AtomicFile::create(target);
    auto copied = f->copy_from(fd, 0, bytes.size());
    EXPECT_FALSE(copied.ok());
    EXPECT_TRUE(copied.error().starts_with("File too large")) << copied.error();
  }
  ::close(fd);
  EXPECT_EQ(testing::read_file(target), "head:" + bytes.substr(1000, 200000));
  // Neither the failed copy nor the uncommitted "x" above may leave anything behind.
  EXPECT_EQ(listing(home.path()), (std::vector<std::string>{"copy.bin", "source.bin"}));
}

// Runs the same guarantee through the facility: a plain write replaces the contents, append
// extends them, and a failed write of text or bytes leaves "first+" untouched.
TEST(FsFacility, WholeFileWritesReplaceInOneStep) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto dir = home.data_dir() / "notes";
  fs::create_directories(dir);
  auto path = (dir / "n.txt").string();
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_text_file", {{"path", path}, {"data", "first"}}).ok());
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_text_file", {{"path", path}, {"data", "+"}, {"append", true}}).ok());
  EXPECT_EQ(testing::read_file(path), "first+");
  {
    testing::FileSizeLimit limit(100);
    auto failed = testing::call(host->facilities(), "fs:write_text_file", {{"path", path}, {"data", std::string(5000, 'x')}});
    EXPECT_TRUE(failed.error().starts_with("failed to write file " + path + ": File too large")) << failed.error();
    // Binary data travels as a JSON array of byte values, here 5000 times 65, again well over the
    // limit of 100.
    auto bytes = testing::call(host->facilities(), "fs:write_file", {{"path", path}, {"data", std::vector<int>(5000, 65)}});
    EXPECT_FALSE(bytes.ok());
  }
  EXPECT_EQ(testing::read_file(path), "first+");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"n.txt"});
  // Succeeds once the limit's scope has ended; 104 and 105 are the codes of "h" and "i".
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_file", {{"path", path}, {"data", {104, 105}}}).ok());
  EXPECT_EQ(testing::read_file(path), "hi");
}

// Checks that the key file cannot be read, inspected, overwritten or removed, either by its own
// path or through its parent folder.
TEST(FsFacility, TheSecretKeyFileIsOutOfReach) {
  testing::TempHome home;
  auto host = make_host({}).value();
  fs::create_directories(home.data_dir());
  auto key = (home.data_dir() / "secret.key").string();
  { std::ofstream(key) << "0123456789abcdef"; }
  for (const char* op : {"fs:read_file", "fs:read_text_file", "fs:read_file_base64", "fs:stat", "fs:remove"})
    EXPECT_EQ(testing::call(host->facilities(), op, {{"path", key}}).error(), "path not allowed by the file-system scope: " + key) << op;
  EXPECT_FALSE(testing::call(host->facilities(), "fs:write_text_file", {{"path", key}, {"data", "x"}}).ok());
  // Nor is the folder that holds it moved or removed, which would carry the key within reach.
  auto data = home.data_dir().string();
  auto moved = (home.data_dir() / "moved").string();
  // The error names the source folder, so it is the old path that is refused. The later rename to
  // the same destination succeeds, which confirms that.
  EXPECT_EQ(testing::call(host->facilities(), "fs:rename", {{"oldPath", data}, {"newPath", moved}}).error(),
            "path not allowed by the file-system scope: " + data);
  EXPECT_EQ(testing::call(host->facilities(), "fs:remove", {{"path", data}, {"recursive", true}}).error(),
            "path not allowed by the file-system scope: " + data);
  EXPECT_EQ(testing::read_file(key), "0123456789abcdef");
  // Folders beside it still move and go.
  fs::create_directories(home.data_dir() / "converted");
  EXPECT_TRUE(testing::call(host->facilities(), "fs:rename", {{"oldPath", (home.data_dir() / "converted").string()}, {"newPath", moved}}).ok());
  EXPECT_TRUE(testing::call(host->facilities(), "fs:remove", {{"path", moved}, {"recursive", true}}).ok());
}

// A copy replaces its target whole, so a failure can leave the old contents in place. An append
// works on the existing file, and here the test asks that its failure is reported.
TEST(FsFacility, ACopyThatFailsKeepsTheTargetAndAnAppendThatFailsSaysSo) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto dir = home.data_dir() / "results";
  fs::create_directories(dir);
  auto source = (dir / "all.csv").string();
  auto target = (dir / "saved.csv").string();
  auto log = (dir / "log.txt").string();
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_text_file", {{"path", source}, {"data", std::string(5000, 'r')}}).ok());
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_text_file", {{"path", target}, {"data", "kept"}}).ok());
  ASSERT_TRUE(testing::call(host->facilities(), "fs:write_text_file", {{"path", log}, {"data", "start"}}).ok());
  {
    testing::FileSizeLimit limit(100);
    auto copied = testing::call(host->facilities(), "fs:copy_file", {{"oldPath", source}, {"newPath", target}});
    EXPECT_TRUE(copied.error().starts_with("failed to copy " + source + ": ")) << copied.error();
    auto appended = testing::call(host->facilities(), "fs:write_text_file", {{"path", log}, {"data", std::string(5000, 'x')}, {"append", true}});
    // Compared whole: unlike a failed replacing write, a failed append gives no system cause after
    // the path.
    EXPECT_EQ(appended.error(), "failed to write file " + log);
  }
  EXPECT_EQ(testing::read_file(target), "kept");
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"all.csv", "log.txt", "saved.csv"}));
  // The same copy without the limit succeeds, so the earlier failure came from the size and not
  // from the paths.
  ASSERT_TRUE(testing::call(host->facilities(), "fs:copy_file", {{"oldPath", source}, {"newPath", target}}).ok());
  EXPECT_EQ(testing::read_file(target), std::string(5000, 'r'));
}

}  // namespace
}  // namespace orvelle
