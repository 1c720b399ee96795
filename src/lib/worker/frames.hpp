#pragma once
// Messages between the app and a worker: one JSON text each, framed by its length (4 bytes, little
// endian) so either side reads whole messages from the stream.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/worker/child_process.hpp"

namespace orvelle::worker {

// A message longer than this is refused by both sides (an answer is a page or a capped CSV text).
inline constexpr std::uint32_t max_frame_bytes = 1u << 31;

bool write_frame(Stream& stream, std::string_view text);
// The next whole message; nothing at the end of the stream, on an error or for an oversized length.
std::optional<std::string> read_frame(Stream& stream);

}  // namespace orvelle::worker
