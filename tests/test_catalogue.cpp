// A catalogue of malformed inputs. Every row gives one of the four files of a
// run a bad content (or makes it a folder, a missing or unreadable file) and
// names the message the run must give. Every failing run must end with exit
// status 1, give its message on the expected stream, print nothing else on
// standard error, and leave the results folder exactly as it was: no new
// results file, an existing one unchanged, no temporary file left behind.
// Windows line ends are valid and must give the same run as Unix ones.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "quenzar.h"
#include "testutil.h"

namespace {

// These texts are compared with whole lines of output, so they must match character for character.
// The catalogue expects kBadSeq, kRecords, kSorry and kIncomplete on standard output, and
// kMismatch and kDiscard on standard error.
const char kBadSeq[] = "There are errors in the sequence file!";
const char kRecords[] = "The number of records in the sequence file is not right!";
// This and kIncomplete begin with a progress text because the message continues the line that the
// text opened. The two parts therefore have to be matched as one line.
const char kSorry[] = "Reading locs parameters... Sorry, this program could not be used to crossover model!";
const char kIncomplete[] = "Reading SNP locations... Incomplete locs file!";
const char kMismatch[] =
    "Number of SNP in the sequence file does not correspond to that in the locs files!";
const char kDiscard[] = "DISCARD ONE BOOTSTRAP!!";

// Ten haplotypes at eight SNPs; every SNP shows both alleles among the first
// four, so tables for 4 and for 10 haplotypes can analyse them.
const char* const kRows[] = {"01010101", "10101010", "00110011", "11001100", "01100110",
                             "00011110", "10000111", "01111000", "11100001", "00101101"};

std::string Sites(const char* eol = "\n") {
  std::string s = std::string("10 8 1") + eol;
  for (int h = 0; h < 10; ++h) s += ">s" + std::to_string(h) + eol + kRows[h] + eol;
  return s;
}

// Five genotypes made of the haplotype pairs.
std::string Genotypes(int n) {
  // Genotype i uses rows 2i and 2i + 1 of kRows, so n may be at most 5. The header's last number
  // is 2 here, where Sites writes 1.
  std::string s = std::to_string(n) + " 8 2\n";
  for (int i = 0; i < n; ++i) {
    std::string g = kRows[2 * i];
    // A site where the two haplotypes agree keeps their allele, and one where they differ becomes
    // '2'. For i = 2 the pair 01100110 and 00011110 gives 02222110.
    for (int k = 0; k < 8; ++k)
      if (g[k] != kRows[2 * i + 1][k]) g[k] = '2';
    s += ">g" + std::to_string(i) + "\n" + g + "\n";
  }
  return s;
}

// Builds a valid locs file for the eight SNPs of Sites. The positions are spread over two lines,
// and the single-digit values give the catalogue short, unique patterns to replace: " 8" before a
// line end occurs only at the last position.
std::string Locs(const char* eol = "\n") {
  return std::string("8 8.0 L") + eol + "1 2 3 4" + eol + "5 6 7 8" + eol;
}

// Builds a table for n haplotypes with six rates, 0 to 50 in steps of 10. For n = 10 it has 50
// configuration rows, the count that the catalogue's row messages refer to.
std::string Table(int n, const char* eol = "\n") {
  std::string t = TableText(MakeTable(n, 6, 50.0));
  if (std::string(eol) == "\n") return t;
  std::string out;
  // Each '\n' is replaced as a whole by eol, so passing "\r\n" changes the line ends and leaves
  // the values alone.
  for (char c : t) {
    if (c == '\n') out += eol;
    else out += c;
  }
  return out;
}

// Changes the first match only, so a pattern such as "10 50" hits the table's header and not a
// later row. A pattern that is not found fails the test. Without that check, a catalogue row could
// go on to run a valid file as if it were malformed.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// The names in a folder, so that a run can be shown to leave it unchanged.
std::set<std::string> Listing(const std::string& dir) {
  // The set sorts the names, so two listings compare equal whatever order readdir gives. The
  // entries "." and ".." are included, and a folder that cannot be opened gives an empty set.
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The match is on the whole line, so a message with extra text before or after it does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The values are both the file's position on the command line and its index in the test's path
// array, so they must stay in step with the order in which args is built.
enum Arg { kTable = 1, kLocs = 2, kSites = 3, kRes = 4 };

enum Kind {
  kContent,          // the file holds `content`
  kFolder,           // the name is a folder
  kMissing,          // nothing has the name
  kUnreadable,       // a file without read permission
  kMissingFolder,    // the results file's folder does not exist
  kUnwritableFolder,  // the results file's folder cannot be written
  kFifo              // a FIFO that nobody writes to
};

// One row of the catalogue: which file to spoil, how to spoil it, and the messages to expect. The
// rows fill the fields by position, so a new field has to go at the end with a default value, or
// all rows must change.
struct Case {
  std::string name;
  Arg arg;
  Kind kind;
  // Written to disk for kContent and kUnreadable; the other kinds ignore it.
  std::string content;
  std::string outLine;  // a line standard output must hold ("" for none)
  std::string errLine;  // a specified line standard error must hold ("" for none)
  std::string detail;   // text of the "Quenzar: <file>: " line on standard error
  // Extra options, placed after the four file names. The default lets rows without options leave
  // the field out.
  std::vector<std::string> opts = {};
};

// Checks one failed run: status, messages, nothing else on standard error.
void CheckFailure(const RunResult& r, const Case& c, const std::string& named) {
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> out = Lines(r.out), err = Lines(r.err);
  // An empty outLine means that no particular line is required, not that standard output must be
  // empty.
  if (!c.outLine.empty()) {
    EXPECT_TRUE(Contains(out, c.outLine)) << r.out;
  }
  if (!c.errLine.empty()) {
    EXPECT_TRUE(Contains(err, c.errLine)) << r.err;
  }
  // The prefix holds the path exactly as it was passed to the program, so a message that blames
  // another of the four files does not count.
  const std::string prefix = "Quenzar: " + named + ": ";
  // Counts the lines that have both the prefix and the detail. The final check wants exactly one,
  // so a message printed twice fails just as an absent one does.
  int detailed = 0;
  for (const std::string& line : err) {
    // The specified line carries no "Quenzar: " prefix, so it has to be passed over before the
    // prefix check below.
    if (!c.errLine.empty() && line == c.errLine) continue;
    // Anything else (a sanitizer's report, a stray text) is a fault.
    EXPECT_EQ(line.compare(0, 9, "Quenzar: "), 0) << r.err;
    // Comparing from position 0 also works for lines shorter than the prefix: they are unequal and
    // nothing is thrown. The detail may stand anywhere in the line, so rows can give just the
    // telling part of a message.
    if (line.compare(0, prefix.size(), prefix) == 0 &&
        line.find(c.detail) != std::string::npos) {
      ++detailed;
    }
  }
  EXPECT_EQ(detailed, 1) << "want one line " << prefix << "..." << c.detail << "\n" << r.err;
  EXPECT_EQ(r.out.find("Program done successfully."), std::string::npos);
  // The guard is needed because back() must not be called on an empty string. A run that fails
  // before printing anything is accepted.
  if (!r.out.empty()) {
    EXPECT_EQ(r.out.back(), '\n') << "an open line before the message";
  }
}

}  // namespace

TEST(Catalogue, MalformedInputsFailCleanly) {
  // File permissions do not stop the root user, so the rows that rely on a denied access cannot
  // fail as expected there.
  const bool root = geteuid() == 0;
  const std::string table = Table(10), sites = Sites(), locs = Locs();
  std::string garbage;
  // Fixed bytes make the rows repeatable. As 167 is odd, b * 167 + 13 takes all 256 byte values
  // once per 256 steps, so each value occurs twice in the 512 bytes. The first two are 13 and 180.
  for (int b = 0; b < 512; ++b) garbage += static_cast<char>((b * 167 + 13) & 0xff);
  std::string fixedSite = sites;  // SNP 1 all "0": dropped, unless -F is negative
  // Goes from one '>' to the next; the character after the following line end is the record's
  // first allele. In ">s1" followed by 10101010 the alleles become 00101010. The length does not
  // change, so the positions found by the loop stay valid.
  for (size_t p = fixedSite.find('>'); p != std::string::npos; p = fixedSite.find('>', p + 1))
    fixedSite[fixedSite.find('\n', p) + 1] = '0';

  // The contents are all built here, before any run, so a Replace that finds nothing reports its
  // pattern and not the row's name. Positions in the messages follow from the edits. For example,
  // "record cut short" drops the last line end and three alleles, which leaves five of record 10
  // and makes site 6 the first one absent.
  const std::vector<Case> cases = {
      // ---- lookup table
      {"empty table", kTable, kContent, "", "", "",
       "the header's sample size cannot be read (found end of file)"},
      {"binary table", kTable, kContent, garbage, "", "", "not a lookup table"},
      {"NUL bytes as table", kTable, kContent, std::string(64, '\0'), "", "",
       "not a lookup table: the header's sample size cannot be read (found '\\x00"},
      {"non-numeric sample size", kTable, kContent, Replace(table, "10 50", "ten 50"), "", "",
       "the header's sample size cannot be read (found 'ten')"},
      {"negative sample size", kTable, kContent, Replace(table, "10 50", "-10 50"), "", "",
       "sample size -10 is below 2"},
      {"zero sample size", kTable, kContent, Replace(table, "10 50", "0 50"), "", "",
       "sample size 0 is below 2"},
      {"sample size beyond int", kTable, kContent, Replace(table, "10 50", "99999999999 50"),
       "", "", "the header's sample size cannot be read"},
      {"huge sample size", kTable, kContent, Replace(table, "10 50", "2000000000 50"), "", "",
       "for 2000000000 haplotypes has 50 configurations"},
      {"too few configurations", kTable, kContent, Replace(table, "10 50", "10 49"), "", "",
       "has 49 configurations; it needs at least 50"},
      {"negative configurations", kTable, kContent, Replace(table, "10 50", "10 -50"), "", "",
       "has -50 configurations"},
      {"zero configurations", kTable, kContent, Replace(table, "10 50", "10 0"), "", "",
       "has 0 configurations; it needs at least 50"},
      {"zero rates", kTable, kContent, Replace(table, "\n6 50", "\n0 50"), "", "",
       "has 0 grid rates; it needs at least 2"},
      {"non-numeric configurations", kTable, kContent, Replace(table, "10 50", "10 fifty"),
       "", "", "number of configurations cannot be read (found 'fifty')"},
      {"one rate", kTable, kContent, Replace(table, "\n6 50", "\n1 50"), "", "",
       "has 1 grid rates; it needs at least 2"},
      {"negative rates", kTable, kContent, Replace(table, "\n6 50", "\n-6 50"), "", "",
       "has -6 grid rates"},
      {"header cut short", kTable, kContent, "10 50\n1 0.001\n6", "", "",
       "sixth header value cannot be read (found end of file)"},
      {"huge header, small file", kTable, kContent,
       Replace(table, "10 50\n1 0.001\n6 ", "10 2000000000\n1 0.001\n2000000000 "), "", "",
       "rows of 2000000000 rates, more than the file's"},
      {"huge header at the end of the file", kTable, kContent, "4 7 1 0.001 2000000000 1", "",
       "", "the header promises 7 rows of 2000000000 rates, more than the file's 0 remaining"},
      {"no rate label", kTable, kContent,
       Replace(table, "Type 00 01 10 11 Rho 0 10 20 30 40 50\n", ""), "", "",
       "the lookup table ends before its rate grid (no label ending in 'o')"},
      {"capital O only", kTable, kContent, Replace(table, "Rho", "RHO"), "", "",
       "the lookup table ends before its rate grid"},
      {"non-numeric rate", kTable, kContent, Replace(table, "Rho 0 10", "Rho 0 ten"), "", "",
       "grid rate 2 of 6 cannot be read (found 'ten')"},
      {"zero largest rate", kTable, kContent, Replace(table, "40 50\n", "40 0\n"), "", "",
       "the largest grid rate must be positive, found 0"},
      {"negative largest rate", kTable, kContent, Replace(table, "40 50\n", "40 -50\n"), "",
       "", "the largest grid rate must be positive, found -50"},
      {"row without #", kTable, kContent, Replace(table, "\n50 # ", "\n50 "), "", "",
       "the lookup table ends before row 50 of 50 (no '#')"},
      {"bad count", kTable, kContent, Replace(table, "\n2 # 8 1 1 0", "\n2 # 8 1 x 0"), "",
       "", "row 2 of 50: count 3 cannot be read (found 'x')"},
      {"row without :", kTable, kContent,
       table.substr(0, table.rfind(':')) + table.substr(table.rfind(':') + 1), "", "",
       "the lookup table ends inside row 50 of 50 (no ':')"},
      {"bad likelihood", kTable, kContent, Replace(table, " : -1 ", " : -1x "), "", "",
       "row 1 of 50: log-likelihood 2 of 6 cannot be read (found 'x"},
      {"likelihood out of range", kTable, kContent, Replace(table, " : -1 ", " : -1e999 "), "",
       "", "row 1 of 50: log-likelihood 1 of 6 cannot be read"},
      {"missing rows", kTable, kContent, table.substr(0, table.find("\n40 #")), "", "",
       "the lookup table ends before row 40 of 50 (no '#')"},
      {"table is a folder", kTable, kFolder, "", "", "",
       "cannot read the lookup table: it is a folder"},
      {"table is a FIFO without writer", kTable, kFifo, "", "", "",
       "the header's sample size cannot be read (found end of file)"},
      {"table missing", kTable, kMissing, "", "", "",
       "cannot open the lookup table: No such file or directory"},
      {"table unreadable", kTable, kUnreadable, table, "", "",
       "cannot open the lookup table: Permission denied"},
      {"sequence file as table", kTable, kContent, sites, "", "",
       "not a lookup table: the header's fourth header value cannot be read (found '>s0')"},
      {"locs file as table", kTable, kContent, locs, "", "",
       "not a lookup table: the header's third header value cannot be read (found '.0')"},

      // ---- sequence file
      {"empty sites", kSites, kContent, "", "", "",
       "the sequence file's header: the number of sequences cannot be read (found end of file)"},
      {"binary sites", kSites, kContent, garbage, "", "", "the sequence file's header"},
      {"non-numeric sequences", kSites, kContent, Replace(sites, "10 8 1", "ten 8 1"), "", "",
       "the number of sequences cannot be read (found 'ten')"},
      {"non-numeric sites", kSites, kContent, Replace(sites, "10 8 1", "10 eight 1"), "", "",
       "the number of sites cannot be read (found 'eight')"},
      {"missing ploidy", kSites, kContent, "10 8", "", "",
       "the ploidy flag cannot be read (found end of file)"},
      {"negative sequences", kSites, kContent, Replace(sites, "10 8 1", "-10 8 1"), "", "",
       "holds a negative count (-10 sequences, 8 sites)"},
      {"negative sites", kSites, kContent, Replace(sites, "10 8 1", "10 -8 1"), "", "",
       "holds a negative count (10 sequences, -8 sites)"},
      {"count beyond int", kSites, kContent, Replace(sites, "10 8 1", "10 99999999999 1"), "",
       "", "the number of sites cannot be read"},
      {"zero sequences", kSites, kContent, Replace(sites, "10 8 1", "0 8 1"), kRecords, "",
       "the header announces 0 sequences of 8 sites; the file holds 10 records"},
      {"huge header, small file", kSites, kContent,
       Replace(sites, "10 8 1", "2000000000 2000000000 1"), "", "",
       "the header announces 4000000000000000000 allele characters, more than the file's"},
      {"huge header at the end of the file", kSites, kContent, "50000000 100 1", "", "",
       "the header announces 5000000000 allele characters, more than the file's 0 remaining"},
      {"just over 64 MiB", kSites, kContent, Replace(sites, "10 8 1", "2100000 8 1"), "", "",
       "the header announces 16800000 allele characters"},
      {"large count, smaller mismatch", kSites, kContent, Replace(sites, "10 8 1", "1000000 8 1"),
       kRecords, "", "the header announces 1000000 sequences of 8 sites; the file holds 10 records"},
      {"one record fewer", kSites, kContent, sites.substr(0, sites.find(">s9")), kRecords, "",
       "the file holds 9 records"},
      {"one record more", kSites, kContent, sites + ">s10\n00000000\n", kRecords, "",
       "the file holds 11 records"},
      {"letter among alleles", kSites, kContent, Replace(sites, "00110011", "001x0011"), kBadSeq,
       "", "record 3 (starting on line 6), site 4 of 8 on line 7: found 'x'"},
      {"blank among alleles", kSites, kContent, Replace(sites, "00110011", "001 0011"), kBadSeq,
       "", "site 4 of 8 on line 7: found ' '"},
      {"CR among alleles", kSites, kContent, Replace(sites, "00110011", "0011\r\n0011"), kBadSeq,
       "", "record 3 (starting on line 6), site 5 of 8 on line 7: found '\\x0D'"},
      {"record cut short", kSites, kContent, sites.substr(0, sites.size() - 4), kBadSeq, "",
       "record 10 (starting on line 20), site 6 of 8 on line 21: found the end of the file"},
      {"name to the end", kSites, kContent, sites + ">s10", kBadSeq, "",
       "record 11 (starting on line 22), site 1 of 8"},
      {"binary allele", kSites, kContent, Replace(sites, "11001100", "110\xff" "1100"), kBadSeq,
       "", "found '\\xFF'"},
      {"fewer haplotypes than the table", kSites, kContent,
       Replace(sites.substr(0, sites.find(">s8")), "10 8 1", "8 8 1"), "", "",
       "the file holds 8 sequences, fewer than the 10 haplotypes the lookup table is made for"},
      {"fewer genotypes than the table", kSites, kContent, Genotypes(4), "", "",
       "the file holds 4 genotypes, fewer than the 5 individuals"},
      {"sites is a folder", kSites, kFolder, "", "", "",
       "cannot read the sequence file: it is a folder"},
      {"sites missing", kSites, kMissing, "", "", "",
       "cannot open the sequence file: No such file or directory"},
      {"sites unreadable", kSites, kUnreadable, sites, "", "",
       "cannot open the sequence file: Permission denied"},
      {"table as sequence file", kSites, kContent, table, kRecords, "",
       "the header announces 10 sequences of 50 sites; the file holds 0 records"},
      {"locs file as sequence file", kSites, kContent, locs, "", "",
       "the ploidy flag cannot be read (found '.0')"},
      {"monomorphic SNP, negative MAF", kSites, kContent, fixedSite, "", kDiscard,
       "selected SNP 1 (position 1) shows a single allele", {"-F", "-1"}},

      // ---- locs file
      {"empty locs", kLocs, kContent, "", "", "",
       "the locs file's header: the number of SNPs cannot be read (found end of file)"},
      {"binary locs", kLocs, kContent, garbage, "", "", "the locs file's header"},
      {"non-numeric SNP count", kLocs, kContent, Replace(locs, "8 8.0", "eight 8.0"), "", "",
       "the number of SNPs cannot be read (found 'eight')"},
      {"negative SNP count", kLocs, kContent, Replace(locs, "8 8.0", "-8 8.0"), "", "",
       "holds a negative number of SNPs (-8)"},
      {"SNP count beyond int", kLocs, kContent, Replace(locs, "8 8.0", "99999999999 8.0"), "",
       "", "the number of SNPs cannot be read"},
      {"zero SNPs", kLocs, kContent, Replace(locs, "8 8.0", "0 8.0"), "", kMismatch,
       "the header lists 0 SNPs; the sequence file "},
      {"one SNP fewer", kLocs, kContent, Replace(locs, "8 8.0", "7 8.0"), "", kMismatch,
       "the header lists 7 SNPs; the sequence file "},
      {"huge SNP count", kLocs, kContent, Replace(locs, "8 8.0", "2000000000 8.0"), "",
       kMismatch, "the header lists 2000000000 SNPs"},
      {"non-numeric length", kLocs, kContent, Replace(locs, "8.0 L", "long L"), "", "",
       "the region length cannot be read (found 'long')"},
      {"lower-case l", kLocs, kContent, Replace(locs, "8.0 L", "8.0 l"), kSorry, "",
       "the locs file's header must end in 'L', found 'l'"},
      {"crossover model C", kLocs, kContent, Replace(locs, "8.0 L", "8.0 C"), kSorry, "",
       "found 'C'"},
      {"header without L", kLocs, kContent, "8 8.0", kSorry, "", "found the end of the file"},
      {"one position short", kLocs, kContent, Replace(locs, " 8\n", "\n"), kIncomplete, "",
       "position 8 of 8 cannot be read (found end of file)"},
      {"non-numeric position", kLocs, kContent, Replace(locs, " 3 ", " three "), kIncomplete,
       "", "position 3 of 8 cannot be read (found 'three')"},
      {"position out of range", kLocs, kContent, Replace(locs, " 3 ", " 1e999 "), kIncomplete,
       "", "position 3 of 8 cannot be read"},
      {"decreasing positions", kLocs, kContent, Replace(locs, "5 6", "5 4.5"), "", "",
       "SNP positions must not decrease: position 6 (4.5) is below position 5 (5)"},
      {"all positions equal", kLocs, kContent, "8 8.0 L\n3 3 3 3 3 3 3 3\n", "", "",
       "the selected SNPs all lie within 0.0005 of the first one"},
      {"span beyond the grid", kLocs, kContent, "8 8.0 L\n1 2 3 4 5 6 7 1e300\n", "", "",
       "the selected SNPs span"},
      {"locs is a folder", kLocs, kFolder, "", "", "", "cannot read the locs file: it is a folder"},
      {"locs missing", kLocs, kMissing, "", "", "",
       "cannot open the locs file: No such file or directory"},
      {"locs unreadable", kLocs, kUnreadable, locs, "", "",
       "cannot open the locs file: Permission denied"},
      {"table as locs file", kLocs, kContent, table, kSorry, "", "found '1'"},
      {"sequence file as locs file", kLocs, kContent, sites, kSorry, "", "found '1'"},

      // ---- results file
      {"results folder missing", kRes, kMissingFolder, "", "", "",
       "cannot write the results file: No such file or directory"},
      {"results is a folder", kRes, kFolder, "", "", "",
       "cannot write the results file: it is a folder"},
      {"results folder read-only", kRes, kUnwritableFolder, "", "", "",
       "cannot write the results file: Permission denied"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The skip is printed because the test still passes, and the log would otherwise not show that
    // these rows were left out.
    if ((c.kind == kUnreadable || c.kind == kUnwritableFolder) && root) {
      std::cout << "[ SKIPPED  ] " << c.name
                << ": permissions do not restrict the root user\n";
      continue;
    }
    // A new folder for each row, so no file, mode or leftover of one row can affect the next.
    TempDir dir;
    // All inputs start out valid and one is then spoiled, so the failure can come from that file
    // alone. Index 0 is a filler that lets Arg values be used as indexes.
    std::string path[5] = {"", dir.File("table.txt", table), dir.File("locs.txt", locs),
                           dir.File("sites.txt", sites), dir.path + "/out/res.txt"};
    // Results get a folder of their own, apart from the inputs. Its listing then shows just what a
    // run did there.
    ASSERT_EQ(mkdir((dir.path + "/out").c_str(), 0755), 0);
    // This is a reference into path, so giving it a new name below also changes the argument
    // passed to the program and the name expected in the message.
    std::string& named = path[c.arg];
    switch (c.kind) {
      // File takes a name relative to the temporary folder, so the folder's path and the slash
      // after it are cut off first.
      case kContent: dir.File(named.substr(dir.path.size() + 1), c.content); break;
      case kFolder:
        // The folder is made inside out before the first listing is taken, so it belongs to the
        // expected state and must still be there after the run.
        named = dir.path + "/out/folder";
        ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
        break;
      // Nothing is created under the longer name. The valid file stays under its own name but is
      // not passed to the program.
      case kMissing: named += ".none"; break;
      // Opening a FIFO for reading normally blocks until a writer comes. The row expects an
      // end-of-file message, so the run has to finish without one.
      case kFifo:
        named += ".fifo";
        ASSERT_EQ(mkfifo(named.c_str(), 0644), 0);
        break;
      // The content is written before the mode is cleared, since afterwards the file could not be
      // opened for writing.
      case kUnreadable:
        dir.File(named.substr(dir.path.size() + 1), c.content);
        ASSERT_EQ(chmod(named.c_str(), 0), 0);
        break;
      // Two levels are absent below out. If the run created either of them, the listing of out
      // would change.
      case kMissingFolder: named = dir.path + "/out/no/such/res.txt"; break;
      // The mode is changed further down, just before the run, because the second round must first
      // put a file into the folder.
      case kUnwritableFolder: break;
    }
    std::vector<std::string> args = {QUENZAR_BIN, path[1], path[2], path[3], path[4]};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    const std::string out = dir.path + "/out";

    // No results file yet: none may appear, nor anything else.
    const std::set<std::string> before = Listing(out);
    // Mode 0555 still allows the folder to be listed and entered, so Listing keeps working while
    // new entries are refused.
    if (c.kind == kUnwritableFolder) {
      ASSERT_EQ(chmod(out.c_str(), 0555), 0);
    }
    CheckFailure(RunProgram(args), c, named);
    EXPECT_EQ(Listing(out), before);
    // For these kinds the results path may not be out/res.txt, the file the second round creates
    // and reads back. Rows that make an input a folder also end here.
    if (c.kind == kMissingFolder || c.kind == kFolder) continue;

    // An existing results file survives the failed run unchanged.
    if (c.kind == kUnwritableFolder) {
      // The folder is opened just long enough to create the earlier results and is closed again
      // before the run, which must meet the same refusal as the first time.
      ASSERT_EQ(chmod(out.c_str(), 0755), 0);
    }
    dir.File("out/res.txt", "earlier results\n");
    if (c.kind == kUnwritableFolder) {
      ASSERT_EQ(chmod(out.c_str(), 0555), 0);
    }
    // Taken again because res.txt is now part of the expected state. A temporary file left beside
    // it would still show as a difference.
    const std::set<std::string> withOld = Listing(out);
    CheckFailure(RunProgram(args), c, named);
    EXPECT_EQ(ReadFile(path[4]), "earlier results\n");
    EXPECT_EQ(Listing(out), withOld);
  }
}

// Windows line ends in any of the three files give the same run, console
// and results, as Unix ones.
TEST(Catalogue, WindowsLineEndsAreAccepted) {
  TempDir dir;
  const std::string unixTable = dir.File("t", Table(10)), dosTable = dir.File("T", Table(10, "\r\n"));
  const std::string unixLocs = dir.File("l", Locs()), dosLocs = dir.File("L", Locs("\r\n"));
  const std::string unixSites = dir.File("s", Sites()), dosSites = dir.File("S", Sites("\r\n"));
  const std::string res = dir.path + "/res";
  // The run with Unix files is the reference. Its success is asserted, not just expected, because
  // the comparisons below mean nothing without it.
  RunResult base = RunProgram({QUENZAR_BIN, unixTable, unixLocs, unixSites, res});
  ASSERT_EQ(base.status, 0) << base.err;
  ASSERT_EQ(Lines(base.out).back(), "Program done successfully.");
  const std::string baseRes = ReadFile(res);
  // An empty reference would let a run that wrote no results pass the comparison.
  ASSERT_FALSE(baseRes.empty());
  struct Case {
    std::string table, locs, sites;
  };
  // One file at a time shows which reader fails on "\r\n"; the last case changes all three
  // together.
  const Case cases[] = {{dosTable, unixLocs, unixSites},
                        {unixTable, dosLocs, unixSites},
                        {unixTable, unixLocs, dosSites},
                        {dosTable, dosLocs, dosSites}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + " " + c.locs + " " + c.sites);
    // Without this, a run that wrote nothing could pass on the results of the run before it.
    unlink(res.c_str());
    RunResult r = RunProgram({QUENZAR_BIN, c.table, c.locs, c.sites, res});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The paths differ between the two runs, so equal output also means that the console text does
    // not depend on the file names.
    EXPECT_EQ(r.out, base.out);
    EXPECT_EQ(ReadFile(res), baseRes);
  }
}

namespace {

// One whole run in this process, through the program's entry point. The
// run leaves its number format on std::cout; the tests that follow in the
// same process get the stream back as it was.
RunResult RunInProcess(const std::vector<std::string>& args) {
  // Saved before the run and put back after it. These are the two parts of the stream's format
  // that this function restores.
  const std::ios::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision();
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the call. The cast is there because
  // an argv array holds non-const pointers.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // C programs may rely on a null pointer after the last argument. It is not counted in the size
  // passed below.
  argv.push_back(nullptr);
  // Both captures must be started before the run and collected after it. QuenzarMain has to return
  // for that: a call to exit inside it would end the whole test program.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunResult r;
  r.status = QuenzarMain(static_cast<int>(args.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  std::cout.flags(flags);
  std::cout.precision(precision);
  return r;
}

}  // namespace

// Each of the three files cut at every offset: a cut before the end of the
// last value fails with a message naming the file (exit status 1, nothing
// written); a cut after it leaves a complete file and the run succeeds.
TEST(Catalogue, FilesCutAtEveryOffset) {
  TempDir dir;
  // The smallest table these data fit: 4 haplotypes, 7 rows, 3 rates. Its
  // last value is made a short token, so a cut inside it is never a number.
  std::string table = TableText(MakeTable(4, 3, 20.0));
  // Keeps everything up to the last space and puts "-9" after it. The one cut inside this value
  // leaves "-", which cannot be read as a number.
  table = table.substr(0, table.rfind(' ') + 1) + "-9\n";
  const std::string sites = Sites(), locs = Locs();
  const std::string paths[3] = {dir.path + "/table", dir.path + "/locs", dir.path + "/sites"};
  const std::string* texts[3] = {&table, &locs, &sites};
  const std::string res = dir.path + "/res";
  for (int f = 0; f < 3; ++f) {
    const std::string& full = *texts[f];
    // Where the last value (or allele) ends: the final line end follows it.
    const size_t complete = full.size() - 1;
    // Both ends are included: 0 gives an empty file and full.size() the whole one, so a file of N
    // bytes takes N + 1 runs. Running them inside this process avoids starting a program for each.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
      SCOPED_TRACE(paths[f] + " cut at " + std::to_string(cut));
      // All three files are written whole before one is cut, so file f is the only one that is
      // incomplete in this run.
      for (int g = 0; g < 3; ++g) dir.File(paths[g].substr(dir.path.size() + 1), *texts[g]);
      dir.File(paths[f].substr(dir.path.size() + 1), full.substr(0, cut));
      // Removed before each run so that the FileExists checks below speak of this run and not of
      // an earlier, successful one.
      unlink(res.c_str());
      RunResult r = RunInProcess({"Quenzar", paths[0], paths[1], paths[2], res});
      if (cut >= complete) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Lines(r.out).back(), "Program done successfully.");
        EXPECT_TRUE(FileExists(res));
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(FileExists(res));
      EXPECT_EQ(r.out.find("Program done successfully."), std::string::npos);
      // The message must name the file that was cut, even where the cut might also make it
      // disagree with the other two.
      EXPECT_NE(r.err.find("Quenzar: " + paths[f] + ": "), std::string::npos) << r.out << r.err;
      for (const std::string& line : Lines(r.err))
        EXPECT_TRUE(line.compare(0, 9, "Quenzar: ") == 0 || line == kMismatch) << r.err;
    }
  }
}

// Results names that are not plain files: a symbolic link gets its target
// replaced and stays a link; a FIFO (like /dev/null or a pipe) is written
// in place, not replaced by a file; a FIFO without reader and a read-only
// file fail the run and are left as they are.
TEST(Catalogue, ResultsThroughLinksDevicesAndReadOnlyFiles) {
  TempDir dir;
  const std::string table = dir.File("t", Table(10)), locs = dir.File("l", Locs()),
                    sites = dir.File("s", Sites());
  // The same inputs written to an ordinary file give the bytes that the link and the FIFO must
  // receive.
  const std::string plain = dir.path + "/plain";
  RunResult base = RunProgram({QUENZAR_BIN, table, locs, sites, plain});
  ASSERT_EQ(base.status, 0) << base.err;
  const std::string want = ReadFile(plain);

  // The link and its target lie in different folders, so the listing further down can show whether
  // a temporary file was left next to the target.
  ASSERT_EQ(mkdir((dir.path + "/elsewhere").c_str(), 0755), 0);
  const std::string target = dir.File("elsewhere/res", "earlier results");
  const std::string link = dir.path + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  RunResult r = RunProgram({QUENZAR_BIN, table, locs, sites, link});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  // lstat looks at the link itself. stat would follow it and report on the target, which would
  // hide a link replaced by a file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), want);
  EXPECT_EQ(Listing(dir.path + "/elsewhere"), (std::set<std::string>{".", "..", "res"}));

  const std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A plain open for writing would block here until a reader came. The run has to report an error
  // instead of waiting.
  r = RunProgram({QUENZAR_BIN, table, locs, sites, fifo});  // nobody reads
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Quenzar: " + fifo + ": cannot write the results file"),
            std::string::npos) << r.err;
  // With O_NONBLOCK, opening for reading returns at once although there is no writer yet. The
  // descriptor stays open during the run, so the program finds a reader and the pipe keeps what
  // was written.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = RunProgram({QUENZAR_BIN, table, locs, sites, fifo});
  EXPECT_EQ(r.status, 0) << r.err;
  // The 16 spare bytes let output that is longer than expected show up as a difference instead of
  // being cut to the right length.
  std::string got(want.size() + 16, '\0');
  // Nothing is read until the run has ended, so the results must fit in the pipe's buffer; with
  // larger ones a blocking write would never finish.
  ssize_t n = read(reader, &got[0], got.size());
  close(reader);
  // A failed read gives -1, which as a length would turn into a huge number and keep the whole
  // buffer. It is therefore taken as no bytes.
  EXPECT_EQ(got.substr(0, n > 0 ? n : 0), want);
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // The return skips just the read-only check; the link and FIFO checks above have already run.
  if (geteuid() == 0) {
    std::cout << "[ SKIPPED  ] read-only results file: permissions do not restrict the root user\n";
    return;
  }
  const std::string readOnly = dir.File("ro", "earlier results");
  // The folder stays writable, and replacing a file by renaming needs permission on the folder,
  // not on the file. The run must therefore respect the file's own mode for this to fail.
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  r = RunProgram({QUENZAR_BIN, table, locs, sites, readOnly});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Quenzar: " + readOnly + ": cannot write the results file: Permission denied"),
            std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(readOnly), "earlier results");
}
