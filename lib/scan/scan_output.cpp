/*
 * Turns a finished scan into the rows of its three output files and writes them, after checking
 * that the places can be written. Rows are built from the windows and their results, two lists
 * read by the same index, and rates stay indices into the trial-rate list until a row looks them
 * up. WriteScanOutputs formats the texts and hands them to ReplaceFiles, which ExportWindow also
 * uses for one window's input files. CheckOutputs and CheckReplaceable only look, so a write can
 * still fail after they pass.
 */
#include "scan_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"
#include "calibrate.h"
#include "ldhat_files.h"

namespace qz {

namespace {

// The bounds of the trial-rate grid a hotspot's rate and its window's
// background sit at, comma-separated; "" when none.
std::string HotspotFlags(int rateInd, int bkRateInd, size_t numTrial) {
  // The two ends are tested apart, so on a grid of one rate (top is 0) index 0 gets both marks. On
  // a grid of 40 rates only indices 0 and 39 are marked.
  const int top = static_cast<int>(numTrial) - 1;
  std::string f;
  auto add = [&](const char* name) { f += (f.empty() ? "" : ",") + std::string(name); };
  if (rateInd == 0) add("rate_at_min");
  if (rateInd == top) add("rate_at_max");
  if (bkRateInd == 0) add("background_at_min");
  if (bkRateInd == top) add("background_at_max");
  return f;
}

HotspotsHeader HotspotsHeaderOf(const ScanOutput& out) {
  HotspotsHeader h;
  h.options = out.options;
  h.history = out.history;
  h.tableHistory = out.tableHistory;
  h.calibrated = out.calibrated;
  return h;
}

// Works in three passes: gather and sort the owned calls of each chromosome, compute q-values over
// all of them together, then build the rows in that same order. The windows of one chromosome must
// stand next to each other in out.windows, as a second run of the same name would form its own
// group and number its hotspots from 1 again.
std::vector<ScanHotspot> HotspotRows(const ScanOutput& out) {
  struct Owned {
    size_t w;
    const WindowCall* c;
  };
  // The calls each window owns, in chromosome and position order, then
  // their q-values.
  std::vector<std::vector<Owned>> chroms;
  size_t w = 0;
  while (w < out.windows.size()) {
    const std::string& chrom = out.windows[w].chrom;
    std::vector<Owned> calls;
    for (; w < out.windows.size() && out.windows[w].chrom == chrom; ++w)
      for (const WindowCall& c : out.results[w].calls)
        if (c.owned) calls.push_back({w, &c});
    // The sort sets the position order that the numbering below relies on, whatever order the
    // windows list their calls in. Calls with equal bounds keep their window order.
    std::stable_sort(calls.begin(), calls.end(), [](const Owned& a, const Owned& b) {
      return a.c->start != b.c->start ? a.c->start < b.c->start : a.c->end < b.c->end;
    });
    chroms.push_back(calls);
  }
  // The p-values are laid end to end over the chromosomes, so the q-values are taken over the
  // whole file. QValues has to return them in the order given, as the i-th belongs to the i-th
  // row.
  std::vector<double> p;
  for (const std::vector<Owned>& calls : chroms)
    for (const Owned& o : calls) p.push_back(o.c->pValue);
  // Without calibration q stays empty, and the loop below does not read it.
  const std::vector<double> q = out.calibrated ? QValues(p) : std::vector<double>();
  std::vector<ScanHotspot> rows;
  for (const std::vector<Owned>& calls : chroms) {
    int k = 0;
    for (const Owned& o : calls) {
      const WindowResult& res = out.results[o.w];
      ScanHotspot h;
      h.chrom = out.windows[o.w].chrom;
      h.start = o.c->start;
      h.end = o.c->end;
      // k starts again with each chromosome: the first hotspot of chr2 is chr2_hs1, however many
      // chr1 has.
      h.name = h.chrom + "_hs" + std::to_string(++k);
      // Ten times the gain, rounded and capped at 1000, the top of BED's score range: a gain of
      // 12.34 gives 123, a gain of 100 or more gives 1000.
      h.score = static_cast<int>(std::min(1000.0, std::floor(10.0 * o.c->gain + 0.5)));
      h.rate = out.trialRate[static_cast<size_t>(o.c->rateInd)];
      h.gain = o.c->gain;
      h.background = out.trialRate[static_cast<size_t>(res.bkRateInd)];
      h.window = std::to_string(out.windows[o.w].id);
      h.flag = HotspotFlags(o.c->rateInd, res.bkRateInd, out.trialRate.size());
      if (out.calibrated) {
        h.pValue = ProbabilityText(o.c->pValue);
        // rows.size() is the index of the row being built, since it is pushed only below. Leaving
        // out a call here would shift the q-values of the rows after it.
        h.qValue = ProbabilityText(q[rows.size()]);
      }
      rows.push_back(h);
    }
  }
  return rows;
}

std::vector<ScanBackground> BackgroundRows(const ScanOutput& out) {
  std::vector<ScanBackground> rows;
  // Each analysed window's core, cut to the span of the SNPs it analyses:
  // from the first to the last of them (their bases included), so that
  // gaps that end windows and failed windows are left out.
  for (size_t w = 0; w < out.windows.size(); ++w) {
    // A failed window may have no background rate (index -1), so it has to be passed over before
    // the rate is looked up.
    if (!out.results[w].ok) continue;
    const WindowPlan& p = out.windows[w];
    const long long from = std::max(p.coreFrom, p.firstBp), to = std::min(p.coreTo, p.lastBp);
    // The core and the span of the analysed SNPs do not meet, so there is nothing to draw.
    if (to < from) continue;
    ScanBackground b;
    b.chrom = p.chrom;
    // From 1-based inclusive positions to bedGraph's 0-based start and exclusive end: 1001 to 2000
    // becomes 1000 and 2000, still 1000 bases.
    b.start = from - 1;
    b.end = to;
    b.rate = out.trialRate[static_cast<size_t>(out.results[w].bkRateInd)];
    rows.push_back(b);
  }
  return rows;
}

std::vector<ScanWindow> WindowRows(const ScanOutput& out) {
  std::vector<ScanWindow> rows;
  for (size_t w = 0; w < out.windows.size(); ++w) {
    const WindowPlan& p = out.windows[w];
    const WindowResult& r = out.results[w];
    ScanWindow row;
    row.id = std::to_string(p.id);
    row.chrom = p.chrom;
    row.firstBp = p.firstBp;
    row.lastBp = p.lastBp;
    row.coreFrom = p.coreFrom;
    row.coreTo = p.coreTo;
    row.records = p.records;
    // last is the index of the last kept SNP itself, hence the + 1: indices 200 to 449 are 250
    // SNPs.
    row.kept = p.last - p.first + 1;
    row.selected = r.selected;
    row.samples = p.samples;
    row.haplotypes = p.tableHap;
    row.mode = p.genotypes ? "genotypes" : "haplotypes";
    row.ok = r.ok;
    if (r.ok) {
      row.background = out.trialRate[static_cast<size_t>(r.bkRateInd)];
      row.hasBackground = true;
      if (r.bkRateInd == 0) row.backgroundFlag = "at_min";
      // Tested second, so on a grid of one rate at_max replaces at_min, where HotspotFlags would
      // list both marks.
      if (r.bkRateInd == static_cast<int>(out.trialRate.size()) - 1) row.backgroundFlag = "at_max";
      row.hotspots = 0;
      // owned adds 1 or 0, so hotspots is the number of calls this window reports, while found
      // also counts those it does not own.
      for (const WindowCall& c : r.calls) row.hotspots += c.owned;
      row.found = static_cast<long long>(r.calls.size());
    } else {
      row.reason = r.reason;
    }
    row.seconds = r.seconds;
    row.nextGap = p.nextGap;
    // Both the scan and this window must be calibrated; otherwise the calibration fields keep the
    // row's defaults.
    if (out.calibrated && r.calibrated) {
      row.hasCalibration = true;
      // 1-based inclusive, as every position of the table.
      if (r.haveFirstBest) {
        // Only the start moves: a call with start 999 and end 2000 is shown as 1000 to 2000.
        row.bestFrom = r.firstBest.start + 1;
        row.bestTo = r.firstBest.end;
        row.bestGain = r.firstBest.gain;
        row.bestP = r.firstBest.pValue;
      }
      row.threshold = r.cal.threshold;
      // An infinite threshold counts as having none. The value itself is still copied, so readers
      // of the row must go by this flag.
      row.hasThreshold = !std::isinf(r.cal.threshold);
      row.fprThreshold = r.cal.fprThreshold;
      row.nullSets = r.cal.numNull;
      row.nullQ50 = r.cal.q50;
      row.nullQ95 = r.cal.q95;
      row.nullQ99 = r.cal.q99;
      row.nullGroup = r.cal.nullKey;
      row.nullRate = r.cal.nullRate;
      const ModelCheck& c = r.cal.check;
      row.tajimaD = c.tajimaD;
      row.tajimaDLo = c.tajimaLo;
      row.tajimaDHi = c.tajimaHi;
      row.singletons = c.singletons;
      row.singletonsLo = c.singletonsLo;
      row.singletonsHi = c.singletonsHi;
      row.oneRate = c.fit;
      row.oneRateLo = c.fitLo;
      row.oneRateHi = c.fitHi;
      row.modelCheck = c.Flags();
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Options that are off are left out of the line, and the seed appears only together with
// --calibrate. ParsePlan takes the line back as a single tab-separated field, so anything added
// here must hold no tab or line break.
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

// The same four options, in the same form and order, that ScanOptionsLine begins with; a change to
// one has to be made in the other to keep them alike.
std::string QuenzarOptions(const RunOptions& run) {
  return "-F " + ShortestDouble(run.maf) + " -W " + std::to_string(run.winLen) + " -T " +
         ShortestDouble(run.llrThrd) + " -P " + std::to_string(run.popuSize);
}

bool CheckOutputs(const std::string& prefix, Error& error) {
  struct stat st;
  const size_t slash = prefix.find_last_of('/');
  // out/pop1 splits into the folder out and the base pop1; a bare pop1 has no slash and is its own
  // base.
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  // A folder as the prefix would give hidden files (DIR/.hotspots.bed). A
  // folder beside the outputs with the prefix's name (as the workflow keeps
  // its steps in) is fine.
  if (base.empty() || base == "." || base == "..") {
    const std::string dir = !prefix.empty() && prefix.back() == '/' ? prefix : prefix + "/";
    error = OptionError("--out", prefix,
                        "--out " + prefix + ": a folder, not a prefix of file names: give one such as " + dir +
                            "pop1 (for " + dir + "pop1.hotspots.bed, ...)");
    return false;
  }
  // No slash means the current folder. A slash at index 0 is the root, which needs its own case
  // because substr(0, 0) would be empty.
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : prefix.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = FileError(prefix, "the output folder " + folder + " does not exist");
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = FileError(prefix, "cannot write in the output folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  return CheckReplaceable({HotspotsPath(prefix), BackgroundPath(prefix), WindowsPath(prefix)},
                          "the output", error);
}

// Each pair is a path and its full new text. Files replaced before the one that fails keep their
// new text; nothing is rolled back.
bool ReplaceFiles(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& what, Error& error) {
  for (const auto& f : files) {
    const std::string reason = ReplaceFile(f.first, f.second);
    if (!reason.empty()) {
      error = FileError(f.first, "cannot write " + what + ": " + reason);
      return false;
    }
  }
  return true;
}

bool CheckReplaceable(const std::vector<std::string>& paths, const std::string& what,
                      Error& error) {
  for (const std::string& f : paths) {
    struct stat st;
    // A path that stat cannot resolve, as when no file is there yet, passes; a real obstacle then
    // shows up when the file is written.
    if (::stat(f.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      error = FileError(f, "cannot write " + what + ": it is a folder");
      return false;
    }
    if (::access(f.c_str(), W_OK) != 0) {
      error = FileError(f, "cannot write " + what + ": " + std::strerror(errno));
      return false;
    }
  }
  return true;
}

// The three texts are complete before the first file is touched, as they are built as arguments of
// the call.
bool WriteScanOutputs(const std::string& prefix, const ScanOutput& out, Error& error) {
  return ReplaceFiles(
      {{HotspotsPath(prefix), FormatHotspotsBed(HotspotsHeaderOf(out), HotspotRows(out))},
       {BackgroundPath(prefix), FormatBackgroundBedGraph(BackgroundRows(out))},
       {WindowsPath(prefix), FormatWindowsTable(WindowRows(out), out.calibrated)}},
      "the output", error);
}

bool ExportWindow(const std::string& dir, const Stretch& s, const WindowPlan& w,
                  Error& error) {
  Sequ raw;
  Loci loci;
  WindowInput(s, w, raw, loci);
  std::vector<std::string> rows(static_cast<size_t>(raw.numSeq));
  // raw.seq holds the sequences one after another, numSnp values each: with 250 SNPs, SNP 3 of
  // sequence 2 is at 2 * 250 + 3 = 503.
  for (int q = 0; q < raw.numSeq; ++q)
    for (int k = 0; k < raw.numSnp; ++k)
      rows[static_cast<size_t>(q)] += static_cast<char>(raw.seq[static_cast<size_t>(q) * raw.numSnp + k]);
  // w.first and w.last must be indices into s.pos, both included. ParsePlan numbers them from 0
  // for each window, so a window read from a plan fits only a stretch that starts at its first
  // SNP.
  const std::vector<long long> posMilli(s.pos.begin() + w.first, s.pos.begin() + w.last + 1);
  const std::string base = dir + "/w" + std::to_string(w.id);
  return ReplaceFiles({{base + ".sites.txt", format_sites(rows, w.genotypes)},
                       {base + ".locs.txt", format_locs_milli(posMilli, w.lastBp / 1000.0)}},
                      "it", error);
}

}  // namespace qz
