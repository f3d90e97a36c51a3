// A sequence file and a locs file (LDhat layouts) as one stretch of a scan,
// read with the analysis's own readers.
#pragma once

#include <string>
#include <vector>

#include "fail.h"
#include "vcf_input.h"

namespace qz {

// Reads the two files into one stretch named chrom: every site, each
// sequence a sample (haploid, or diploid for genotypes), the positions as the
// locs file gives them. tableHap is the sample size of the lookup table:
// the analysis takes the first tableHap haplotypes (tableHap / 2 genotypes)
// as Quenzar does, or, when the file holds fewer, all of them with a table
// derived for their number; s.tableHap is set to the number used. names
// receives the sequence names' stand-ins for messages. Fails as Quenzar's
// readers do (error: their line, which names the file), and for a '2' among
// haplotypes (error: the sequence file, "sequence Q, site K" and the token).
bool ReadLdhatStretch(const std::string& sites, const std::string& locs, const std::string& chrom,
                      int tableHap, Stretch& s, std::vector<std::string>& names, Error& error);

}  // namespace qz
