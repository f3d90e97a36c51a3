// The scan's hotspots BED (PREFIX.hotspots.bed): row record, writer, reader.
// BED6+5, BED6+7 with p- and q-values. The reader throws ToolError with the
// error record: the file, the line (and column) as the place, the field
// refused as the token ("x.bed line 3, start: ..."); it finds the columns by
// the header's names and ignores columns it does not know.
#pragma once

#include <string>
#include <vector>

namespace qz {

// PREFIX.hotspots.bed.
std::string HotspotsPath(const std::string& prefix);

// A hotspot row: BED coordinates (bp, 0-based start, half-open end); rates
// per kb; window the id of the window that reports it; flag the bounds of
// the trial-rate grid the rates sit at, comma-separated, "" when none
// (written "."); pValue and qValue the text of their columns
// (ProbabilityText), "" when the file has no such column or the row holds
// ".". The reader fills chrom, start, end, name, rate, gain, background,
// flag, pValue and qValue.
struct ScanHotspot {
  std::string chrom, name, flag;
  long long start = 0, end = 0;
  int score = 0;             // 0 to 1000
  std::string strand = ".";  // a hotspot has none
  double rate = 0, gain = 0, background = 0;
  std::string window;
  std::string pValue, qValue;
};

// What the header lines hold beside their fixed text. None of them is a
// path, a time or a command line, so that a scan in one process and one in
// jobs write the same file.
struct HotspotsHeader {
  std::string options;       // the scan's analysis and window options
  std::string history;       // the size history of the scan
  std::string tableHistory;  // the size history its table records
  bool calibrated = false;   // the p_value and q_value columns
};

// The file: the header lines, then one line a row in the order given (the
// scan gives chromosome and position order). Chrom, start, end, name,
// score and strand come first, so that BED tools and genome browsers read
// them as BED defines them.
std::string FormatHotspotsBed(const HotspotsHeader& header, const std::vector<ScanHotspot>& rows);

// '#' lines first, the last of them before the rows naming the columns;
// track and browser lines are skipped. The header's options and size
// histories come from their '#' lines ("" when absent), calibrated from a
// p_value column.
struct HotspotsBed {
  HotspotsHeader header;
  std::vector<ScanHotspot> rows;
};
HotspotsBed ReadHotspotsBed(const std::string& path);

}  // namespace qz
