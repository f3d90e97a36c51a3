// The files of a scan in steps, each writer beside its reader: plan, window part, facts, null set.
//
// For a workflow that runs one window a job: the plan (the windows, with
// each window's SNPs and memory estimate), the result of one window (merged
// by the scan into the outputs a scan in one process writes, byte for
// byte), the facts each window's null set is matched by, and a null set's
// statistics. Their records are the scan's own. Each reader checks the
// file's first line for its kind and fails with one line, "FILE: line N:
// what is wrong" or "FILE: what is missing".
#pragma once

#include <string>
#include <vector>

#include "calibrate.h"
#include "fail.h"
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
               Error& error);

std::string FormatWindowPart(int id, const WindowResult& r);
bool ParseWindowPart(const std::string& text, const std::string& file, int& id, WindowResult& r,
                     Error& error);

// What the null set of each window of a plan is matched to (a calibrated
// scan's facts step): the window's facts and its null set's key, or that the
// window cannot be analysed (it then needs no null set).
struct WindowFactsRow {
  int id = 0;
  bool ok = false;
  WindowFacts facts;
  std::string key;  // NullKey::Text of KeyOf(facts)
};

struct FactsTable {
  std::string options;  // ScanOptionsLine of the scan
  std::vector<WindowFactsRow> rows;  // by window id, from 1
};

std::string FormatFacts(const FactsTable& t);
bool ParseFacts(const std::string& text, const std::string& file, FactsTable& t, Error& error);

// One null set's statistics, for the window jobs that share it: the gains
// (descending) and what the model check compares a window with (each sorted
// ascending), the rate simulated and the fit's half bin, every value written
// exactly, so a window job calibrates as a scan in one process does.
struct NullSetFile {
  std::string key;      // NullKey::Text
  std::string options;  // ScanOptionsLine of the scan that simulated it
  NullSet set;
};

std::string FormatNullSet(const NullSetFile& n);
bool ParseNullSet(const std::string& text, const std::string& file, NullSetFile& n, Error& error);

}  // namespace qz
