#include "workpool.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

namespace {

// The pool a thread is a helper of and its index there; whether it is
// running a loop's chunk now (a loop inside runs inline).
thread_local const WorkPool* tPool = nullptr;
thread_local int tSelf = 0;
thread_local bool tInChunk = false;

// CPU time of the calling thread, in seconds.
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A hint to the processor that this thread is spinning.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// How long a thread that finds nothing to do watches for work before it
// sleeps: longer than the gaps between the loops of one search, so that
// consecutive loops do not wait for threads to wake.
const std::chrono::microseconds kSpin(50);

}  // namespace

// A loop (body set) or a task list (task set) in progress. Guarded by the
// pool's mutex, except the callables, which only their callers own.
struct WorkPool::Job {
  const std::function<void(long long, long long)>* body = nullptr;
  const std::function<void(int)>* task = nullptr;
  const std::function<void(int)>* after = nullptr;
  long long count = 0, grain = 1;
  long long next = 0;      // first index not yet handed out
  long long finished = 0;  // indices done
  std::exception_ptr error;
};

WorkPool::WorkPool(int threads)
    : threads_(std::max(1, threads)),
      iterations_(static_cast<size_t>(std::max(1, threads)), 0),
      loopSeconds_(static_cast<size_t>(std::max(1, threads)), 0.0) {
  for (int t = 1; t < threads_; ++t) helpers_.emplace_back([this, t] { Helper(t); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    closing_ = true;
    Signal();
  }
  for (std::thread& t : helpers_) t.join();
}

void WorkPool::Signal() {
  events_.store(events_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (sleepers_ > 0) changed_.notify_all();
}

void WorkPool::AwaitEvent(std::unique_lock<std::mutex>& lock) {
  const unsigned long long seen = events_.load(std::memory_order_relaxed);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int k = 1; events_.load(std::memory_order_acquire) == seen; ++k) {
    SpinPause();
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  lock.lock();
  if (events_.load(std::memory_order_relaxed) != seen) return;
  ++sleepers_;
  changed_.wait(lock, [&] { return events_.load(std::memory_order_relaxed) != seen; });
  --sleepers_;
}

std::vector<long long> WorkPool::IterationsByThread() const {
  std::lock_guard<std::mutex> g(mutex_);
  return iterations_;
}

std::vector<double> WorkPool::LoopSecondsByThread() const {
  std::lock_guard<std::mutex> g(mutex_);
  return loopSeconds_;
}

int WorkPool::Self() const { return tPool == this ? tSelf : 0; }

bool WorkPool::RunOneChunk(std::unique_lock<std::mutex>& lock, bool takeTasks) {
  if (takeTasks && tasks_ != nullptr && tasks_->next < tasks_->count) {
    Job& job = *tasks_;
    const int k = static_cast<int>(job.next++);
    lock.unlock();
    std::exception_ptr error;
    try {
      (*job.task)(k);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !job.error) job.error = error;
    ++job.finished;
    if (job.after != nullptr && *job.after) (*job.after)(k);
    if (job.finished == job.count) Signal();
    return true;
  }
  for (Job* jp : loops_) {
    if (jp->next < jp->count) return RunLoopChunk(lock, *jp);
  }
  return false;
}

bool WorkPool::RunLoopChunk(std::unique_lock<std::mutex>& lock, Job& job) {
  if (job.next >= job.count) return false;
  const int self = Self();
  const long long b = job.next;
  const long long e = std::min(job.count, b + job.grain);
  job.next = e;
  if (e >= job.count) loops_.erase(std::find(loops_.begin(), loops_.end(), &job));
  lock.unlock();
  std::exception_ptr error;
  const bool outer = tInChunk;
  tInChunk = true;
  const double cpu0 = outer ? 0.0 : ThreadCpu();
  try {
    (*job.body)(b, e);
  } catch (...) {
    error = std::current_exception();
  }
  const double cpu = outer ? 0.0 : ThreadCpu() - cpu0;
  tInChunk = outer;
  lock.lock();
  loopSeconds_[static_cast<size_t>(self)] += cpu;
  if (error && !job.error) {
    job.error = error;
    // No further chunks of a failed loop are started.
    if (job.next < job.count) {
      job.finished += job.count - job.next;
      job.next = job.count;
      loops_.erase(std::find(loops_.begin(), loops_.end(), &job));
    }
  }
  job.finished += e - b;
  iterations_[static_cast<size_t>(self)] += e - b;
  // Only the loop's caller waits for its chunks, and only for the last.
  if (job.finished == job.count) Signal();
  return true;
}

void WorkPool::Helper(int self) {
  tPool = this;
  tSelf = self;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    if (!RunOneChunk(lock, true)) {
      ++idle_;
      AwaitEvent(lock);
      --idle_;
    }
  }
}

int WorkPool::IdleHelpers() const {
  std::lock_guard<std::mutex> g(mutex_);
  return idle_;
}

void WorkPool::Loop(long long count, long long grain,
                    const std::function<void(long long, long long)>& body) {
  if (count <= 0) return;
  grain = std::max<long long>(1, grain);
  if (threads_ == 1 || tInChunk || count <= grain) {
    const bool outer = tInChunk;
    tInChunk = true;
    const double cpu0 = outer ? 0.0 : ThreadCpu();
    try {
      for (long long b = 0; b < count; b += grain) body(b, std::min(count, b + grain));
    } catch (...) {
      tInChunk = outer;
      throw;
    }
    const double cpu = outer ? 0.0 : ThreadCpu() - cpu0;
    tInChunk = outer;
    std::lock_guard<std::mutex> g(mutex_);
    iterations_[static_cast<size_t>(Self())] += count;
    loopSeconds_[static_cast<size_t>(Self())] += cpu;
    return;
  }
  Job job;
  job.body = &body;
  job.count = count;
  job.grain = grain;
  std::unique_lock<std::mutex> lock(mutex_);
  loops_.push_back(&job);
  Signal();
  // The caller runs chunks of its own loop first, then of any other loop,
  // until its own is done.
  while (job.finished < job.count) {
    if (!RunLoopChunk(lock, job) && !RunOneChunk(lock, false)) AwaitEvent(lock);
  }
  if (job.error) std::rethrow_exception(job.error);
}

void WorkPool::Tasks(int count, const std::function<void(int)>& task,
                     const std::function<void(int)>& after) {
  if (count <= 0) return;
  Job job;
  job.task = &task;
  job.after = &after;
  job.count = count;
  std::unique_lock<std::mutex> lock(mutex_);
  tasks_ = &job;
  Signal();
  while (job.finished < job.count) {
    if (!RunOneChunk(lock, true)) AwaitEvent(lock);
  }
  tasks_ = nullptr;
  if (job.error) std::rethrow_exception(job.error);
}

void OrderedRows(WorkPool* pool, int numRows, const std::function<long long(int)>& rowLen,
                 const std::function<void(int, double*)>& fill,
                 const std::function<void(int, int, const double*)>& consume,
                 long long blockTerms) {
  if (numRows <= 0) return;
  // Blocks of consecutive rows: block q holds rows first[q] .. first[q+1]-1.
  std::vector<int> first{0};
  std::vector<long long> offset(static_cast<size_t>(numRows) + 1, 0);
  long long inBlock = 0;
  for (int r = 0; r < numRows; ++r) {
    const long long len = rowLen(r);
    offset[static_cast<size_t>(r) + 1] = offset[static_cast<size_t>(r)] + len;
    inBlock += len;
    if (inBlock >= blockTerms && r + 1 < numRows) {
      first.push_back(r + 1);
      inBlock = 0;
    }
  }
  first.push_back(numRows);
  const int numBlock = static_cast<int>(first.size()) - 1;
  long long largest = 0;
  for (int q = 0; q < numBlock; ++q)
    largest = std::max(largest, offset[static_cast<size_t>(first[q + 1])] -
                                    offset[static_cast<size_t>(first[q])]);
  std::vector<double> buf[2];
  buf[0].resize(static_cast<size_t>(largest));
  if (numBlock > 1) buf[1].resize(static_cast<size_t>(largest));
  auto consumeBlock = [&](int q) {
    consume(first[q], first[q + 1], buf[q % 2].data());
  };
  const int threads = pool == nullptr ? 1 : pool->Threads();
  for (int q = 0; q < numBlock; ++q) {
    const int r0 = first[q], rows = first[q + 1] - r0;
    double* out = buf[q % 2].data();
    const long long base = offset[static_cast<size_t>(r0)];
    auto fillRows = [&](long long b, long long e) {
      for (long long k = b; k < e; ++k) {
        const int r = r0 + static_cast<int>(k);
        fill(r, out + (offset[static_cast<size_t>(r)] - base));
      }
    };
    if (threads == 1) {
      fillRows(0, rows);
      consumeBlock(q);
      continue;
    }
    // Chunks of rows of at least a few thousand terms each; index 0
    // consumes the block before (one chunk of its own, run by one thread
    // while the others fill this block's rows).
    std::vector<int> cut{r0};
    long long inChunk = 0;
    for (int r = r0; r < r0 + rows; ++r) {
      inChunk += offset[static_cast<size_t>(r) + 1] - offset[static_cast<size_t>(r)];
      if (inChunk >= 4096 && r + 1 < r0 + rows) {
        cut.push_back(r + 1);
        inChunk = 0;
      }
    }
    cut.push_back(r0 + rows);
    const long long numChunk = static_cast<long long>(cut.size()) - 1;
    const bool before = q > 0;
    pool->Loop(numChunk + (before ? 1 : 0), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k) {
        if (before && k == 0) {
          consumeBlock(q - 1);
        } else {
          const long long c = before ? k - 1 : k;
          fillRows(cut[static_cast<size_t>(c)] - r0, cut[static_cast<size_t>(c) + 1] - r0);
        }
      }
    });
  }
  if (threads > 1) consumeBlock(numBlock - 1);
}
