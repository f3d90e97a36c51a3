// Readers of the files the pictures are drawn from: quenzar-sim's truth
// file here, Quenzar's results file (ldhat_files.h) and the scan's BED,
// bedGraph and windows table (scan_files.h) beside their formats.
// Every reader throws ToolError with the error record: the file, the line
// (or the truth file's hotspot) as the place ("res.txt line 3: ..."); a
// refused --region is the option's record, its value the token. Tables
// with a header locate their columns by name and ignore columns they do not
// know.
#pragma once

#include <string>
#include <vector>

#include "ldhat_files.h"
#include "scan_files.h"
#include "recomb_map.h"

namespace qz {

// Quenzar's results file: ReadResultsFile (ldhat_files.h).

// The truth file: one hotspot a line, start and end in kb, rate per kb.
std::vector<Hotspot> ReadTruthFile(const std::string& path);

// The scan's BED, bedGraph and windows table: ReadScanFiles (scan_files.h).

// A region to zoom into. For a scan: "CHR", "CHR:FROM-TO" or "CHR:FROM-",
// positions 1-based inclusive bp (commas allowed, as in 1,000,000). A text
// that is one of the known chromosome names is that whole chromosome (so
// "HLA-A*01:01" works); otherwise the name is everything before the last
// ':' that is followed by a range. For a region picture: "FROM-TO" in kb,
// the locs file's units.
struct ScanRegion {
  std::string chrom;
  long long from = 1, to = -1;  // to -1: to the end of the chromosome
};
ScanRegion ParseScanRegion(const std::string& text, const std::vector<std::string>& known = {});
void ParseKbRegion(const std::string& text, double& fromKb, double& toKb);

}  // namespace qz
