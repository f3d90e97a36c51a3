// The three output files of a scan as one: the reader the plot draws from.
// Their formats are hotspots_bed, background_bedgraph and windows_table, each
// with its name from a prefix, writer and reader; the plot and --plot read all
// three at once. Every reader throws ToolError with the error record: the
// file, the line as the place, the field refused ("x.bed line 3: ...").
#pragma once

#include <string>
#include <vector>

#include "background_bedgraph.h"
#include "hotspots_bed.h"
#include "windows_table.h"

namespace qz {

struct ScanData {
  std::vector<ScanHotspot> hotspots;
  bool hasPValues = false;  // the BED has a p_value column
  bool calibratedThreshold = false;  // the thresholds differ from -T (--threshold calibrated)
  std::vector<ScanBackground> background;
  std::vector<ScanWindow> windows;
};
// Reads the BED, then the bedGraph, then the windows table.
ScanData ReadScanFiles(const std::string& bed, const std::string& bedGraph,
                       const std::string& windowsTsv);

}  // namespace qz
