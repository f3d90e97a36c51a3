/*
 * Turns the size-history options of a command line into one relative history with its absolute
 * scale, and settles theta from the two. The option table fills a HistoryArgs, resolve_history
 * checks which options go together and reads the single form given, and the GivenHistory it
 * returns is what theta_under_history and describe_history work from. N0 is set by the file forms
 * alone, so 4 N0 mu is known only when a file and --mu come together.
 */
#include "history_options.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "fail.h"
#include "parse_util.h"

namespace qz {

std::vector<ToolOption> history_tool_options(HistoryArgs& a) {
  std::vector<ToolOption> options = {
      TextOption({"--sizes"}, "HISTORY", a.sizes)
          .Help("piecewise-constant population size history, START:SIZE,... e.g. 0:1,0.05:0.1,0.2:2: from "
                "time START (units of 2N0 generations of the present size, backwards) the size relative to N0 "
                "is SIZE until the next START; the first START is 0")
          .Default("0:1"),
      TextOption({"--smcpp-csv"}, "FILE", a.smcppCsv)
          .Help("the history in the CSV of smc++ plot -c (x generations, y effective size); --smcpp-label "
                "NAME chooses the curve (LABEL, or LABEL:PLOT_NUM) when the file holds several"),
      TextOption({"--smcpp-label"}, "NAME", a.smcppLabel),
      TextOption({"--msmc"}, "FILE", a.msmc)
          .Help("the history in an MSMC/MSMC2 *.final.txt (lambda or lambda_00); needs --mu"),
      TextOption({"--sizes-file"}, "FILE", a.sizesFile)
          .Help("the history as lines 'generations size' (size in individuals; '#' comments, an optional "
                "header line)"),
      RealOption({"--generation-time"}, "G", a.generationTime)
          .Above(0)
          .Outside("--generation-time must be a positive number, not '{}'")
          .Help("years a generation: the times of --smcpp-csv or --sizes-file are in years"),
      RealOption({"--mu"}, "MU", a.mu)
          .Above(0)
          .Outside("--mu must be a positive number, not '{}'")
          .Help("mutation rate per site and generation; with a history file theta per site is 4 N0 MU (N0: "
                "the present size) and a theta that differs from it by over 1% is refused"),
  };
  for (ToolOption& o : options) o.Group("history");
  return options;
}

// Presence is judged by value: empty text or a number that is not above 0 counts as not given. The
// checks on combinations run before a file is opened, so a wrong mix of options is reported even
// when the file does not exist.
GivenHistory resolve_history(const HistoryArgs& a) {
  GivenHistory g;
  std::string forms;
  int count = 0;
  // Gathers each form given into the text of the refusal, so --sizes with --msmc yields "--sizes,
  // --msmc". The scale's form is overwritten on each call and names the one form only once count
  // is known to be at most 1.
  auto note = [&](bool given, const char* name) {
    if (!given) return;
    forms += (forms.empty() ? "" : ", ") + std::string(name);
    g.scale.form = name;
    ++count;
  };
  note(!a.sizes.empty(), "--sizes");
  note(!a.smcppCsv.empty(), "--smcpp-csv");
  note(!a.msmc.empty(), "--msmc");
  note(!a.sizesFile.empty(), "--sizes-file");
  if (count > 1) fail("give one size history, not " + forms);
  const std::string& form = g.scale.form;
  if (!a.smcppLabel.empty() && form != "--smcpp-csv")
    fail(OptionError("--smcpp-label", a.smcppLabel, "--smcpp-label goes with --smcpp-csv FILE"));
  if (a.generationTime > 0 && form != "--smcpp-csv" && form != "--sizes-file")
    fail(OptionError("--generation-time", "",
                     "--generation-time goes with --smcpp-csv or --sizes-file (MSMC's times are generations once "
                     "divided by --mu)"));
  // An empty form is refused too: without a file there is no N0 for mu to be multiplied with.
  if (a.mu > 0 && (form.empty() || form == "--sizes"))
    fail(OptionError("--mu", "",
                     "--mu goes with a history file (--smcpp-csv, --msmc or --sizes-file), whose sizes are in "
                     "individuals"));
  // MSMC output is scaled by the mutation rate, so its times and sizes cannot be converted without
  // mu. For the other files mu is optional and serves only to derive theta.
  if (form == "--msmc" && !(a.mu > 0))
    fail(OptionError("--msmc", a.msmc, "--msmc needs --mu MU, the mutation rate per site and generation"));
  g.scale.mu = a.mu;
  g.scale.generationTime = a.generationTime;
  g.scale.curve = a.smcppLabel;
  if (form.empty()) return g;
  if (form == "--sizes") {
    // These sizes are relative already; n0 stays 0, which later marks the absolute scale as
    // unknown.
    g.history = parse_size_history(a.sizes, "--sizes");
    return g;
  }
  // Only the three file forms get this far, so the last arm can only be --sizes-file.
  const std::string& file = form == "--smcpp-csv" ? a.smcppCsv : form == "--msmc" ? a.msmc : a.sizesFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Error e = FileError(file, "cannot open the size history (" + form + ")");
    e.place = form;  // the option, named in the text
    e.join = Error::Join::kInText;
    fail(e);
  }
  if (form == "--smcpp-csv")
    g.history = read_smcpp_csv(in, file, a.smcppLabel, a.generationTime, &g.scale.n0);
  else if (form == "--msmc")
    g.history = read_msmc(in, file, a.mu, &g.scale.n0);
  else
    g.history = read_sizes_file(in, file, a.generationTime, &g.scale.n0);
  // A read error can look like the end of the file to a parser, so the stream is tested after
  // parsing; otherwise a history cut short could be accepted.
  if (in.bad()) fail(FileError(file, "cannot read the size history"));
  return g;
}

namespace {

// For derived values, whose further digits would only be noise in a message: 0.00041234567 becomes
// 0.000412346.
std::string six_digits(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

}  // namespace

// The allowance is 1 % of the larger magnitude plus rounding, so the order of a and b does not
// matter and two zeros agree. For 1 and 1.02 the difference 0.02 exceeds 0.0102, so they disagree;
// 1 and 1.005 agree.
bool theta_agrees(double a, double b, double rounding) {
  return std::fabs(a - b) <= 0.01 * std::max(std::fabs(a), std::fabs(b)) + rounding;
}

double theta_under_history(const GivenHistory& g, bool thetaGiven, double theta, double unitSites,
                           const std::string& option) {
  const double derived = g.scale.theta_per_site() * unitSites;
  // Zero means N0 or mu is unknown. The caller's theta then passes through even if thetaGiven is
  // false, so a default set by the caller survives.
  if (derived == 0) return theta;
  if (!thetaGiven) return derived;
  if (!theta_agrees(theta, derived))
    fail(OptionError(option, format_number(theta),
                     option + " " + format_number(theta) + " disagrees with 4 N0 mu = " + six_digits(derived) +
                         " of the size history (" + g.scale.form + " gives N0 = " + six_digits(g.scale.n0) +
                         ", --mu " + format_number(g.scale.mu) + "); leave " + option + " out to use it"));
  // Returns the given number, not the derived one, although they may differ by up to 1 %.
  return theta;
}


std::string describe_history(const GivenHistory& g) {
  std::string s = g.history.text();
  s += g.history.constant() ? " (constant size)"
                            : " (START:SIZE, START in 2N0 generations back, SIZE relative to N0)";
  // Without N0 the line ends here, which is why a constant history from --sizes reads like the
  // default one.
  if (g.scale.n0 > 0) {
    s += "; from " + g.scale.form + (g.scale.curve.empty() ? "" : " curve " + g.scale.curve) + ": N0 = " +
         six_digits(g.scale.n0);
    if (g.scale.generationTime > 0) s += ", " + format_number(g.scale.generationTime) + " years a generation";
    if (g.scale.mu > 0)
      s += ", mu = " + format_number(g.scale.mu) + ", theta = 4 N0 mu = " + six_digits(g.scale.theta_per_site()) +
           " per site";
  }
  return s;
}

}  // namespace qz
