// A small pool of threads for the analysis: loops whose iterations are
// independent run on every thread of the pool, and a list of coarse tasks
// (the windows of a scan) runs one task a thread while threads with no task
// left help the loops of the tasks still running.
//
// Determinism: a loop's iterations are cut into fixed chunks of `grain`
// consecutive indices; which thread runs which chunk varies from run to
// run, so a loop body must write only its own iterations' slots and read
// nothing another iteration of the same loop writes. Every reduction over
// the slots is then done by the caller, in index order, after the loop:
// the outcome does not depend on the thread count.
#ifndef QUENZAR_WORKPOOL_H
#define QUENZAR_WORKPOOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
 public:
  // A pool of `threads` threads in all (at least 1): the caller of a loop
  // or of the task list counts as one, threads - 1 helpers are started.
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int Threads() const { return threads_; }

  // Helpers waiting for work at this moment, watching or asleep (a hint
  // for how much work to offer at once; it may change right after).
  int IdleHelpers() const;

  // Runs body(begin, end) over [0, count) in chunks [k, min(k + grain,
  // count)); returns when every chunk is done. The calling thread runs
  // chunks too. Inside a loop body a further Loop runs inline on the
  // calling thread (loops do not nest across threads).
  void Loop(long long count, long long grain, const std::function<void(long long, long long)>& body);

  // Runs task(k) for k = 0 .. count-1, the lowest k first, each task on
  // one thread (the caller's among them); returns when all are done. A
  // thread that finds no task left helps the loops the running tasks start.
  // after(k), when given, is called once task k is done, under a lock.
  // One task list at a time: Tasks is not called again before it returns.
  void Tasks(int count, const std::function<void(int)>& task,
             const std::function<void(int)>& after = nullptr);

  // Loop iterations each thread ran since the pool was made: index 0 for
  // the threads outside the pool (the callers), then one per helper; the
  // work balance a benchmark prints.
  std::vector<long long> IterationsByThread() const;
  // CPU seconds each thread spent running loop chunks (outermost loops
  // only), indexed as IterationsByThread.
  std::vector<double> LoopSecondsByThread() const;

 private:
  struct Job;
  // With the mutex held: runs one task (takeTasks) or one chunk of the
  // oldest loop with chunks left, or of the given loop; false when there
  // was none.
  bool RunOneChunk(std::unique_lock<std::mutex>& lock, bool takeTasks);
  bool RunLoopChunk(std::unique_lock<std::mutex>& lock, Job& job);
  void Helper(int self);
  // This thread's index in the pool: a helper's own, 0 for any other.
  int Self() const;
  // With the mutex held: an event happened (work came, work finished, the
  // pool closes); wakes the threads asleep in AwaitEvent.
  void Signal();
  // With the mutex held (held again on return): returns after the next
  // event, watching for it a short while before sleeping (a wake-up takes
  // far longer than the gap between two loops).
  void AwaitEvent(std::unique_lock<std::mutex>& lock);

  const int threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // for the threads asleep in AwaitEvent
  // Events so far (changed with the mutex held; read without it while a
  // thread watches), and threads asleep waiting for the next.
  std::atomic<unsigned long long> events_{0};
  int sleepers_ = 0;
  std::vector<Job*> loops_;       // loops with chunks left, oldest first
  Job* tasks_ = nullptr;          // the task list with tasks left
  bool closing_ = false;
  int idle_ = 0;  // helpers waiting for work
  std::vector<long long> iterations_;
  std::vector<double> loopSeconds_;
  std::vector<std::thread> helpers_;
};

// Terms laid out in rows (row r holds rowLen(r) terms) computed on the
// pool's threads and handed back in order: fill(r, out) writes row r's
// terms to out; consume(r0, r1, terms) receives rows r0 .. r1-1, their
// terms one after the other, in row order, one call after the other on
// whichever thread, so a sum it keeps adds the terms in the order of a
// serial loop. Rows go in blocks of about blockTerms terms; a block is
// consumed while the next one is computed. pool null or of one thread:
// all on the calling thread.
void OrderedRows(WorkPool* pool, int numRows, const std::function<long long(int)>& rowLen,
                 const std::function<void(int, double*)>& fill,
                 const std::function<void(int, int, const double*)>& consume,
                 long long blockTerms = 1 << 18);

#endif
