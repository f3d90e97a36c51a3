/*
 * Writes hotspot rows as a commented BED file and reads such files back. Reading takes two passes:
 * ReadBedTable gathers the header texts, column names and raw fields, then ReadHotspotsBed finds
 * the columns by name and converts each row. The '#' labels and column names written by
 * FormatHotspotsBed are the ones the reader looks for, so both sides must change together.
 */
#include "hotspots_bed.h"

#include <cstring>

#include "fail.h"
#include "header_table.h"
#include "text_lines.h"

namespace qz {

std::string HotspotsPath(const std::string& prefix) { return prefix + ".hotspots.bed"; }

// The column line has to be the last '#' line, since the reader takes its names from there. The
// options and history texts must each be a single line, or their remainder would be read as a line
// without '#'.
std::string FormatHotspotsBed(const HotspotsHeader& header, const std::vector<ScanHotspot>& rows) {
  const std::string extra = header.calibrated ? "7" : "5";
  std::string s =
      "# quenzar-scan hotspots: BED6+" + extra +
      " (the six BED columns, then " + extra + " of its own), one a line in chromosome\n"
      "#   (file order) and position order\n"
      "# chrom, start, end: BED coordinates (bp, 0-based start, half-open end); a SNP at POS P\n"
      "#   lies at P/1000 kb, so a hotspot from x to y kb is start x*1000, end y*1000 ((y-x)*1000 bp);\n"
      "#   it belongs to the window whose core holds its midpoint (PREFIX.windows.tsv lists them)\n"
      "# name: CHROM_hsK; score: 10 x gain, at most 1000; strand: . (a hotspot has none)\n"
      "# rate, background: population recombination rate 4Ne*r per kb, in the hotspot and around it\n"
      "# gain: edge-corrected gain in windowed composite log-likelihood; window: the id of its window\n"
      "# flag: rate_at_max (rate_at_min) when the rate sits at the largest (smallest) trial rate,\n"
      "#   150 (0.015) per kb, background_at_min (background_at_max) likewise for the background:\n"
      "#   a bound, the true value may lie beyond it; several are comma-separated, . when none\n"
      "# options: " +
      header.options + "\n" + "# size history: " + header.history + "\n" +
      "# table size history: " + header.tableHistory + "\n" +
      (header.calibrated
           ? "# p_value: (1 + null data sets whose best first-iteration gain reaches the gain) /\n"
             "#   (null data sets + 1), against the window's null set; q_value: Benjamini-Hochberg\n"
             "#   over the hotspots of this file\n"
           : "") +
      "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag" +
      (header.calibrated ? "\tp_value\tq_value" : "") + "\n";
  for (const ScanHotspot& h : rows) {
    s += h.chrom + "\t" + std::to_string(h.start) + "\t" + std::to_string(h.end) + "\t" + h.name +
         "\t" + std::to_string(h.score) + "\t" + h.strand + "\t" + FixedText(h.rate, 3) + "\t" +
         FixedText(h.gain, 3) + "\t" + FixedText(h.background, 3) + "\t" + h.window + "\t" +
         (h.flag.empty() ? "." : h.flag);
    // Follows the same switch as the two extra column names, so each row has as many fields as the
    // header names; AddRow refuses a file where they differ.
    if (header.calibrated)
      s += "\t" + (h.pValue.empty() ? "." : h.pValue) + "\t" + (h.qValue.empty() ? "." : h.qValue);
    s += "\n";
  }
  return s;
}

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  // compare clips to the length of s, so a line shorter than the prefix is simply unequal.
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The BED layout: '#' lines first, the last of them naming the columns;
// track and browser lines are skipped. The labelled '#' lines fill header.
HeaderTable ReadBedTable(const std::string& path, HotspotsHeader& header) {
  HeaderTable t;
  t.path = path;
  const std::vector<std::string> lines = ReadLines(path, "hotspot BED file");
  bool named = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line) || StartsWith(line, "track ") || StartsWith(line, "browser ")) continue;
    if (line[0] == '#') {
      // The entries refer to the caller's header fields, so a match fills them directly. If a
      // label appears twice, the later line wins.
      const struct {
        const char* label;
        std::string& text;
      } labelled[] = {{"# options: ", header.options},
                      {"# size history: ", header.history},
                      {"# table size history: ", header.tableHistory}};
      for (const auto& l : labelled)
        if (StartsWith(line, l.label)) l.text = line.substr(std::strlen(l.label));
      // Each '#' line before the first row replaces the names, which leaves the last one in force.
      // Once a row is stored the names are frozen, because its field count was checked against
      // them.
      if (t.rows.empty()) {
        t.names = HeaderNames(line);
        t.headerLine = i;
        named = true;
      }
      continue;
    }
    if (!named)
      Refuse(FieldAt(path, i), "",
             "a hotspot line comes before the '#chrom start end ...' line that names the columns");
    AddRow(t, line, i);
  }
  // Reached with named unset only when the file has neither '#' lines nor rows, for instance when
  // it is empty or holds just track lines.
  if (!named)
    fail(FileError(path, "no '#chrom start end ...' line names the columns of the hotspot BED file"));
  return t;
}

}  // namespace

HotspotsBed ReadHotspotsBed(const std::string& path) {
  HotspotsBed bed;
  const HeaderTable hot = ReadBedTable(path, bed.header);
  const int cChrom = hot.Need("chrom"), cStart = hot.Need("start"), cEnd = hot.Need("end");
  const int cName = hot.Need("name"), cRate = hot.Need("rate"), cGain = hot.Need("gain");
  const int cBack = hot.Need("background"), cFlag = hot.Need("flag");
  // Find rather than Need, as an uncalibrated file has neither column and -1 is a normal answer
  // here.
  const int cP = hot.Find("p_value"), cQ = hot.Find("q_value");
  bed.header.calibrated = cP >= 0;
  for (const HeaderTable::Row& r : hot.rows) {
    const Error at = FieldAt(path, r.line);
    // Gives the place of a value by line and column name; c must be a found column, not -1.
    auto column = [&](int c) { return FieldAt(path, r.line, hot.names[static_cast<size_t>(c)]); };
    ScanHotspot h;
    h.chrom = r.fields[cChrom];
    if (h.chrom.empty()) Refuse(at, "", "the chromosome name is empty");
    h.start = IntegerAt(r.fields[cStart], column(cStart));
    h.end = IntegerAt(r.fields[cEnd], column(cEnd));
    // The check concerns start and end together, so it is reported against the line rather than
    // one column.
    CheckBedSpan(h.start, h.end, at);
    h.name = r.fields[cName];
    h.rate = NonNegative(r.fields[cRate], column(cRate));
    h.gain = NumberAt(r.fields[cGain], column(cGain));
    h.background = NonNegative(r.fields[cBack], column(cBack));
    h.flag = r.fields[cFlag] == "." ? "" : r.fields[cFlag];
    // The p and q values of a calibrated file (one with a p_value column).
    for (int c : {cP, cQ}) {
      // c < 0 has to be tested before the field is indexed. A q_value column without p_value is
      // ignored, and "." leaves the text empty.
      if (!bed.header.calibrated || c < 0 || r.fields[c] == ".") continue;
      // The number serves only for the range check; the row keeps the original text, so no digits
      // are lost.
      const double v = NumberAt(r.fields[c], column(c));
      if (v < 0 || v > 1) Refuse(column(c), r.fields[c], "'" + r.fields[c] + "' is not in [0, 1]");
      (c == cP ? h.pValue : h.qValue) = r.fields[c];
    }
    bed.rows.push_back(std::move(h));
  }
  return bed;
}

}  // namespace qz
