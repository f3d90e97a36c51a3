#include "readfile.h"

#include <climits>
#include <cmath>
#include <initializer_list>
#include <sstream>

#include "atomicfile.h"
#include "inputguard.h"
#include "report.h"
#include "singlelik.h"
#include "tokenreader.h"

long long NumCanonConfig(long long numHap) {
  long long p = numHap / 2;
  if (p <= 0) return 0;
  // Beyond this the count exceeds every int a header can hold; saturate
  // instead of overflowing.
  if (p > 2000000) return LLONG_MAX;
  return p * (p + 1) * (p + 5) / 6;
}

// ---------------------------------------------------------------- table ---

bool ReadBasicPara(std::istream& in, LikTable& table, const std::string& file,
                   const Console& con) {
  *con.out << "Reading basic parameters from likelihood file... " << std::flush;
  int numHap = 0, numConfig = 0, skipInt = 0, numRate = 0;
  double skipA = 0.0, skipB = 0.0;
  const char* what[6] = {"sample size", "number of configurations",
                         "third header value", "fourth header value",
                         "number of rates", "sixth header value"};
  for (int t = 0; t < 6; ++t) {
    bool ok = false;
    switch (t) {
      case 0: ok = static_cast<bool>(in >> numHap); break;
      case 1: ok = static_cast<bool>(in >> numConfig); break;
      case 2: ok = static_cast<bool>(in >> skipInt); break;
      case 3: ok = static_cast<bool>(in >> skipA); break;
      case 4: ok = static_cast<bool>(in >> numRate); break;
      default: ok = static_cast<bool>(in >> skipB); break;
    }
    if (!ok) {
      return FailOnOpenLine(con, file, std::string("not a lookup table: the header's ") +
                                what[t] + " cannot be read (found " +
                                NextToken(in) + ")");
    }
  }
  if (numHap < 2) {
    return FailOnOpenLine(con, file, "the lookup table's sample size " +
                              std::to_string(numHap) + " is below 2");
  }
  long long need = NumCanonConfig(numHap);
  if (numConfig < need) {
    return FailOnOpenLine(con, file, "the lookup table for " + std::to_string(numHap) +
                              " haplotypes has " + std::to_string(numConfig) +
                              " configurations; it needs at least " +
                              std::to_string(need));
  }
  if (numRate < 2) {
    return FailOnOpenLine(con, file, "the lookup table has " + std::to_string(numRate) +
                              " grid rates; it needs at least 2");
  }
  // Every value takes at least one character and one separator, so a file
  // shorter than that cannot fill the arrays the header asks for. An input
  // whose size cannot be told (a device) may not ask for large arrays.
  long long values = static_cast<long long>(numConfig) * (numRate + 4LL) + numRate;
  long long left = StreamBytesLeft(in);
  if (left < 0 ? values > kLargeAlloc / 8 : values > left / 2 + 1) {
    return FailOnOpenLine(con, file, "the header promises " + std::to_string(numConfig) +
                              " rows of " + std::to_string(numRate) +
                              " rates, more than the file's " +
                              (left < 0 ? std::string("unknown number of")
                                        : std::to_string(left)) +
                              " remaining bytes can hold");
  }
  table.numHap = numHap;
  table.numConfig = numConfig;
  table.numRate = numRate;
  *con.out << "OK!" << std::endl;
  return true;
}

bool ReadRecombRate(std::istream& in, LikTable& table, const std::string& file,
                    const Console& con) {
  *con.out << "Reading the recombination rates... " << std::flush;
  char ch = 0;
  for (;;) {
    if (!(in >> ch)) {
      return FailOnOpenLine(con, file, "the lookup table ends before its rate grid (no label ending in 'o')");
    }
    if (ch == 'o') break;
  }
  for (int k = 0; k < table.numRate; ++k) {
    if (!(in >> table.rateGrid[k])) {
      return FailOnOpenLine(con, file, "grid rate " + std::to_string(k + 1) + " of " +
                                std::to_string(table.numRate) +
                                " cannot be read (found " + NextToken(in) + ")");
    }
  }
  double last = table.rateGrid[table.numRate - 1];
  if (!(last > 0.0) || !std::isfinite(last)) {
    std::ostringstream v;
    v << last;
    return FailOnOpenLine(con, file, "the largest grid rate must be positive, found " + v.str());
  }
  *con.out << "OK!" << std::endl;
  return true;
}

void RetouchRecombRate(LikTable& table) {
  int n = table.numRate;
  double m = table.rateGrid[n - 1];
  for (int k = 0; k < n - 1; ++k) table.rateGrid[k] = (m * k) / (n - 1);
}

bool ReadLik(std::istream& in, LikTable& table, const std::string& file, const Console& con) {
  *con.out << "Reading the haplotype combinations and the likelihoods... "
            << std::flush;
  TokenReader rd(in);
  const int numRate = table.numRate;
  for (int c = 0; c < table.numConfig; ++c) {
    const std::string row = "row " + std::to_string(c + 1) + " of " +
                            std::to_string(table.numConfig);
    int ch;
    while ((ch = rd.Get()) != EOF && ch != '#') {
    }
    if (ch == EOF) {
      return FailOnOpenLine(con, file, "the lookup table ends before " + row + " (no '#')");
    }
    for (int q = 0; q < 4; ++q) {
      if (!rd.ReadInt(table.configCounts[4 * c + q])) {
        return FailOnOpenLine(con, file, row + ": count " + std::to_string(q + 1) +
                                  " cannot be read (found " + rd.NextToken() + ")");
      }
    }
    while ((ch = rd.Get()) != EOF && ch != ':') {
    }
    if (ch == EOF) {
      return FailOnOpenLine(con, file, "the lookup table ends inside " + row + " (no ':')");
    }
    double* lik = &table.configLik[static_cast<size_t>(c) * numRate];
    for (int k = 0; k < numRate; ++k) {
      if (!rd.ReadDouble(lik[k])) {
        return FailOnOpenLine(con, file, row + ": log-likelihood " + std::to_string(k + 1) +
                                  " of " + std::to_string(numRate) +
                                  " cannot be read (found " + rd.NextToken() + ")");
      }
    }
  }
  *con.out << "OK!" << std::endl;
  return true;
}

// ------------------------------------------------------------- sequence ---

bool ReadSeqPara(std::istream& in, Sequ& sequ, const std::string& file, const Console& con) {
  *con.out << "Reading sequence file parameters... " << std::flush;
  int v[3] = {0, 0, 0};
  const char* what[3] = {"number of sequences", "number of sites", "ploidy flag"};
  for (int t = 0; t < 3; ++t) {
    if (!(in >> v[t])) {
      return FailOnOpenLine(con, file, std::string("the sequence file's header: the ") +
                                what[t] + " cannot be read (found " +
                                NextToken(in) + ")");
    }
  }
  if (v[0] < 0 || v[1] < 0) {
    return FailOnOpenLine(con, file, "the sequence file's header holds a negative count (" +
                              std::to_string(v[0]) + " sequences, " +
                              std::to_string(v[1]) + " sites)");
  }
  sequ.numSeq = v[0];
  sequ.numSnp = v[1];
  sequ.ploidy = v[2];
  *con.out << "OK!  " << sequ.numSeq
            << (sequ.ploidy == 2 ? " diploid samples.  " : " haploid samples.  ")
            << sequ.numSnp << " SNPs." << std::endl;
  return true;
}

bool ReadSeq(std::istream& in, Sequ& sequ, const std::string& file, const Console& con) {
  *con.out << "Reading sequence... " << std::endl;
  std::streambuf* sb = in.rdbuf();
  const int numSnp = sequ.numSnp;
  long long rec = 0;
  long long line = 1;
  int ch;
  while ((ch = sb->sbumpc()) != EOF) {
    if (ch == '\n') ++line;
    if (ch != '>') continue;
    const long long recLine = line;
    while ((ch = sb->sbumpc()) != EOF && ch != '\n') {
    }
    if (ch == '\n') ++line;
    for (int k = 0; k < numSnp; ++k) {
      do {
        ch = sb->sbumpc();
        if (ch == '\n') ++line;
      } while (ch == '\n');
      if (ch != '0' && ch != '1' && ch != '2' && ch != '?') {
        *con.out << "There are errors in the sequence file!" << std::endl;
        std::string found = ch == EOF ? std::string("the end of the file")
                                      : ShowToken(std::string(1, static_cast<char>(ch)));
        ReportFileError(con, file, "record " + std::to_string(rec + 1) +
                                  " (starting on line " + std::to_string(recLine) +
                                  "), site " + std::to_string(k + 1) + " of " +
                                  std::to_string(numSnp) + " on line " +
                                  std::to_string(line) + ": found " + found +
                                  " where 0, 1, 2 or ? is expected");
        return false;
      }
      if (rec < sequ.numSeq)
        sequ.seq[static_cast<size_t>(rec) * numSnp + k] = ch;
    }
    ++rec;
  }
  if (rec != sequ.numSeq || (sequ.numSeq == 0 && numSnp != 0)) {
    *con.out << "The number of records in the sequence file is not right!"
              << std::endl;
    ReportFileError(con, file, "the header announces " + std::to_string(sequ.numSeq) +
                              " sequences of " + std::to_string(numSnp) +
                              " sites; the file holds " + std::to_string(rec) +
                              " records");
    return false;
  }
  *con.out << "OK!  " << sequ.numSeq << " sequences read, each of the length "
            << numSnp << "." << std::endl;
  return true;
}

// ----------------------------------------------------------------- locs ---

bool ReadLocsPara(std::istream& in, Loci& loci, const std::string& file, const Console& con) {
  *con.out << "Reading locs parameters... " << std::flush;
  int numSnp = 0;
  double length = 0.0;
  if (!(in >> numSnp)) {
    return FailOnOpenLine(con, file, "the locs file's header: the number of SNPs cannot be read (found " +
                              NextToken(in) + ")");
  }
  if (numSnp < 0) {
    return FailOnOpenLine(con, file, "the locs file's header holds a negative number of SNPs (" +
                              std::to_string(numSnp) + ")");
  }
  if (!(in >> length)) {
    return FailOnOpenLine(con, file, "the locs file's header: the region length cannot be read (found " +
                              NextToken(in) + ")");
  }
  char ch = 0;
  if (!(in >> ch) || ch != 'L') {
    *con.out << "Sorry, this program could not be used to crossover model!"
              << std::endl;
    ReportFileError(con, file, "the locs file's header must end in 'L', found " +
                              (in ? ShowToken(std::string(1, ch))
                                  : std::string("the end of the file")));
    return false;
  }
  loci.numSnp = numSnp;
  *con.out << "OK!" << std::endl;
  return true;
}

bool ReadLocs(std::istream& in, Loci& loci, const std::string& file, const Console& con) {
  *con.out << "Reading SNP locations... " << std::flush;
  for (int k = 0; k < loci.numSnp; ++k) {
    if (!(in >> loci.pos[k])) {
      *con.out << "Incomplete locs file!" << std::endl;
      ReportFileError(con, file, "position " + std::to_string(k + 1) + " of " +
                                std::to_string(loci.numSnp) +
                                " cannot be read (found " + NextToken(in) + ")");
      return false;
    }
  }
  *con.out << "OK!  " << loci.numSnp << " SNP locations read." << std::endl;
  return true;
}

// ------------------------------------------------------------ selection ---

long long MafThreshold(double maf, int numSeq) {
  // The threshold is taken of all 2 * numSeq copies; a threshold below the
  // int range acts as the smallest int.
  double raw = std::trunc(maf * (2.0 * numSeq));
  return raw < static_cast<double>(INT_MIN) ? INT_MIN : static_cast<long long>(raw);
}

int JudgeSites(IntVect& flags, const Sequ& sequ, const Loci& /*loci*/, double maf,
               std::ostream& out) {
  out << "Calculate the MAF of each sites..." << std::endl;
  const long long thr = MafThreshold(maf, sequ.numSeq);
  int kept = 0;
  for (int k = 0; k < sequ.numSnp; ++k) {
    long long c0 = 0, c1 = 0;
    for (int s = 0; s < sequ.numSeq; ++s) {
      AddAlleleCopies(sequ.seq[static_cast<size_t>(s) * sequ.numSnp + k], c0, c1);
    }
    flags.val[k] = (c0 > thr && c1 > thr) ? 1 : 0;
    kept += flags.val[k];
  }
  out << "OK! " << kept << " sites with MAF > " << maf << "." << std::endl;
  return kept;
}

bool SelSNPSeq(Sequ& dst, const Sequ& src, const IntVect& flags, const Console& con) {
  *con.out << "Select SNP sequences..." << std::endl;
  for (int s = 0; s < src.numSeq; ++s) {
    int n = 0;
    for (int k = 0; k < src.numSnp; ++k) {
      if (flags.val[k] != 1) continue;
      if (n == dst.numSnp) {
        n = -1;
        break;
      }
      dst.seq[static_cast<size_t>(s) * dst.numSnp + n] =
          src.seq[static_cast<size_t>(s) * src.numSnp + k];
      ++n;
    }
    if (n != dst.numSnp) {
      *con.out << "Wrong selection!" << std::endl;
      ReportError(con, "the selected sites do not match the selection count");
      return false;
    }
  }
  *con.out << "OK!" << std::endl;
  return true;
}

bool SelSNPLocs(Loci& dst, const Loci& src, const IntVect& flags, const Console& con) {
  *con.out << "Select SNP locations..." << std::endl;
  int n = 0;
  for (int i = 0; i < src.numSnp; ++i) {
    if (flags.val[i] != 1) continue;
    if (n == dst.numSnp) {
      n = -1;
      break;
    }
    dst.pos[n++] = src.pos[i];
  }
  if (n != dst.numSnp) {
    *con.out << "Wrong selection!" << std::endl;
    ReportError(con, "the selected positions do not match the selection count");
    return false;
  }
  *con.out << "OK!" << std::endl;
  return true;
}

// ---------------------------------------------------------- whole files ---

bool ReadDataFiles(const FileNames& names, const LikTable* table, Sequ& raw, Loci& rawLoci,
                   const Console& con) {
  InputFile seqFile;
  if (!OpenInput(names.inData, "sequence file", seqFile, con)) return false;
  std::istream& seqIn = *seqFile.in;
  if (!ReadSeqPara(seqIn, raw, names.inData, con)) return false;
  long long cells = static_cast<long long>(raw.numSeq) * raw.numSnp;
  if (!CheckFillable(cells, sizeof(int), 1, seqIn, names.inData, "allele characters", con))
    return false;
  if (!AllocateArray(raw.seq, cells, names.inData, "sequences", con)) return false;
  if (!ReadSeq(seqIn, raw, names.inData, con)) return false;
  const int nInd = !table ? 0 : raw.ploidy == 2 ? table->numHap / 2 : table->numHap;
  if (raw.numSeq < nInd) {
    ReportFileError(con, names.inData,
                    "the file holds " + std::to_string(raw.numSeq) +
                        (raw.ploidy == 2 ? " genotypes" : " sequences") +
                        ", fewer than the " + std::to_string(nInd) +
                        (raw.ploidy == 2 ? " individuals" : " haplotypes") +
                        " the lookup table is made for");
    return false;
  }

  InputFile locsFile;
  if (!OpenInput(names.inLocs, "locs file", locsFile, con)) return false;
  std::istream& locsIn = *locsFile.in;
  if (!ReadLocsPara(locsIn, rawLoci, names.inLocs, con)) return false;
  if (rawLoci.numSnp != raw.numSnp) {
    *con.err << "Number of SNP in the sequence file does not correspond to that in "
                "the locs files!"
             << std::endl;
    ReportFileError(con, names.inLocs, "the header lists " + std::to_string(rawLoci.numSnp) +
                                           " SNPs; the sequence file " + names.inData +
                                           " has " + std::to_string(raw.numSnp) + " sites");
    return false;
  }
  // A position takes at least one character and one separator.
  if (!CheckFillable(rawLoci.numSnp, sizeof(double), 2, locsIn, names.inLocs, "positions", con))
    return false;
  if (!AllocateArray(rawLoci.pos, rawLoci.numSnp, names.inLocs, "positions", con)) return false;
  if (!ReadLocs(locsIn, rawLoci, names.inLocs, con)) return false;
  for (int k = 1; k < rawLoci.numSnp; ++k) {
    if (rawLoci.pos[k] < rawLoci.pos[k - 1]) {
      std::ostringstream msg;
      msg << "SNP positions must not decrease: position " << k + 1 << " ("
          << rawLoci.pos[k] << ") is below position " << k << " (" << rawLoci.pos[k - 1]
          << ")";
      ReportFileError(con, names.inLocs, msg.str());
      return false;
    }
  }
  return true;
}

namespace {

// The last failure line of a quiet console of program, its file one of
// files: the longest that the line starts with, followed by ": ".
QuietFailure SplitFailure(const std::string& errors, const std::string& program,
                          std::initializer_list<const std::string*> files) {
  QuietFailure f;
  f.text = LastMessage(errors, program);
  for (const std::string* file : files) {
    const std::string head = *file + ": ";
    if (file->size() > f.file.size() && f.text.compare(0, head.size(), head) == 0) f.file = *file;
  }
  if (!f.file.empty()) f.text.erase(0, f.file.size() + 2);
  return f;
}

}  // namespace

bool ReadDataFilesQuietly(const std::string& sites, const std::string& locs, const std::string& program,
                          Sequ& raw, Loci& rawLoci, QuietFailure& failure) {
  std::ostringstream progress, errors;
  const Console con{&progress, &errors, program};
  FileNames names;
  names.inData = sites;
  names.inLocs = locs;
  if (ReadDataFiles(names, nullptr, raw, rawLoci, con)) return true;
  failure = SplitFailure(errors.str(), program, {&sites, &locs});
  return false;
}

bool LoadLikTableQuietly(const std::string& file, const std::string& program, LikTable& table,
                         QuietFailure& failure) {
  std::ostringstream progress, errors;
  const Console con{&progress, &errors, program};
  if (LoadLikTable(file, table, con)) return true;
  failure = SplitFailure(errors.str(), program, {&file});
  return false;
}

bool SelectSnps(const Sequ& raw, const Loci& rawLoci, double maf, Sequ& sel, Loci& selLoci,
                std::vector<int>& site, const Console& con) {
  IntVect flags;
  flags.len = raw.numSnp;
  flags.val.assign(flags.len, 0);
  sel.numSeq = raw.numSeq;
  sel.ploidy = raw.ploidy;
  const int kept = JudgeSites(flags, raw, rawLoci, maf, *con.out);
  sel.numSnp = kept;
  sel.seq.assign(static_cast<size_t>(sel.numSeq) * kept, 0);
  if (!SelSNPSeq(sel, raw, flags, con)) return false;
  selLoci.numSnp = kept;
  selLoci.pos.assign(kept, 0.0);
  if (!SelSNPLocs(selLoci, rawLoci, flags, con)) return false;
  site.clear();
  for (int k = 0; k < flags.len; ++k)
    if (flags.val[k] == 1) site.push_back(k);
  return true;
}

bool ReadLikTable(std::istream& in, const std::string& file, LikTable& table,
                  const Console& con) {
  if (!ReadBasicPara(in, table, file, con)) return false;
  if (!AllocateArray(table.rateGrid, table.numRate, file, "rate grid", con)) return false;
  if (!ReadRecombRate(in, table, file, con)) return false;
  RetouchRecombRate(table);
  if (!AllocateArray(table.configCounts, 4LL * table.numConfig, file, "configuration counts",
                     con))
    return false;
  if (!AllocateArray(table.configLik, static_cast<long long>(table.numConfig) * table.numRate,
                     file, "table likelihoods", con))
    return false;
  return ReadLik(in, table, file, con);
}

bool LoadLikTable(const std::string& file, LikTable& table, const Console& con) {
  InputFile tableFile;
  if (!OpenInput(file, "lookup table", tableFile, con)) return false;
  return ReadLikTable(*tableFile.in, file, table, con);
}

// -------------------------------------------------------------- results ---

std::string FormatRes(const RegionResult& res) {
  std::ostringstream out;
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(3);
  const double first = res.selected.pos[0];
  const double last = res.selected.pos[res.selected.numSnp - 1];
  out << 0 << '\t' << first << '\t' << last << '\t' << res.trialRate[res.bkRateInd] << '\t'
      << 0.0;
  for (size_t h = 0; h < res.hotspots.size(); ++h) {
    const HotspotCall& c = res.hotspots[h];
    out << '\n'
        << h + 1 << '\t' << c.start << '\t' << c.end << '\t' << res.trialRate[c.rateInd]
        << '\t' << c.gain;
  }
  return out.str();
}

bool WriteRes(const std::string& file, const RegionResult& res, const Console& con) {
  const std::string reason = ReplaceFile(file, FormatRes(res));
  if (!reason.empty()) {
    ReportFileError(con, file, "cannot write the results file: " + reason);
    return false;
  }
  return true;
}
