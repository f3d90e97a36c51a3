// The LDhat text files beside the analysis's own readers (readfile): the
// sequence file's and the locs file's writers (the simulator, the scan's
// --export) and the reader of Quenzar's results file (the plot), whose
// writer is the analysis's WriteRes; and the failure of the analysis's quiet
// readers as the error record.
#pragma once

#include <string>
#include <vector>

#include "fail.h"
#include "readfile.h"

namespace qz {

// The failure of one of the analysis's quiet readers (ReadDataFilesQuietly,
// LoadLikTableQuietly) as the error record: the file its line names, and
// the rest of the line; the same words.
Error QuietReaderError(const QuietFailure& failure);

// The sequence file of rows (one string of characters '0', '1', '2', '?' a
// sequence): the header "numSeq numSnp ploidyFlag", then ">SeqN" and the
// characters in lines of 50.
std::string format_sites(const std::vector<std::string>& rows, bool genotypes);

// The locs file of positions in thousandths of a kb (strictly increasing)
// over a region of length kb: the header "numSnp length L", then one
// position a line with 3 decimals.
std::string format_locs_milli(const std::vector<long long>& posMilli, double length);

// One results file of Quenzar: line 0 gives the analysed region (first and
// last SNP, kb) and the background rate; each further line a hotspot in the
// order of acceptance. Rates are per kb.
struct RegionHotspot {
  int index = 0;  // order of acceptance, 1-based
  double startKb = 0, endKb = 0, rate = 0, gain = 0;
};
struct RegionResults {
  double firstKb = 0, lastKb = 0, background = 0;
  std::vector<RegionHotspot> hotspots;
};
// Throws ToolError with the error record: the file, the line (and field) as
// the place, the field refused as the token.
RegionResults ReadResultsFile(const std::string& path);

}  // namespace qz
