// What the scan's benchmarks share: a simulated region analysed as one
// window of the scan (first iteration only, or the whole search), with the
// transcript discarded, and its fraction of missing characters.
#pragma once

#include <algorithm>
#include <sstream>

#include "region.h"
#include "sim_output.h"

namespace qz {

inline RegionResult AnalyseBenchRegion(const LikTable& table, const ScanSample& s, const RunOptions& run,
                                       bool firstOnly) {
  RegionSettings set;
  set.run = run;
  set.firstIterationOnly = firstOnly;
  set.program = "bench";
  set.dataName = set.locsName = "region";
  std::ostringstream sink;
  return AnalyseRegion(table, s.raw, s.loci, set, sink);
}

inline double MissingOf(const Sequ& raw) {
  if (raw.seq.empty()) return 0.0;
  return static_cast<double>(std::count(raw.seq.begin(), raw.seq.end(), '?')) /
         static_cast<double>(raw.seq.size());
}

}  // namespace qz
