// A free list of equal-sized blocks for the small objects a run creates and
// deletes by the million (list nodes, hit nodes). Blocks are handed back to
// the list, never to the system, and reused; the memory stays reachable
// until the process ends. Builds with AddressSanitizer use plain new and
// delete instead, so that the sanitizer sees every object's life.
#pragma once

#include <cstddef>
#include <new>

#include "model/thread_pools.h"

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
    if (pool.unused_ == pool.unused_end_) {
      // An ended thread's pool taken up may bring free blocks.
      if (pool.refill()) {
        free_block* b = pool.free_;
        pool.free_ = b->next;
        return b;
      }
    }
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
  // releases it, and no pool is ever touched by two threads. A thread that
  // ends hands its pool over (thread_pools.h).
  static block_pool& instance() {
    return pool_;
  }
  static inline constinit thread_local block_pool pool_;

  struct chunk_link {
    char* chunk;
    chunk_link* next;
  };

  // What an ended thread's pool held, kept for the next thread that needs a
  // chunk.
  struct handed_over {
    free_block* free;
    char* unused;
    char* unused_end;
    chunk_link* chunks;
    handed_over* next;
  };
  static inline constinit handed_over_stack<handed_over> handed_over_;

  // Called with the free list empty and the newest chunk used up: takes up
  // an ended thread's pool if there is one, else makes a chunk. True when
  // the free list then holds blocks (the blocks not handed out yet may be
  // none).
  bool refill() {
    link_.hand_over = &hand_over;
    list_thread_pool(link_);
    if (handed_over* h = handed_over_.pop()) {
      chunk_link* last = h->chunks;
      while (last->next) last = last->next;
      last->next = chunks_;
      chunks_ = h->chunks;
      free_ = h->free;
      unused_ = h->unused;
      unused_end_ = h->unused_end;
      delete h;
      if (free_) return true;
      if (unused_ != unused_end_) return false;
    }
    char* chunk = static_cast<char*>(::operator new(kBlock* kBlocksPerChunk));
    chunk_link* link = new (std::nothrow) chunk_link{chunk, chunks_};
    if (!link) {
      ::operator delete(chunk);
      throw std::bad_alloc();
    }
    chunks_ = link;
    unused_ = chunk;
    unused_end_ = chunk + kBlock * kBlocksPerChunk;
    return false;
  }

  // Gives the calling thread's pool to the process (when memory does not
  // allow the note of it, the chunks stay where they are, unused).
  static void hand_over() {
    block_pool& pool = pool_;
    if (!pool.chunks_) return;
    handed_over* h = new (std::nothrow)
        handed_over{pool.free_, pool.unused_, pool.unused_end_, pool.chunks_, nullptr};
    if (!h) return;
    pool.free_ = nullptr;
    pool.unused_ = pool.unused_end_ = nullptr;
    pool.chunks_ = nullptr;
    handed_over_.push(h);
  }

  free_block* free_ = nullptr;
  char* unused_ = nullptr;  // the blocks of the newest chunk not handed out yet
  char* unused_end_ = nullptr;
  chunk_link* chunks_ = nullptr;
  thread_pool_link link_;
};

}  // namespace kv17
