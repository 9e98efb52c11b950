#include "model/row_array.h"

#include <new>

#include "model/block_pool.h"
#include "model/thread_pools.h"

namespace kv17 {

namespace {

// Free blocks of every capacity up to kPooledCapacity entries, kept for the
// whole process and reused; larger arrays (and every array of a build with
// AddressSanitizer) use the heap.
#ifndef KV17_PLAIN_ALLOCATION
constexpr int kPooledCapacity = 64;
constexpr int kBlocksPerChunk = 32;

struct free_block {
  free_block* next;
};
static_assert(sizeof(row_entry) >= sizeof(free_block));

// The start of every chunk, so that the chunks stay reachable as wholes (a
// memory checker would otherwise see them only through pointers into their
// middles).
struct chunk_link {
  void* chunk;
  chunk_link* next;
};

// Per capacity: the blocks handed back, the blocks of the newest chunk not
// handed out yet (so that memory is touched only as it is used), and every
// chunk made.
struct size_class {
  free_block* free = nullptr;
  row_entry* unused = nullptr;
  int unused_count = 0;
  chunk_link* chunks = nullptr;
};
// Per thread, zero-initialized before anything runs, and never destroyed: a
// block goes back to the lists of the thread that frees it, and no list is
// ever touched by two threads. A thread that ends hands its lists over
// (thread_pools.h).
constinit thread_local size_class pooled[kPooledCapacity + 1];
inline size_class* size_classes() {
  return pooled;
}

// The lists of ended threads, kept for the next thread that needs a chunk.
struct handed_over_lists {
  size_class classes[kPooledCapacity + 1];
  handed_over_lists* next = nullptr;
};
constinit handed_over_stack<handed_over_lists> handed_over;

// Gives the calling thread's lists to the process (when memory does not
// allow the note of them, the chunks stay where they are, unused).
void hand_over_lists() {
  auto* h = new (std::nothrow) handed_over_lists();
  if (!h) return;
  for (int i = 0; i <= kPooledCapacity; ++i) {
    h->classes[i] = pooled[i];
    pooled[i] = size_class();
  }
  handed_over.push(h);
}
constinit thread_local thread_pool_link pooled_link;

// Joins the lists of an ended thread to the calling thread's: its chunks
// and free blocks, and the blocks it had not handed out yet.
void take_up(handed_over_lists& h) {
  for (int capacity = 1; capacity <= kPooledCapacity; ++capacity) {
    size_class& mine = pooled[capacity];
    size_class& theirs = h.classes[capacity];
    if (!theirs.chunks) continue;
    chunk_link* last = theirs.chunks;
    while (last->next) last = last->next;
    last->next = mine.chunks;
    mine.chunks = theirs.chunks;
    // Their released blocks first, then the ones never handed out, then
    // the calling thread's own.
    free_block* rest = mine.free;
    for (int i = theirs.unused_count - 1; i >= 0; --i) {
      auto* b = reinterpret_cast<free_block*>(theirs.unused + i * capacity);
      b->next = rest;
      rest = b;
    }
    if (theirs.free) {
      free_block* tail = theirs.free;
      while (tail->next) tail = tail->next;
      tail->next = rest;
      rest = theirs.free;
    }
    mine.free = rest;
  }
}

// Called with c's free list empty and its newest chunk used up: takes up an
// ended thread's lists if there are any, and makes a new chunk of blocks of
// capacity entries for c if c still has none, never handed back to the
// system.
void refill(size_class& c, int capacity) {
  pooled_link.hand_over = &hand_over_lists;
  list_thread_pool(pooled_link);
  if (handed_over_lists* h = handed_over.pop()) {
    take_up(*h);
    delete h;
    if (c.free) return;
  }
  c.unused = static_cast<row_entry*>(
      ::operator new(sizeof(row_entry) * static_cast<std::size_t>(capacity) * kBlocksPerChunk));
  c.unused_count = kBlocksPerChunk;
  c.chunks = new chunk_link{c.unused, c.chunks};
}
#endif

inline row_entry* allocate(int capacity) {
  if (capacity <= 0) return nullptr;
#ifndef KV17_PLAIN_ALLOCATION
  if (capacity <= kPooledCapacity) {
    size_class& c = size_classes()[capacity];
    if (free_block* b = c.free) {
      c.free = b->next;
      return reinterpret_cast<row_entry*>(b);
    }
    if (c.unused_count == 0) {
      refill(c, capacity);
      // An ended thread's lists taken up may bring free blocks.
      if (free_block* b = c.free) {
        c.free = b->next;
        return reinterpret_cast<row_entry*>(b);
      }
    }
    row_entry* b = c.unused;
    c.unused += capacity;
    c.unused_count -= 1;
    return b;
  }
#endif
  return static_cast<row_entry*>(
      ::operator new(sizeof(row_entry) * static_cast<std::size_t>(capacity)));
}

void release(row_entry* data, int capacity) {
  if (!data) return;
#ifndef KV17_PLAIN_ALLOCATION
  if (capacity <= kPooledCapacity) {
    size_class& c = size_classes()[capacity];
    free_block* b = reinterpret_cast<free_block*>(data);
    b->next = c.free;
    c.free = b;
    return;
  }
#endif
  (void)capacity;
  ::operator delete(data);
}

}  // namespace

row_array::row_array(int count) {
  if (count <= 0) return;
  data_ = allocate(count);
  size_ = capacity_ = count;
  for (int i = 0; i < count; ++i) new (data_ + i) row_entry();
}

row_array::row_array(const row_array& other) {
  *this = other;
}

row_array::row_array(row_array&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

row_array& row_array::operator=(const row_array& other) {
  if (this == &other) return *this;
  if (capacity_ != other.size_) {
    release(data_, capacity_);
    data_ = allocate(other.size_);
    capacity_ = other.size_;
  }
  size_ = other.size_;
  for (int i = 0; i < size_; ++i) new (data_ + i) row_entry(other.data_[i]);
  return *this;
}

row_array& row_array::operator=(row_array&& other) noexcept {
  if (this == &other) return *this;
  release(data_, capacity_);
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
  return *this;
}

row_array::~row_array() {
  release(data_, capacity_);
}

void row_array::resize(std::size_t count) {
  const int n = static_cast<int>(count);
  if (n > capacity_) {
    row_entry* grown = allocate(n);
    for (int i = 0; i < size_; ++i) new (grown + i) row_entry(data_[i]);
    release(data_, capacity_);
    data_ = grown;
    capacity_ = n;
  }
  for (int i = size_; i < n; ++i) new (data_ + i) row_entry();
  size_ = n;
}

void row_array::push_back(const row_entry& entry) {
  const row_entry copy = entry;  // entry may be one of this array's own
  resize(size() + 1);
  data_[size_ - 1] = copy;
}

}  // namespace kv17
