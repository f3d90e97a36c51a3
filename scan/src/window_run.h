// The analysis of the windows of a scan, in parallel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calibrate.h"
#include "records.h"
#include "scan_options.h"
#include "vcf_input.h"
#include "window_plan.h"

namespace qz {

// A hotspot a window found. start and end are BED coordinates (bp, 0-based
// start, half-open end): a grid point of x kb is the 1-based bp x * 1000.
struct WindowCall {
  long long start = 0, end = 0;
  int rateInd = 0;     // trial-rate index of its rate
  double gain = 0;
  bool owned = false;  // its midpoint lies in the window's core
  double pValue = -1;  // calibrated p-value, or -1 without calibration
};

// The calibration of a window's analysis.
struct WindowCalibration {
  std::string nullKey;      // the null set's bins (NullKey::Text)
  int numNull = 0;          // null data sets
  double q50 = 0, q95 = 0, q99 = 0;  // quantiles of their first-iteration gains
  double threshold = 0;     // the gain threshold the analysis used
  double fprThreshold = -1; // the threshold of --fpr, or -1
  double nullRate = 0;      // the null sets' simulated rate, per kb
  ModelCheck check;         // the window among its null data sets
};

struct WindowResult {
  bool ok = false;
  std::string reason;      // why the analysis failed
  int selected = 0;        // SNPs that passed -F
  int bkRateInd = -1;      // background rate
  int wholeRateInd = -1;   // best uniform rate of the whole window
  std::vector<WindowCall> calls;  // every accepted hotspot, in order of acceptance
  bool haveFirstBest = false;     // the first iteration's best candidate
  WindowCall firstBest;
  double seconds = 0;
  bool calibrated = false;
  WindowCalibration cal;
};

// The sample and positions of a window as the analysis reads them: per
// haplotype (sequence s, site k at s * numSnp + k, ploidy flag 1) or per
// individual (ploidy flag 2), characters '0', '1', '2', '?'; positions in
// kb (bp / 1000).
void WindowInput(const Stretch& s, const WindowPlan& w, Sequ& raw, Loci& loci);

// Analyses one window with the table for its sample size; with
// firstIterationOnly the search stops after its first choice.
WindowResult AnalyseWindow(const Stretch& s, const WindowPlan& w, const LikTable& table,
                           const RunOptions& run, bool firstIterationOnly = false);

// The fraction of missing characters of a window's sample.
double MissingFraction(const Stretch& s, const WindowPlan& w);

// The BED interval of a grid range [x, y] kb.
void GridToBed(double xKb, double yKb, long long& start, long long& end);

// Runs work(k) for k = 0 .. count-1 on up to threads threads, the lowest k
// first; after each, progress(done) is called (from the worker, under a
// lock).
void RunParallel(int count, int threads, const std::function<void(int)>& work,
                 const std::function<void(int)>& progress);

}  // namespace qz
