// The free lists a thread keeps for its small blocks (block_pool, the row
// entries of columns) are its own and never handed back to the system. A
// thread that ends gives what its lists hold to the process, and the lists of
// threads that start later take it up before they ask for new memory, so
// that runs on threads that come and go neither lose their chunks nor grow
// without end.
#pragma once

#include <mutex>

namespace kv17 {

// A thread's pool of one kind, listed with the thread on its first chunk.
struct thread_pool_link {
  void (*hand_over)() = nullptr;  // gives this thread's pool of the kind to the process
  thread_pool_link* next = nullptr;
  bool listed = false;
};

// Lists link with the calling thread's pools (once; again after a hand-over).
void list_thread_pool(thread_pool_link& link);

// What the threads that ended handed over of one kind of pool: entries of
// type T (with a `T* next`), given and taken under the stack's lock.
template <class T>
class handed_over_stack {
 public:
  constexpr handed_over_stack() = default;
  void push(T* entry) {
    std::lock_guard<std::mutex> lock(lock_);
    entry->next = top_;
    top_ = entry;
  }
  // The entry handed over last, or nullptr.
  T* pop() {
    std::lock_guard<std::mutex> lock(lock_);
    T* entry = top_;
    if (entry) top_ = entry->next;
    return entry;
  }

 private:
  std::mutex lock_;
  T* top_ = nullptr;
};

// Gives every pool of the calling thread to the process, which keeps the
// memory reachable and hands it to the next thread that needs a chunk of
// that kind. Called by a thread when it is done with its runs; nothing the
// thread still holds is touched (its blocks stay valid, and go back to the
// lists of whichever thread frees them).
void hand_over_thread_pools();

}  // namespace kv17
