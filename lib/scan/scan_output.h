// The outputs of a scan, made from its results; the files of --export.
// The hotspots as BED, the background of every window core as bedGraph and
// the table of windows, each through its format's rows and writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fail.h"
#include "scan_files.h"
#include "scan_options.h"
#include "text_lines.h"
#include "window_plan.h"
#include "window_run.h"

namespace qz {

// Everything the three output files are made of. The headers hold only
// what both ways of running a scan share (no paths, times or command
// lines), so that a scan in one process and one in jobs give the same
// files.
struct ScanOutput {
  std::string options;            // ScanOptionsLine of the scan's options
  std::vector<double> trialRate;  // the rates the indices refer to
  std::vector<WindowPlan> windows;
  std::vector<WindowResult> results;  // one per window
  bool calibrated = false;            // p-values and the null columns
  std::string history;                // HistoryLine of the scan
  std::string tableHistory;           // TableHistoryLine of its table
};

// The analysis and window options of a scan, as the outputs' headers and a
// plan record them (numbers as ShortestDouble of text_lines.h writes them).
std::string ScanOptionsLine(const ScanOptions& o);

// The size history of a scan, and the one its table records, as one line
// each for the summary, the BED header and the plan.
std::string HistoryLine(const ScanOptions& o);
std::string TableHistoryLine(bool recorded, const SizeHistory& sizes);

// Quenzar's options of the analysis settings: "-F maf -W len -T thr -P ne".
std::string QuenzarOptions(const RunOptions& run);

// The three output files' names: HotspotsPath, BackgroundPath, WindowsPath
// (scan_files.h, with their formats).

// Whether the outputs of prefix can be written: the prefix names files (it
// does not end in '/', "." or ".."), its folder exists and is writable, and
// no output is a folder or a read-only file. error names the file.
bool CheckOutputs(const std::string& prefix, Error& error);

// Replaces each file as a whole with its text, in order; at the first that
// fails, error is "PATH: cannot write WHAT: reason" (file PATH) and the rest are left
// as they were.
bool ReplaceFiles(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& what, Error& error);
// Whether each file can be replaced: none is a folder or a read-only file;
// error ("PATH: cannot write WHAT: ...") names the first that cannot.
bool CheckReplaceable(const std::vector<std::string>& paths, const std::string& what,
                      Error& error);

// Writes the three files, each replaced as a whole, from their formats'
// rows: the hotspots each window reports (those whose midpoint its core
// holds) in chromosome and position order with their q-values over the
// file; the background of every analysed window over its core, cut to the
// span of the SNPs it analyses (first to last, their bases included); one
// row a window. error names the file.
bool WriteScanOutputs(const std::string& prefix, const ScanOutput& out, Error& error);

// The files of --export for one window: DIR/wID.sites.txt and
// DIR/wID.locs.txt, in the layouts Quenzar reads.
bool ExportWindow(const std::string& dir, const Stretch& s, const WindowPlan& w,
                  Error& error);

}  // namespace qz
