// The scan's reading of a VCF or BCF file into stretches, over the VCF module (vcf_file).
//
// A record is kept when it is a biallelic SNP (one ALT allele, REF and ALT a
// single base each), its FILTER is PASS or '.', it lies outside the excluded
// regions, no other SNP record shares its position (as the records of a split
// multi-allelic site do: all of them are skipped), and both alleles occur among
// the chosen samples' calls. Every other record is skipped and counted by its
// reason. The kept SNPs are delivered one stretch at a time: a chromosome, or
// one region of --region, in the order of the file.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fail.h"
#include "vcf_file.h"  // the format's part: opening, samples, calls, ListChromosomes

namespace qz {

// Why a record was not kept, in the order the checks are made.
enum SkipReason {
  kSkipExcluded,     // inside a region of --exclude
  kSkipRefOnly,      // no ALT allele
  kSkipMultiAllelic, // more than one ALT allele
  kSkipSymbolic,     // a symbolic or breakend ALT (<DEL>, *, N[chr:pos[ ...)
  kSkipMnp,          // REF and ALT of the same length, longer than one base
  kSkipIndel,        // REF and ALT of different lengths
  kSkipFiltered,     // FILTER other than PASS or '.'
  kSkipDuplicate,    // a SNP record at the position of another SNP record
  kSkipNoCalls,      // a SNP record without a GT field
  kSkipMonomorphic,  // one allele only among the chosen samples' calls
  kNumSkip
};

// Plural names of the reasons, for the summary ("indels", ...).
const char* SkipName(int reason);

struct RecordCounts {
  long long read = 0;
  long long kept = 0;
  std::array<long long, kNumSkip> skipped{};
  void Add(const RecordCounts& o);
};

// The kept SNPs of one stretch, in the chosen samples.
struct Stretch {
  std::string chrom;
  long long from = 1;  // the span the window cores tile: 1-based, inclusive
  long long to = 0;
  std::vector<long long> pos;  // bp, strictly increasing
  int numSample = 0;
  // Calls, SNP-major: calls[(snp * numSample + sample) * 2 + slot], slot 1
  // unused for a haploid sample; CallCode values (vcf_calls.h): 0 and 1 the
  // alleles, 2 missing, 3 absent.
  std::vector<unsigned char> calls;
  std::vector<int> ploidy;          // per sample: 1 or 2 (2 while unknown)
  bool unphasedHet = false;         // some sample has an unphased heterozygous call
  std::string unphasedAt;           // the first one, "SAMPLE at CHR:POS"
  std::vector<long long> recordPos; // POS of every record read in the stretch
  // The --exclude regions of the chromosome, 1-based inclusive: their
  // records are skipped.
  std::vector<std::pair<long long, long long>> breaks;
  RecordCounts counts;
  // A stretch read from a sequence and a locs file: its positions in kb as
  // the file gives them (pos holds them rounded to bp), whether it holds
  // genotypes (ploidy flag 2), and the haplotypes of the table to use (the
  // analysis takes the first of its sequences, as Quenzar does).
  std::vector<double> kb;
  bool genotypeFlag = false;
  int tableHap = 0;
};

// What the reader was asked for.
struct VcfRequest {
  std::string file;
  std::vector<std::string> regions;  // as given (SplitRegionList); empty: every chromosome
  std::string regionsFile;           // -R FILE: BED, or CHR POS / CHR FROM TO; or ""
  std::string samples;               // comma-separated, leading ^ excludes; "" all
  std::string samplesFile;           // one name a line, leading ^ on the name excludes
  std::string exclude;               // BED file, or ""
};

// The samples and the stretches to read, from the file's header and index.
struct VcfPlan {
  std::vector<std::string> sampleNames;  // the chosen samples, in file order
  // Regions to read, merged and in file order ({chrom, from, to}, 1-based;
  // to = -1: to the chromosome's end); empty: the whole file, streamed.
  struct Region {
    std::string chrom;
    long long from, to;
  };
  std::vector<Region> regions;
};

// Opens the file's header (and its index when regions are asked for) and
// checks the request: a VCF or BCF with a GT field and samples, complete
// (a bgzip end-of-file block), every sample name known, every region
// parsable and on a chromosome of the file. On failure the result is false
// and error says what is wrong: file the VCF (or the samples or regions
// file at fault); a region refused as its place and token, a sample name
// as its token; a sample option's value refused as the option's record
// (place "--samples" or "--samples-file", named in the text). Turns
// htslib's own messages off, for the process.
bool PlanVcf(const VcfRequest& req, VcfPlan& plan, Error& error);

// What receives each stretch: false, with its own error, stops the reading.
using StretchDone = std::function<bool(Stretch&, Error&)>;

// Reads the planned stretches in order and hands each, complete, to done.
// Fails, with error naming the file and, as the place, the record
// ("FILE: CHR:POS: TEXT"), on a record that cannot be read, positions out
// of order, a chromosome that comes back after another (its name the
// token), a call of a ploidy other than 1 or 2, an allele other than 0 or
// 1, or a sample whose ploidy changes within a stretch; done's error is
// passed on as it is.
bool ReadStretches(const VcfRequest& req, const VcfPlan& plan, const StretchDone& done, Error& error);

}  // namespace qz
