// The scan's three files as formats: each writer's text from its rows, read
// back by its reader (the columns the reader reads, "." both ways), and the
// reader of the three the plot draws from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fail.h"
#include "ldhat_files.h"
#include "scan_files.h"
#include "testutil.h"
#include "text_lines.h"

namespace qz {
namespace {

// Builds one BED row for the tests. The background is fixed at 0.3 and the window at "2", which is
// why each expected line built from it holds 0.300 and 2. p and q default to empty, the value the
// calibrated form writes as ".".
ScanHotspot Hot(const std::string& chrom, long long start, long long end, const std::string& name,
                int score, double rate, double gain, const std::string& flag,
                const std::string& p = "", const std::string& q = "") {
  ScanHotspot h;
  h.chrom = chrom;
  h.start = start;
  h.end = end;
  h.name = name;
  h.score = score;
  h.rate = rate;
  h.gain = gain;
  h.background = 0.3;
  h.window = "2";
  h.flag = flag;
  h.pValue = p;
  h.qValue = q;
  return h;
}

}  // namespace

// Uncalibrated and calibrated: the BED6+ header with the options and size
// histories, one line a row, flags and p- and q-values "." when empty, and
// the reader gives back what it reads of each row and of the header.
TEST(ScanFormats, HotspotsBedWrittenAndReadBack) {
  TempDir dir;
  // The first row fills each optional field. The second leaves the flag and the q-value empty, and
  // its gain of 1.2344 has one digit more than the file keeps, so both the "." form and the
  // rounding are exercised.
  const std::vector<ScanHotspot> rows = {
      Hot("c1", 1000, 3000, "c1_hs1", 500, 150.0, 50.0, "rate_at_max,background_at_min", "0.01", "0.02"),
      Hot("c2", 0, 200, "c2_hs1", 12, 2.5, 1.2344, "", "1", "")};
  struct Case {
    bool calibrated;
    std::string kind, columns, row0, row1;
  } cases[] = {
      {false, "BED6+5", "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag",
       "c1\t1000\t3000\tc1_hs1\t500\t.\t150.000\t50.000\t0.300\t2\trate_at_max,background_at_min",
       "c2\t0\t200\tc2_hs1\t12\t.\t2.500\t1.234\t0.300\t2\t."},
      {true, "BED6+7",
       "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag\tp_value\tq_value",
       "c1\t1000\t3000\tc1_hs1\t500\t.\t150.000\t50.000\t0.300\t2\trate_at_max,background_at_min\t0.01\t0.02",
       "c2\t0\t200\tc2_hs1\t12\t.\t2.500\t1.234\t0.300\t2\t.\t1\t."},
  };
  for (const Case& c : cases) {
    HotspotsHeader header;
    // Only the calibrated case carries --calibrate, so its options line agrees with
    // header.calibrated.
    header.options = "-F 0.05 -W 50 -T 12 -P 1000" + std::string(c.calibrated ? " --calibrate 19" : "");
    header.history = "constant";
    header.tableHistory = "none recorded (taken as constant size)";
    header.calibrated = c.calibrated;
    const std::string text = FormatHotspotsBed(header, rows);
    const std::vector<std::string> lines = Lines(text);
    // The last three lines are the column line and the two rows. Without this stop, size() - 3
    // would wrap round on a shorter text and index far outside the vector.
    ASSERT_GE(lines.size(), 3u);
    // Only the start of the first line is fixed; the space after the kind keeps a longer number
    // such as BED6+57 from matching BED6+5.
    EXPECT_EQ(lines[0].find("# quenzar-scan hotspots: " + c.kind + " "), 0u) << lines[0];
    EXPECT_EQ(lines[lines.size() - 3], c.columns);
    EXPECT_EQ(lines[lines.size() - 2], c.row0);
    EXPECT_EQ(lines.back(), c.row1);
    // The three lines are searched as one string with a line end before and after, so they must be
    // whole lines, next to each other and in this order.
    EXPECT_NE(text.find("\n# options: " + header.options + "\n# size history: constant\n"
                        "# table size history: none recorded (taken as constant size)\n"),
              std::string::npos);
    EXPECT_EQ(text.find("# p_value:") != std::string::npos, c.calibrated);

    // The kind is part of the name, so the two cases write separate files.
    const HotspotsBed back = ReadHotspotsBed(dir.File(c.kind + ".bed", text));
    EXPECT_EQ(back.header.options, header.options);
    EXPECT_EQ(back.header.history, header.history);
    EXPECT_EQ(back.header.tableHistory, header.tableHistory);
    EXPECT_EQ(back.header.calibrated, c.calibrated);
    ASSERT_EQ(back.rows.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
      const ScanHotspot &a = rows[k], &b = back.rows[k];
      EXPECT_EQ(b.chrom, a.chrom);
      EXPECT_EQ(b.start, a.start);
      EXPECT_EQ(b.end, a.end);
      EXPECT_EQ(b.name, a.name);
      EXPECT_DOUBLE_EQ(b.rate, a.rate);
      // The gain 1.2344 is written as 1.234 and comes back 0.0004 off. The tolerance is half a
      // unit of the third decimal, the most that rounding to three decimals can move a value.
      EXPECT_NEAR(b.gain, a.gain, 5e-4);
      EXPECT_DOUBLE_EQ(b.background, a.background);
      EXPECT_EQ(b.flag, a.flag);
      // The rows hold p-values in both cases, but the uncalibrated file has no column for them, so
      // they come back empty. In the calibrated file the second row's empty q-value goes out as
      // "." and must return as empty, not as a dot.
      EXPECT_EQ(b.pValue, c.calibrated ? a.pValue : "");
      EXPECT_EQ(b.qValue, c.calibrated ? a.qValue : "");
    }
  }
  // A q_value column without p_value is no calibrated file: its q values
  // are not read (the writer would not write them back).
  const HotspotsBed qOnly = ReadHotspotsBed(dir.File(
      "q.bed", "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag\tq_value\n"
               "c1\t0\t10\tc1_hs1\t5\t.\t1.000\t0.500\t0.100\t1\t.\t0.2\n"));
  ASSERT_EQ(qOnly.rows.size(), 1u);
  EXPECT_FALSE(qOnly.header.calibrated);
  EXPECT_EQ(qOnly.rows[0].qValue, "");
  EXPECT_EQ(HotspotsPath("out/pop1"), "out/pop1.hotspots.bed");
}

TEST(ScanFormats, BackgroundBedGraphWrittenAndReadBack) {
  TempDir dir;
  // The rates need no more than three decimals, so they survive the writer's rounding and can be
  // compared as doubles. The last row is the shortest span allowed, one base from 0 to 1.
  const std::vector<ScanBackground> rows = {{"c1", 11, 50000, 0.3}, {"c1", 60000, 90000, 0.015},
                                            {"c2", 0, 1, 150}};
  const std::string text = FormatBackgroundBedGraph(rows);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  // Only the start of the track line is fixed; the wording of the description may change without
  // touching this test.
  EXPECT_EQ(lines[0].find("track type=bedGraph name=quenzar_background description=\""), 0u);
  EXPECT_EQ(lines[1], "c1\t11\t50000\t0.300");
  EXPECT_EQ(lines[2], "c1\t60000\t90000\t0.015");
  EXPECT_EQ(lines[3], "c2\t0\t1\t150.000");
  const std::vector<ScanBackground> back = ReadBackgroundBedGraph(dir.File("b.bedGraph", text));
  ASSERT_EQ(back.size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(back[k].chrom, rows[k].chrom);
    EXPECT_EQ(back[k].start, rows[k].start);
    EXPECT_EQ(back[k].end, rows[k].end);
    EXPECT_DOUBLE_EQ(back[k].rate, rows[k].rate);
  }
  EXPECT_EQ(BackgroundPath("p"), "p.background.bedGraph");
}

// The numbers of the scan's files and the pictures, as printf's %.*f writes
// them: rounding half to even where the value is exactly half, negative zero
// kept, and a value of more digits than a short buffer (a background rate
// the bedGraph reader takes) written whole, so that it reads back.
TEST(ScanFormats, FixedNumbersAsPrintfWritesThemAtAnyLength) {
  // 0.0625, 0.125, 2.5 and -3.5 are exact in binary, so they are true ties and go to the even
  // digit: 0.062, 0.12, 2 and -4. 1.0005 has no exact double; the nearest lies just below it,
  // hence 1.000. The text of 1e60 has 60 digits, a point and three decimals, 64 characters in all,
  // which with the terminator is one more than FixedText's 64-byte buffer holds.
  const struct {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {0.0625, 3, "0.062"}, {0.125, 2, "0.12"},  {2.5, 0, "2"},          {-3.5, 0, "-4"},
      {1.0005, 3, "1.000"}, {-0.0004, 3, "-0.000"}, {-0.0, 3, "-0.000"}, {12345.6789, 1, "12345.7"},
      {1e60, 3, "999999999999999949387135297074018866963645011013410073083904.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedText(c.v, c.decimals), c.text) << c.v;
  TempDir dir;
  // A double this large is a whole number, so its full digits with three zero decimals lose
  // nothing. That is why the value read back is compared with plain equality below.
  const std::vector<ScanBackground> huge = {{"c1", 0, 10, 1.25e180}};
  const std::vector<ScanBackground> back =
      ReadBackgroundBedGraph(dir.File("huge.bedGraph", FormatBackgroundBedGraph(huge)));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rate, 1.25e180);
}

// Three windows of a calibrated scan: one analysed with its best candidate,
// one failed (whose reason holds a tab) without calibration, one whose
// threshold no gain can reach and without --fpr; and the same rows in an
// uncalibrated table.
TEST(ScanFormats, WindowsTableWrittenAndReadBack) {
  TempDir dir;
  // The status is not set here, yet the row is expected to say ok: a new ScanWindow counts as
  // analysed until told otherwise.
  ScanWindow a;
  a.id = "1";
  a.chrom = "c1";
  a.firstBp = 12;
  a.lastBp = 49990;
  a.coreFrom = 1;
  a.coreTo = 50000;
  a.records = 410;
  a.kept = 400;
  a.selected = 380;
  a.samples = 10;
  a.haplotypes = 20;
  a.mode = "haplotypes";
  a.background = 0.015;
  a.hasBackground = true;
  a.backgroundFlag = "at_min";
  a.hotspots = 1;
  a.found = 2;
  a.seconds = 1.234;
  a.nextGap = "c1:50001-60000";
  a.hasCalibration = true;
  a.bestFrom = 1001;
  a.bestTo = 3000;
  a.bestGain = 20.5;
  a.bestP = 0.05;
  // Expected in the file as 12.341, where rounding to nearest would give 12.340. The threshold is
  // rounded up at the third decimal, so the written number is never below the real one; a change
  // to plain rounding breaks this row.
  a.threshold = 12.3401;
  a.hasThreshold = true;
  a.fprThreshold = 9.5;
  a.nullSets = 19;
  a.nullQ50 = 1;
  a.nullQ95 = 2;
  a.nullQ99 = 3;
  a.nullGroup = "n20:s400:m0";
  a.nullRate = 0.3;
  a.tajimaD = -0.5;
  a.modelCheck = "tajima_d";
  ScanWindow b;
  b.id = "2";
  b.chrom = "c1";
  b.firstBp = 60001;
  b.lastBp = 60010;
  b.coreFrom = 50001;
  b.coreTo = 90000;
  b.records = b.kept = 3;
  b.selected = 0;
  b.samples = 10;
  b.haplotypes = 20;
  b.mode = "genotypes";
  b.ok = false;
  // Left as it is, the tab would split the reason in two and shift each later column by one. It is
  // written as a space, so the reader returns "too few SNPs" and not the original text.
  b.reason = "too few\tSNPs";
  // Starts as a copy of the first window, so it keeps its calibration fields: the 19 null sets
  // still appear in its line although there is no best candidate.
  ScanWindow c = a;
  c.id = "3";
  c.nextGap = "";
  c.backgroundFlag = "";
  // -1 marks a missing position and is written as ".", whereas the gain of 0 and the p-value of 1
  // are written as numbers.
  c.bestFrom = c.bestTo = -1;
  c.bestGain = 0;
  c.bestP = 1;
  // Infinity is written as "inf", not ".", and must read back as infinite while hasThreshold stays
  // false. A reader that set the flag for each threshold it could parse would fail the comparison
  // below.
  c.threshold = INFINITY;
  c.hasThreshold = false;
  c.fprThreshold = -1;
  const std::vector<ScanWindow> rows = {a, b, c};

  // The columns up to the reason, which the calibrated and the uncalibrated table share. The time
  // 1.234 is cut to two decimals here, unlike the three of the other measures.
  const std::string head =
      "1\tc1\t12\t49990\t1\t50000\t410\t400\t380\t10\t20\thaplotypes\t0.015\tat_min\t1\t2\t1.23\tok\t.\t";
  const std::vector<std::string> calibrated = Lines(FormatWindowsTable(rows, true));
  ASSERT_EQ(calibrated.size(), 4u);
  EXPECT_EQ(calibrated[0].find("window\tchrom\tfirst_bp1\t"), 0u);
  EXPECT_NE(calibrated[0].find("\tnext_gap\tbest_from_bp1\t"), std::string::npos);
  // The run of eight 0.000 before tajima_d belongs to fields this test leaves at their defaults.
  EXPECT_EQ(calibrated[1], head + "c1:50001-60000\t1001\t3000\t20.500\t0.05\t12.341\t9.500\t19\t1.000\t2.000\t"
                                  "3.000\tn20:s400:m0\t0.300\t-0.500\t0.000\t0.000\t0.000\t0.000\t0.000\t0.000\t"
                                  "0.000\t0.000\ttajima_d");
  // A failed window keeps its positions, counts and mode, but background, flag, hotspots and
  // candidates become ".", as does each calibration column, since this window has no calibration.
  EXPECT_EQ(calibrated[2], "2\tc1\t60001\t60010\t50001\t90000\t3\t3\t0\t10\t20\tgenotypes\t.\t.\t.\t.\t0.00\tfailed\t"
                           "too few SNPs\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.");
  EXPECT_EQ(calibrated[3].find("3\tc1\t12\t49990\t"), 0u);
  // After ok come the empty reason, the empty gap and the two missing positions as dots, then gain
  // 0.000, p-value 1, threshold inf, the absent --fpr threshold as a dot, and 19 null sets.
  EXPECT_NE(calibrated[3].find("\tok\t.\t.\t.\t.\t0.000\t1\tinf\t.\t19\t"), std::string::npos) << calibrated[3];
  const std::vector<std::string> plain = Lines(FormatWindowsTable(rows, false));
  ASSERT_EQ(plain.size(), 4u);
  // The last nine characters are the tab and the eight letters of next_gap, so the uncalibrated
  // table must end with that column.
  EXPECT_EQ(plain[0].substr(plain[0].size() - 9), "\tnext_gap");
  EXPECT_EQ(plain[1], head + "c1:50001-60000");

  const std::vector<ScanWindow> back = ReadWindowsTable(dir.File("w.tsv", FormatWindowsTable(rows, true)));
  ASSERT_EQ(back.size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    const ScanWindow &x = rows[k], &y = back[k];
    EXPECT_EQ(y.id, x.id);
    EXPECT_EQ(y.chrom, x.chrom);
    EXPECT_EQ(y.ok, x.ok);
    EXPECT_EQ(y.firstBp, x.firstBp);
    EXPECT_EQ(y.lastBp, x.lastBp);
    EXPECT_EQ(y.coreFrom, x.coreFrom);
    EXPECT_EQ(y.coreTo, x.coreTo);
    EXPECT_EQ(y.samples, x.samples);
    EXPECT_EQ(y.haplotypes, x.haplotypes);
    EXPECT_EQ(y.selected, x.selected);
    EXPECT_EQ(y.mode, x.mode);
    EXPECT_EQ(y.hasBackground, x.hasBackground);
    // The failed window was written with "." here, so the reader has to leave the same default
    // value that a new ScanWindow holds.
    EXPECT_DOUBLE_EQ(y.background, x.background);
    EXPECT_EQ(y.backgroundFlag, x.backgroundFlag);
    EXPECT_EQ(y.nextGap, x.nextGap);
    EXPECT_EQ(y.hasThreshold, x.hasThreshold);
  }
  EXPECT_EQ(back[1].reason, "too few SNPs");
  // Compared with the written 12.341, not with the 12.3401 that went in, because the rounding up
  // is not undone.
  EXPECT_NEAR(back[0].threshold, 12.341, 1e-12);
  EXPECT_TRUE(std::isinf(back[2].threshold));
  EXPECT_EQ(WindowsPath("p"), "p.windows.tsv");
}

// The three files of a scan read as one: the BED's p_value column and a
// scan with --threshold calibrated in its options line.
TEST(ScanFormats, ScanFilesReadAsOne) {
  TempDir dir;
  for (bool calibratedThreshold : {false, true}) {
    HotspotsHeader header;
    // Both runs are calibrated and have p-values; only the --threshold option differs, so
    // calibratedThreshold has to come from the options text.
    header.options = "-F 0.05 --calibrate 9 --seed 1" +
                     std::string(calibratedThreshold ? " --threshold calibrated" : "");
    header.calibrated = true;
    // The readers need the full path while dir.File takes a name inside the folder, so the prefix
    // is built twice and both forms must agree: s0 for the first run, s1 for the second.
    const std::string p = dir.path + "/s" + std::to_string(calibratedThreshold);
    dir.File(HotspotsPath("s" + std::to_string(calibratedThreshold)),
             FormatHotspotsBed(header, {Hot("c1", 1000, 3000, "c1_hs1", 500, 150, 50, "", "0.01", "0.02")}));
    dir.File(BackgroundPath("s" + std::to_string(calibratedThreshold)),
             FormatBackgroundBedGraph({{"c1", 0, 5000, 0.3}}));
    ScanWindow w;
    w.id = "1";
    w.chrom = "c1";
    w.firstBp = w.coreFrom = 1;
    w.lastBp = w.coreTo = 5000;
    // The windows table is written without its calibration columns, so hasPValues below cannot
    // come from it and must come from the BED file.
    dir.File(WindowsPath("s" + std::to_string(calibratedThreshold)), FormatWindowsTable({w}, false));
    const ScanData d = ReadScanFiles(HotspotsPath(p), BackgroundPath(p), WindowsPath(p));
    EXPECT_TRUE(d.hasPValues);
    EXPECT_EQ(d.calibratedThreshold, calibratedThreshold);
    ASSERT_EQ(d.hotspots.size(), 1u);
    EXPECT_EQ(d.hotspots[0].pValue, "0.01");
    ASSERT_EQ(d.background.size(), 1u);
    ASSERT_EQ(d.windows.size(), 1u);
    EXPECT_EQ(d.windows[0].coreTo, 5000);
  }
}

// A refused line's record: the file, the line (with the column of a field)
// as the place, the field refused as the token; its line the one the
// programs print.
TEST(ScanFormats, RefusedLinesCarryTheirFilePlaceAndToken) {
  TempDir dir;
  const std::string bedHead = "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag";
  // The eight fields from name to flag. With chrom, start and end put before them a row has the
  // eleven columns of bedHead, so a case fails for its own fault and not for its field count.
  const std::string bedRow = "\tn\t1\t.\t1\t1\t1\tw1\t.";
  const std::string winHead = FormatWindowsTable({}, false);
  // The seventeen fields before the status, which each case adds itself. The first six characters
  // are the window, c1 and the 5 of first_bp1; the case that needs a first_bp1 of 0 drops them
  // with substr(6) and puts its own start in front.
  const std::string winRow = "1\tc1\t5\t90\t1\t100\t9\t9\t9\t5\t10\thaplotypes\t0.3\t.\t0\t0\t0.1\t";
  enum Kind { kBed, kBedGraph, kWindows, kResults };
  struct Case {
    Kind kind;
    // The place names a column when one field is bad by itself, but only the line when the fault
    // lies between fields, as with an end before its start. The token is empty when no single
    // field is to blame, as with a wrong field count.
    std::string text, place, token, line;  // line: after "FILE "
  } cases[] = {
      {kBed, bedHead + "\nc1\tx\t5" + bedRow + "\n", "line 2, start", "x", "line 2, start: 'x' is not an integer"},
      {kBed, bedHead + "\nc1\t10\t5" + bedRow + "\n", "line 2", "5", "line 2: the end 5 is not after the start 10"},
      {kBed, bedHead + "\tp_value\nc1\t1\t5" + bedRow + "\t1.5\n", "line 2, p_value", "1.5",
       "line 2, p_value: '1.5' is not in [0, 1]"},
      {kBed, bedHead + "\nc1\t1\n", "line 2", "", "line 2: 2 tab-separated fields where the header (line 1) names 11 columns"},
      {kBedGraph, "track type=bedGraph\nc1\t0\t10\t-2\n", "line 2, value", "-2", "line 2, value: '-2' is negative"},
      {kWindows, winHead + winRow + "maybe\t.\t.\n", "line 2, status", "maybe",
       "line 2, status: 'maybe' where ok or failed is expected"},
      {kWindows, winHead + "1\tc1\t0" + winRow.substr(6) + "ok\t.\t.\n", "line 2, first_bp1", "0",
       "line 2, first_bp1: '0' is below 1"},
      {kResults, "0\t1\t20\t0.1\t0\n2\t1\t2\t0.1\t0\n", "line 2", "2", "line 2: index 2 where 1 is expected"},
      {kResults, "0\t1\tx\t0.1\t0\n", "line 1, end", "x", "line 1, end: 'x' is not a number"},
  };
  for (const Case& c : cases) {
    // The kind picks the name, and cases of one kind write over the same file, which is read
    // before the next case starts.
    const std::string file = dir.File(c.kind == kBed ? "t.bed" : c.kind == kBedGraph ? "t.bedGraph" : "t.txt", c.text);
    try {
      if (c.kind == kBed) ReadHotspotsBed(file);
      if (c.kind == kBedGraph) ReadBackgroundBedGraph(file);
      if (c.kind == kWindows) ReadWindowsTable(file);
      if (c.kind == kResults) ReadResultsFile(file);
      // Reached only if the reader accepted the text. The failure does not end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "read: " << c.line;
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()), file + " " + c.line);
      EXPECT_EQ(e.error().file, file) << c.line;
      EXPECT_EQ(e.error().place, c.place) << c.line;
      EXPECT_EQ(e.error().token, c.token) << c.line;
    }
  }
  // A file that cannot be read: the file alone.
  try {
    ReadWindowsTable(dir.path + "/absent.tsv");
    ADD_FAILURE() << "read an absent file";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.error().file, dir.path + "/absent.tsv");
    EXPECT_EQ(e.error().place, "");
    // No line is involved, so a colon follows the file name directly, and the message ends with
    // the system's own text for the error.
    EXPECT_EQ(std::string(e.what()), dir.path + "/absent.tsv: cannot open the windows table: No such file or directory");
  }
}

}  // namespace qz
