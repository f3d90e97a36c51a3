// The scan's output files as a format: their names from a prefix (the scan
// writes them, the plot and --plot read them) and their reader. Every reader
// throws ToolError with one line naming the file, the line and what is
// wrong ("x.bed line 3: ..."); tables locate their columns by the header's
// names and ignore columns they do not know.
#pragma once

#include <string>
#include <vector>

namespace qz {

// PREFIX.hotspots.bed, PREFIX.background.bedGraph, PREFIX.windows.tsv.
std::string HotspotsPath(const std::string& prefix);
std::string BackgroundPath(const std::string& prefix);
std::string WindowsPath(const std::string& prefix);

// A hotspot row of the scan's BED: BED coordinates (0-based start,
// half-open end, bp); rates per kb; pValue and qValue as written ("" when
// the file has no such column or the row holds ".").
struct ScanHotspot {
  std::string chrom, name, flag;
  long long start = 0, end = 0;
  double rate = 0, gain = 0, background = 0;
  std::string pValue, qValue;
};
// A bedGraph row: a window core's background rate per kb, BED coordinates.
struct ScanBackground {
  std::string chrom;
  long long start = 0, end = 0;
  double rate = 0;
};
// A row of windows.tsv. Positions are 1-based inclusive bp, -1 where the
// table holds "."; samples, haplotypes and selected -1 likewise.
// backgroundFlag: "at_min", "at_max" or "". threshold: the gain threshold
// the window's analysis used (calibrated scans), NaN when not given or
// "inf".
struct ScanWindow {
  std::string id, chrom, mode, reason, nextGap, backgroundFlag;
  bool ok = true;
  long long firstBp = -1, lastBp = -1, coreFrom = -1, coreTo = -1;
  long long samples = -1, haplotypes = -1, selected = -1;
  double background = 0;
  bool hasBackground = false;
  double threshold = 0;
  bool hasThreshold = false;
};
struct ScanData {
  std::vector<ScanHotspot> hotspots;
  bool hasPValues = false;  // the BED has a p_value column
  bool calibratedThreshold = false;  // the thresholds differ from -T (--threshold calibrated)
  std::vector<ScanBackground> background;
  std::vector<ScanWindow> windows;
};
ScanData ReadScanFiles(const std::string& bed, const std::string& bedGraph,
                       const std::string& windowsTsv);

}  // namespace qz
