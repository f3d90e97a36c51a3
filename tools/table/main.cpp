// quenzar-table: writes a two-locus likelihood lookup table, computed
// exactly from the model (--compute), derived exactly from a table for more
// haplotypes (--from) or estimated by Monte Carlo over two-locus genealogies
// (--simulate).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "cli_util.h"
#include "fail.h"
#include "history_options.h"
#include "lk_table.h"
#include "mc_report.h"
#include "parse_util.h"
#include "sim_output.h"
#include "size_history.h"
#include "table_compute.h"
#include "table_derive.h"
#include "two_locus_mc.h"

namespace {

// Prints "quenzar-table: ..." progress on standard error, rewritten in
// place about once a second, while a computation runs; only on a terminal.
class ProgressLine {
 public:
  // Starts the printing thread only if standard error is a terminal, so redirected output gets no
  // rewritten lines. The thread starts in the body, after every member it reads, stop_ included,
  // has been initialized.
  explicit ProgressLine(const qz::ComputeProgress& p) : p_(p), on_(isatty(2) != 0) {
    if (on_) thread_ = std::thread([this]() { loop(); });
  }
  // Joining is required because destroying a std::thread that is still joinable ends the program.
  // It also comes before the wipe, since loop() may print once more after stop_ is set. The
  // destructor runs as well when an exception unwinds the scope.
  ~ProgressLine() {
    if (!on_) return;
    stop_ = true;
    thread_.join();
    // The first \r returns to the start of the line, 78 blanks cover the progress text, and the
    // second \r leaves the cursor where the next message can begin.
    std::fprintf(stderr, "\r%-78s\r", "");
  }

 private:
  void loop() {
    auto t0 = std::chrono::steady_clock::now();
    while (!stop_) {
      // The one-second wait is cut into ten sleeps of 100 ms that each look at stop_, so the
      // destructor waits about 0.1 s for the thread rather than a whole second.
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::fprintf(stderr, "\rquenzar-table: pass %d: moments %zu/%zu rates, rows %zu/%zu, %.0f s ", p_.pass.load(),
                   p_.ratesDone.load(), p_.rates, p_.rowsDone.load(), p_.rows, s);
      std::fflush(stderr);
    }
  }
  // Held by reference and read from the other thread, so the progress object must outlive this
  // one; run() declares it in the enclosing scope for that reason.
  const qz::ComputeProgress& p_;
  bool on_;
  // Atomic because the destructor sets it in one thread while loop() polls it in another.
  std::atomic<bool> stop_{false};
  // Stays empty, with nothing to join, when on_ is false.
  std::thread thread_;
};

// Reads the options, settles history and theta, lets exactly one of the three modes fill the
// table, and writes it at the end. Returns the status set by ReadOptions when that call ends the
// run, otherwise 0; bad input goes through qz::fail.
int run(int argc, char** argv) {
  // An empty string means the option was not given: an empty out is refused below, an empty report
  // writes no report, and a non-empty from marks the --from mode.
  std::string from, out, report, checkpoint;
  qz::HistoryArgs historyArgs;
  // Tells a --theta typed by the user from the default, even when both are 0.001. A typed value
  // has to agree with a history file's 4 N0 mu, while the default gives way to it.
  bool thetaGiven = false;
  bool simulate = false, compute = false, reference = false;
  long long n = 0, rates = 100, genealogies = 20000, decimals = 2, precision = 0;
  // hardware_concurrency() may return 0 when the count is unknown; the maximum keeps at least one
  // worker.
  long long threads = std::max(1LL, static_cast<long long>(std::thread::hardware_concurrency()));
  double theta = 0.001, maxRate = 101.0, minEss = 100;
  uint64_t seed = 1;
  int status = 0;
  // What --from refuses of the other modes' options.
  const std::string fromKeeps =
      " belongs to --compute and --simulate (--from keeps the history and theta of its table)";
  // These names must match the strings given to Selects() below, because the mode-specific checks
  // refer to modes by name.
  const std::vector<std::string> made = {"compute", "simulate"};  // the modes that make a table's values
  qz::OptionTable tab;
  tab.oneMode = "give exactly one of --compute, --from TABLE and --simulate";
  tab.head =
      "usage: quenzar-table --compute -n N -o OUT [options]\n"
      "       quenzar-table --from TABLE -n N -o OUT [--decimals D]\n"
      "       quenzar-table --simulate -n N -o OUT [options]\n"
      "\n"
      "Writes a two-locus likelihood lookup table for N haplotypes: one row per\n"
      "canonical configuration of two SNPs (counts printed as c00 c10 c01 c11),\n"
      "holding the log-probability of one particular sample with those counts\n"
      "at each rate of a uniform grid of population recombination rates.\n"
      "\n";
  tab.column = 19;
  tab.options = {
      qz::FlagOption({"--compute"}, compute)
          .Selects("compute")
          .Left("--compute")
          .Help("compute the table exactly from the model (2 to 200 haplotypes): moments of allele signs over "
                "pairs of subsets, from a recursion on the ancestral material with an odd number of marked "
                "leaves (about n^3/12 states), inverted in fixed-point arithmetic wide enough for the "
                "inversion's cancellation. At 100 rates on 15 cores 20 haplotypes take 0.1 s, 50 take 3 s, "
                "100 about 4 minutes (650 MB); a size history costs more (see tools/README)."),
      qz::TextOption({"--from"}, "TABLE", from)
          .Selects("from")
          .Help("derive the table exactly from TABLE, made for more haplotypes: each step sums the "
                "probabilities of the four ways to add one haplotype; the grid and theta are TABLE's."),
      qz::FlagOption({"--simulate"}, simulate)
          .Selects("simulate")
          .Help("estimate the table by Monte Carlo over two-locus genealogies with recombination, exact "
                "two-allele mutation probabilities on the two marginal trees. Meant for small samples, about "
                "12 haplotypes or fewer (at most 20): rows of larger samples rest on rare tree shapes and need "
                "very many genealogies."),
      qz::Section("\noptions of --compute and --simulate:"),
      qz::RealOption({"--theta"}, "T",
                     [&](double v) {
                       theta = v;
                       thetaGiven = true;
                     })
          .In(made, "--theta" + fromKeeps)
          .Help("mutation rate per site")
          .Default("0.001; with a history file and --mu, 4 N0 mu"),
      qz::IntOption({"--rates"}, "K", rates)
          .RangeIn(made, qz::NumberRange().Min(2).Max(10000))
          .Help("number of grid rates")
          .Default("100"),
      qz::RealOption({"--max-rate"}, "R", maxRate)
          .RangeIn({"compute"}, qz::NumberRange().Above(0).Max(1e5))
          .RangeIn({"simulate"}, qz::NumberRange().Above(0), "--max-rate must be positive")
          .Help("largest grid rate")
          .Default("101.0"),
      qz::IntOption({"--threads"}, "T", threads)
          .RangeIn(made, qz::NumberRange().Min(1))
          .Help("worker threads; does not change the result")
          .Default("all cores"),
      qz::Note("  the size history (the table records it; see tools/README.md):\n"),
  };
  // The history options go in here, between the first part of the list and the later sections, so
  // that they directly follow the note that introduces them.
  for (qz::ToolOption& o : qz::history_tool_options(historyArgs)) tab.options.push_back(o);
  const std::vector<qz::ToolOption> more = {
      qz::Section("options of --compute:"),
      qz::TextOption({"--checkpoint"}, "DIR", checkpoint)
          .In({"compute"}, "--checkpoint belongs to --compute")
          .Help("keep finished work in DIR (created if needed) and take it up again when the same command is "
                "run after a stop"),
      qz::IntOption({"--precision"}, "B", precision)
          .Unset(0)
          .In({"compute"}, "--precision belongs to --compute")
          .RangeIn({"compute"}, qz::NumberRange().Min(64).Max(4096))
          .Help("fixed-point bits (default: chosen from N and theta, raised automatically when a result would "
                "keep fewer than 24 significant bits)"),
      // Not in the usage: --compute by the earlier, slower implementation,
      // kept to check the fast one against (bench/table_compute.sh).
      qz::FlagOption({"--reference-method"}, reference)
          .In({"compute"}, "--reference-method belongs to --compute")
          .Hidden(),
      qz::Section("options of --simulate:"),
      qz::IntOption({"--genealogies"}, "G", genealogies)
          .RangeIn({"simulate"}, qz::NumberRange().Min(2))
          .Help("genealogies per rate")
          .Default("20000"),
      qz::SeedOption({"--seed"}, "S", seed).Help("seed; the same seed gives the same table").Default("1"),
      qz::TextOption({"--report"}, "FILE", report)
          .In({"simulate"}, "--report belongs to --simulate")
          .Help("write the Monte Carlo report: genealogies per rate and, per row, the effective number of "
                "genealogies and the standard error of every log-likelihood"),
      qz::RealOption({"--min-ess"}, "E", minEss)
          .RangeIn({"simulate"}, qz::NumberRange().Min(0))
          .Help("rows whose effective number of genealogies falls below E at some rate are flagged as weak")
          .Default("100"),
      qz::Section("common options:"),
      qz::IntOption({"-n"}, "N", n)
          .Min(2)
          .Outside("-n must be given as a number of haplotypes >= 2")
          .Required("-n must be given as a number of haplotypes >= 2")
          .RangeIn({"compute"}, qz::NumberRange().Max(qz::kMaxComputeHap),
                   "-n: --compute handles at most " + std::to_string(qz::kMaxComputeHap) + " haplotypes")
          .RangeIn({"simulate"}, qz::NumberRange().Max(qz::kMaxSimulateHap),
                   "--simulate handles at most " + std::to_string(qz::kMaxSimulateHap) +
                       " haplotypes; use --from for more")
          .Help("haplotypes of the table"),
      qz::TextOption({"-o"}, "OUT", out).Help("output table file"),
      qz::IntOption({"--decimals"}, "D", decimals)
          .Min(0)
          .Max(12)
          .Help("decimals of the log-likelihoods")
          .Default("2, as the published tables"),
  };
  tab.options.insert(tab.options.end(), more.begin(), more.end());
  // Gives each option without a group one of three: the mode switches get "mode", then -n, -o and
  // --decimals get "output", and the rest, such as --seed, get "method". Sections and notes are
  // skipped, and a group already set is kept.
  for (qz::ToolOption& o : tab.options) {
    if (!o.isOption()) continue;
    const std::string& name = o.names[0];
    o.Group(o.group.empty() ? (name == "--compute" || name == "--from" || name == "--simulate" ? "mode"
                               : name == "-n" || name == "-o" || name == "--decimals"       ? "output"
                                                                                            : "method")
                            : o.group);
  }
  // The modes, the options each takes and their ranges are checked here.
  if (!qz::ReadOptions(tab, argc, argv, 1, status)) return status;
  // Checked before any table is read or computed, so a forgotten -o does not cost a long run.
  if (out.empty()) qz::fail("-o OUT is required");
  const qz::GivenHistory given = qz::resolve_history(historyArgs);
  // --from takes its history from the source table, so a history option or --mu is refused rather
  // than ignored. The message names the history option if there was one, otherwise --mu.
  if (!from.empty() && (!given.scale.form.empty() || historyArgs.mu > 0))
    qz::fail((!given.scale.form.empty() ? given.scale.form : std::string("--mu")) + fromKeeps);
  const qz::SizeHistory sizes = given.history;
  // Without --theta, a history file with --mu supplies the value. With both, they must agree, and
  // the typed value is the one kept: 0.001005 is accepted beside 0.001 and recorded in the table,
  // while 0.002 is refused.
  theta = qz::theta_under_history(given, thetaGiven, theta, 1, "--theta");
  // Lets the range errors below name where theta came from. With N0 = 100 and --mu 0.01, theta is
  // 4 and the message blames the size history, not a --theta the user never typed.
  const std::string thetaWhat = !thetaGiven && given.scale.theta_per_site() > 0
                                    ? "theta = 4 N0 mu of the size history (" + qz::format_number(theta) + ")"
                                    : std::string("--theta");

  qz::LdhatTable table;
  // The option table has already made sure that one mode was chosen, so the last branch can take
  // --simulate for granted.
  if (compute) {
    // The range is tested here and not in the option table because theta may come from the
    // history. Written as a negation, the test also refuses NaN.
    if (!(theta > 0 && theta < 1)) qz::fail(thetaWhat + " must lie in (0, 1)");
    qz::ComputeOptions co;
    co.numHap = static_cast<int>(n);
    co.theta = theta;
    co.rates = qz::uniform_rate_grid(static_cast<int>(rates), maxRate);
    co.sizes = sizes;
    co.threads = static_cast<int>(threads);
    co.checkpointDir = checkpoint;
    // 0 stands for "not given" and leaves the choice of width to the computation; typed values
    // have been held to 64..4096.
    co.precisionBits = static_cast<int>(precision);
    co.reference = reference;
    qz::ComputeInfo info;
    qz::ComputeProgress progress;
    auto t0 = std::chrono::steady_clock::now();
    {
      // The inner block ends the progress line as soon as the computation does, so it is wiped
      // before the summary is printed.
      ProgressLine line(progress);
      table = qz::compute_table(co, &info, &progress);
    }
    // Puts the history into the table so that the written file records it and a later --from can
    // carry it on.
    table.sizes = sizes;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // This is an estimate worked out from the run's parameters, not memory measured during the
    // run.
    qz::ComputeSize size = qz::compute_size(co.numHap, theta, co.rates.size(), co.threads, co.reference);
    char secText[32];
    std::snprintf(secText, sizeof secText, "%.1f", secs);
    // The margin is cut down to a whole number, so "at least" still holds: 30.9 bits are reported
    // as 30.
    std::cout << "quenzar-table: computed " << n << " haplotypes (" << table.num_rows() << " rows, " << rates
              << " rates" << (sizes.constant() ? "" : ", size history " + sizes.text()) << ") in " << secText
              << " s (memory estimate " << size.bytes / 1000000 << " MB); " << info.parityStates << " parity states, " << info.momentsPerRate << " moments per rate, "
              << info.precisionBits << "-bit fixed point, at least " << static_cast<int>(info.marginBits)
              << " significant bits in every value";
    if (info.resumedRates + info.resumedRows > 0)
      std::cout << "; resumed " << info.resumedRates << " rates and " << info.resumedRows << " rows from "
                << checkpoint;
    std::cout << "\n";
  } else if (!from.empty()) {
    qz::LdhatTable src = qz::read_lk_table_file(from);
    // Derivation only goes down in haplotypes. An n equal to the source's passes this test.
    if (n > src.numHap())
      qz::fail(qz::OptionError("-n", std::to_string(n),
                               "-n " + std::to_string(n) + " is larger than the " + std::to_string(src.numHap()) +
                                   " haplotypes of " + from));
    table = qz::derive_table(src, static_cast<int>(n));
    std::cout << "quenzar-table: derived " << n << " haplotypes from " << src.numHap() << " (" << table.num_rows()
              << " rows, " << table.num_rate() << " rates"
              << (table.sizes.constant() ? "" : ", size history " + table.sizes.text()) << ")\n";
  } else {
    if (!(theta > 0 && theta < 1)) qz::fail(thetaWhat + " must lie in (0, 1)");
    // Only a note, and the run goes on; the hard limit, kMaxSimulateHap, was enforced with the
    // options.
    if (n > 12) std::cerr << "quenzar-table: note: --simulate is meant for about 12 haplotypes or fewer\n";
    qz::McOptions mo;
    mo.numHap = static_cast<int>(n);
    mo.theta = theta;
    mo.rates = qz::uniform_rate_grid(static_cast<int>(rates), maxRate);
    mo.genealogies = genealogies;
    mo.seed = seed;
    mo.threads = static_cast<int>(threads);
    mo.sizes = sizes;
    qz::McTable mc = qz::simulate_table(mo);
    std::vector<int> weak = qz::weak_rows(mc, minEss);
    // Sorted as a copy, because the report below still needs mc.seLog in its own order.
    std::vector<double> se = mc.seLog;
    std::sort(se.begin(), se.end());
    // The quantiles are picked by index without interpolation: of 200 sorted values the median is
    // se[100] and the 95th percentile se[190]. Both indices stay below the size for any non-empty
    // vector.
    std::cout << "quenzar-table: simulated " << n << " haplotypes, " << genealogies << " genealogies at each of "
              << rates << " rates; standard error of the log-likelihoods: median " << se[se.size() / 2]
              << ", 95th percentile " << se[se.size() * 95 / 100] << "; " << weak.size() << " of "
              << mc.table.num_rows() << " rows rest on fewer than " << minEss
              << " effective genealogies at some rate\n";
    // At most ten weak rows are listed; the summary above gives their full number.
    for (size_t i = 0; i < weak.size() && i < 10; ++i) {
      const qz::Config c = mc.table.config(static_cast<size_t>(weak[i]));
      // Indices count from 0, while rows in a table file are numbered from 1, hence the + 1.
      std::cout << "  weak row " << weak[i] + 1 << ": " << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << "\n";
    }
    // The report has to be written before mc.table is moved away below, since it is made from the
    // whole of mc.
    if (!report.empty()) {
      std::ostringstream rep;
      qz::write_mc_report(rep, mc, minEss, seed);
      qz::write_text_file(report, rep.str());
    }
    table = std::move(mc.table);
    table.sizes = sizes;
  }
  // The only place the table is written, reached after its mode has succeeded, so a run that fails
  // earlier leaves an existing output file as it was.
  qz::write_lk_table_file(out, table, static_cast<int>(decimals));
  return 0;
}

}  // namespace

// ToolMain runs the program under its name; a failure inside run() ends as one "quenzar-table:
// ..." line on standard error and exit status 1.
int main(int argc, char** argv) {
  return qz::ToolMain("quenzar-table", [&]() { return run(argc, argv); });
}
