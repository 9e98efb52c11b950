#include "model/thread_pools.h"

namespace kv17 {

namespace {

// The pools the calling thread has made chunks for.
constinit thread_local thread_pool_link* pools_of_this_thread = nullptr;

}  // namespace

void list_thread_pool(thread_pool_link& link) {
  if (link.listed) return;
  link.listed = true;
  link.next = pools_of_this_thread;
  pools_of_this_thread = &link;
}

void hand_over_thread_pools() {
  thread_pool_link* link = pools_of_this_thread;
  pools_of_this_thread = nullptr;
  while (link) {
    thread_pool_link* next = link->next;
    link->listed = false;
    link->next = nullptr;
    link->hand_over();
    link = next;
  }
}

}  // namespace kv17
