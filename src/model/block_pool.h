// A free list of equal-sized blocks for the small objects a run creates and
// deletes by the million (list nodes, hit nodes). Blocks are handed back to
// the list, never to the system, and reused; the memory stays reachable
// until the process ends. Builds with AddressSanitizer use plain new and
// delete instead, so that the sanitizer sees every object's life.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KV17_PLAIN_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV17_PLAIN_ALLOCATION 1
#endif
#endif

namespace kv17 {

template <std::size_t Size>
class block_pool {
 public:
  static void* allocate() {
#ifdef KV17_PLAIN_ALLOCATION
    return ::operator new(Size);
#else
    block_pool& pool = instance();
    if (free_block* b = pool.free_) {
      pool.free_ = b->next;
      return b;
    }
    // Blocks never used yet are handed out in address order from the
    // newest chunk, so that memory is touched only as it is used.
    if (pool.unused_ == pool.unused_end_) pool.refill();
    void* b = pool.unused_;
    pool.unused_ += kBlock;
    return b;
#endif
  }

  static void release(void* p) {
#ifdef KV17_PLAIN_ALLOCATION
    ::operator delete(p);
#else
    if (!p) return;
    block_pool& pool = instance();
    free_block* b = static_cast<free_block*>(p);
    b->next = pool.free_;
    pool.free_ = b;
#endif
  }

 private:
  struct free_block {
    free_block* next;
  };
  static constexpr std::size_t kRaw = Size < sizeof(free_block) ? sizeof(free_block) : Size;
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlock = (kRaw + kAlign - 1) / kAlign * kAlign;
  static constexpr std::size_t kBlocksPerChunk = 1024;

  // One pool per size and thread, never destroyed (so that objects released
  // late stay safe): a block goes back to the pool of the thread that
  // releases it, and no pool is ever touched by two threads.
  static block_pool& instance() {
    return pool_;
  }
  static inline constinit thread_local block_pool pool_;

  void refill() {
    char* chunk = static_cast<char*>(::operator new(kBlock* kBlocksPerChunk));
    chunk_link* link = new (std::nothrow) chunk_link{chunk, chunks_};
    if (!link) {
      ::operator delete(chunk);
      throw std::bad_alloc();
    }
    chunks_ = link;
    unused_ = chunk;
    unused_end_ = chunk + kBlock * kBlocksPerChunk;
  }

  struct chunk_link {
    char* chunk;
    chunk_link* next;
  };
  free_block* free_ = nullptr;
  char* unused_ = nullptr;  // the blocks of the newest chunk not handed out yet
  char* unused_end_ = nullptr;
  chunk_link* chunks_ = nullptr;
};

}  // namespace kv17
