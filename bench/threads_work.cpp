// The work of one region's analysis among threads, in CPU time (which the
// machine's load changes little, unlike wall time): analysed on 1 thread
// and on a pool of N, it prints the CPU seconds the N-thread run spent in
// the pool's loops and outside them, the loop work of each thread, and the
// speed-up that split allows on N idle cores (its CPU time / (CPU time
// outside loops + loop time / N): every loop's work evenly shared, nothing
// else in parallel), beside the wall times; and whether the two results are
// identical.
// Usage: quenzar-bench-threads TABLE LOCS SITES [N [W]]   (N: 8 by default; W:
// the window of pairs, -W, 7 by default)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "readfile.h"
#include "region.h"
#include "report.h"
#include "workpool.h"

namespace {

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Run {
  std::string text;  // transcript and results
  double wall = 0, cpu = 0, loops = 0;
  std::vector<double> byThread;
};

Run Analyse(const LikTable& table, const Sequ& raw, const Loci& loci, int threads, int winLen) {
  WorkPool pool(threads);
  RegionSettings s;
  s.run.winLen = winLen;
  s.pool = &pool;
  std::ostringstream transcript;
  const double c0 = ProcessCpu();
  const auto t0 = std::chrono::steady_clock::now();
  const RegionResult res = AnalyseRegion(table, raw, loci, s, transcript);
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = ProcessCpu() - c0;
  r.text = transcript.str() + (res.ok ? FormatRes(res) : res.errorText);
  r.byThread = pool.LoopSecondsByThread();
  for (double v : r.byThread) r.loops += v;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: quenzar-bench-threads TABLE LOCS SITES [N [W]]\n";
    return 1;
  }
  const int n = argc > 4 ? std::atoi(argv[4]) : 8;
  const int winLen = argc > 5 ? std::atoi(argv[5]) : 7;
  if (n < 1 || winLen < 1 || winLen > kMaxWinLen) {
    std::cerr << "quenzar-bench-threads: N must be at least 1 and W from 1 to " << kMaxWinLen << "\n";
    return 1;
  }
  std::ostringstream sink;
  const Console con{&sink, &std::cerr, "quenzar-bench-threads"};
  LikTable table;
  if (!LoadLikTable(argv[1], table, con)) return 1;
  Sequ raw;
  Loci loci;
  FileNames names;
  names.inData = argv[3];
  names.inLocs = argv[2];
  if (!ReadDataFiles(names, nullptr, raw, loci, con)) return 1;
  const Run one = Analyse(table, raw, loci, 1, winLen);
  const Run many = Analyse(table, raw, loci, n, winLen);
  const double serial = many.cpu - many.loops;
  std::printf("1 thread: wall %.2f s, CPU %.2f s\n", one.wall, one.cpu);
  std::printf("%d threads: wall %.2f s, CPU %.2f s (%.2f times one thread's): %.2f s outside loops, "
              "%.2f s in loops, by thread:",
              n, many.wall, many.cpu, many.cpu / one.cpu, serial, many.loops);
  for (double v : many.byThread) std::printf(" %.2f", v);
  std::printf("\n%d threads: the split allows a speed-up of %.2f on %d idle cores (its CPU time / "
              "(outside loops + loops / %d)); wall-time speed-up measured: %.2f; results %s\n",
              n, many.cpu / (serial + many.loops / n), n, n, one.wall / many.wall,
              one.text == many.text ? "identical" : "DIFFERENT");
  return one.text == many.text ? 0 : 1;
}
