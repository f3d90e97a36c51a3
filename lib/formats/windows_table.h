// The scan's windows table (PREFIX.windows.tsv): row record, writer, reader.
// One header line, one window a line. Every position in it is 1-based and
// inclusive, as VCF positions and region strings are: the columns whose names
// end in _bp1, and next_gap as CHR:FROM-TO. The reader throws ToolError with
// the error record (the file, the line and column as the place, the field
// refused as the token); it finds the columns by the header's names (and
// those of earlier versions) and ignores columns it does not know.
#pragma once

#include <string>
#include <vector>

namespace qz {

// PREFIX.windows.tsv.
std::string WindowsPath(const std::string& prefix);

// A row. Positions are 1-based inclusive bp and counts whole numbers, -1
// where the table holds "."; strings "" where it holds "." (the writer
// writes reason and nextGap as "." when empty, the other strings as they
// are). The reader fills id, chrom, firstBp, lastBp, coreFrom, coreTo, ok,
// reason and, when the table has their columns, samples, haplotypes,
// selected, mode, background, backgroundFlag, threshold and nextGap.
struct ScanWindow {
  std::string id, chrom, mode, reason, nextGap;
  std::string backgroundFlag;  // "at_min", "at_max" or ""
  bool ok = true;              // status: ok, or failed
  long long firstBp = -1, lastBp = -1, coreFrom = -1, coreTo = -1;
  long long records = -1, kept = -1;  // VCF records over the window, SNPs it kept
  long long samples = -1, haplotypes = -1, selected = -1;
  long long hotspots = -1, found = -1;  // hotspots it reports, and all it accepted
  double background = 0;  // per kb
  bool hasBackground = false;
  double seconds = 0;  // the time of its analysis (2 decimals)

  // The columns of a calibrated scan; without hasCalibration every one of
  // them is "." (a window whose analysis was not calibrated).
  bool hasCalibration = false;
  long long bestFrom = -1, bestTo = -1;  // the first iteration's best candidate
  double bestGain = 0, bestP = 1;
  // The gain threshold the analysis used, +inf where no gain can reach it
  // (written "inf"); hasThreshold: the table gives a finite one.
  double threshold = 0;
  bool hasThreshold = false;
  double fprThreshold = -1;  // the threshold of --fpr, -1 when none
  long long nullSets = 0;
  double nullQ50 = 0, nullQ95 = 0, nullQ99 = 0;  // quantiles of the null gains
  std::string nullGroup;                          // the null set's bins
  double nullRate = 0;                            // per kb
  double tajimaD = 0, tajimaDLo = 0, tajimaDHi = 0;
  double singletons = 0, singletonsLo = 0, singletonsHi = 0;
  double oneRate = 0, oneRateLo = 0, oneRateHi = 0;  // per kb
  std::string modelCheck;  // "." or the statistics outside their null range
};

// The header line (with the calibrated scan's columns when calibrated),
// then the rows in the order given.
std::string FormatWindowsTable(const std::vector<ScanWindow>& rows, bool calibrated);

// The first line names the columns; blank lines are skipped, later '#'
// lines are comments.
std::vector<ScanWindow> ReadWindowsTable(const std::string& path);

}  // namespace qz
