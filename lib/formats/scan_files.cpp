/*
 * Gathers a scan's three files into one ScanData through their own readers.
 */
#include "scan_files.h"

namespace qz {

ScanData ReadScanFiles(const std::string& bed, const std::string& bedGraph,
                       const std::string& windowsTsv) {
  ScanData data;
  HotspotsBed hot = ReadHotspotsBed(bed);
  data.hotspots = std::move(hot.rows);
  data.hasPValues = hot.header.calibrated;
  // The appended space lets the option match when it ends the text too.
  data.calibratedThreshold =
      (hot.header.options + " ").find(" --threshold calibrated ") != std::string::npos;
  data.background = ReadBackgroundBedGraph(bedGraph);
  data.windows = ReadWindowsTable(windowsTsv);
  return data;
}

}  // namespace qz
