/*
 * Writes the records that pass between the steps of a scan (the plan, a window's result, the facts
 * table and the null sets) as tab-separated text and reads them back. Each Parse function resets
 * its target and gives ReadStepFile three callbacks: one checks the first line, one takes each
 * further line, one judges the file as a whole. The callbacks fill the target as they go, so after
 * a failure it holds whatever was read up to then and must not be used. Where one table describes
 * the lines, as for window parts and null sets, writer and reader both follow it.
 */
#include "scan_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <sstream>

#include "parse_util.h"
#include "region.h"

namespace qz {

namespace {

// Doubles as text that reads back to the same value.
std::string Exact(double v) {
  // 17 significant digits are enough to bring back the same IEEE double: 0.1 is written as
  // 0.10000000000000001. The longest such text has 24 characters, so the buffer has room. An
  // infinite value comes out as inf, which read_real has to accept for a part with an infinite
  // threshold to load.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A dot keeps an empty field visible in the file. The price is that a text that is itself a single
// dot reads back as empty.
std::string OrDot(const std::string& s) { return s.empty() ? "." : s; }
std::string FromDot(const std::string& s) { return s == "." ? "" : s; }

// Keeps empty fields, so "a,,b" gives three. An empty line gives one empty field, never none,
// which is why the callbacks below can look at f[0] without testing the size first.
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

bool ToLong(const std::string& s, long long& v) { return read_whole(s, v); }

// The range is the same on both sides of zero, so -2147483648 is refused. v is left alone when the
// text is not accepted.
bool ToInt(const std::string& s, int& v) {
  long long x = 0;
  if (!ToLong(s, x) || x < -2147483647LL || x > 2147483647LL) return false;
  v = static_cast<int>(x);
  return true;
}

bool ToDouble(const std::string& s, double& v) { return read_real(s, v); }

using Fields = std::vector<std::string>;

// Reads text, the file of one of the scan's steps: its first line (split at
// tabs) must satisfy head, or "FILE: not a quenzar-scan KIND"; every further
// line goes, whole and split at tabs, to body, which returns "" or what is
// wrong with it (error: file, place "line N", "FILE: line N: TEXT"); then
// end returns "" or what the file as a whole lacks ("FILE: TEXT").
bool ReadStepFile(const std::string& text, const std::string& file, const char* kind,
                  const std::function<bool(const Fields&)>& head,
                  const std::function<std::string(const std::string&, const Fields&)>& body,
                  const std::function<std::string()>& end, Error& error) {
  // An empty text has no first line, so first stays empty and the file is refused as not being of
  // this kind, before head is called.
  std::istringstream in(text);
  std::string line;
  Fields first;
  if (std::getline(in, line)) first = Split(line, '\t');
  if (first.empty() || !head(first)) {
    error = FileError(file, std::string("not a quenzar-scan ") + kind);
    return false;
  }
  int lineNo = 1;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string what = body(line, Split(line, '\t'));
    if (!what.empty()) {
      error = LineError(file, lineNo, what);
      error.join = Error::Join::kColon;
      return false;
    }
  }
  // Runs only when every line was accepted, so end can judge the file from what body has gathered.
  const std::string what = end();
  if (!what.empty()) {
    error = FileError(file, what);
    return false;
  }
  return true;
}

// The opening field of each step file's first line, as written and read.
const char* const kPlanHead = "#quenzar-scan plan";
const char* const kWindowHead = "#quenzar-scan window";
const char* const kFactsHead = "#quenzar-scan facts";
const char* const kNullSetHead = "#quenzar-scan null set";

// ParsePlan compares this line as a whole. A new or moved column has to be changed here, in the
// rows of FormatPlan, and in the field count and indices of ParsePlan together.
const char* const kWindowHeader =
    "window\tchrom\tfirst_bp\tlast_bp\tcore_from\tcore_to\trecords\tkept\tselected\tsamples\tmode\t"
    "table_hap\tmem_mb\tnext_gap\tstretch";

}  // namespace

// Stretches are written before the windows because ParsePlan checks each window's stretch number
// against the stretches it has read so far.
std::string FormatPlan(const ScanPlan& plan) {
  std::string s = std::string(kPlanHead) + "\n#options\t" + plan.options + "\n#history\t" + plan.history +
                  "\n#table_history\t" + plan.tableHistory + "\n#samples\t";
  // Names are joined with commas and split at them again by ParsePlan, so a name holding a comma
  // would come back as two.
  for (size_t i = 0; i < plan.samples.size(); ++i) s += (i ? "," : "") + plan.samples[i];
  s += "\n";
  // A plan without a table has no such line; ParsePlan, in turn, refuses a table line with fewer
  // than 1 haplotype.
  if (plan.tableHap > 0)
    s += "#table\t" + std::to_string(plan.tableHap) + "\t" + ShortestDouble(plan.theta) + "\n";
  for (size_t k = 0; k < plan.stretches.size(); ++k) {
    const StretchPlan& st = plan.stretches[k];
    std::string ploidy, skipped;
    // The list may be empty, in which case OrDot below writes a dot for it.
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
    // Room for every digit of any finite estimate.
    char mem[400];
    // The estimate is rounded to a whole number, so 812.6 is written as 813 and a plan read back
    // holds 813.
    std::snprintf(mem, sizeof mem, "%.0f", p.memMb);
    // Only the number of kept SNPs is written, not first and last. windowStretch is read by the
    // window's index and must have an entry for each window.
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

// The lines marked with # are told apart by their tag, not their place, and a missing one leaves
// its default in the plan. Window rows are accepted only after the table's header line.
bool ParsePlan(const std::string& text, const std::string& file, ScanPlan& plan,
               Error& error) {
  plan = ScanPlan();
  bool header = false;
  auto head = [](const Fields& f) { return f.size() == 1 && f[0] == kPlanHead; };
  auto body = [&](const std::string& line, const Fields& f) -> std::string {
    if (f[0] == "#options" && f.size() == 2) {
      plan.options = f[1];
    } else if (f[0] == "#history" && f.size() == 2) {
      plan.history = f[1];
    } else if (f[0] == "#table_history" && f.size() == 2) {
      plan.tableHistory = f[1];
    } else if (f[0] == "#samples" && f.size() == 2) {
      // Without the test for an empty field, Split would give one sample with an empty name
      // instead of no samples.
      plan.samples = f[1].empty() ? std::vector<std::string>() : Split(f[1], ',');
    } else if (f[0] == "#table") {
      if (f.size() != 3 || !ToInt(f[1], plan.tableHap) || plan.tableHap < 1 || !ToDouble(f[2], plan.theta) ||
          plan.theta < 0)
        return "a table line needs the table's haplotypes and theta";
    } else if (f[0] == "#stretch") {
      if (f.size() != 11) return "a stretch line needs 11 fields";
      StretchPlan st;
      int index = 0;
      std::vector<std::string> skipped = Split(f[9], ',');
      // Stretches count from 0 and must come in order, so the index has to equal the number read
      // so far. This keeps the stretch number of a window usable as an index into plan.stretches.
      if (!ToInt(f[1], index) || index != static_cast<int>(plan.stretches.size()) ||
          !ToLong(f[3], st.from) || !ToLong(f[4], st.to) || !ToLong(f[7], st.counts.read) ||
          !ToLong(f[8], st.counts.kept) || skipped.size() != kNumSkip ||
          (f[5] != "genotypes" && f[5] != "haplotypes"))
        return "a stretch line cannot be read";
      st.chrom = f[2];
      st.genotypes = f[5] == "genotypes";
      // A dot stands for no ploidies; anything else is a comma-separated list, so 1,2,2 gives
      // three entries.
      for (const std::string& p : FromDot(f[6]).empty() ? std::vector<std::string>() : Split(f[6], ',')) {
        int v = 0;
        if (!ToInt(p, v) || (v != 1 && v != 2)) return "a ploidy must be 1 or 2";
        st.ploidy.push_back(v);
      }
      for (int r = 0; r < kNumSkip; ++r)
        if (!ToLong(skipped[static_cast<size_t>(r)], st.counts.skipped[r])) return "a count cannot be read";
      st.note = FromDot(f[10]);
      plan.stretches.push_back(st);
    } else if (line == kWindowHeader) {
      header = true;
    } else if (header) {
      if (f.size() != 15) return "a window line needs 15 fields";
      WindowPlan w;
      int kept = 0, stretch = 0;
      double mem = 0;
      // Windows count from 1, unlike stretches, so the first row must have id 1. The stretch must
      // be one already read, kept must be at least 1 so that last is not below first, and the
      // memory test is written so that NaN fails too.
      if (!ToInt(f[0], w.id) || !ToLong(f[2], w.firstBp) || !ToLong(f[3], w.lastBp) ||
          !ToLong(f[4], w.coreFrom) || !ToLong(f[5], w.coreTo) || !ToLong(f[6], w.records) ||
          !ToInt(f[7], kept) || kept < 1 || !ToInt(f[8], w.selected) || !ToInt(f[9], w.samples) ||
          (f[10] != "genotypes" && f[10] != "haplotypes") || !ToInt(f[11], w.tableHap) || w.tableHap < 2 ||
          !ToDouble(f[12], mem) || !(mem >= 0 && std::isfinite(mem)) || !ToInt(f[14], stretch) || stretch < 0 ||
          stretch >= static_cast<int>(plan.stretches.size()) ||
          w.id != static_cast<int>(plan.windows.size()) + 1)
        return "a window line cannot be read";
      w.chrom = f[1];
      // The indices within the stretch are not in the file, so the window is numbered from 0. One
      // written with first 200 and last 449 has kept 250 and comes back as 0 to 249: last - first
      // + 1 still holds, but the indices no longer point into the full stretch.
      w.first = 0;
      w.last = kept - 1;
      w.genotypes = f[10] == "genotypes";
      w.memMb = mem;
      w.nextGap = FromDot(f[13]);
      plan.windows.push_back(w);
      // Pushed together with the window, so that the two lists keep the same length and order.
      plan.windowStretch.push_back(stretch);
    } else {
      return "unexpected line";
    }
    return "";
  };
  // The header line is what is required; a table without rows is accepted as a plan with no
  // windows.
  auto end = [&]() -> std::string { return header ? "" : "the plan has no window table"; };
  return ReadStepFile(text, file, "plan", head, body, end, error);
}

namespace {

// One value of a line of a window part, bound to its place in a
// WindowResult: the one description of the part's lines, from which the
// part is both written and read back.
struct PartValue {
  enum Kind { kInt, kLong, kDouble, kText, kFlag, kStatus } kind;
  // Points at a member of the record and does not own it, so the record must outlive the value.
  // The casts in FormatValue and ParseValue trust kind to match the type behind this pointer; the
  // helpers below set both together, and values should be made only through them.
  void* at;
};
PartValue Int(int& v) { return {PartValue::kInt, &v}; }
PartValue Long(long long& v) { return {PartValue::kLong, &v}; }
PartValue Real(double& v) { return {PartValue::kDouble, &v}; }
PartValue Text(std::string& v) { return {PartValue::kText, &v}; }  // "." when empty
PartValue Flag(bool& v) { return {PartValue::kFlag, &v}; }         // "1" or "0"
PartValue Status(bool& v) { return {PartValue::kStatus, &v}; }     // "ok" or "failed"

// Each case casts back to the type its helper took the address of. A new kind needs a case here
// and in ParseValue.
std::string FormatValue(const PartValue& v) {
  switch (v.kind) {
    case PartValue::kInt: return std::to_string(*static_cast<int*>(v.at));
    case PartValue::kLong: return std::to_string(*static_cast<long long*>(v.at));
    case PartValue::kDouble: return Exact(*static_cast<double*>(v.at));
    case PartValue::kText: return OrDot(*static_cast<std::string*>(v.at));
    case PartValue::kFlag: return *static_cast<bool*>(v.at) ? "1" : "0";
    case PartValue::kStatus: return *static_cast<bool*>(v.at) ? "ok" : "failed";
  }
  return "";
}

// Writes straight into the bound record. Text is taken as it is and cannot fail, while a flag or
// status must be exactly one of its two words.
bool ParseValue(const std::string& s, const PartValue& v) {
  switch (v.kind) {
    case PartValue::kInt: return ToInt(s, *static_cast<int*>(v.at));
    case PartValue::kLong: return ToLong(s, *static_cast<long long*>(v.at));
    case PartValue::kDouble: return ToDouble(s, *static_cast<double*>(v.at));
    case PartValue::kText: *static_cast<std::string*>(v.at) = FromDot(s); return true;
    case PartValue::kFlag:
    case PartValue::kStatus: {
      const char* yes = v.kind == PartValue::kFlag ? "1" : "ok";
      const char* no = v.kind == PartValue::kFlag ? "0" : "failed";
      if (s != yes && s != no) return false;
      *static_cast<bool*>(v.at) = s == yes;
      return true;
    }
  }
  return false;
}

// A line of a window part: its tag, its values in order, and what a reader
// says when they cannot be read.
struct PartLine {
  const char* tag;
  std::vector<PartValue> values;
  // Must not be empty for a line with a value that can fail, because ParseWindowPart returns it as
  // the error and an empty text there means success. The reason line can leave it empty, as its
  // one value is a text.
  const char* bad;
};

// The lines every window part has, in the order they are written.
std::vector<PartLine> CommonLines(WindowResult& r) {
  // Both directions use this list, so a value added here is written and read at once, but parts
  // written before then no longer match on the number of fields.
  return {{"status", {Status(r.ok)}, "the status must be ok or failed"},
          {"reason", {Text(r.reason)}, ""},
          {"selected", {Int(r.selected)}, "bad count"},
          {"background", {Int(r.bkRateInd)}, "bad rate index"},
          {"whole", {Int(r.wholeRateInd)}, "bad rate index"},
          {"seconds", {Real(r.seconds)}, "bad time"}};
}

// The lines of a calibrated window: the calibration and the model check.
std::vector<PartLine> CalibrationLines(WindowResult& r) {
  // The second line starts with nullRate, which belongs to the calibration and not to the model
  // check. The order here is the order of the fields in the file.
  WindowCalibration& k = r.cal;
  ModelCheck& c = k.check;
  return {{"calibration",
           {Text(k.nullKey), Int(k.numNull), Real(k.q50), Real(k.q95), Real(k.q99), Real(k.threshold),
            Real(k.fprThreshold)},
           "the calibration cannot be read"},
          {"check",
           {Real(k.nullRate), Real(c.tajimaD), Real(c.tajimaLo), Real(c.tajimaHi), Real(c.singletons),
            Real(c.singletonsLo), Real(c.singletonsHi), Real(c.fit), Real(c.fitLo), Real(c.fitHi),
            Flag(c.outD), Flag(c.outSingletons), Flag(c.outFit)},
           "the model check cannot be read"}};
}

// A hotspot line: "first" (the first iteration's best candidate) or "call".
PartLine CallLine(const char* tag, WindowCall& c) {
  // The values point into c, so c must outlive the line. A call with start 999, end 2000, rate
  // index 12, gain 8.5, owned and p-value -1 becomes the tag followed by the fields 999, 2000, 12,
  // 8.5, 1 and -1.
  return {tag,
          {Long(c.start), Long(c.end), Int(c.rateInd), Real(c.gain), Flag(c.owned), Real(c.pValue)},
          "a hotspot cannot be read"};
}

std::string FormatLine(const PartLine& line) {
  std::string s = line.tag;
  for (const PartValue& v : line.values) s += "\t" + FormatValue(v);
  return s + "\n";
}

// Reads the fields f (f[0] the tag) into the line's values; false when one
// cannot be read.
bool ParseLine(const std::vector<std::string>& f, const PartLine& line) {
  // Matches must have accepted f first, since that is what guarantees a field i + 1 for each
  // value. Values before the one that fails are already stored.
  for (size_t i = 0; i < line.values.size(); ++i)
    if (!ParseValue(f[i + 1], line.values[i])) return false;
  return true;
}

// Both the tag and the number of fields count, so a known tag with a field too few or too many
// ends up as an unexpected line.
bool Matches(const std::vector<std::string>& f, const PartLine& line) {
  return f[0] == line.tag && f.size() == line.values.size() + 1;
}

}  // namespace

std::string FormatWindowPart(int id, const WindowResult& result) {
  // The lines bind to the record for reading as well; writing only reads it.
  WindowResult& r = const_cast<WindowResult&>(result);
  std::string s = std::string(kWindowHead) + "\t" + std::to_string(id) + "\n";
  for (const PartLine& line : CommonLines(r)) s += FormatLine(line);
  // The calibration lines are left out for a window without calibration, and their presence is how
  // the reader learns of it.
  if (r.calibrated)
    for (const PartLine& line : CalibrationLines(r)) s += FormatLine(line);
  if (r.haveFirstBest) s += FormatLine(CallLine("first", r.firstBest));
  for (WindowCall& c : r.calls) s += FormatLine(CallLine("call", c));
  // Written even when there are no positions; the reader takes an empty second field as an empty
  // list.
  s += "snps\t";
  for (size_t k = 0; k < r.mapSnps.size(); ++k) s += (k ? "," : "") + std::to_string(r.mapSnps[k]);
  s += "\n";
  return s;
}

bool ParseWindowPart(const std::string& text, const std::string& file, int& id, WindowResult& r,
                     Error& error) {
  r = WindowResult();
  // The lines hold pointers into r, so reading a line puts its values there directly, with no
  // copying afterwards.
  std::vector<PartLine> lines = CommonLines(r);
  const std::vector<PartLine> calibration = CalibrationLines(r);
  lines.insert(lines.end(), calibration.begin(), calibration.end());
  // Records that a status line was read, which r.ok cannot tell, as a failed window and a missing
  // line could look alike.
  bool status = false;
  // The values the merge reads the trial rates and writes BED rows by.
  const int numTrial = static_cast<int>(TrialRates().size());
  // Index -1 means no rate and passes only where orNone is set. With three trial rates, 0 to 2 are
  // accepted and 3 is not; the merge uses these values as indices without checking them again.
  auto rateIndex = [&](int k, bool orNone) { return (orNone && k == -1) || (k >= 0 && k < numTrial); };
  auto badCall = [&](const WindowCall& c) -> std::string {
    if (!rateIndex(c.rateInd, false))
      return "a hotspot's rate index must be one of the " + std::to_string(numTrial) + " trial rates, from 0";
    // Starts count from 0 and the end is exclusive, so a hotspot of one base at the very start is
    // 0 to 1, and equal bounds would be empty.
    if (c.start < 0 || c.end <= c.start) return "a hotspot must start at 0 or after and end after its start";
    if (!std::isfinite(c.gain)) return "a hotspot's gain must be a finite number";
    // -1 marks a call without a p-value. The range is tested in the positive and then negated so
    // that NaN is refused as well.
    if (c.pValue != -1 && !(c.pValue >= 0 && c.pValue <= 1)) return "a p-value must be -1 or from 0 to 1";
    return "";
  };
  auto head = [&](const Fields& f) {
    return f.size() == 2 && f[0] == kWindowHead && ToInt(f[1], id);
  };
  auto body = [&](const std::string&, const Fields& f) -> std::string {
    const auto known = std::find_if(lines.begin(), lines.end(),
                                    [&](const PartLine& l) { return Matches(f, l); });
    // A fresh record for every line: a call is read into c and checked there, and joins r only
    // once it has passed.
    WindowCall c;
    const PartLine call = CallLine(f[0] == "first" ? "first" : "call", c);
    if (known != lines.end()) {
      if (!ParseLine(f, *known)) return known->bad;
      const std::string tag = known->tag;
      if (tag == "status") status = true;
      // Only the calibration line sets this; the check line fills its values without marking the
      // window as calibrated.
      if (tag == "calibration") r.calibrated = true;
      // Tested after ParseLine because the indices are by then in r. -1 is let through here, as a
      // failed window has no background; whether it fits the status is settled at the end.
      if ((tag == "background" && !rateIndex(r.bkRateInd, true)) ||
          (tag == "whole" && !rateIndex(r.wholeRateInd, true)))
        return "a rate index must be -1 or one of the " + std::to_string(numTrial) + " trial rates, from 0";
    } else if (Matches(f, call)) {
      if (!ParseLine(f, call)) return call.bad;
      const std::string bad = badCall(c);
      if (!bad.empty()) return bad;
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
          // Strictly increasing, so 10,20,20 is refused at the second 20. The comparison is with
          // the last position stored.
          if (!ToLong(p, v) || v < 1 || (!r.mapSnps.empty() && v <= r.mapSnps.back()))
            return "the SNP positions must be increasing whole numbers from 1";
          r.mapSnps.push_back(v);
        }
    } else {
      return "unexpected line";
    }
    return "";
  };
  // These rules join values from different lines, which may come in any order, so they can be
  // tested only once the whole part has been read.
  auto end = [&]() -> std::string {
    if (!status) return "the window result has no status (an unfinished file?)";
    if (r.ok && r.bkRateInd < 0) return "an analysed window needs its background rate";
    if (!r.ok && (r.haveFirstBest || !r.calls.empty())) return "a failed window has no hotspots";
    return "";
  };
  return ReadStepFile(text, file, "window result", head, body, end, error);
}

namespace {

const char* const kFactsHeader = "window\tstatus\ttable_hap\tmode\tsites\tlength_kb\twhole_rate\tmissing\tnull_set";

}  // namespace

std::string FormatFacts(const FactsTable& t) {
  std::string s = std::string(kFactsHead) + "\n#options\t" + t.options + "\n" + kFactsHeader + "\n";
  for (const WindowFactsRow& r : t.rows) {
    s += std::to_string(r.id) + "\t";
    if (!r.ok) {
      // A failed window still gets nine fields, its facts as dots, because ParseFacts counts the
      // fields before it looks at the status.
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

// The options are accepted only before the table's header line; after it, each line must be a
// window row.
bool ParseFacts(const std::string& text, const std::string& file, FactsTable& t, Error& error) {
  t = FactsTable();
  bool header = false;
  auto head = [](const Fields& f) { return f.size() == 1 && f[0] == kFactsHead; };
  auto body = [&](const std::string& line, const Fields& f) -> std::string {
    if (!header && f.size() == 2 && f[0] == "#options") {
      t.options = f[1];
    } else if (!header && line == kFactsHeader) {
      header = true;
    } else if (header) {
      if (f.size() != 9) return "a window line needs 9 fields";
      WindowFactsRow r;
      // The id must be one more than the number of rows read so far, so row i always holds window
      // i + 1, and a missing or repeated window is noticed.
      if (!ToInt(f[0], r.id) || r.id != static_cast<int>(t.rows.size()) + 1)
        return "the windows must be numbered from 1 in order";
      if (f[1] == "ok") {
        r.ok = true;
        WindowFacts& w = r.facts;
        // An analysed window needs at least 2 haplotypes, a whole rate (-1 is refused here) and a
        // key naming its null set.
        if (!ToInt(f[2], w.numHap) || w.numHap < 2 || (f[3] != "genotypes" && f[3] != "haplotypes") ||
            !ToInt(f[4], w.sites) || !ToDouble(f[5], w.lengthKb) || !ToInt(f[6], w.wholeRateInd) ||
            w.wholeRateInd < 0 || !ToDouble(f[7], w.missing) || f[8].empty())
          return "the facts of window " + f[0] + " cannot be read";
        w.genotypes = f[3] == "genotypes";
        r.key = f[8];
      } else if (f[1] != "failed") {
        return "the status must be ok or failed";
      }
      // Failed windows are kept as rows too, with the default facts and key, so that the numbering
      // has no holes.
      t.rows.push_back(r);
    } else {
      return "unexpected line";
    }
    return "";
  };
  auto end = [&]() -> std::string {
    // Unlike a plan, a facts file needs at least one row besides its header.
    return header && !t.rows.empty() ? "" : "the facts file has no window (an unfinished file?)";
  };
  return ReadStepFile(text, file, "facts file", head, body, end, error);
}

namespace {

// The sections of a null-set file: each a line "#NAME\tCOUNT", then COUNT
// values, one a line.
struct NullSection {
  const char* name;
  // A pointer to a member, so one table can name the list to use in whichever NullSet is being
  // written or read.
  std::vector<double> NullSet::*values;
};
// The order here is the order in the file, and the reader expects each section in its turn. The
// gains must stay first, because ParseNullSet demands at least one value of section 0.
const NullSection kNullSections[] = {{"gains", &NullSet::gains},
                                     {"log_fit", &NullSet::logFit},
                                     {"tajima_d", &NullSet::tajimaD},
                                     {"singletons", &NullSet::singletons},
                                     {"selected", &NullSet::selected}};

}  // namespace

// Each section's count goes before its values, so the reader knows where it ends without looking
// for the next tag.
std::string FormatNullSet(const NullSetFile& n) {
  std::string s = std::string(kNullSetHead) + "\t" + n.key + "\n#options\t" + n.options + "\n#rate\t" +
                  Exact(n.set.rho) + "\t" + Exact(n.set.fitHalfBin) + "\n";
  for (const NullSection& sec : kNullSections) {
    const std::vector<double>& v = n.set.*sec.values;
    s += std::string("#") + sec.name + "\t" + std::to_string(v.size()) + "\n";
    for (double x : v) s += Exact(x) + "\n";
  }
  return s;
}

bool ParseNullSet(const std::string& text, const std::string& file, NullSetFile& n, Error& error) {
  n = NullSetFile();
  bool haveRate = false;
  size_t next = 0;  // the section expected next
  // The list the current section's values go to; used only while left, the number of values still
  // to come, is above 0.
  std::vector<double>* values = nullptr;
  int left = 0;
  auto head = [&](const Fields& f) {
    if (f.size() != 2 || f[0] != kNullSetHead || f[1].empty()) return false;
    n.key = f[1];
    return true;
  };
  auto body = [&](const std::string&, const Fields& f) -> std::string {
    // Tested before the tags: while values are due, each line must be one. A section with fewer
    // values than its count thus fails at the next section's tag.
    if (left > 0) {
      double x = 0;
      if (f.size() != 1 || !ToDouble(f[0], x)) return "a value cannot be read";
      // Only the gains have to be in order, from the largest down, and ties pass: 9.1, 7.4, 7.4 is
      // accepted, 7.4 followed by 8 is not.
      if (values == &n.set.gains && !values->empty() && x > values->back()) return "the gains must descend";
      values->push_back(x);
      --left;
    } else if (next == 0 && !haveRate && f.size() == 2 && f[0] == "#options") {
      n.options = f[1];
    } else if (next == 0 && !haveRate && f.size() == 3 && f[0] == "#rate") {
      if (!ToDouble(f[1], n.set.rho) || !ToDouble(f[2], n.set.fitHalfBin)) return "bad rate";
      // From here on neither the options nor another rate line is accepted, and the sections may
      // begin.
      haveRate = true;
    } else if (haveRate && next < std::size(kNullSections) && f.size() == 2 &&
               f[0] == std::string("#") + kNullSections[next].name) {
      // The gains need at least one value; the other sections may have a count of 0, in which case
      // the next line must already be the next section's tag.
      if (!ToInt(f[1], left) || left < (next == 0 ? 1 : 0)) return "bad number of values";
      values = &(n.set.*kNullSections[next].values);
      ++next;
    } else {
      return "unexpected line";
    }
    return "";
  };
  auto end = [&]() -> std::string {
    // left above 0 catches a last section that stops early, which the number of sections alone
    // would not show.
    if (!haveRate || next < std::size(kNullSections) || left > 0)
      return "the null set is cut short (an unfinished file?)";
    // The log fit, Tajima's D and singletons must have equally many values. The gains and the
    // selected counts are not held to that number.
    if (n.set.logFit.size() != n.set.tajimaD.size() || n.set.logFit.size() != n.set.singletons.size())
      return "the null set's statistics differ in number";
    return "";
  };
  return ReadStepFile(text, file, "null set", head, body, end, error);
}

}  // namespace qz
