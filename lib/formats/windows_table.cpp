/*
 * Turns scan windows into tab-separated text and reads such text back into the same struct. The
 * writer uses a fixed column order, so its header string and the pieces of each row must change
 * together, while the reader finds columns by name and accepts them in any order. In both
 * directions "." stands for a value that is not there, held as -1, an empty string or a cleared
 * flag. The reader takes back just part of the columns, so a table read and written again loses
 * the rest. It throws at the first field it refuses, and no rows are returned then.
 */
#include "windows_table.h"

#include <cmath>
#include <limits>

#include "fail.h"
#include "header_table.h"
#include "text_lines.h"

namespace qz {

std::string WindowsPath(const std::string& prefix) { return prefix + ".windows.tsv"; }

namespace {

// A position or count: "." for -1.
std::string Count(long long v) { return v < 0 ? "." : std::to_string(v); }

// A gain threshold: 3 decimals, rounded up so that every gain printed at or
// above it reaches it; "inf" when no gain can.
std::string Threshold(double t) {
  // The reader tests for this exact word.
  if (std::isinf(t)) return "inf";
  // A threshold of 4.2341 becomes 4.235. Rounded to the nearest it would print as 4.234, and a
  // gain of 4.234 would seem to reach it.
  return FixedText(std::ceil(t * 1000.0) / 1000.0, 3);
}

// "." or a whole number >= minimum; -1 for ".". at: the field.
long long OptionalCount(const std::string& text, const Error& at, long long minimum) {
  // Tested before the minimum, which therefore binds written numbers alone: with minimum 1, "."
  // gives -1 and "0" is refused.
  if (text == ".") return -1;
  const long long v = IntegerAt(text, at);
  if (v < minimum) Refuse(at, text, "'" + text + "' is below " + std::to_string(minimum));
  return v;
}

}  // namespace

// Each row below must give one field for each name here, in this order; the calibrated part adds
// 22 names.
std::string FormatWindowsTable(const std::vector<ScanWindow>& rows, bool calibrated) {
  std::string s =
      "window\tchrom\tfirst_bp1\tlast_bp1\tcore_from_bp1\tcore_to_bp1\trecords\tkept\tselected\t"
      "samples\thaplotypes\tmode\tbackground\tbackground_flag\thotspots\tfound\tseconds\tstatus\treason\t"
      "next_gap" +
      std::string(calibrated ? "\tbest_from_bp1\tbest_to_bp1\tbest_gain\tbest_p\tthreshold\t"
                               "fpr_threshold\tnull_sets\tnull_q50\tnull_q95\tnull_q99\t"
                               "null_group\tnull_rate\ttajima_d\ttajima_d_lo\ttajima_d_hi\t"
                               "singletons\tsingletons_lo\tsingletons_hi\tone_rate\t"
                               "one_rate_lo\tone_rate_hi\tmodel_check"
                             : "") +
      "\n";
  for (const ScanWindow& w : rows) {
    s += w.id + "\t" + w.chrom;
    // These nine values follow the header from first_bp1 to haplotypes.
    for (long long v : {w.firstBp, w.lastBp, w.coreFrom, w.coreTo, w.records, w.kept, w.selected,
                        w.samples, w.haplotypes})
      s += "\t" + Count(v);
    // The flag decides whether background is written, since 0 can be a real value. reason and
    // nextGap go through TsvField because a tab or line end in them would shift the columns or
    // split the row.
    s += "\t" + w.mode + "\t" + (w.hasBackground ? FixedText(w.background, 3) : ".") + "\t" +
         (w.backgroundFlag.empty() ? "." : w.backgroundFlag) + "\t" + Count(w.hotspots) + "\t" +
         Count(w.found) + "\t" + FixedText(w.seconds, 2) + "\t" + (w.ok ? "ok" : "failed") + "\t" +
         TsvField(w.reason) + "\t" + TsvField(w.nextGap);
    // calibrated holds for the whole table and hasCalibration for one window, so a row without
    // calibration still needs its fields filled.
    if (calibrated) {
      if (w.hasCalibration) {
        // Both thresholds are rounded up by Threshold, while the gain beside them is rounded to
        // the nearest. A negative fprThreshold means none.
        s += "\t" + Count(w.bestFrom) + "\t" + Count(w.bestTo) + "\t" + FixedText(w.bestGain, 3) +
             "\t" + ProbabilityText(w.bestP) + "\t" + Threshold(w.threshold) + "\t" +
             (w.fprThreshold < 0 ? "." : Threshold(w.fprThreshold)) + "\t" +
             std::to_string(w.nullSets);
        for (double v : {w.nullQ50, w.nullQ95, w.nullQ99}) s += "\t" + FixedText(v, 3);
        s += "\t" + w.nullGroup;
        for (double v : {w.nullRate, w.tajimaD, w.tajimaDLo, w.tajimaDHi, w.singletons,
                         w.singletonsLo, w.singletonsHi, w.oneRate, w.oneRateLo, w.oneRateHi})
          s += "\t" + FixedText(v, 3);
        s += "\t" + w.modelCheck;
      } else {
        // The filler must match the branch above: 7 fields, 3 quantiles, the group, 10 statistics
        // and the model check make 22.
        for (int i = 0; i < 22; ++i) s += "\t.";
      }
    }
    s += "\n";
  }
  return s;
}

std::vector<ScanWindow> ReadWindowsTable(const std::string& path) {
  std::vector<ScanWindow> rows;
  const HeaderTable win = ReadHeaderTable(path, "windows table");
  // Columns looked up with Need are used below without a test; those from Find may be -1 and are
  // tested before use. A second name is the older spelling of the column.
  const int wId = win.Need("window"), wChrom = win.Need("chrom");
  const int wFirst = win.Need("first_bp1", "first_bp"), wLast = win.Need("last_bp1", "last_bp");
  const int wFrom = win.Need("core_from_bp1", "core_from"), wTo = win.Need("core_to_bp1", "core_to");
  const int wHap = win.Find("haplotypes"), wFlag = win.Find("background_flag");
  const int wThreshold = win.Find("threshold");
  const int wStatus = win.Need("status"), wReason = win.Need("reason");
  const int wSamples = win.Find("samples"), wMode = win.Find("mode");
  const int wSelected = win.Find("selected"), wBack = win.Find("background");
  const int wGap = win.Find("next_gap");
  for (const HeaderTable::Row& r : win.rows) {
    const Error at = FieldAt(path, r.line);
    // Names the column as this file spells it, for a fault in one field; at gives the line alone,
    // for faults between fields.
    auto column = [&](int c) { return FieldAt(path, r.line, win.names[static_cast<size_t>(c)]); };
    ScanWindow w;
    w.id = r.fields[wId];
    w.chrom = r.fields[wChrom];
    if (w.chrom.empty()) Refuse(at, "", "the chromosome name is empty");
    const std::string& status = r.fields[wStatus];
    if (status != "ok" && status != "failed")
      Refuse(column(wStatus), status, "'" + status + "' where ok or failed is expected");
    w.ok = status == "ok";
    w.reason = r.fields[wReason] == "." ? "" : r.fields[wReason];
    const std::string& nFirst = win.names[wFirst], &nLast = win.names[wLast];
    const std::string& nFrom = win.names[wFrom], &nTo = win.names[wTo];
    // Positions are 1-based, so 0 is refused.
    w.firstBp = OptionalCount(r.fields[wFirst], column(wFirst), 1);
    w.lastBp = OptionalCount(r.fields[wLast], column(wLast), 1);
    w.coreFrom = OptionalCount(r.fields[wFrom], column(wFrom), 1);
    w.coreTo = OptionalCount(r.fields[wTo], column(wTo), 1);
    // A failed window may leave its core open, an analysed one may not.
    if (w.ok && (w.coreFrom < 0 || w.coreTo < 0))
      Refuse(at, "", "an analysed window needs its " + nFrom + " and " + nTo);
    // Compared when both ends are given. Ends are inclusive, so 500 to 500 is a window of one
    // base, while 500 to 499 is refused.
    if (w.coreFrom >= 0 && w.coreTo >= 0 && w.coreTo < w.coreFrom)
      Refuse(at, r.fields[wTo],
             nTo + " " + std::to_string(w.coreTo) + " is before " + nFrom + " " + std::to_string(w.coreFrom));
    if (w.firstBp >= 0 && w.lastBp >= 0 && w.lastBp < w.firstBp)
      Refuse(at, r.fields[wLast],
             nLast + " " + std::to_string(w.lastBp) + " is before " + nFirst + " " + std::to_string(w.firstBp));
    if (wHap >= 0) w.haplotypes = OptionalCount(r.fields[wHap], column(wHap), 1);
    if (wFlag >= 0 && r.fields[wFlag] != ".") w.backgroundFlag = r.fields[wFlag];
    // Must come before the number is parsed. An infinite threshold leaves hasThreshold false, as
    // "." does, so the two cases differ in threshold itself: infinity here, 0 there.
    if (wThreshold >= 0 && r.fields[wThreshold] == "inf") {
      w.threshold = std::numeric_limits<double>::infinity();
    } else if (wThreshold >= 0 && r.fields[wThreshold] != ".") {
      w.threshold = NonNegative(r.fields[wThreshold], column(wThreshold));
      w.hasThreshold = true;
    }
    // Samples and selected may be 0, unlike haplotypes, which must be at least 1 when given.
    if (wSamples >= 0) w.samples = OptionalCount(r.fields[wSamples], column(wSamples), 0);
    if (wSelected >= 0) w.selected = OptionalCount(r.fields[wSelected], column(wSelected), 0);
    if (wMode >= 0 && r.fields[wMode] != ".") w.mode = r.fields[wMode];
    // Without the column, or with ".", background stays 0 and hasBackground tells that this is no
    // measured value.
    if (wBack >= 0 && r.fields[wBack] != ".") {
      w.background = NonNegative(r.fields[wBack], column(wBack));
      w.hasBackground = true;
    }
    if (wGap >= 0 && r.fields[wGap] != ".") w.nextGap = r.fields[wGap];
    rows.push_back(std::move(w));
  }
  return rows;
}

}  // namespace qz
