#include "lib/read_buffer.hpp"

#include <utility>

namespace orvelle {
namespace {

// Larger blocks (an odd whole-file read) are let go rather than held by the thread.
constexpr std::size_t kept_capacity = std::size_t{4} << 20;
thread_local ReadBuffer spare;

}  // namespace

BorrowedReadBuffer::BorrowedReadBuffer() : buf_(std::exchange(spare, ReadBuffer{})) {}

BorrowedReadBuffer::~BorrowedReadBuffer() {
  if (buf_.capacity() > spare.capacity() && buf_.capacity() <= kept_capacity) spare = std::move(buf_);
}

}  // namespace orvelle
