#include "scan_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"
#include "calibrate.h"
#include "ldhat_files.h"

namespace qz {

namespace {

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A field of a tab-separated line: no tab or line end in it, "." when empty.
std::string Field(const std::string& text) {
  if (text.empty()) return ".";
  std::string f = text;
  for (char& c : f)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return f;
}


// A p- or q-value: 4 significant digits.
std::string Probability(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", p);
  return buf;
}

// A gain threshold: 3 decimals, rounded up so that every gain printed at or
// above it reaches it; "inf" when no gain can.
std::string Threshold(double t) {
  if (std::isinf(t)) return "inf";
  return Fixed(std::ceil(t * 1000.0) / 1000.0, 3);
}

// The bounds of the trial-rate grid a hotspot's rate and its window's
// background sit at, comma-separated; "." when none.
std::string HotspotFlags(int rateInd, int bkRateInd, size_t numTrial) {
  const int top = static_cast<int>(numTrial) - 1;
  std::string f;
  auto add = [&](const char* name) { f += (f.empty() ? "" : ",") + std::string(name); };
  if (rateInd == 0) add("rate_at_min");
  if (rateInd == top) add("rate_at_max");
  if (bkRateInd == 0) add("background_at_min");
  if (bkRateInd == top) add("background_at_max");
  return f.empty() ? "." : f;
}

}  // namespace

std::string ShortestDouble(double v) {
  char buf[64];
  // Plain decimals where they read back exactly, else the general form.
  if (std::fabs(v) < 1e15) {
    for (int decimals = 0; decimals <= 17; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      if (std::strtod(buf, nullptr) == v) return buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string ScanOptionsLine(const ScanOptions& o) {
  return "-F " + ShortestDouble(o.run.maf) + " -W " + std::to_string(o.run.winLen) + " -T " +
         ShortestDouble(o.run.llrThrd) + " -P " + std::to_string(o.run.popuSize) +
         " --window-snps " + std::to_string(o.windowSnps) + " --overlap-snps " +
         std::to_string(o.overlapSnps) + " --max-gap " + ShortestDouble(o.maxGapKb) +
         (o.genotypes ? " --genotypes" : "") + (o.searchBackground ? " --background search" : "") +
         (o.calibrate > 0 ? " --calibrate " + std::to_string(o.calibrate) + " --seed " +
                                std::to_string(o.seed)
                          : "") +
         (o.fpr > 0 ? " --fpr " + ShortestDouble(o.fpr) : "") +
         (o.calibratedThreshold ? " --threshold calibrated" : "");
}

std::string HistoryLine(const ScanOptions& o) {
  GivenHistory g;
  g.history = o.history;
  g.scale = o.historyScale;
  return describe_history(g);
}

std::string TableHistoryLine(bool recorded, const SizeHistory& sizes) {
  if (!recorded) return "none recorded (taken as constant size)";
  GivenHistory g;
  g.history = sizes;
  return describe_history(g);
}

std::string QuenzarOptions(const RunOptions& run) {
  return "-F " + ShortestDouble(run.maf) + " -W " + std::to_string(run.winLen) + " -T " +
         ShortestDouble(run.llrThrd) + " -P " + std::to_string(run.popuSize);
}


std::string FormatHotspotsBed(const ScanOutput& out) {
  const std::string extra = out.calibrated ? "7" : "5";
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
      out.options + "\n" + "# size history: " + out.history + "\n" +
      "# table size history: " + out.tableHistory + "\n" +
      (out.calibrated
           ? "# p_value: (1 + null data sets whose best first-iteration gain reaches the gain) /\n"
             "#   (null data sets + 1), against the window's null set; q_value: Benjamini-Hochberg\n"
             "#   over the hotspots of this file\n"
           : "") +
      "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag" +
      (out.calibrated ? "\tp_value\tq_value" : "") + "\n";
  struct Row {
    size_t w;
    const WindowCall* c;
  };
  // The rows in chromosome and position order, then their q-values.
  std::vector<std::vector<Row>> chroms;
  size_t w = 0;
  while (w < out.windows.size()) {
    const std::string& chrom = out.windows[w].chrom;
    std::vector<Row> rows;
    for (; w < out.windows.size() && out.windows[w].chrom == chrom; ++w)
      for (const WindowCall& c : out.results[w].calls)
        if (c.owned) rows.push_back({w, &c});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return a.c->start != b.c->start ? a.c->start < b.c->start : a.c->end < b.c->end;
    });
    chroms.push_back(rows);
  }
  std::vector<double> p;
  for (const std::vector<Row>& rows : chroms)
    for (const Row& r : rows) p.push_back(r.c->pValue);
  const std::vector<double> q = out.calibrated ? QValues(p) : std::vector<double>();
  size_t qi = 0;
  for (const std::vector<Row>& rows : chroms) {
    if (rows.empty()) continue;
    const std::string& chrom = out.windows[rows[0].w].chrom;
    int k = 0;
    for (const Row& r : rows) {
      const WindowResult& res = out.results[r.w];
      const double score = std::min(1000.0, std::floor(10.0 * r.c->gain + 0.5));
      s += chrom + "\t" + std::to_string(r.c->start) + "\t" + std::to_string(r.c->end) + "\t" + chrom +
           "_hs" + std::to_string(++k) + "\t" + std::to_string(static_cast<int>(score)) + "\t.\t" +
           Fixed(out.trialRate[static_cast<size_t>(r.c->rateInd)], 3) + "\t" + Fixed(r.c->gain, 3) +
           "\t" + Fixed(out.trialRate[static_cast<size_t>(res.bkRateInd)], 3) + "\t" +
           std::to_string(out.windows[r.w].id) + "\t" +
           HotspotFlags(r.c->rateInd, res.bkRateInd, out.trialRate.size());
      if (out.calibrated) {
        s += "\t" + Probability(r.c->pValue) + "\t" + Probability(q[qi]);
        ++qi;
      }
      s += "\n";
    }
  }
  return s;
}

std::string FormatBackgroundBedGraph(const ScanOutput& out) {
  std::string s =
      "track type=bedGraph name=quenzar_background description=\"quenzar-scan background rate "
      "(4Ne*r per kb) of each window core, over its analysed SNPs; 0.015 is the grid's floor, "
      "a bound\"\n";
  // Each analysed window's core, cut to the span of the SNPs it analyses:
  // from the first to the last of them (their bases included), so that
  // gaps that end windows and failed windows are left out.
  for (size_t w = 0; w < out.windows.size(); ++w) {
    if (!out.results[w].ok) continue;
    const WindowPlan& p = out.windows[w];
    const long long from = std::max(p.coreFrom, p.firstBp), to = std::min(p.coreTo, p.lastBp);
    if (to < from) continue;
    s += p.chrom + "\t" + std::to_string(from - 1) + "\t" + std::to_string(to) + "\t" +
         Fixed(out.trialRate[static_cast<size_t>(out.results[w].bkRateInd)], 3) + "\n";
  }
  return s;
}

std::string FormatWindowsTsv(const ScanOutput& out) {
  std::string s =
      "window\tchrom\tfirst_bp1\tlast_bp1\tcore_from_bp1\tcore_to_bp1\trecords\tkept\tselected\t"
      "samples\thaplotypes\tmode\tbackground\tbackground_flag\thotspots\tfound\tseconds\tstatus\treason\t"
      "next_gap" +
      std::string(out.calibrated ? "\tbest_from_bp1\tbest_to_bp1\tbest_gain\tbest_p\tthreshold\t"
                                   "fpr_threshold\tnull_sets\tnull_q50\tnull_q95\tnull_q99\t"
                                   "null_group\tnull_rate\ttajima_d\ttajima_d_lo\ttajima_d_hi\t"
                                   "singletons\tsingletons_lo\tsingletons_hi\tone_rate\t"
                                   "one_rate_lo\tone_rate_hi\tmodel_check"
                                 : "") +
      "\n";
  for (size_t w = 0; w < out.windows.size(); ++w) {
    const WindowPlan& p = out.windows[w];
    const WindowResult& r = out.results[w];
    int owned = 0;
    for (const WindowCall& c : r.calls) owned += c.owned;
    std::string bg = ".", flag = ".";
    if (r.ok) {
      bg = Fixed(out.trialRate[static_cast<size_t>(r.bkRateInd)], 3);
      if (r.bkRateInd == 0) flag = "at_min";
      if (r.bkRateInd == static_cast<int>(out.trialRate.size()) - 1) flag = "at_max";
    }
    s += std::to_string(p.id) + "\t" + p.chrom + "\t" + std::to_string(p.firstBp) + "\t" +
         std::to_string(p.lastBp) + "\t" + std::to_string(p.coreFrom) + "\t" +
         std::to_string(p.coreTo) + "\t" + std::to_string(p.records) + "\t" +
         std::to_string(p.last - p.first + 1) + "\t" + std::to_string(r.selected) + "\t" +
         std::to_string(p.samples) + "\t" + std::to_string(p.tableHap) + "\t" + (p.genotypes ? "genotypes" : "haplotypes") + "\t" + bg +
         "\t" + flag + "\t" + (r.ok ? std::to_string(owned) : ".") + "\t" +
         (r.ok ? std::to_string(r.calls.size()) : ".") + "\t" + Fixed(r.seconds, 2) + "\t" +
         (r.ok ? "ok" : "failed") + "\t" + Field(r.ok ? "" : r.reason) + "\t" + Field(p.nextGap);
    if (out.calibrated) {
      if (r.calibrated) {
        const bool best = r.haveFirstBest;
        // 1-based inclusive, as every position of the table.
        s += "\t" + (best ? std::to_string(r.firstBest.start + 1) : ".") + "\t" +
             (best ? std::to_string(r.firstBest.end) : ".") + "\t" +
             (best ? Fixed(r.firstBest.gain, 3) : "0.000") + "\t" +
             Probability(best ? r.firstBest.pValue : 1.0) + "\t" + Threshold(r.cal.threshold) + "\t" +
             (r.cal.fprThreshold < 0 ? "." : Threshold(r.cal.fprThreshold)) + "\t" +
             std::to_string(r.cal.numNull) + "\t" + Fixed(r.cal.q50, 3) + "\t" + Fixed(r.cal.q95, 3) +
             "\t" + Fixed(r.cal.q99, 3) + "\t" + r.cal.nullKey;
        const ModelCheck& c = r.cal.check;
        s += "\t" + Fixed(r.cal.nullRate, 3);
        for (double v : {c.tajimaD, c.tajimaLo, c.tajimaHi, c.singletons, c.singletonsLo,
                         c.singletonsHi, c.fit, c.fitLo, c.fitHi})
          s += "\t" + Fixed(v, 3);
        s += "\t" + c.Flags();
      } else {
        s += "\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.";
        for (int i = 0; i < 11; ++i) s += "\t.";
      }
    }
    s += "\n";
  }
  return s;
}

bool CheckOutputs(const std::string& prefix, std::string& error) {
  struct stat st;
  const size_t slash = prefix.find_last_of('/');
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  // A folder as the prefix would give hidden files (DIR/.hotspots.bed). A
  // folder beside the outputs with the prefix's name (as the workflow keeps
  // its steps in) is fine.
  if (base.empty() || base == "." || base == "..") {
    const std::string dir = !prefix.empty() && prefix.back() == '/' ? prefix : prefix + "/";
    error = "--out " + prefix + ": a folder, not a prefix of file names: give one such as " + dir +
            "pop1 (for " + dir + "pop1.hotspots.bed, ...)";
    return false;
  }
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : prefix.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = prefix + ": the output folder " + folder + " does not exist";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = prefix + ": cannot write in the output folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  for (const std::string& f : {HotspotsPath(prefix), BackgroundPath(prefix), WindowsPath(prefix)}) {
    if (::stat(f.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      error = f + ": cannot write the output: it is a folder";
      return false;
    }
    if (::access(f.c_str(), W_OK) != 0) {
      error = f + ": cannot write the output: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteScanOutputs(const std::string& prefix, const ScanOutput& out, std::string& error) {
  const std::pair<std::string, std::string> files[] = {
      {HotspotsPath(prefix), FormatHotspotsBed(out)},
      {BackgroundPath(prefix), FormatBackgroundBedGraph(out)},
      {WindowsPath(prefix), FormatWindowsTsv(out)}};
  for (const auto& f : files) {
    const std::string reason = ReplaceFile(f.first, f.second);
    if (!reason.empty()) {
      error = f.first + ": cannot write the output: " + reason;
      return false;
    }
  }
  return true;
}

bool ExportWindow(const std::string& dir, const Stretch& s, const WindowPlan& w,
                  std::string& error) {
  Sequ raw;
  Loci loci;
  WindowInput(s, w, raw, loci);
  std::vector<std::string> rows(static_cast<size_t>(raw.numSeq));
  for (int q = 0; q < raw.numSeq; ++q)
    for (int k = 0; k < raw.numSnp; ++k)
      rows[static_cast<size_t>(q)] += static_cast<char>(raw.seq[static_cast<size_t>(q) * raw.numSnp + k]);
  const std::vector<long long> posMilli(s.pos.begin() + w.first, s.pos.begin() + w.last + 1);
  const std::string base = dir + "/w" + std::to_string(w.id);
  const std::pair<std::string, std::string> files[] = {
      {base + ".sites.txt", format_sites(rows, w.genotypes)},
      {base + ".locs.txt", format_locs_milli(posMilli, w.lastBp / 1000.0)}};
  for (const auto& f : files) {
    const std::string reason = ReplaceFile(f.first, f.second);
    if (!reason.empty()) {
      error = f.first + ": cannot write it: " + reason;
      return false;
    }
  }
  return true;
}

}  // namespace qz
