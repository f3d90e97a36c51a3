// Fixtures of the scan's tests: VCF files written from text (plain, or
// bgzipped with a tabix index), simulated data sets, and runs of the
// programs with their outputs read back.
#pragma once

#include <string>
#include <vector>

#include "testutil.h"

namespace qz {

// Writes text as dir/name: bgzipped with a .tbi index when name ends in
// ".vcf.gz", plain otherwise. Returns the path.
std::string WriteVcf(const TempDir& dir, const std::string& name, const std::string& text);

// A VCF header with the given sample names and one contig of the given
// length (0: no contig line), followed by the records.
std::string VcfText(const std::vector<std::string>& samples, const std::string& records,
                    const std::string& chrom = "c1", long long length = 0);

// A data set of quenzar-sim in dir/name: sites.txt, locs.txt, truth.txt and
// the same sample as name.vcf.gz (indexed). args are quenzar-sim's options
// but -o and --vcf.
struct SimSet {
  std::string dir, sites, locs, vcf;
};
SimSet Simulate(const TempDir& dir, const std::string& name, const std::vector<std::string>& args);

// The outputs of a scan with prefix.
struct ScanFiles {
  RunResult run;
  std::string bed, bedGraph, windows;
};
ScanFiles RunScan(const std::vector<std::string>& args, const std::string& prefix);

// The data rows (no '#' lines) of a BED text, and a windows table without
// its seconds column.
std::vector<std::string> BedRows(const std::string& bed);
std::string WithoutSeconds(const std::string& windowsTsv);

// Quenzar's results file as BED rows "chrom\tstart\tend" (a hotspot from x
// to y kb is start x*1000, end y*1000), in the results file's order.
std::vector<std::string> ResultsAsBed(const std::string& results, const std::string& chrom);

// Quenzar's options that match the scan's analysis defaults (-W and -T of
// --settings scan), for comparing a scan run with its defaults to Quenzar.
std::vector<std::string> ScanDefaultsForQuenzar();

}  // namespace qz
