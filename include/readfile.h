// Readers of the lookup table, the sequence file and the locs file, the
// selection of SNPs by minor-allele frequency, and the results writer.
//
// Every reader takes an open input stream, the name of its file (for
// messages) and the console; it prints its progress on the console's output
// and returns true on success. On failure it has printed the message of that
// failure and returns false; the caller ends the run with exit status 1.
#ifndef QUENZAR_READFILE_H
#define QUENZAR_READFILE_H

#include <istream>
#include <ostream>
#include <string>

#include "records.h"
#include "report.h"

// Lookup table. ReadBasicPara checks the header's counts: numHap >= 2,
// numConfig at least the number of canonical configurations of numHap,
// numRate >= 2, and a file long enough to hold numConfig rows.
bool ReadBasicPara(std::istream& in, LikTable& table, const std::string& file,
                   const Console& con);
// Needs rateGrid sized numRate.
bool ReadRecombRate(std::istream& in, LikTable& table, const std::string& file,
                    const Console& con);
// Replaces the grid by numRate rates uniform from 0 to its last rate.
void RetouchRecombRate(LikTable& table);
// Needs configCounts sized 4 * numConfig and configLik numConfig * numRate.
bool ReadLik(std::istream& in, LikTable& table, const std::string& file, const Console& con);

// Number of canonical configurations with both SNPs polymorphic for n
// haplotypes: P(P+1)(P+5)/6 with P = n/2; LLONG_MAX where that overflows.
long long NumCanonConfig(long long numHap);

// Sequence file. ReadSeqPara refuses negative counts; ReadSeq needs seq sized
// numSeq * numSnp.
bool ReadSeqPara(std::istream& in, Sequ& sequ, const std::string& file, const Console& con);
bool ReadSeq(std::istream& in, Sequ& sequ, const std::string& file, const Console& con);

// Locs file. ReadLocs needs pos sized numSnp.
bool ReadLocsPara(std::istream& in, Loci& loci, const std::string& file, const Console& con);
bool ReadLocs(std::istream& in, Loci& loci, const std::string& file, const Console& con);

// The number of allele copies that both alleles of a selected site must
// exceed: trunc(maf * 2 * numSeq), at least the smallest int. Copies count as
// AddAlleleCopies counts them (a haplotype character twice).
long long MafThreshold(double maf, int numSeq);

// Flags the sites whose two alleles both have more copies than
// trunc(maf * 2 * numSeq); returns the number of flagged sites. Prints its
// lines on out.
int JudgeSites(IntVect& flags, const Sequ& sequ, const Loci& loci, double maf,
               std::ostream& out);
// Copy the flagged sites; dst must be sized for the flagged count.
bool SelSNPSeq(Sequ& dst, const Sequ& src, const IntVect& flags, const Console& con);
bool SelSNPLocs(Loci& dst, const Loci& src, const IntVect& flags, const Console& con);

// The selection as a whole: JudgeSites, SelSNPSeq and SelSNPLocs, sizing the
// selected records; site receives the index of every selected site among
// the sites given.
bool SelectSnps(const Sequ& raw, const Loci& rawLoci, double maf, Sequ& sel, Loci& selLoci,
                std::vector<int>& site, const Console& con);

// Reads a lookup table from a stream through the three table readers,
// sizing its arrays.
bool ReadLikTable(std::istream& in, const std::string& file, LikTable& table,
                  const Console& con);

// Loads the lookup table from its file through the three table readers.
bool LoadLikTable(const std::string& file, LikTable& table, const Console& con);

// Reads the sequence file and the locs file of names and checks them
// against each other and the table: enough sequences for the table (when
// one is given), the same number of SNPs, positions that never decrease.
bool ReadDataFiles(const FileNames& names, const LikTable* table, Sequ& raw, Loci& rawLoci,
                   const Console& con);

// The failure of a quiet reader, its one line (without the program's
// prefix) in two parts: file, the file of the reader's that the line names
// (it then reads "FILE: TEXT"), or "" when it names none of them; text, the
// rest of the line (the whole line when file is ""; "" when the readers
// said nothing).
struct QuietFailure {
  std::string file;
  std::string text;
};

// ReadDataFiles for another program: its console kept to itself, false
// with the failure in failure.
bool ReadDataFilesQuietly(const std::string& sites, const std::string& locs, const std::string& program,
                          Sequ& raw, Loci& rawLoci, QuietFailure& failure);

// LoadLikTable for another program, as ReadDataFilesQuietly.
bool LoadLikTableQuietly(const std::string& file, const std::string& program, LikTable& table,
                         QuietFailure& failure);

// The results file of a search: line 0 for the region (first and last
// selected SNP, background rate, 0), one line per accepted hotspot (start,
// end, rate, gain), tab-separated, 3 decimals, no final line end.
std::string FormatRes(const RegionResult& res);

// Writes FormatRes to file, replacing it as a whole (a failed write leaves
// the old file). Returns false (with a message) when it cannot.
bool WriteRes(const std::string& file, const RegionResult& res, const Console& con);

#endif
