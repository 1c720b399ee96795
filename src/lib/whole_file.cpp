#include "lib/whole_file.hpp"

#include <array>
#include <fstream>

namespace orvelle {

Result<std::string> read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("failed to open file " + file.string());
  // Into room for the whole file, which may still grow or shrink while it is read.
  std::string bytes;
  std::error_code ec;
  if (auto size = std::filesystem::file_size(file, ec); !ec) bytes.reserve(size);
  std::array<char, 1 << 16> block;
  while (in.read(block.data(), block.size()) || in.gcount() > 0) bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return fail("failed to read file " + file.string());
  return bytes;
}

}  // namespace orvelle
