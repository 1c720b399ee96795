#pragma once
// Fetches for the updater: the manifest into memory (at most 1 MB), the payload streamed into a file
// (never held whole), refusing more bytes than the manifest announced.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace orvelle::update {

// Plain HTTP is allowed only where the caller allows loopback addresses (automation runs).
Result<std::string> fetch_text(const std::string& url, std::size_t max_bytes, bool allow_http);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  // Each piece's bytes as they are written (a signature check that hashes while the download runs).
  std::function<void(const char* data, std::size_t size)> bytes;
};

// Writes exactly `size` bytes from `url` into `file`; a longer or shorter answer is an error.
Status download_file(const std::string& url, const std::filesystem::path& file, std::uint64_t size, bool allow_http,
                     const DownloadProgress& progress);

}  // namespace orvelle::update
