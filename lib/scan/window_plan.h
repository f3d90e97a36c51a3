// Cutting a stretch of a chromosome into overlapping windows.
//
// Windows are planned over the SNPs that the analysis selects (-F): each
// window holds about --window-snps of them and shares --overlap-snps with
// each neighbour. A stretch without selected SNPs longer than --max-gap
// ends a window: no window spans it. An excluded region (--exclude) is such
// a stretch only when, its SNPs left out, the stretch without SNPs around
// it is longer than --max-gap. Every window has a
// core, and the cores tile the stretch without gap or overlap: between
// neighbouring windows the boundary lies in the middle of their shared SNPs,
// across a gap in the middle of the gap, and the first and last cores reach
// the ends of the stretch. A hotspot belongs to the window whose core holds
// its midpoint.
#pragma once

#include <string>
#include <vector>

#include "scan_options.h"
#include "vcf_input.h"

namespace qz {

struct WindowPlan {
  int id = 0;                 // 1-based over the scan
  std::string chrom;
  bool genotypes = false;     // analysed as unphased genotypes
  int samples = 0;
  int tableHap = 0;           // haplotypes of the lookup table its analysis reads
  int first = 0, last = -1;   // the stretch's kept SNPs the window analyses
  long long firstBp = 0, lastBp = 0;    // their positions
  long long coreFrom = 0, coreTo = 0;   // the core, 1-based inclusive
  long long records = 0;      // records read with POS in [firstBp, lastBp]
  int selected = 0;           // of the window's SNPs, those that pass -F
  std::string nextGap;        // "CHR:FROM-TO", the stretch without SNPs that ends it
  double memMb = 0;           // memory estimate of its analysis
};

// Whether each kept SNP of the stretch passes the frequency threshold of the
// analysis (as AnalyseRegion selects it), in the mode given.
std::vector<char> SelectedSnps(const Stretch& s, bool genotypes, double maf);

// The windows of the stretch, numbered from firstId. tableMb: the memory of
// the lookup table the analysis reads.
std::vector<WindowPlan> PlanWindows(const Stretch& s, bool genotypes, const ScanOptions& opt,
                                    int firstId, double tableMb);

}  // namespace qz
