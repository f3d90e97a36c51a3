// A scan in separate steps, for a workflow that runs one window a job: the
// plan (the windows, with each window's SNPs and memory estimate), the result
// of one window, and the merge of the results into the outputs a scan in one
// process writes, byte for byte.
#pragma once

#include <string>
#include <vector>

#include "scan_options.h"
#include "scan_output.h"
#include "vcf_input.h"
#include "window_plan.h"
#include "window_run.h"

namespace qz {

// What a plan knows of one stretch: enough to read a window of it alone
// (its mode and samples' ploidies) and to write the summary.
struct StretchPlan {
  std::string chrom;
  long long from = 0, to = 0;
  bool genotypes = false;
  std::vector<int> ploidy;
  RecordCounts counts;
  std::string note;  // a line of the summary, or ""
};

struct ScanPlan {
  std::string options;  // the options line of the outputs' headers
  std::string history, tableHistory;  // their size-history lines
  std::vector<std::string> samples;
  int tableHap = 0;     // haplotypes of the table file given (0: not recorded)
  double theta = 0;     // its mutation rate per site (0: not recorded)
  std::vector<StretchPlan> stretches;
  std::vector<WindowPlan> windows;
  std::vector<int> windowStretch;  // index into stretches of each window
};

std::string FormatPlan(const ScanPlan& plan);
bool ParsePlan(const std::string& text, const std::string& file, ScanPlan& plan,
               std::string& error);

std::string FormatWindowPart(int id, const WindowResult& r);
bool ParseWindowPart(const std::string& text, const std::string& file, int& id, WindowResult& r,
                     std::string& error);

}  // namespace qz
