#pragma once
// A byte buffer for large reads from the kernel, starting on a page boundary. A large heap block starts
// 16 bytes into a page, and on some processors the kernel's copy of a read into such a block takes a slow
// path: reading a cached file in 1 MiB blocks ran four times slower than into an aligned buffer.
#include <cstddef>
#include <new>
#include <vector>

namespace orvelle {

template <class T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t alignment{4096};
  PageAligned() = default;
  template <class U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, alignment); }
  template <class U>
  bool operator==(const PageAligned<U>&) const { return true; }
};

using ReadBuffer = std::vector<char, PageAligned<char>>;

// The thread's read buffer, borrowed for as long as this lives. Fresh memory costs a page fault per
// 4 KiB on first touch, which on a virtual machine takes longer than reading the bytes: a page read that
// walked with new buffers spent most of its time faulting them in. Readers come and go (one or two per
// command); borrowing the thread's buffer means a thread touches its blocks once.
class BorrowedReadBuffer {
 public:
  BorrowedReadBuffer();
  ~BorrowedReadBuffer();
  BorrowedReadBuffer(const BorrowedReadBuffer&) = delete;
  BorrowedReadBuffer& operator=(const BorrowedReadBuffer&) = delete;
  ReadBuffer& operator*() { return buf_; }
  ReadBuffer* operator->() { return &buf_; }

 private:
  ReadBuffer buf_;
};

}  // namespace orvelle
