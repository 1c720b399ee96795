/*
 * Writes and reads messages as a 4-byte length, lowest byte first, and then the text: 300 bytes
 * are announced as 2C 01 00 00.
 */
#include "lib/worker/frames.hpp"

namespace orvelle::worker {

bool write_frame(Stream& stream, std::string_view text) {
  if (text.size() > max_frame_bytes) return false;
  auto n = static_cast<std::uint32_t>(text.size());
  char head[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                  static_cast<char>((n >> 24) & 0xFF)};
  // One buffer, one write: a small message goes out in a single system call.
  std::string frame;
  frame.reserve(4 + text.size());
  frame.append(head, 4).append(text);
  return stream.write_all(frame.data(), frame.size());
}

std::optional<std::string> read_frame(Stream& stream) {
  unsigned char head[4];
  if (!stream.read_exact(reinterpret_cast<char*>(head), 4)) return std::nullopt;
  std::uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  // Tested before the allocation below. After a refusal the text is still unread, so the next
  // bytes are not a length and the caller must stop reading, as Client::read_loop() does.
  if (n > max_frame_bytes) return std::nullopt;
  std::string text(n, '\0');
  if (!stream.read_exact(text.data(), n)) return std::nullopt;
  return text;
}

}  // namespace orvelle::worker
