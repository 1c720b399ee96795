/*
 * Unpacks a gzip-compressed tar into the "files" folder of `staging` and then renames the result
 * into `prefix`. install_payload goes through the headers in archive order, lets member_path judge
 * each name and write_member store each regular file, and notes the accepted paths in `members`.
 * The second loop works from that list alone, so it moves nothing that has not passed the checks.
 * An error in the first loop returns before any file has been moved.
 */
#include "lib/update/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvelle::update {
namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The member's path, normalised ("./bin/x" is "bin/x"); empty when it is not a plain relative path.
std::string member_path(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // Tested after the stripping, so ".//etc/x", which has become "/etc/x", is refused too.
  if (name.empty() || name.starts_with('/')) return {};
  std::filesystem::path p{std::string(name)};
  for (const auto& part : p)
    if (part == ".." || part == "." || part.empty()) return {};
  return p.string();
}

Status write_member(archive* a, const std::filesystem::path& target, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return fail("cannot unpack the update: " + ec.message());
  // O_EXCL refuses a name that already exists, even as a symbolic link, so a leftover in the
  // staging folder fails the install instead of being written through. The umask still applies to
  // `mode`.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail("cannot unpack the update: " + target.string());
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int r;
  bool ok = true;
  // Each block goes to its own offset, since a sparse member comes with gaps. After a failed write
  // the loop reads on, and `ok` keeps the failure.
  while ((r = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK)
    if (::pwrite(fd, block, size, offset) != static_cast<ssize_t>(size)) ok = false;
  // Synced before the later rename, so the final name does not point at contents that a power cut
  // could still lose.
  ok = ok && r == ARCHIVE_EOF && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return fail(std::string("cannot unpack the update: ") + (r != ARCHIVE_EOF ? archive_error_string(a) : "write failed"));
  return ok_status();
}

}  // namespace

Status install_payload(const std::filesystem::path& archive_file, const std::filesystem::path& staging,
                       const std::filesystem::path& prefix) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archive_file.c_str(), 1 << 16) != ARCHIVE_OK)
    return fail(std::string("the update is not a readable archive: ") + archive_error_string(a.get()));

  const auto unpacked = staging / "files";
  std::vector<std::string> members;
  archive_entry* entry = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    auto path = member_path(name);
    if (path.empty()) return fail("the update holds a member outside its folder: " + name);
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    // A hard link in a tar can carry the regular file type, hence the separate test.
    if (type != AE_IFREG || archive_entry_hardlink(entry))
      return fail("the update holds a member that is not a regular file: " + name);
    for (const auto& seen : members)
      if (seen == path) return fail("the update holds a member twice: " + name);
    // Two modes come out of this: 0700 becomes 0755, 0640 becomes 0644, and a set-uid bit is
    // dropped.
    mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    if (auto written = write_member(a.get(), unpacked / path, mode); !written) return written;
    members.push_back(path);
  }
  if (r != ARCHIVE_EOF) return fail(std::string("the update is not a readable archive: ") + archive_error_string(a.get()));
  if (members.empty()) return fail("the update holds no files");

  // The program goes last: until then the installed one still starts.
  std::stable_partition(members.begin(), members.end(), [](const std::string& m) { return m != program_member; });
  // Members listed as bin/orvelle, share/a, share/b are now in the order share/a, share/b,
  // bin/orvelle.
  for (const auto& m : members) {
    std::error_code ec;
    std::filesystem::create_directories((prefix / m).parent_path(), ec);
    // rename replaces an existing file in one step, and a process still running the old one keeps
    // it. A folder that could not be made shows up here as a failed rename.
    if (std::rename((unpacked / m).c_str(), (prefix / m).c_str()) != 0)
      return fail("cannot install the update's " + m);
  }
  return ok_status();
}

}  // namespace orvelle::update
