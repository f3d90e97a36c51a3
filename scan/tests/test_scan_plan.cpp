// The files of a scan in steps (the plan, a window's part, the facts, a null
// set): each reads back to what was written, and one that is not of its
// kind, is cut short or holds a line that cannot be read fails with one line
// naming the file and, for a line, its number.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scan_plan.h"

namespace qz {
namespace {

// A plan of two stretches and two windows, one for each. The second of each pair turns genotypes
// on and empties its last text, the note or the next gap, so that reading back also covers an
// empty string, which must neither shift the fields beside it nor return as some other text.
ScanPlan APlan() {
  ScanPlan p;
  p.options = "-W 20 -T 35";
  p.history = "0:1 (constant size)";
  p.tableHistory = "none recorded";
  p.samples = {"a", "b"};
  p.tableHap = 20;
  p.theta = 0.001;
  StretchPlan st;
  st.chrom = "c1";
  st.from = 1;
  st.to = 90000;
  st.ploidy = {2, 1};
  st.counts.read = 12;
  st.counts.kept = 9;
  // The counts add up: 12 records read less 9 kept leaves the 3 skipped here.
  st.counts.skipped[kSkipIndel] = 3;
  st.note = "a note";
  // Both entries start as copies of st; the lines below set just what differs in the second.
  p.stretches = {st, st};
  p.stretches[1].chrom = "c2";
  p.stretches[1].genotypes = true;
  p.stretches[1].note = "";
  WindowPlan w;
  w.id = 1;
  w.chrom = "c1";
  w.samples = 2;
  // The stretch's two samples have ploidy 2 and 1, so the window's table is for 3 haplotypes,
  // fewer than the 20 of the plan's own table.
  w.tableHap = 3;
  w.first = 0;
  // SNP indices count from 0 and include the last: 0 to 8 are the 9 records kept above, of which 7
  // are selected.
  w.last = 8;
  w.firstBp = 100;
  w.lastBp = 88000;
  w.coreFrom = 1;
  w.coreTo = 90000;
  w.records = 12;
  w.selected = 7;
  w.nextGap = "c1:88001-90000";
  w.memMb = 12;
  p.windows = {w, w};
  p.windows[1].id = 2;
  p.windows[1].chrom = "c2";
  p.windows[1].genotypes = true;
  p.windows[1].nextGap = "";
  // Runs parallel to windows and holds the index of each one's stretch, from 0, while window ids
  // count from 1: window 2 belongs to stretches[1], and both name c2.
  p.windowStretch = {0, 1};
  return p;
}

// An analysed window whose values must stay within the reader's limits, or the part would be
// refused instead of read back: a background rate index that is not -1, hotspot rate indices from
// 0 to 199, end after start, a finite gain and a p-value of -1 or from 0 to 1.
WindowResult AResult() {
  WindowResult r;
  r.ok = true;
  r.selected = 7;
  r.bkRateInd = 3;
  r.wholeRateInd = 4;
  r.seconds = 0.25;
  WindowCall c;
  c.start = 1000;
  c.end = 3000;
  c.rateInd = 9;
  // A third has no finite binary or decimal form, so this gain returns unchanged only if the file
  // carries enough digits to restore the same double.
  c.gain = 41.0 / 3;
  c.owned = true;
  c.pValue = 0.05;
  r.calls = {c};
  r.haveFirstBest = true;
  r.firstBest = c;
  // Must increase strictly from 1 or more; the reader refuses a repeated position such as 5,5.
  r.mapSnps = {100, 200, 300};
  r.calibrated = true;
  r.cal.nullKey = "n12:hap:s25:l12:r3:m-1";
  r.cal.numNull = 19;
  r.cal.q50 = 1.5;
  r.cal.q95 = 9.75;
  r.cal.q99 = 12.125;
  r.cal.threshold = 12.125;
  r.cal.nullRate = 0.1;
  r.cal.check.tajimaD = -0.3;
  r.cal.check.outFit = true;
  return r;
}

// One window with facts and one without, to cover both kinds of row; ids run 1, 2 because the
// reader demands that order.
FactsTable SomeFacts() {
  FactsTable t;
  t.options = "-W 20";
  WindowFactsRow ok;
  ok.id = 1;
  ok.ok = true;
  ok.facts.numHap = 12;
  ok.facts.sites = 250;
  // In doubles this is 0.30000000000000004 and not 0.3, so a writer that rounded to 15 digits
  // would lose the difference.
  ok.facts.lengthKb = 0.1 * 3;
  ok.facts.wholeRateInd = 5;
  ok.facts.missing = 1.0 / 7;
  ok.key = "n12:hap:s25:l12:r3:m-1";
  // Sets nothing but its id, so the row is written as failed and the fields of its facts keep
  // their defaults.
  WindowFactsRow failed;
  failed.id = 2;
  t.rows = {ok, failed};
  return t;
}

// The lists differ in length on purpose: three gains beside two values in each fit statistic, with
// selected left empty. The reader accepts this, though it refuses a file in which log_fit has one
// value and tajima_d none.
NullSetFile ANullSet() {
  NullSetFile n;
  n.key = "n12:hap:s25:l12:r3:m-1";
  n.options = "-W 20";
  // Must descend, as the reader checks the order of the gains line by line.
  n.set.gains = {9.5, 2.0 / 3, 0.1};
  n.set.logFit = {-1, 0.5};
  n.set.tajimaD = {-0.25, 1};
  n.set.singletons = {3, 4};
  n.set.selected = {};
  n.set.rho = 0.3;
  n.set.fitHalfBin = 0.05;
  return n;
}

// line (ending in a line end) with its field k (from 0) replaced by value.
std::string WithField(const std::string& line, size_t k, const std::string& value) {
  // Starts with one empty field so that back() is valid from the first character. Each tab opens
  // another, which keeps empty fields in their places: field 2 of "1, ok, 12" stays field 2
  // whatever stands before it.
  std::vector<std::string> f(1);
  for (char c : line.substr(0, line.size() - 1)) {
    if (c == '\t') {
      f.emplace_back();
    } else {
      f.back() += c;
    }
  }
  // at() throws when the line has no field k, so a wrong index stops the test instead of passing
  // on an unchanged line.
  f.at(k) = value;
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) out += (i ? "\t" : "") + f[i];
  return out + "\n";
}

// Each file's reader, as one signature.
using Reader = std::function<bool(const std::string&, Error&)>;
// No file of this name is made: the parsers take the text itself, and the name serves to show that
// their errors carry it.
const std::string kFile = "f.tsv";

// Record is deduced from the parser passed in, so readers of different types fit in one table of
// cases. The record starts fresh at each call and is dropped, since these cases look at the error
// alone.
template <typename Record>
Reader Reads(bool (*parse)(const std::string&, const std::string&, Record&, Error&)) {
  return [parse](const std::string& text, Error& error) {
    Record r;
    return parse(text, kFile, r, error);
  };
}

// A window's part, which gives its id as well.
bool ParsePart(const std::string& text, const std::string& file, WindowResult& r, Error& error) {
  // Dropped on return; it is here because the extra argument keeps ParseWindowPart from fitting
  // Reads directly.
  int id = 0;
  return ParseWindowPart(text, file, id, r, error);
}

}  // namespace

// Formats, parses and formats again, then compares the two texts, which covers every field that is
// written without naming each. A field the writer left out would be missing from both texts and go
// unnoticed, so some fields are also compared with the values they were built from.
TEST(ScanPlanFiles, WrittenFilesReadBackAsWritten) {
  Error error;
  const std::string plan = FormatPlan(APlan());
  ScanPlan p;
  ASSERT_TRUE(ParsePlan(plan, kFile, p, error)) << FormatError(error);
  EXPECT_EQ(FormatPlan(p), plan);
  EXPECT_EQ(p.stretches[0].ploidy, (std::vector<int>{2, 1}));
  EXPECT_EQ(p.windows[1].last, 8);
  EXPECT_EQ(p.windowStretch, (std::vector<int>{0, 1}));

  const std::string part = FormatWindowPart(7, AResult());
  int id = 0;
  WindowResult r;
  ASSERT_TRUE(ParseWindowPart(part, kFile, id, r, error)) << FormatError(error);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(FormatWindowPart(id, r), part);
  // Exact equality, not a tolerance: the double must survive the text bit for bit.
  EXPECT_EQ(r.calls[0].gain, 41.0 / 3);
  EXPECT_TRUE(r.calibrated && r.haveFirstBest && r.cal.check.outFit);

  const std::string facts = FormatFacts(SomeFacts());
  FactsTable t;
  ASSERT_TRUE(ParseFacts(facts, kFile, t, error)) << FormatError(error);
  EXPECT_EQ(FormatFacts(t), facts);
  EXPECT_EQ(t.rows[0].facts.missing, 1.0 / 7);
  EXPECT_FALSE(t.rows[1].ok);

  const std::string nulls = FormatNullSet(ANullSet());
  NullSetFile n;
  ASSERT_TRUE(ParseNullSet(nulls, kFile, n, error)) << FormatError(error);
  EXPECT_EQ(FormatNullSet(n), nulls);
  EXPECT_EQ(n.set.gains[1], 2.0 / 3);
}

// Each case is a text with one thing wrong and the error it must give. Line numbers count from the
// top of the text, so they depend on how many lines the formatted headers have; a header line
// added to a format moves the numbers expected here.
TEST(ScanPlanFiles, BadFilesFailWithTheFileAndLine) {
  const std::string plan = FormatPlan(ScanPlan());  // the header lines and the window table's
  const std::string facts = FormatFacts(FactsTable());
  const std::string okRow = "1\tok\t12\thaplotypes\t250\t0.3\t5\t0\tkey\n";
  const std::string rate = "#quenzar-scan null set\tk\n#options\t-W 20\n#rate\t0.3\t0.05\n";
  // Has 11 fields, counted from 0 with the tag: field 1 is the stretch's index, 6 the ploidies and
  // 9 the skip counts. The index must be 0 for the first stretch, so setting it to 1 is an error.
  const std::string stretch = "#stretch\t0\tc1\t1\t100\thaplotypes\t2,1\t12\t9\t0,0,0,0,0,0,0,0,0,0\t.\n";
  // Has 15 fields: 11 is the table's haplotypes, 12 the memory in MB and 14 the stretch's index,
  // which set to 1 points past the single stretch given.
  const std::string window = "1\tc1\t10\t90\t1\t100\t5\t4\t4\t2\thaplotypes\t4\t1\t.\t0\n";
  struct Case {
    Reader read;
    std::string text, error;  // error after "FILE: "
  } cases[] = {
      {Reads(ParsePlan), "", "not a quenzar-scan plan"},
      {Reads(ParsePlan), "#quenzar-scan plan\tx\n", "not a quenzar-scan plan"},
      {Reads(ParsePlan), "#quenzar-scan plan\n#options\tx\n", "the plan has no window table"},
      {Reads(ParsePlan), "#quenzar-scan plan\n#table\t0\t0.001\n",
       "line 2: a table line needs the table's haplotypes and theta"},
      {Reads(ParsePlan), "#quenzar-scan plan\n#options\tx\n#stretch\t0\n", "line 3: a stretch line needs 11 fields"},
      {Reads(ParsePlan), "#quenzar-scan plan\n" + WithField(stretch, 1, "1"),
       "line 2: a stretch line cannot be read"},
      {Reads(ParsePlan), "#quenzar-scan plan\n" + WithField(stretch, 6, "2,3"),
       "line 2: a ploidy must be 1 or 2"},
      {Reads(ParsePlan), "#quenzar-scan plan\n" + WithField(stretch, 9, "0,0,x,0,0,0,0,0,0,0"),
       "line 2: a count cannot be read"},
      {Reads(ParsePlan), "#quenzar-scan plan\n" + window, "line 2: unexpected line"},
      {Reads(ParsePlan), plan + stretch + "1\tc1\n", "line 8: a window line needs 15 fields"},
      {Reads(ParsePlan), plan + window, "line 7: a window line cannot be read"},
      {Reads(ParsePlan), plan + stretch + WithField(window, 14, "1"), "line 8: a window line cannot be read"},
      // A window's table has at least 2 haplotypes, as every table the scan
      // derives; its memory estimate sets the jobs' requests: MB from 0.
      {Reads(ParsePlan), plan + stretch + WithField(window, 11, "1"), "line 8: a window line cannot be read"},
      {Reads(ParsePlan), plan + stretch + WithField(window, 12, "nan"), "line 8: a window line cannot be read"},
      {Reads(ParsePlan), plan + stretch + WithField(window, 12, "-3"), "line 8: a window line cannot be read"},
      {Reads(ParsePart), "", "not a quenzar-scan window result"},
      {Reads(ParsePart), "#quenzar-scan window\tx\n", "not a quenzar-scan window result"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nselected\t2\n",
       "the window result has no status (an unfinished file?)"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tmaybe\n", "line 2: the status must be ok or failed"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nseconds\tsoon\n", "line 3: bad time"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t1\t2\t3\tx\t1\t-1\n",
       "line 3: a hotspot cannot be read"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nsnps\t5,5\n",
       "line 3: the SNP positions must be increasing whole numbers from 1"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nstatus\n", "line 3: unexpected line"},
      // Values the merge would read the trial rates or write BED rows by.
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nbackground\t200\n",
       "line 3: a rate index must be -1 or one of the 200 trial rates, from 0"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nwhole\t-2\n",
       "line 3: a rate index must be -1 or one of the 200 trial rates, from 0"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nbackground\t3\ncall\t1\t2\t-1\t4\t1\t-1\n",
       "line 4: a hotspot's rate index must be one of the 200 trial rates, from 0"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nfirst\t1\t2\t200\t4\t1\t-1\n",
       "line 3: a hotspot's rate index must be one of the 200 trial rates, from 0"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t5\t5\t9\t4\t1\t-1\n",
       "line 3: a hotspot must start at 0 or after and end after its start"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t-1\t5\t9\t4\t1\t-1\n",
       "line 3: a hotspot must start at 0 or after and end after its start"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t1\t5\t9\t-inf\t1\t-1\n",
       "line 3: a hotspot's gain must be a finite number"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t1\t5\t9\t4\t1\t1.5\n",
       "line 3: a p-value must be -1 or from 0 to 1"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\ncall\t1\t5\t9\t4\t1\tnan\n",
       "line 3: a p-value must be -1 or from 0 to 1"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tok\nbackground\t-1\n",
       "an analysed window needs its background rate"},
      {Reads(ParsePart), "#quenzar-scan window\t3\nstatus\tfailed\ncall\t1\t2\t9\t4\t1\t-1\n",
       "a failed window has no hotspots"},
      {Reads(ParseFacts), "", "not a quenzar-scan facts file"},
      {Reads(ParseFacts), facts, "the facts file has no window (an unfinished file?)"},
      {Reads(ParseFacts), "#quenzar-scan facts\n" + okRow, "line 2: unexpected line"},
      {Reads(ParseFacts), facts + okRow + okRow, "line 5: the windows must be numbered from 1 in order"},
      {Reads(ParseFacts), facts + WithField(okRow, 2, "1"), "line 4: the facts of window 1 cannot be read"},
      {Reads(ParseFacts), facts + "1\tmaybe\t.\t.\t.\t.\t.\t.\t.\n", "line 4: the status must be ok or failed"},
      {Reads(ParseFacts), facts + "1\tok\n", "line 4: a window line needs 9 fields"},
      {Reads(ParseNullSet), "#quenzar-scan null set\t\n", "not a quenzar-scan null set"},
      {Reads(ParseNullSet), rate, "the null set is cut short (an unfinished file?)"},
      {Reads(ParseNullSet), "#quenzar-scan null set\tk\n#rate\tx\t0.05\n", "line 2: bad rate"},
      {Reads(ParseNullSet), rate + "#gains\t0\n", "line 4: bad number of values"},
      {Reads(ParseNullSet), rate + "#gains\t2\n1\nx\n", "line 6: a value cannot be read"},
      {Reads(ParseNullSet), rate + "#gains\t2\n1\n2\n", "line 6: the gains must descend"},
      {Reads(ParseNullSet), rate + "#log_fit\t0\n", "line 4: unexpected line"},
      {Reads(ParseNullSet), rate + "#gains\t1\n1\n#log_fit\t1\n0\n#tajima_d\t0\n#singletons\t0\n#selected\t0\n",
       "the null set's statistics differ in number"},
  };
  // The checks are EXPECT, so one failing case does not hide those after it; each prints its text
  // to tell which it was.
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(c.read(c.text, error)) << c.text;
    EXPECT_EQ(FormatError(error), kFile + ": " + c.error) << c.text;
    // The record: the file, and the line where one line is at fault.
    EXPECT_EQ(error.file, kFile) << c.text;
    EXPECT_EQ(error.place, c.error.rfind("line ", 0) == 0 ? c.error.substr(0, c.error.find(':')) : "") << c.text;
  }
}

}  // namespace qz
