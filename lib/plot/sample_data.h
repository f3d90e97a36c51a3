// The sample behind a region picture, read from its sequence and locs files
// (LDhat layouts) with the core's own readers; their progress text is
// swallowed and their failure becomes a ToolError's record: the file its
// message names, and the message.
#pragma once

#include <string>
#include <vector>

namespace qz {

struct SampleData {
  int numSeq = 0;      // records in the sequence file
  bool genotypes = false;  // ploidy flag 2: unphased diploid genotypes
  int numSnp = 0;      // sites in both files
  std::vector<double> keptKb;  // positions (kb) of the sites that pass the MAF threshold
  double maf = 0.05;
};

// Reads both files and selects the sites as Quenzar does with -F maf: a site
// is kept when both alleles have more than trunc(maf * 2 * numSeq) copies.
// Throws ToolError naming the file on any failure. Prints nothing; safe from
// any thread.
SampleData ReadSampleData(const std::string& sites, const std::string& locs, double maf);

}  // namespace qz
