// The readers of the files a scan in steps passes between its jobs (the
// plan, a window's result, the facts, a null set) on arbitrary bytes: the
// first byte chooses the reader, the rest is the file. A reader either
// refuses the file with an error naming it or returns a record that the
// next step can use as it stands: a plan's windows read a table of 2
// haplotypes or more and ask for a finite memory, a window result's rate
// indices lie among the trial rates and its hotspots are BED intervals, a
// null set's gains descend and its statistics agree in number. What is
// read is written back by its writer as a file that reads back to the same
// text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fail.h"
#include "region.h"
#include "scan_plan.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A refusal names the file and says what is wrong.
void CheckRefusal(const qz::Error& error, const std::string& file) {
  Check(error.file == file && !error.text.empty());
}

// The record's text reads back to the same text.
template <typename Record, typename Parse, typename Format>
void CheckRewrite(const Record& r, Parse parse, Format format) {
  const std::string text = format(r);
  Record back;
  qz::Error error;
  Check(parse(text, back, error));
  Check(format(back) == text);
}

void CheckCall(const qz::WindowCall& c, int numTrial) {
  Check(c.rateInd >= 0 && c.rateInd < numTrial);
  Check(c.start >= 0 && c.end > c.start);
  Check(std::isfinite(c.gain));
  Check(c.pValue == -1 || (c.pValue >= 0 && c.pValue <= 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return -1;
  const int kind = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = "step.tsv";
  qz::Error error;
  if (kind == 0) {
    qz::ScanPlan plan;
    if (!qz::ParsePlan(text, file, plan, error)) return CheckRefusal(error, file), 0;
    Check(plan.windows.size() == plan.windowStretch.size());
    for (size_t w = 0; w < plan.windows.size(); ++w) {
      Check(plan.windows[w].id == static_cast<int>(w) + 1);
      Check(plan.windows[w].last >= plan.windows[w].first && plan.windows[w].tableHap >= 2);
      Check(std::isfinite(plan.windows[w].memMb) && plan.windows[w].memMb >= 0);
      Check(plan.windowStretch[w] >= 0 && plan.windowStretch[w] < static_cast<int>(plan.stretches.size()));
    }
    CheckRewrite(
        plan, [&](const std::string& t, qz::ScanPlan& p, qz::Error& e) { return qz::ParsePlan(t, file, p, e); },
        qz::FormatPlan);
  } else if (kind == 1) {
    int id = 0;
    qz::WindowResult r;
    if (!qz::ParseWindowPart(text, file, id, r, error)) return CheckRefusal(error, file), 0;
    const int numTrial = static_cast<int>(TrialRates().size());
    Check(r.bkRateInd >= -1 && r.bkRateInd < numTrial && (!r.ok || r.bkRateInd >= 0));
    Check(r.wholeRateInd >= -1 && r.wholeRateInd < numTrial);
    Check(r.ok || (r.calls.empty() && !r.haveFirstBest));
    for (const qz::WindowCall& c : r.calls) CheckCall(c, numTrial);
    if (r.haveFirstBest) CheckCall(r.firstBest, numTrial);
    for (size_t k = 0; k < r.mapSnps.size(); ++k)
      Check(r.mapSnps[k] >= 1 && (k == 0 || r.mapSnps[k] > r.mapSnps[k - 1]));
    CheckRewrite(
        r,
        [&](const std::string& t, qz::WindowResult& b, qz::Error& e) {
          int backId = 0;
          return qz::ParseWindowPart(t, file, backId, b, e) && backId == id;
        },
        [&](const qz::WindowResult& b) { return qz::FormatWindowPart(id, b); });
  } else if (kind == 2) {
    qz::FactsTable t;
    if (!qz::ParseFacts(text, file, t, error)) return CheckRefusal(error, file), 0;
    Check(!t.rows.empty());
    for (size_t k = 0; k < t.rows.size(); ++k) Check(t.rows[k].id == static_cast<int>(k) + 1);
    CheckRewrite(
        t, [&](const std::string& s, qz::FactsTable& b, qz::Error& e) { return qz::ParseFacts(s, file, b, e); },
        qz::FormatFacts);
  } else {
    qz::NullSetFile n;
    if (!qz::ParseNullSet(text, file, n, error)) return CheckRefusal(error, file), 0;
    const qz::NullSet& s = n.set;
    Check(!s.gains.empty());
    for (size_t k = 1; k < s.gains.size(); ++k) Check(!(s.gains[k] > s.gains[k - 1]));
    Check(s.logFit.size() == s.tajimaD.size() && s.logFit.size() == s.singletons.size());
    CheckRewrite(
        n,
        [&](const std::string& t, qz::NullSetFile& b, qz::Error& e) { return qz::ParseNullSet(t, file, b, e); },
        qz::FormatNullSet);
  }
  return 0;
}
