#include "model/thread_pools.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "model/block_pool.h"
#include "model/row_array.h"

namespace kv17 {
namespace {

// A size of block no object of the program has, so that only this test
// touches its pools.
using test_pool = block_pool<200>;
constexpr int kBlocks = 3000;  // more than one chunk

TEST(ThreadPoolsTest, ALaterThreadTakesUpTheBlocksOfAnEndedOne) {
#ifdef KV17_PLAIN_ALLOCATION
  GTEST_SKIP() << "blocks come from the heap in this build";
#else
  std::set<void*> first_blocks;
  char* last_block = nullptr;
  std::set<const row_entry*> first_rows;
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(test_pool::allocate());
    first_blocks.insert(blocks.begin(), blocks.end());
    last_block = static_cast<char*>(blocks.back());
    // Half released, half still in use when the thread ends: those stay
    // valid and are not handed out again.
    for (int i = 0; i < kBlocks / 2; ++i) test_pool::release(blocks[i]);
    std::vector<row_array> rows;
    for (int i = 0; i < 100; ++i) rows.emplace_back(63);
    for (const row_array& r : rows) first_rows.insert(&r[0]);
    rows.clear();
    hand_over_thread_pools();
    for (int i = kBlocks / 2; i < kBlocks; ++i) static_cast<char*>(blocks[i])[0] = 1;
  }).join();

  std::thread([&] {
    // The released blocks and the ones never handed out come first, then
    // new chunks; none is a block still in use.
    std::set<void*> seen;
    std::vector<char*> order;
    for (int i = 0; i < kBlocks; ++i) {
      void* b = test_pool::allocate();
      EXPECT_TRUE(seen.insert(b).second);
      order.push_back(static_cast<char*>(b));
    }
    int reused = 0;
    for (void* b : seen) reused += static_cast<int>(first_blocks.count(b));
    EXPECT_EQ(reused, kBlocks / 2);
    for (int i = 0; i < kBlocks / 2; ++i) EXPECT_TRUE(first_blocks.count(order[i]));
    // Then the rest of the first thread's newest chunk (3 chunks of 1024
    // blocks held 3000), in address order after its last block.
    const std::ptrdiff_t step = order[kBlocks / 2 + 1] - order[kBlocks / 2];
    EXPECT_EQ(order[kBlocks / 2], last_block + step);
    for (int i = kBlocks / 2; i + 1 < kBlocks / 2 + 3 * 1024 - kBlocks; ++i)
      EXPECT_EQ(order[i + 1] - order[i], step);
    for (void* b : seen) test_pool::release(b);
    row_array r(63);
    EXPECT_TRUE(first_rows.count(&r[0]));
    hand_over_thread_pools();
  }).join();
#endif
}

}  // namespace
}  // namespace kv17
