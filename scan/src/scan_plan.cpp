#include "scan_plan.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace qz {

namespace {

// Doubles as text that reads back to the same value.
std::string Exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string OrDot(const std::string& s) { return s.empty() ? "." : s; }
std::string FromDot(const std::string& s) { return s == "." ? "" : s; }

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

bool ToLong(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ToInt(const std::string& s, int& v) {
  long long x = 0;
  if (!ToLong(s, x) || x < -2147483647LL || x > 2147483647LL) return false;
  v = static_cast<int>(x);
  return true;
}

bool ToDouble(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

const char* const kWindowHeader =
    "window\tchrom\tfirst_bp\tlast_bp\tcore_from\tcore_to\trecords\tkept\tselected\tsamples\tmode\t"
    "table_hap\tmem_mb\tnext_gap\tstretch";

}  // namespace

std::string FormatPlan(const ScanPlan& plan) {
  std::string s = "#quenzar-scan plan\n#options\t" + plan.options + "\n#history\t" + plan.history +
                  "\n#table_history\t" + plan.tableHistory + "\n#samples\t";
  for (size_t i = 0; i < plan.samples.size(); ++i) s += (i ? "," : "") + plan.samples[i];
  s += "\n";
  if (plan.tableHap > 0)
    s += "#table\t" + std::to_string(plan.tableHap) + "\t" + ShortestDouble(plan.theta) + "\n";
  for (size_t k = 0; k < plan.stretches.size(); ++k) {
    const StretchPlan& st = plan.stretches[k];
    std::string ploidy, skipped;
    for (size_t i = 0; i < st.ploidy.size(); ++i) ploidy += (i ? "," : "") + std::to_string(st.ploidy[i]);
    for (int r = 0; r < kNumSkip; ++r) skipped += (r ? "," : "") + std::to_string(st.counts.skipped[r]);
    s += "#stretch\t" + std::to_string(k) + "\t" + st.chrom + "\t" + std::to_string(st.from) + "\t" +
         std::to_string(st.to) + "\t" + (st.genotypes ? "genotypes" : "haplotypes") + "\t" +
         OrDot(ploidy) + "\t" + std::to_string(st.counts.read) + "\t" +
         std::to_string(st.counts.kept) + "\t" + skipped + "\t" + OrDot(st.note) + "\n";
  }
  s += std::string(kWindowHeader) + "\n";
  for (size_t w = 0; w < plan.windows.size(); ++w) {
    const WindowPlan& p = plan.windows[w];
    char mem[32];
    std::snprintf(mem, sizeof mem, "%.0f", p.memMb);
    s += std::to_string(p.id) + "\t" + p.chrom + "\t" + std::to_string(p.firstBp) + "\t" +
         std::to_string(p.lastBp) + "\t" + std::to_string(p.coreFrom) + "\t" +
         std::to_string(p.coreTo) + "\t" + std::to_string(p.records) + "\t" +
         std::to_string(p.last - p.first + 1) + "\t" + std::to_string(p.selected) + "\t" +
         std::to_string(p.samples) + "\t" + (p.genotypes ? "genotypes" : "haplotypes") + "\t" +
         std::to_string(p.tableHap) + "\t" + mem + "\t" + OrDot(p.nextGap) + "\t" +
         std::to_string(plan.windowStretch[w]) + "\n";
  }
  return s;
}

bool ParsePlan(const std::string& text, const std::string& file, ScanPlan& plan,
               std::string& error) {
  plan = ScanPlan();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto bad = [&](const std::string& what) {
    error = file + ": line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  if (!std::getline(in, line) || line != "#quenzar-scan plan") {
    error = file + ": not a quenzar-scan plan";
    return false;
  }
  ++lineNo;
  bool header = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> f = Split(line, '\t');
    if (f[0] == "#options" && f.size() == 2) {
      plan.options = f[1];
    } else if (f[0] == "#history" && f.size() == 2) {
      plan.history = f[1];
    } else if (f[0] == "#table_history" && f.size() == 2) {
      plan.tableHistory = f[1];
    } else if (f[0] == "#samples" && f.size() == 2) {
      plan.samples = f[1].empty() ? std::vector<std::string>() : Split(f[1], ',');
    } else if (f[0] == "#table") {
      if (f.size() != 3 || !ToInt(f[1], plan.tableHap) || plan.tableHap < 1 || !ToDouble(f[2], plan.theta) ||
          plan.theta < 0)
        return bad("a table line needs the table's haplotypes and theta");
    } else if (f[0] == "#stretch") {
      if (f.size() != 11) return bad("a stretch line needs 11 fields");
      StretchPlan st;
      int index = 0;
      std::vector<std::string> skipped = Split(f[9], ',');
      if (!ToInt(f[1], index) || index != static_cast<int>(plan.stretches.size()) ||
          !ToLong(f[3], st.from) || !ToLong(f[4], st.to) || !ToLong(f[7], st.counts.read) ||
          !ToLong(f[8], st.counts.kept) || skipped.size() != kNumSkip ||
          (f[5] != "genotypes" && f[5] != "haplotypes"))
        return bad("a stretch line cannot be read");
      st.chrom = f[2];
      st.genotypes = f[5] == "genotypes";
      for (const std::string& p : FromDot(f[6]).empty() ? std::vector<std::string>() : Split(f[6], ',')) {
        int v = 0;
        if (!ToInt(p, v) || (v != 1 && v != 2)) return bad("a ploidy must be 1 or 2");
        st.ploidy.push_back(v);
      }
      for (int r = 0; r < kNumSkip; ++r)
        if (!ToLong(skipped[static_cast<size_t>(r)], st.counts.skipped[r])) return bad("a count cannot be read");
      st.note = FromDot(f[10]);
      plan.stretches.push_back(st);
    } else if (line == kWindowHeader) {
      header = true;
    } else if (header) {
      if (f.size() != 15) return bad("a window line needs 15 fields");
      WindowPlan w;
      int kept = 0, stretch = 0;
      double mem = 0;
      if (!ToInt(f[0], w.id) || !ToLong(f[2], w.firstBp) || !ToLong(f[3], w.lastBp) ||
          !ToLong(f[4], w.coreFrom) || !ToLong(f[5], w.coreTo) || !ToLong(f[6], w.records) ||
          !ToInt(f[7], kept) || kept < 1 || !ToInt(f[8], w.selected) || !ToInt(f[9], w.samples) ||
          (f[10] != "genotypes" && f[10] != "haplotypes") || !ToInt(f[11], w.tableHap) ||
          !ToDouble(f[12], mem) || !ToInt(f[14], stretch) || stretch < 0 ||
          stretch >= static_cast<int>(plan.stretches.size()) ||
          w.id != static_cast<int>(plan.windows.size()) + 1)
        return bad("a window line cannot be read");
      w.chrom = f[1];
      w.first = 0;
      w.last = kept - 1;
      w.genotypes = f[10] == "genotypes";
      w.memMb = mem;
      w.nextGap = FromDot(f[13]);
      plan.windows.push_back(w);
      plan.windowStretch.push_back(stretch);
    } else {
      return bad("unexpected line");
    }
  }
  if (!header) {
    error = file + ": the plan has no window table";
    return false;
  }
  return true;
}

std::string FormatWindowPart(int id, const WindowResult& r) {
  std::string s = "#quenzar-scan window\t" + std::to_string(id) + "\n";
  s += std::string("status\t") + (r.ok ? "ok" : "failed") + "\n";
  s += "reason\t" + OrDot(r.reason) + "\n";
  s += "selected\t" + std::to_string(r.selected) + "\n";
  s += "background\t" + std::to_string(r.bkRateInd) + "\n";
  s += "whole\t" + std::to_string(r.wholeRateInd) + "\n";
  s += "seconds\t" + Exact(r.seconds) + "\n";
  if (r.calibrated)
    s += "calibration\t" + OrDot(r.cal.nullKey) + "\t" + std::to_string(r.cal.numNull) + "\t" +
         Exact(r.cal.q50) + "\t" + Exact(r.cal.q95) + "\t" + Exact(r.cal.q99) + "\t" +
         Exact(r.cal.threshold) + "\t" + Exact(r.cal.fprThreshold) + "\n";
  if (r.calibrated) {
    const ModelCheck& c = r.cal.check;
    s += "check\t" + Exact(r.cal.nullRate);
    for (double v : {c.tajimaD, c.tajimaLo, c.tajimaHi, c.singletons, c.singletonsLo, c.singletonsHi,
                     c.fit, c.fitLo, c.fitHi})
      s += "\t" + Exact(v);
    s += std::string("\t") + (c.outD ? "1" : "0") + "\t" + (c.outSingletons ? "1" : "0") + "\t" +
         (c.outFit ? "1" : "0") + "\n";
  }
  auto call = [](const char* tag, const WindowCall& c) {
    return std::string(tag) + "\t" + std::to_string(c.start) + "\t" + std::to_string(c.end) + "\t" +
           std::to_string(c.rateInd) + "\t" + Exact(c.gain) + "\t" + (c.owned ? "1" : "0") + "\t" +
           Exact(c.pValue) + "\n";
  };
  if (r.haveFirstBest) s += call("first", r.firstBest);
  for (const WindowCall& c : r.calls) s += call("call", c);
  s += "snps\t";
  for (size_t k = 0; k < r.mapSnps.size(); ++k) s += (k ? "," : "") + std::to_string(r.mapSnps[k]);
  s += "\n";
  return s;
}

bool ParseWindowPart(const std::string& text, const std::string& file, int& id, WindowResult& r,
                     std::string& error) {
  r = WindowResult();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto bad = [&](const std::string& what) {
    error = file + ": line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  ++lineNo;
  if (!std::getline(in, line)) {
    error = file + ": not a quenzar-scan window result";
    return false;
  }
  std::vector<std::string> head = Split(line, '\t');
  if (head.size() != 2 || head[0] != "#quenzar-scan window" || !ToInt(head[1], id)) {
    error = file + ": not a quenzar-scan window result";
    return false;
  }
  bool status = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> f = Split(line, '\t');
    if (f.size() == 2 && f[0] == "status") {
      if (f[1] != "ok" && f[1] != "failed") return bad("the status must be ok or failed");
      r.ok = f[1] == "ok";
      status = true;
    } else if (f.size() == 2 && f[0] == "reason") {
      r.reason = FromDot(f[1]);
    } else if (f.size() == 2 && f[0] == "selected") {
      if (!ToInt(f[1], r.selected)) return bad("bad count");
    } else if (f.size() == 2 && f[0] == "background") {
      if (!ToInt(f[1], r.bkRateInd)) return bad("bad rate index");
    } else if (f.size() == 2 && f[0] == "whole") {
      if (!ToInt(f[1], r.wholeRateInd)) return bad("bad rate index");
    } else if (f.size() == 2 && f[0] == "seconds") {
      if (!ToDouble(f[1], r.seconds)) return bad("bad time");
    } else if (f.size() == 8 && f[0] == "calibration") {
      r.calibrated = true;
      r.cal.nullKey = FromDot(f[1]);
      if (!ToInt(f[2], r.cal.numNull) || !ToDouble(f[3], r.cal.q50) || !ToDouble(f[4], r.cal.q95) ||
          !ToDouble(f[5], r.cal.q99) || !ToDouble(f[6], r.cal.threshold) ||
          !ToDouble(f[7], r.cal.fprThreshold))
        return bad("the calibration cannot be read");
    } else if (f.size() == 14 && f[0] == "check") {
      ModelCheck& c = r.cal.check;
      double* v[] = {&r.cal.nullRate, &c.tajimaD,  &c.tajimaLo, &c.tajimaHi, &c.singletons,
                     &c.singletonsLo, &c.singletonsHi, &c.fit, &c.fitLo,    &c.fitHi};
      for (size_t i = 0; i < 10; ++i)
        if (!ToDouble(f[i + 1], *v[i])) return bad("the model check cannot be read");
      bool* flag[] = {&c.outD, &c.outSingletons, &c.outFit};
      for (size_t i = 0; i < 3; ++i) {
        if (f[i + 11] != "0" && f[i + 11] != "1") return bad("the model check cannot be read");
        *flag[i] = f[i + 11] == "1";
      }
    } else if (f.size() == 7 && (f[0] == "call" || f[0] == "first")) {
      WindowCall c;
      if (!ToLong(f[1], c.start) || !ToLong(f[2], c.end) || !ToInt(f[3], c.rateInd) ||
          !ToDouble(f[4], c.gain) || (f[5] != "0" && f[5] != "1") || !ToDouble(f[6], c.pValue))
        return bad("a hotspot cannot be read");
      c.owned = f[5] == "1";
      if (f[0] == "first") {
        r.haveFirstBest = true;
        r.firstBest = c;
      } else {
        r.calls.push_back(c);
      }
    } else if (f.size() == 2 && f[0] == "snps") {
      if (!f[1].empty())
        for (const std::string& p : Split(f[1], ',')) {
          long long v = 0;
          if (!ToLong(p, v) || v < 1 || (!r.mapSnps.empty() && v <= r.mapSnps.back()))
            return bad("the SNP positions must be increasing whole numbers from 1");
          r.mapSnps.push_back(v);
        }
    } else {
      return bad("unexpected line");
    }
  }
  if (!status) {
    error = file + ": the window result has no status (an unfinished file?)";
    return false;
  }
  return true;
}

namespace {

const char* const kFactsHeader = "window\tstatus\ttable_hap\tmode\tsites\tlength_kb\twhole_rate\tmissing\tnull_set";

}  // namespace

std::string FormatFacts(const FactsTable& t) {
  std::string s = "#quenzar-scan facts\n#options\t" + t.options + "\n" + kFactsHeader + "\n";
  for (const WindowFactsRow& r : t.rows) {
    s += std::to_string(r.id) + "\t";
    if (!r.ok) {
      s += "failed\t.\t.\t.\t.\t.\t.\t.\n";
      continue;
    }
    const WindowFacts& f = r.facts;
    s += "ok\t" + std::to_string(f.numHap) + "\t" + (f.genotypes ? "genotypes" : "haplotypes") + "\t" +
         std::to_string(f.sites) + "\t" + Exact(f.lengthKb) + "\t" + std::to_string(f.wholeRateInd) + "\t" +
         Exact(f.missing) + "\t" + r.key + "\n";
  }
  return s;
}

bool ParseFacts(const std::string& text, const std::string& file, FactsTable& t, std::string& error) {
  t = FactsTable();
  std::istringstream in(text);
  std::string line;
  int lineNo = 1;
  auto bad = [&](const std::string& what) {
    error = file + ": line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  if (!std::getline(in, line) || line != "#quenzar-scan facts") {
    error = file + ": not a quenzar-scan facts file";
    return false;
  }
  bool header = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> f = Split(line, '\t');
    if (!header && f.size() == 2 && f[0] == "#options") {
      t.options = f[1];
    } else if (!header && line == kFactsHeader) {
      header = true;
    } else if (header) {
      if (f.size() != 9) return bad("a window line needs 9 fields");
      WindowFactsRow r;
      if (!ToInt(f[0], r.id) || r.id != static_cast<int>(t.rows.size()) + 1)
        return bad("the windows must be numbered from 1 in order");
      if (f[1] == "ok") {
        r.ok = true;
        WindowFacts& w = r.facts;
        if (!ToInt(f[2], w.numHap) || w.numHap < 2 || (f[3] != "genotypes" && f[3] != "haplotypes") ||
            !ToInt(f[4], w.sites) || !ToDouble(f[5], w.lengthKb) || !ToInt(f[6], w.wholeRateInd) ||
            w.wholeRateInd < 0 || !ToDouble(f[7], w.missing) || f[8].empty())
          return bad("the facts of window " + f[0] + " cannot be read");
        w.genotypes = f[3] == "genotypes";
        r.key = f[8];
      } else if (f[1] != "failed") {
        return bad("the status must be ok or failed");
      }
      t.rows.push_back(r);
    } else {
      return bad("unexpected line");
    }
  }
  if (!header || t.rows.empty()) {
    error = file + ": the facts file has no window (an unfinished file?)";
    return false;
  }
  return true;
}

namespace {

// The sections of a null-set file: each a line "#NAME\tCOUNT", then COUNT
// values, one a line.
struct NullSection {
  const char* name;
  std::vector<double> NullSet::*values;
};
const NullSection kNullSections[] = {{"gains", &NullSet::gains},
                                     {"log_fit", &NullSet::logFit},
                                     {"tajima_d", &NullSet::tajimaD},
                                     {"singletons", &NullSet::singletons},
                                     {"selected", &NullSet::selected}};

}  // namespace

std::string FormatNullSet(const NullSetFile& n) {
  std::string s = "#quenzar-scan null set\t" + n.key + "\n#options\t" + n.options + "\n#rate\t" +
                  Exact(n.set.rho) + "\t" + Exact(n.set.fitHalfBin) + "\n";
  for (const NullSection& sec : kNullSections) {
    const std::vector<double>& v = n.set.*sec.values;
    s += std::string("#") + sec.name + "\t" + std::to_string(v.size()) + "\n";
    for (double x : v) s += Exact(x) + "\n";
  }
  return s;
}

bool ParseNullSet(const std::string& text, const std::string& file, NullSetFile& n, std::string& error) {
  n = NullSetFile();
  std::istringstream in(text);
  std::string line;
  int lineNo = 1;
  auto bad = [&](const std::string& what) {
    error = file + ": line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  std::vector<std::string> head;
  if (std::getline(in, line)) head = Split(line, '\t');
  if (head.size() != 2 || head[0] != "#quenzar-scan null set" || head[1].empty()) {
    error = file + ": not a quenzar-scan null set";
    return false;
  }
  n.key = head[1];
  bool haveRate = false;
  size_t next = 0;  // the section expected next
  std::vector<double>* values = nullptr;
  int left = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> f = Split(line, '\t');
    if (left > 0) {
      double x = 0;
      if (f.size() != 1 || !ToDouble(f[0], x)) return bad("a value cannot be read");
      if (values == &n.set.gains && !values->empty() && x > values->back()) return bad("the gains must descend");
      values->push_back(x);
      --left;
    } else if (next == 0 && !haveRate && f.size() == 2 && f[0] == "#options") {
      n.options = f[1];
    } else if (next == 0 && !haveRate && f.size() == 3 && f[0] == "#rate") {
      if (!ToDouble(f[1], n.set.rho) || !ToDouble(f[2], n.set.fitHalfBin)) return bad("bad rate");
      haveRate = true;
    } else if (haveRate && next < std::size(kNullSections) && f.size() == 2 &&
               f[0] == std::string("#") + kNullSections[next].name) {
      if (!ToInt(f[1], left) || left < (next == 0 ? 1 : 0)) return bad("bad number of values");
      values = &(n.set.*kNullSections[next].values);
      ++next;
    } else {
      return bad("unexpected line");
    }
  }
  if (!haveRate || next < std::size(kNullSections) || left > 0) {
    error = file + ": the null set is cut short (an unfinished file?)";
    return false;
  }
  if (n.set.logFit.size() != n.set.tajimaD.size() || n.set.logFit.size() != n.set.singletons.size()) {
    error = file + ": the null set's statistics differ in number";
    return false;
  }
  return true;
}

}  // namespace qz
