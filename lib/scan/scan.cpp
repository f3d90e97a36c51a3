#include "scan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "atomicfile.h"
#include "calibrate.h"
#include "genetic_map.h"
#include "ldhat_input.h"
#include "plot.h"
#include "region.h"
#include "scan_output.h"
#include "scan_plan.h"
#include "scan_tables.h"
#include "vcf_input.h"
#include "window_plan.h"
#include "window_run.h"

namespace qz {

namespace {

// The progress line, on a terminal only.
class Progress {
 public:
  explicit Progress(bool show) : show_(show), t0_(std::chrono::steady_clock::now()) {}
  // done of total units (windows, null data sets) of where.
  void Update(const std::string& where, int done, int total, const char* units) {
    if (!show_) return;
    ++done_;
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    const double left = secs / done_ * (total - done);
    std::fprintf(stderr, "\rquenzar-scan: %s: %d of %d %s, about %.0f s left   ", where.c_str(),
                 done, total, units, left);
    std::fflush(stderr);
  }
  void Clear() {
    if (!show_) return;
    std::fprintf(stderr, "\r%110s\r", "");
    std::fflush(stderr);
  }

 private:
  bool show_;
  std::chrono::steady_clock::time_point t0_;
  int done_ = 0;
};

// Sets error and returns false: the end of every failed step.
bool Fail(Error& error, const Error& e) {
  error = e;
  return false;
}

// The genetic map's files of --genetic-map can be written.
bool CheckMapOutputs(const ScanOptions& opt, Error& error) {
  if (!opt.geneticMap) return true;
  MapFormats formats;
  ParseMapFormats(opt.mapFormat, formats);
  return CheckGeneticMapOutputs(opt.out, formats, error);
}

VcfRequest RequestOf(const ScanOptions& opt) {
  VcfRequest req;
  req.file = opt.vcf;
  req.regions = opt.regions;
  req.regionsFile = opt.regionsFile;
  req.samples = opt.samples;
  req.samplesFile = opt.samplesFile;
  req.exclude = opt.exclude;
  return req;
}

std::string Where(const VcfPlan& plan, const Stretch& s) {
  return plan.regions.empty() ? s.chrom
                              : s.chrom + ":" + std::to_string(s.from) + "-" + std::to_string(s.to);
}

// The mode, ploidies and sample size of a stretch; false (with error) when
// its samples cannot be analysed together.
bool DescribeStretch(const ScanOptions& opt, const VcfPlan& vplan, const Stretch& s,
                     StretchPlan& st, int& numHap, Error& error) {
  st.chrom = s.chrom;
  st.from = s.from;
  st.to = s.to;
  st.counts = s.counts;
  st.ploidy = s.ploidy;
  st.genotypes = opt.genotypes || s.unphasedHet || s.genotypeFlag;
  const std::string where = Where(vplan, s);
  numHap = 0;
  for (int i = 0; i < s.numSample; ++i) {
    const int p = s.ploidy[static_cast<size_t>(i)];
    if (st.genotypes && p != 2) {
      Error e;
      e.file = opt.vcf;
      e.place = where;
      e.join = Error::Join::kColon;
      e.text = "sample " + vplan.sampleNames[static_cast<size_t>(i)] +
               " has haploid calls; unphased genotypes need diploid calls of every sample";
      return Fail(error, e);
    }
    numHap += st.genotypes ? 2 : p;
  }
  if (s.tableHap > 0) numHap = s.tableHap;
  if (s.unphasedHet && !opt.genotypes)
    st.note = where + ": unphased heterozygous calls (the first: " + s.unphasedAt +
              "): analysed as unphased genotypes";
  return true;
}

// The sample sizes and modes analysed, and the tables used: one line for
// each (haplotypes, mode) of the windows, naming the chromosomes when there
// are several. fileHap: the haplotypes of the table file (0: not known, as
// in a merge); theta its mutation rate.
void PrintSamples(const ScanPlan& plan, int fileHap, double theta, bool ldhat) {
  struct Kind {
    int hap, samples;
    bool genotypes;
    bool operator<(const Kind& o) const {
      return hap != o.hap ? hap < o.hap : samples != o.samples ? samples < o.samples : genotypes < o.genotypes;
    }
  };
  std::map<Kind, std::vector<std::string>> kinds;
  std::vector<Kind> order;
  for (const WindowPlan& w : plan.windows) {
    const Kind k{w.tableHap, w.samples, w.genotypes};
    std::vector<std::string>& chroms = kinds[k];
    if (chroms.empty()) order.push_back(k);
    if (chroms.empty() || chroms.back() != w.chrom) chroms.push_back(w.chrom);
  }
  for (const Kind& k : order) {
    std::string line = std::to_string(k.hap) + " haplotypes analysed (" + std::to_string(k.samples) +
                       (ldhat ? (k.samples == 1 ? " sequence" : " sequences")
                              : (k.samples == 1 ? " sample" : " samples")) +
                       ", as " +
                       (k.genotypes ? "unphased genotypes" : "haplotypes") + ")";
    if (kinds.size() > 1) {
      const std::vector<std::string>& c = kinds[k];
      line += " on " + c[0] + (c.size() > 1 ? " and " + std::to_string(c.size() - 1) + " more" : "");
    }
    if (fileHap > k.hap)
      line += "; table derived from " + std::to_string(fileHap) + " to " + std::to_string(k.hap) +
              " haplotypes";
    std::cerr << "quenzar-scan: " << line << "\n";
  }
  if (theta > 0 && std::fabs(theta - 0.001) > 1e-12) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "the table is made for theta %g per site (the published tables: 0.001)", theta);
    std::cerr << "quenzar-scan: " << buf << "\n";
  }
}

// The model check's line: how many calibrated windows lie outside their
// null sets' 95 % ranges, and, when many do and the null model was a
// population of constant size, the advice to give the size history.
void PrintModelCheck(const std::vector<WindowResult>& results, bool history) {
  int checked = 0, outside = 0, d = 0, single = 0, fit = 0;
  for (const WindowResult& r : results) {
    if (!r.ok || !r.calibrated) continue;
    ++checked;
    outside += r.cal.check.Outside();
    d += r.cal.check.outD;
    single += r.cal.check.outSingletons;
    fit += r.cal.check.outFit;
  }
  if (checked == 0) return;
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "model check: %d of %d window%s outside their null sets' 2.5-97.5%% range "
                "(Tajima's D %d, singletons %d, one-rate fit %d; about 5%% each when the model fits)",
                outside, checked, checked == 1 ? "" : "s", d, single, fit);
  std::cerr << "quenzar-scan: " << buf << "\n";
  // Many: a fifth of the windows on one statistic, and at least three.
  const int most = std::max(d, std::max(single, fit));
  if (!history && most >= 3 && 5 * most >= checked)
    std::cerr << "quenzar-scan: the data do not look like a population of constant size: give the "
                 "population's size history (--sizes, --sizes-file, --smcpp-csv or --msmc) for p-values that hold\n";
}

void PrintSummary(const ScanPlan& plan, const std::vector<WindowResult>& results, double secs,
                  bool ldhat, int fileHap, double theta, bool history) {
  RecordCounts c;
  for (const StretchPlan& st : plan.stretches) c.Add(st.counts);
  std::string skipped;
  for (int r = 0; r < kNumSkip; ++r) {
    if (c.skipped[r] == 0) continue;
    skipped += (skipped.empty() ? "" : ", ") + std::to_string(c.skipped[r]) + " " + SkipName(r);
  }
  if (ldhat) {
    std::cerr << "quenzar-scan: " << c.read << " sites read\n";
  } else {
    std::cerr << "quenzar-scan: " << c.read << " records read, " << c.kept << " biallelic SNPs kept"
              << (skipped.empty() ? "" : "; skipped: " + skipped) << "\n";
  }
  for (const StretchPlan& st : plan.stretches)
    if (!st.note.empty()) std::cerr << "quenzar-scan: " << st.note << "\n";
  std::cerr << "quenzar-scan: size history: " << plan.history << "\n";
  std::cerr << "quenzar-scan: table size history: " << plan.tableHistory << "\n";
  PrintSamples(plan, fileHap, theta, ldhat);
  int failed = 0, hotspots = 0;
  for (const WindowResult& r : results) {
    failed += !r.ok;
    for (const WindowCall& call : r.calls) hotspots += call.owned;
  }
  PrintModelCheck(results, history);
  const size_t analysed = results.size() - static_cast<size_t>(failed);
  char buf[200];
  std::snprintf(buf, sizeof buf, "%zu window%s analysed, %d failed; %d hotspot%s; %.1f s",
                analysed, analysed == 1 ? "" : "s", failed, hotspots, hotspots == 1 ? "" : "s",
                secs);
  std::cerr << "quenzar-scan: " << buf << std::endl;
}

// The files of --export: the tables, each window's files and the list of
// Quenzar's arguments.
bool ExportList(const ScanOptions& opt, const ScanPlan& plan, Error& error) {
  const std::string opts = QuenzarOptions(opt.run);
  std::string list;
  for (const WindowPlan& w : plan.windows) {
    const std::string id = "w" + std::to_string(w.id);
    list += id + "\ttable_n" + std::to_string(w.tableHap) + ".txt\t" + id + ".locs.txt\t" + id +
            ".sites.txt\t" + opts + "\n";
  }
  const std::string reason = ReplaceFile(opt.exportDir + "/windows.txt", list);
  if (!reason.empty()) return Fail(error, FileError(opt.exportDir + "/windows.txt", "cannot write it: " + reason));
  return true;
}

bool ReadText(const std::string& file, const char* what, std::string& text, Error& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(error, FileError(file, std::string("cannot read the ") + what));
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// What a window's null set is matched to, its one-rate fit among them.
WindowFacts FactsOf(const Stretch& s, const WindowPlan& w, int wholeRateInd, const SizeHistory& history) {
  WindowFacts f;
  f.numHap = w.tableHap;
  f.genotypes = w.genotypes;
  f.sites = w.last - w.first + 1;
  f.lengthKb = (w.lastBp - w.firstBp) / 1000.0;
  f.wholeRateInd = wholeRateInd;
  f.missing = MissingFraction(s, w);
  f.history = history;
  return f;
}

// The null sets of the keys (all analysed with one table), simulated at
// their models' rates (found by each key's pilot) and analysed on
// opt.threads threads; progress(done, total) follows the runs.
std::vector<NullSet> SimulateKeyedNullSets(const ScanOptions& opt, const std::vector<NullKey>& keys,
                                           const LikTable& table, const std::vector<double>& trialRate,
                                           const std::function<void(int, int)>& progress) {
  std::vector<NullModel> models;
  for (const NullKey& key : keys) models.push_back(ModelOf(key, trialRate, opt.seed));
  return SimulateNullSets(models, opt.calibrate, table, opt.run, trialRate, opt.threads, progress);
}

// A window's calibration against its null set: the null columns, the rate
// its data sets were simulated at, the model check of the window's sample s
// against them, and the p-values of its hotspots and of its first
// iteration's best candidate.
void CalibrateResult(const ScanOptions& opt, const NullKey& key, const NullSet& set, const Stretch& s,
                     const WindowPlan& w, const std::vector<double>& trialRate, WindowResult& r) {
  r.calibrated = true;
  r.cal.nullKey = key.Text();
  r.cal.numNull = static_cast<int>(set.gains.size());
  r.cal.q50 = NullQuantile(set, 0.5);
  r.cal.q95 = NullQuantile(set, 0.95);
  r.cal.q99 = NullQuantile(set, 0.99);
  r.cal.fprThreshold = opt.fpr > 0 ? FprThreshold(set, opt.fpr) : -1;
  r.cal.threshold = opt.calibratedThreshold ? r.cal.fprThreshold : opt.run.llrThrd;
  r.cal.nullRate = set.rho;
  Sequ raw;
  Loci loci;
  WindowInput(s, w, raw, loci);
  r.cal.check = CheckWindow(set, StatsOf(raw, w.tableHap), trialRate[static_cast<size_t>(r.wholeRateInd)]);
  for (WindowCall& c : r.calls) c.pValue = PValue(set, c.gain);
  if (r.haveFirstBest) r.firstBest.pValue = PValue(set, r.firstBest.gain);
}

// The windows of a stretch analysed; with --calibrate, calibrated against
// null sets (simulated once for each new key and kept in nullSets). With
// --threshold calibrated each window is first analysed to its first choice
// (for its one-rate fit), then again with the threshold of its null set.
std::vector<WindowResult> AnalyseWindows(const ScanOptions& opt, const Stretch& s,
                                         const std::vector<WindowPlan>& windows,
                                         const LikTable& table,
                                         std::map<NullKey, NullSet>& nullSets,
                                         const std::vector<double>& trialRate, Progress& progress,
                                         const std::string& where) {
  const int count = static_cast<int>(windows.size());
  std::vector<WindowResult> results(windows.size());
  const bool cal = opt.calibrate > 0;
  // Threads beyond the windows and the machine's cores only wait: at most
  // that many are started.
  WorkPool pool(std::min(opt.threads, std::max(count, AvailableCores())));
  auto analyse = [&](int k, bool firstOnly, double threshold) {
    RunOptions run = opt.run;
    if (threshold > 0) run.llrThrd = threshold;
    return AnalyseWindow(s, windows[static_cast<size_t>(k)], table, run, firstOnly,
                         !opt.searchBackground, &pool);
  };
  RunWindows(
      pool, windows,
      [&](int k) { results[static_cast<size_t>(k)] = analyse(k, cal && opt.calibratedThreshold, 0); },
      [&](int done) { progress.Update(where, done, count, "windows"); });
  if (!cal) return results;
  // The null sets of the windows' keys, the new ones simulated in parallel.
  std::vector<NullKey> keys(windows.size());
  std::vector<NullKey> fresh;
  for (size_t k = 0; k < windows.size(); ++k) {
    if (!results[k].ok) continue;
    keys[k] = KeyOf(FactsOf(s, windows[k], results[k].wholeRateInd, opt.history));
    if (!nullSets.count(keys[k]) && std::find(fresh.begin(), fresh.end(), keys[k]) == fresh.end())
      fresh.push_back(keys[k]);
  }
  std::vector<NullSet> simulated = SimulateKeyedNullSets(
      opt, fresh, table, trialRate,
      [&](int done, int total) { progress.Update(where, done, total, "null data sets"); });
  for (size_t f = 0; f < fresh.size(); ++f) nullSets[fresh[f]] = std::move(simulated[f]);
  // The final analyses with calibrated thresholds, and the p-values.
  std::vector<double> first(windows.size(), 0.0);
  for (size_t k = 0; k < windows.size(); ++k) first[k] = results[k].seconds;
  const std::map<NullKey, NullSet>& sets = nullSets;
  if (opt.calibratedThreshold) {
    RunWindows(
        pool, windows,
        [&](int k) {
          if (!results[static_cast<size_t>(k)].ok) return;
          const double t = FprThreshold(sets.at(keys[static_cast<size_t>(k)]), opt.fpr);
          results[static_cast<size_t>(k)] = analyse(k, false, t);
        },
        [&](int done) { progress.Update(where, done, count, "windows at calibrated thresholds"); });
  }
  for (size_t k = 0; k < windows.size(); ++k) {
    WindowResult& r = results[k];
    if (opt.calibratedThreshold) r.seconds += first[k];
    if (!r.ok) continue;
    CalibrateResult(opt, keys[k], sets.at(keys[k]), s, windows[k], trialRate, r);
  }
  return results;
}

// Reads the scan's input, a stretch at a time: the VCF (through vplan), or
// the sequence and locs files as one stretch.
bool ReadInput(const ScanOptions& opt, const VcfRequest& req, const VcfPlan& vplan, int tableHap,
               const StretchDone& done, Error& error) {
  if (opt.sites.empty()) return ReadStretches(req, vplan, done, error);
  Stretch s;
  std::vector<std::string> names;
  if (!ReadLdhatStretch(opt.sites, opt.locs, opt.chrom, tableHap, s, names, error)) return false;
  return done(s, error);
}

// The outputs of a finished scan, its picture and summary.
bool Finish(const ScanOptions& opt, const ScanPlan& plan, const ScanOutput& out,
            std::chrono::steady_clock::time_point t0, int fileHap, double theta, Error& error) {
  if (out.windows.empty())
    return Fail(error, TextError(opt.vcf + ": no usable SNP (no biallelic SNP polymorphic in the samples)"));
  if (!WriteScanOutputs(opt.out, out, error)) return false;
  if (opt.geneticMap) {
    MapFormats formats;
    ParseMapFormats(opt.mapFormat, formats);
    MapNe ne;
    ne.ne = MapNeOf(opt, &ne.from);
    if (!WriteGeneticMap(opt.out, out, formats, ne, error)) return false;
  }
  if (opt.plot) {
    PlotOptions po;
    if (!PlotScanPrefix(opt.out, po, error)) return false;
  }
  if (!opt.quiet)
    PrintSummary(plan, out.results,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                 !opt.sites.empty(), fileHap, theta, plan.history.rfind("0:1 (constant size)", 0) != 0);
  return true;
}

// --merge: the outputs from the plan and every window's result.
bool RunMerge(const ScanOptions& opt, std::chrono::steady_clock::time_point t0, Error& error) {
  std::string text;
  ScanPlan plan;
  if (!ReadText(opt.plan, "plan", text, error) || !ParsePlan(text, opt.plan, plan, error))
    return false;
  if (!CheckOutputs(opt.out, error) || !CheckMapOutputs(opt, error)) return false;
  ScanOutput out;
  out.options = plan.options;
  out.history = plan.history;
  out.tableHistory = plan.tableHistory;
  out.calibrated = plan.options.find(" --calibrate ") != std::string::npos;
  out.windows = plan.windows;
  out.results.resize(plan.windows.size());
  std::vector<bool> seen(plan.windows.size(), false);
  for (const std::string& part : opt.parts) {
    int id = 0;
    WindowResult r;
    if (!ReadText(part, "window result", text, error) || !ParseWindowPart(text, part, id, r, error))
      return false;
    if (id < 1 || id > static_cast<int>(plan.windows.size()))
      return Fail(error, FileError(part, "window " + std::to_string(id) + " is not in the plan " + opt.plan));
    if (seen[static_cast<size_t>(id - 1)])
      return Fail(error, FileError(part, "a second result of window " + std::to_string(id)));
    seen[static_cast<size_t>(id - 1)] = true;
    out.results[static_cast<size_t>(id - 1)] = r;
  }
  for (size_t w = 0; w < seen.size(); ++w)
    if (!seen[w])
      return Fail(error, FileError(opt.plan, "no result of window " + std::to_string(w + 1) + " was given"));
  // The trial rates are fixed settings: the same for every scan.
  out.trialRate = TrialRates();
  return Finish(opt, plan, out, t0, plan.tableHap, plan.theta, error);
}

// The plan of a step that reads windows: read, and checked against the
// options and samples of this run.
bool ReadRunPlan(const ScanOptions& opt, const VcfPlan& vplan, ScanPlan& plan, Error& error) {
  std::string text;
  if (!ReadText(opt.plan, "plan", text, error) || !ParsePlan(text, opt.plan, plan, error))
    return false;
  if (plan.options != ScanOptionsLine(opt))
    return Fail(error, FileError(opt.plan, "the plan was made with other options (" + plan.options + ")"));
  if (plan.history != HistoryLine(opt))
    return Fail(error, FileError(opt.plan, "the plan was made under another size history (" + plan.history + ")"));
  std::string samples;
  for (size_t i = 0; i < vplan.sampleNames.size(); ++i) samples += (i ? "," : "") + vplan.sampleNames[i];
  std::string planned;
  for (size_t i = 0; i < plan.samples.size(); ++i) planned += (i ? "," : "") + plan.samples[i];
  if (opt.sites.empty() && samples != planned)
    return Fail(error, FileError(opt.plan, "the plan was made for other samples"));
  return true;
}

// Window id of the plan, read alone from the input (the VCF through its
// index when it has one) into s, and its plan into w.
bool ReadPlannedWindow(const ScanOptions& opt, const ScanPlan& plan, int id, ScanTables& tables, Stretch& s,
                       WindowPlan& w, Error& error) {
  if (id > static_cast<int>(plan.windows.size()))
    return Fail(error, FileError(opt.plan, "no window " + std::to_string(id) + " (the plan has " +
                                               std::to_string(plan.windows.size()) + ")"));
  w = plan.windows[static_cast<size_t>(id - 1)];
  const StretchPlan& st = plan.stretches[static_cast<size_t>(plan.windowStretch[static_cast<size_t>(id - 1)])];
  const std::string differ = " (was the input changed?)";
  s = Stretch();
  if (!opt.sites.empty()) {
    // The files again, and the same windows of them.
    std::vector<std::string> names;
    if (!ReadLdhatStretch(opt.sites, opt.locs, opt.chrom, tables.numHap(), s, names, error)) return false;
    const std::vector<WindowPlan> ws = PlanWindows(s, st.genotypes, opt, 1, 0.0);
    if (id > static_cast<int>(ws.size()) || ws[static_cast<size_t>(id - 1)].firstBp != w.firstBp ||
        ws[static_cast<size_t>(id - 1)].lastBp != w.lastBp)
      return Fail(error, FileError(opt.sites, "the windows differ from the plan " + opt.plan + differ));
    const int tableHap = w.tableHap;
    w = ws[static_cast<size_t>(id - 1)];
    w.tableHap = tableHap;
    return true;
  }
  // The window's span alone, through the index when there is one.
  VcfRequest req = RequestOf(opt);
  req.regionsFile.clear();
  req.regions = {w.chrom + ":" + std::to_string(w.firstBp) + "-" + std::to_string(w.lastBp)};
  VcfPlan wplan;
  if (!PlanVcf(req, wplan, error)) {
    // No index: the whole file, streamed.
    req.regions.clear();
    if (!PlanVcf(req, wplan, error)) return false;
  }
  bool found = false;
  auto keep = [&](Stretch& got, Error&) {
    if (got.chrom != w.chrom || found) return true;
    // The kept SNPs of the window's span.
    size_t a = 0, b = got.pos.size();
    while (a < got.pos.size() && got.pos[a] < w.firstBp) ++a;
    while (b > a && got.pos[b - 1] > w.lastBp) --b;
    s.chrom = got.chrom;
    s.numSample = got.numSample;
    s.pos.assign(got.pos.begin() + static_cast<long>(a), got.pos.begin() + static_cast<long>(b));
    s.calls.assign(got.calls.begin() + static_cast<long>(a * got.numSample * 2),
                   got.calls.begin() + static_cast<long>(b * got.numSample * 2));
    found = true;
    return true;
  };
  if (!ReadStretches(req, wplan, keep, error)) return false;
  if (!found || static_cast<int>(s.pos.size()) != w.last + 1 || s.pos.front() != w.firstBp ||
      s.pos.back() != w.lastBp) {
    Error e;
    e.file = opt.vcf;
    e.place = w.chrom + ":" + std::to_string(w.firstBp) + "-" + std::to_string(w.lastBp);
    e.join = Error::Join::kColon;
    e.text = "the SNPs differ from the plan " + opt.plan + differ;
    return Fail(error, e);
  }
  s.ploidy = st.ploidy;
  // A diploid sample's lone "." is both its alleles missing.
  DiploidMissingRule(s.calls, s.pos.size(), s.numSample, s.ploidy);
  return true;
}

// The facts file of a window job or a null-set job, checked against this
// run's options.
bool ReadRunFacts(const ScanOptions& opt, FactsTable& facts, Error& error) {
  std::string text;
  if (!ReadText(opt.facts, "facts file", text, error) || !ParseFacts(text, opt.facts, facts, error))
    return false;
  if (facts.options != ScanOptionsLine(opt))
    return Fail(error, FileError(opt.facts, "the facts were found with other options (" + facts.options + ")"));
  return true;
}

// --window with --facts: the window against the null set of its key, read
// from --nulls (simulated once for all the windows that share it), in place
// of simulating its own. The result is the one of a scan in one process.
bool RunWindowWithFacts(const ScanOptions& opt, const Stretch& s, const WindowPlan& w, const LikTable& table,
                        Error& error) {
  std::string text;
  FactsTable facts;
  if (!ReadRunFacts(opt, facts, error)) return false;
  if (w.id > static_cast<int>(facts.rows.size()))
    return Fail(error, FileError(opt.facts, "no window " + std::to_string(w.id) + " (the facts have " +
                                                std::to_string(facts.rows.size()) + ")"));
  const WindowFactsRow& row = facts.rows[static_cast<size_t>(w.id - 1)];
  const std::string differ = ": window " + std::to_string(w.id) + " differs from the facts " + opt.facts +
                             " (was the input changed?)";
  NullSet set;
  if (row.ok) {
    if (opt.nulls.empty())
      return Fail(error, FileError(opt.facts, "window " + std::to_string(w.id) + " needs its null set " + row.key +
                                                  " (--nulls FILE)"));
    NullSetFile file;
    if (!ReadText(opt.nulls, "null set", text, error) || !ParseNullSet(text, opt.nulls, file, error))
      return false;
    if (file.key != row.key)
      return Fail(error, FileError(opt.nulls, "the null set " + file.key + " is not window " +
                                                  std::to_string(w.id) + "'s (" + row.key + ")"));
    if (file.options != ScanOptionsLine(opt))
      return Fail(error,
                  FileError(opt.nulls, "the null set was simulated with other options (" + file.options + ")"));
    set = file.set;
  }
  RunOptions run = opt.run;
  if (row.ok && opt.calibratedThreshold) run.llrThrd = FprThreshold(set, opt.fpr);
  WindowResult r = AnalyseWindow(s, w, table, run, false, !opt.searchBackground);
  const std::string input = opt.vcf.empty() ? opt.sites : opt.vcf;
  if (r.ok != row.ok) return Fail(error, TextError(input + differ));
  if (r.ok) {
    // The facts of the window as read now, with the one-rate fit of this
    // analysis (the fit the search starts from, whatever its threshold).
    const WindowFacts f = FactsOf(s, w, r.wholeRateInd, opt.history);
    const NullKey key = KeyOf(f);
    if (key.Text() != row.key || f.wholeRateInd != row.facts.wholeRateInd || f.sites != row.facts.sites ||
        f.numHap != row.facts.numHap || f.genotypes != row.facts.genotypes)
      return Fail(error, TextError(input + differ));
    CalibrateResult(opt, key, set, s, w, TrialRates(), r);
  }
  const std::string reason = ReplaceFile(opt.out, FormatWindowPart(w.id, r));
  if (!reason.empty()) return Fail(error, FileError(opt.out, "cannot write the window result: " + reason));
  return true;
}

// --window: one window of a plan, read alone from the VCF.
bool RunWindow(const ScanOptions& opt, const VcfPlan& vplan, ScanTables& tables, Error& error) {
  ScanPlan plan;
  if (!ReadRunPlan(opt, vplan, plan, error)) return false;
  Stretch s;
  WindowPlan w;
  if (!ReadPlannedWindow(opt, plan, opt.window, tables, s, w, error)) return false;
  const LikTable* table = tables.For(w.tableHap, error);
  if (!table) return false;
  if (!opt.facts.empty()) return RunWindowWithFacts(opt, s, w, *table, error);
  std::map<NullKey, NullSet> nullSets;
  Progress quiet(false);
  const WindowResult r = AnalyseWindows(opt, s, {w}, *table, nullSets, TrialRates(), quiet,
                                        w.chrom)[0];
  const std::string reason = ReplaceFile(opt.out, FormatWindowPart(w.id, r));
  if (!reason.empty()) return Fail(error, FileError(opt.out, "cannot write the window result: " + reason));
  return true;
}

// With a history file and --mu the table's theta is known: 4 N0 mu (the
// header prints theta to 6 decimals). False, with error, when it differs.
bool TableThetaAgrees(const ScanOptions& opt, const ScanTables& tables, Error& error) {
  const double theta = opt.historyScale.theta_per_site();
  if (theta == 0 || theta_agrees(tables.theta(), theta, 5e-7)) return true;
  std::ostringstream text;
  text << "the table is made for theta " << tables.theta() << " per site, but the size history gives 4 N0 mu = "
       << theta << " (N0 = " << opt.historyScale.n0 << " from " << opt.historyScale.form << ", --mu "
       << opt.historyScale.mu << "); use a table for that theta";
  return Fail(error, FileError(opt.table, text.str()));
}

// --print-history: the history of the options and, with --table, the
// table's, on standard output.
bool PrintHistory(const ScanOptions& opt, Error& error) {
  std::string text = "size history: " + HistoryLine(opt) + "\n";
  if (!opt.table.empty()) {
    ScanTables tables;
    if (!tables.Load(opt.table, error) || !TableThetaAgrees(opt, tables, error)) return false;
    text += "table size history: " + TableHistoryLine(tables.sizesRecorded(), tables.sizes()) + "\n";
  }
  std::cout << text << std::flush;
  return true;
}

// --make-facts: the one-rate fit of every window of the plan (the fit its
// search starts from, as the scan in one process finds it), on opt.threads
// threads, and the facts and key of each window's null set written.
bool RunMakeFacts(const ScanOptions& opt, const VcfPlan& vplan, ScanTables& tables, Error& error) {
  ScanPlan plan;
  if (!ReadRunPlan(opt, vplan, plan, error)) return false;
  const size_t count = plan.windows.size();
  std::vector<Stretch> stretches(count);
  std::vector<WindowPlan> windows(count);
  std::vector<const LikTable*> table(count);
  for (size_t k = 0; k < count; ++k) {
    if (!ReadPlannedWindow(opt, plan, static_cast<int>(k) + 1, tables, stretches[k], windows[k], error))
      return false;
    table[k] = tables.For(windows[k].tableHap, error);
    if (!table[k]) return false;
  }
  FactsTable facts;
  facts.options = plan.options;
  facts.rows.resize(count);
  RunParallel(
      static_cast<int>(count), opt.threads,
      [&](int k) {
        const size_t i = static_cast<size_t>(k);
        const WindowResult r = WindowOneRateFit(stretches[i], windows[i], *table[i], opt.run);
        WindowFactsRow& row = facts.rows[i];
        row.id = windows[i].id;
        row.ok = r.ok;
        if (!r.ok) return;
        row.facts = FactsOf(stretches[i], windows[i], r.wholeRateInd, opt.history);
        row.key = KeyOf(row.facts).Text();
      },
      [](int) {});
  const std::string reason = ReplaceFile(opt.makeFacts, FormatFacts(facts));
  if (!reason.empty()) return Fail(error, FileError(opt.makeFacts, "cannot write the facts: " + reason));
  return true;
}

// --null-set: the null set of a key (as a facts file or a windows table
// gives it), its replicates on opt.threads threads.
bool RunNullSetStep(const ScanOptions& opt, ScanTables& tables, Error& error) {
  NullKey key;
  if (!ParseNullKey(opt.nullSet, key, opt.history) || key.numHap < 2)
    return Fail(error, OptionError("--null-set", opt.nullSet,
                                   "'" + opt.nullSet +
                                       "' is not a null set's key of the size history given (such as "
                                       "n12:hap:s24:l10:r12:m-1)",
                                   Error::Join::kColon));
  const LikTable* table = tables.For(key.numHap, error);
  if (!table) return false;
  NullSetFile out;
  out.key = opt.nullSet;
  out.options = ScanOptionsLine(opt);
  out.set = SimulateKeyedNullSets(opt, {key}, *table, TrialRates(), [](int, int) {})[0];
  const std::string reason = ReplaceFile(opt.out, FormatNullSet(out));
  if (!reason.empty()) return Fail(error, FileError(opt.out, "cannot write the null set: " + reason));
  return true;
}

}  // namespace

bool RunScan(const ScanOptions& opt, Error& error) {
  const auto t0 = std::chrono::steady_clock::now();
  if (opt.printHistory) return PrintHistory(opt, error);
  if (opt.merge) return RunMerge(opt, t0, error);
  if (!opt.nullSet.empty()) {
    ScanTables tables;
    if (!tables.Load(opt.table, error)) return false;
    return RunNullSetStep(opt, tables, error);
  }
  if (opt.listChromosomes) {
    std::vector<std::string> names;
    if (!ListChromosomes(opt.vcf, names, error)) return false;
    for (const std::string& n : names) std::cout << n << "\n";
    std::cout << std::flush;
    return true;
  }
  const VcfRequest req = RequestOf(opt);
  VcfPlan vplan;
  if (opt.sites.empty() && !PlanVcf(req, vplan, error)) return false;
  const bool whole = opt.makePlan.empty() && opt.window == 0 && opt.makeFacts.empty();
  if (whole && (!CheckOutputs(opt.out, error) || !CheckMapOutputs(opt, error))) return false;
  if (whole && !opt.exportDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.exportDir, ec);
    if (ec) return Fail(error, FileError(opt.exportDir, "cannot create the export folder: " + ec.message()));
  }
  ScanTables tables;
  if (!tables.Load(opt.table, error)) return false;
  if (!TableThetaAgrees(opt, tables, error)) return false;
  if (opt.window > 0) return RunWindow(opt, vplan, tables, error);
  if (!opt.makeFacts.empty()) return RunMakeFacts(opt, vplan, tables, error);

  ScanPlan plan;
  plan.options = ScanOptionsLine(opt);
  plan.history = HistoryLine(opt);
  plan.tableHistory = TableHistoryLine(tables.sizesRecorded(), tables.sizes());
  plan.samples = vplan.sampleNames;
  plan.tableHap = tables.numHap();
  plan.theta = tables.theta();
  ScanOutput out;
  out.options = plan.options;
  out.history = plan.history;
  out.tableHistory = plan.tableHistory;
  out.calibrated = opt.calibrate > 0;
  out.trialRate = TrialRates();
  Progress progress(whole && !opt.quiet && ::isatty(2));
  std::set<int> exportedTables;
  std::map<NullKey, NullSet> nullSets;
  // Each stretch as it is read; a failure of the scan's own stops the
  // reading with its record, which vcf_input passes on.
  auto onStretch = [&](Stretch& s, Error& err) {
    StretchPlan st;
    int n = 0;
    if (s.pos.empty()) {
      if (!vplan.regions.empty()) {
        Error e;
        e.file = opt.vcf;
        e.place = Where(vplan, s);
        e.join = Error::Join::kColon;
        e.text = "no usable SNP (no biallelic SNP polymorphic in the samples)";
        return Fail(err, e);
      }
      st.chrom = s.chrom;
      st.from = s.from;
      st.to = s.to;
      st.counts = s.counts;
      st.note = s.chrom + ": no usable SNP, not analysed";
      plan.stretches.push_back(st);
      return true;
    }
    if (!DescribeStretch(opt, vplan, s, st, n, err)) return false;
    const LikTable* table = tables.For(n, err);
    if (!table) return false;
    std::vector<WindowPlan> windows =
        PlanWindows(s, st.genotypes, opt, static_cast<int>(plan.windows.size()) + 1, tables.MbFor(n));
    for (WindowPlan& w : windows) w.tableHap = n;
    plan.stretches.push_back(st);
    for (const WindowPlan& w : windows) {
      plan.windows.push_back(w);
      plan.windowStretch.push_back(static_cast<int>(plan.stretches.size()) - 1);
    }
    if (!whole) return true;
    const std::vector<WindowResult> results =
        AnalyseWindows(opt, s, windows, *table, nullSets, out.trialRate, progress, Where(vplan, s));
    if (!opt.exportDir.empty()) {
      if (exportedTables.insert(n).second) {
        Error textError;
        const std::string text = tables.TextFor(n, textError);
        if (!textError.empty()) return Fail(err, textError);
        const std::string file = opt.exportDir + "/table_n" + std::to_string(n) + ".txt";
        const std::string reason = ReplaceFile(file, text);
        if (!reason.empty()) return Fail(err, FileError(file, "cannot write it: " + reason));
      }
      for (const WindowPlan& w : windows)
        if (!ExportWindow(opt.exportDir, s, w, err)) return false;
    }
    out.windows.insert(out.windows.end(), windows.begin(), windows.end());
    out.results.insert(out.results.end(), results.begin(), results.end());
    return true;
  };
  if (!opt.sites.empty()) {
    // Sample names for messages; the sequences of the file.
    vplan.sampleNames.clear();
  }
  const bool read = ReadInput(opt, req, vplan, tables.numHap(), onStretch, error);
  progress.Clear();
  if (!read) return false;
  if (!whole) {
    if (plan.windows.empty())
      return Fail(error, TextError(opt.vcf + ": no usable SNP (no biallelic SNP polymorphic in the samples)"));
    const std::string reason = ReplaceFile(opt.makePlan, FormatPlan(plan));
    if (!reason.empty()) return Fail(error, FileError(opt.makePlan, "cannot write the plan: " + reason));
    return true;
  }
  if (!opt.exportDir.empty() && !ExportList(opt, plan, error)) return false;
  return Finish(opt, plan, out, t0, tables.numHap(), tables.theta(), error);
}

}  // namespace qz
