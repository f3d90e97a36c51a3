// VCF text from memory through the scan's reader into its windows: the
// input is the file (plain or bgzipped, as the bytes say), read with htslib
// from an in-memory file; every stretch read is cut into windows, and each
// window's sample is built and, when it is small, analysed with a table
// made here for its size. Beyond not crashing, every failure must come
// with one line of message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_util.h"
#include "readfile.h"
#include "vcf_input.h"
#include "window_plan.h"
#include "window_run.h"

namespace {

// A table for n haplotypes with smooth, distinct rows, as the readers would
// load it.
const LikTable& TableFor(int n) {
  static std::map<int, std::unique_ptr<LikTable>> tables;
  std::unique_ptr<LikTable>& t = tables[n];
  if (!t) {
    t.reset(new LikTable);
    t->numHap = n;
    t->numRate = 8;
    t->numConfig = static_cast<int>(NumCanonConfig(n));
    for (int k = 0; k < t->numRate; ++k) t->rateGrid.push_back(10.0 * k / (t->numRate - 1));
    t->configCounts.assign(4 * static_cast<size_t>(t->numConfig), 0);
    for (int r = 0; r < t->numConfig; ++r)
      for (int k = 0; k < t->numRate; ++k)
        t->configLik.push_back(-(1.0 + 0.3 * r) - 0.7 * std::sin(0.1 * (r + 1) * k));
  }
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  const int fd = memfd_create("fuzz-vcf", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  qz::VcfRequest req;
  req.file = "/proc/self/fd/" + std::to_string(fd);
  qz::VcfPlan plan;
  qz::Error error;
  qz::ScanOptions opt;
  opt.windowSnps = 60;
  opt.overlapSnps = 10;
  opt.run.maf = 0.0;
  if (qz::PlanVcf(req, plan, error)) {
    auto onStretch = [&](qz::Stretch& s, qz::Error&) {
      for (bool genotypes : {false, true}) {
        int n = 0;
        for (int p : s.ploidy) n += genotypes ? 2 : p;
        std::vector<qz::WindowPlan> ws = qz::PlanWindows(s, genotypes, opt, 1, 0.0);
        for (const qz::WindowPlan& w : ws) {
          if (w.coreFrom > w.coreTo || w.first > w.last) std::abort();
          Sequ raw;
          Loci loci;
          qz::WindowInput(s, w, raw, loci);
          if (n >= 2 && n <= 12 && w.selected <= 25)
            qz::AnalyseWindow(s, w, TableFor(n), opt.run);
        }
      }
      return true;
    };
    qz::ReadStretches(req, plan, onStretch, error);
  }
  close(fd);
  return 0;
}
