// The analysis's thread pool: every iteration of a loop runs exactly once
// whatever the thread count and grain, loops inside loops run inline, tasks
// run their own loops on the threads left idle, a failure in a chunk comes
// back to the caller, and ordered rows hand their terms back in row order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "workpool.h"

TEST(WorkPool, EveryIterationRunsOnceOnAnyThreadCount) {
  struct Case {
    int threads;
    long long count, grain;
  };
  const Case cases[] = {{1, 100, 7}, {2, 1, 1}, {3, 1000, 1}, {8, 999, 16}, {8, 5, 100},
                        {15, 20000, 3}};
  for (const Case& c : cases) {
    WorkPool pool(c.threads);
    std::vector<int> hits(static_cast<size_t>(c.count), 0);
    pool.Loop(c.count, c.grain, [&](long long b, long long e) {
      ASSERT_LE(e - b, c.grain);
      for (long long k = b; k < e; ++k) ++hits[static_cast<size_t>(k)];
    });
    for (long long k = 0; k < c.count; ++k)
      ASSERT_EQ(hits[static_cast<size_t>(k)], 1) << c.threads << " threads, index " << k;
    long long total = 0;
    for (long long n : pool.IterationsByThread()) total += n;
    EXPECT_EQ(total, c.count) << c.threads;
    pool.Loop(0, 1, [&](long long, long long) { ADD_FAILURE() << "an empty loop ran"; });
  }
}

// A loop inside a loop's chunk runs on the chunk's own thread; tasks share
// the helpers with the loops they start, and every loop of every task
// finishes before Tasks returns.
TEST(WorkPool, NestedLoopsAndTasks) {
  WorkPool pool(6);
  std::vector<std::atomic<int>> inner(64 * 50);
  for (auto& a : inner) a = 0;
  pool.Loop(64, 1, [&](long long b, long long e) {
    for (long long k = b; k < e; ++k) {
      const std::thread::id self = std::this_thread::get_id();
      pool.Loop(50, 5, [&](long long b2, long long e2) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        for (long long j = b2; j < e2; ++j) ++inner[static_cast<size_t>(k * 50 + j)];
      });
    }
  });
  for (auto& a : inner) ASSERT_EQ(a.load(), 1);

  // Fewer tasks than threads: the idle threads run chunks of the tasks'
  // loops. Chunk 0 of the one task's loop (its caller takes it first) waits
  // for chunk 1, which only another thread can run.
  std::atomic<bool> second{false};
  std::atomic<bool> helped{false};
  std::vector<int> done;
  pool.Tasks(
      1,
      [&](int) {
        const std::thread::id owner = std::this_thread::get_id();
        pool.Loop(2, 1, [&](long long b, long long) {
          if (b == 1) {
            helped = std::this_thread::get_id() != owner;
            second = true;
            return;
          }
          for (int ms = 0; ms < 30000 && !second; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
      },
      [&](int t) { done.push_back(t); });
  EXPECT_TRUE(second.load());
  EXPECT_TRUE(helped.load());
  EXPECT_EQ(done, std::vector<int>{0});
}

// Helpers that found no work, whether still watching for it or asleep,
// take the next loop's chunks: loops one after the other with no gap, with
// gaps shorter than the watch and far longer, each needing a second thread
// (the chunk its caller runs waits for the other one); every helper counts
// as idle in between.
TEST(WorkPool, HelpersWatchingOrAsleepTakeTheNextLoop) {
  WorkPool pool(4);
  for (int gapUs : {0, 10, 3000}) {
    for (int rep = 0; rep < 40; ++rep) {
      if (gapUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
      std::atomic<int> started{0};
      std::atomic<bool> both{false}, alone{false};
      pool.Loop(2, 1, [&](long long, long long) {
        if (++started == 2) both = true;
        for (int ms = 0; ms < 5000 && !both; ++ms)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!both) alone = true;
      });
      ASSERT_FALSE(alone.load()) << "gap " << gapUs << " us, loop " << rep << ": no helper came";
    }
    bool allIdle = false;
    for (int ms = 0; ms < 5000 && !allIdle; ++ms) {
      allIdle = pool.IdleHelpers() == 3;
      if (!allIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(allIdle) << "gap " << gapUs << " us";
  }
}

TEST(WorkPool, AFailureInAChunkReachesTheCaller) {
  WorkPool pool(4);
  EXPECT_THROW(pool.Loop(1000, 1,
                         [&](long long b, long long) {
                           if (b == 500) throw std::runtime_error("chunk 500");
                         }),
               std::runtime_error);
  EXPECT_THROW(pool.Tasks(3, [&](int t) {
                 if (t == 1) throw std::runtime_error("task 1");
               }),
               std::runtime_error);
  // The pool still works afterwards.
  std::atomic<long long> sum{0};
  pool.Loop(100, 3, [&](long long b, long long e) {
    for (long long k = b; k < e; ++k) sum += k;
  });
  EXPECT_EQ(sum.load(), 4950);
}

// Sums kept by the consumer equal those of one serial loop to the last bit,
// over blocks of every size, on one thread and on several.
TEST(WorkPool, OrderedRowsComeBackInRowOrder) {
  const int numRows = 300;
  auto term = [](int r, long long j) { return std::sin(r * 0.37 + j * 1.1) * std::exp(r % 7); };
  auto len = [](int r) { return static_cast<long long>((r * 13) % 41); };
  double serial = 0.0;
  for (int r = 0; r < numRows; ++r)
    for (long long j = 0; j < len(r); ++j) serial += term(r, j);
  for (int threads : {1, 2, 8}) {
    WorkPool pool(threads);
    for (long long block : {1LL, 50LL, 1000LL, 1LL << 20}) {
      double sum = 0.0;
      int nextRow = 0;
      OrderedRows(
          &pool, numRows, len,
          [&](int r, double* out) {
            for (long long j = 0; j < len(r); ++j) out[j] = term(r, j);
          },
          [&](int r0, int r1, const double* t) {
            EXPECT_EQ(r0, nextRow);
            nextRow = r1;
            long long k = 0;
            for (int r = r0; r < r1; ++r)
              for (long long j = 0; j < len(r); ++j) sum += t[k++];
          },
          block);
      EXPECT_EQ(nextRow, numRows);
      EXPECT_EQ(sum, serial) << threads << " threads, blocks of " << block;
    }
  }
}
