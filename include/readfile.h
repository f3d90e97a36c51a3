// Readers of the lookup table, the sequence file and the locs file, the
// selection of SNPs by minor-allele frequency, and the results writer.
//
// Every reader takes an open input stream and the name of its file (for
// messages), prints its progress on standard output and returns true on
// success. On failure it has printed the message of that failure and
// returns false; the caller ends the run with exit status 1.
#ifndef QUENZAR_READFILE_H
#define QUENZAR_READFILE_H

#include <fstream>
#include <istream>
#include <sstream>
#include <string>

#include "records.h"

// Bytes from the stream's position to its end, or -1 when the stream cannot
// tell (a pipe). Leaves the position unchanged.
long long StreamBytesLeft(std::istream& in);

// Lookup table. ReadBasicPara checks the header's counts: numHap >= 2,
// numConfig at least the number of canonical configurations of numHap,
// numRate >= 2, and a file long enough to hold numConfig rows.
bool ReadBasicPara(std::istream& in, LikTable& table, const std::string& file);
bool ReadRecombRate(std::istream& in, LikTable& table, const std::string& file);
void RetouchRecombRate(LikTable& table);
bool ReadLik(std::istream& in, LikTable& table, const std::string& file);

// Number of canonical configurations with both SNPs polymorphic for n
// haplotypes: P(P+1)(P+5)/6 with P = n/2.
long long NumCanonConfig(long long numHap);

// Sequence file. ReadSeqPara refuses negative counts; ReadSeq needs seq sized
// numSeq * numSnp.
bool ReadSeqPara(std::istream& in, Sequ& sequ, const std::string& file);
bool ReadSeq(std::istream& in, Sequ& sequ, const std::string& file);

// Locs file. ReadLocs needs pos sized numSnp.
bool ReadLocsPara(std::istream& in, Loci& loci, const std::string& file);
bool ReadLocs(std::istream& in, Loci& loci, const std::string& file);

// Flags the sites whose two alleles both have more copies than
// trunc(maf * 2 * numSeq); returns the number of flagged sites.
int JudgeSites(IntVect& flags, Sequ& sequ, Loci& loci, double maf);
bool SelSNPSeq(Sequ& dst, Sequ& src, IntVect& flags);
bool SelSNPLocs(Loci& dst, Loci& src, IntVect& flags);

// An input file opened for the readers: *in is file for a regular file, mem
// for a FIFO or socket, which is read whole when it is opened.
struct InputFile {
  std::ifstream file;
  std::istringstream mem;
  std::istream* in = &file;
};

// Opens an input file; reports (naming the file) and returns false when it
// cannot, or when the name is a folder.
bool OpenInput(const std::string& file, const char* what, InputFile& in);

// Sizes an array whose size comes from a file; reports a failed allocation,
// or one larger than the machine's memory and swap, (naming the file) and
// returns false instead of crashing.
bool AllocateArray(std::vector<int>& v, long long n, const std::string& file,
                   const char* what);
bool AllocateArray(std::vector<double>& v, long long n, const std::string& file,
                   const char* what);

// Loads the lookup table from its file through the three table readers.
bool LoadLikTable(const std::string& file, LikTable& table);

// Reads the sequence file and the locs file, checks them against each other
// and the table, and selects the SNPs into sel and selLoci.
bool ReadDataSet(FileNames& names, const LikTable& table, double maf, Sequ& sel,
                 Loci& selLoci);

// Writes the results file of one search run: line 0 for the region, one line
// per accepted hotspot, tab-separated, 3 decimals, no final line end. The
// file is written under a temporary name in the same folder and renamed over
// the target when complete. Returns false (with a message) when it cannot.
bool WriteRes(FileNames& names, Loci& loci, RateSearch& rates, HotReg& hot,
              WinWeight& win);

#endif
