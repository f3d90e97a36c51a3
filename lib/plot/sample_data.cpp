/*
 * Runs the core's readers on a pair of files, lets JudgeSites flag the sites that pass the
 * threshold and copies out their positions and the counts.
 */
#include "sample_data.h"

#include <sstream>

#include "fail.h"
#include "ldhat_files.h"
#include "readfile.h"
#include "records.h"

namespace qz {


SampleData ReadSampleData(const std::string& sites, const std::string& locs, double maf) {
  Sequ seq;
  Loci loci;
  QuietFailure failure;
  if (!ReadDataFilesQuietly(sites, locs, "quenzar-plot", seq, loci, failure)) fail(QuietReaderError(failure));
  SampleData data;
  data.maf = maf;
  // Flags start at 0, one a site, and only a value of 1 counts as kept.
  IntVect flags;
  flags.len = seq.numSnp;
  flags.val.assign(static_cast<size_t>(seq.numSnp), 0);
  std::ostringstream progress;  // the selection's messages are not the picture's
  JudgeSites(flags, seq, loci, maf, progress);
  for (int k = 0; k < seq.numSnp; ++k)
    if (flags.val[k] == 1) data.keptKb.push_back(loci.pos[k]);
  data.numSeq = seq.numSeq;
  data.genotypes = seq.ploidy == 2;
  data.numSnp = seq.numSnp;
  return data;
}

}  // namespace qz
