#include "plot_readers.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "fail.h"
#include "parse_util.h"
#include "region_list.h"
#include "text_lines.h"

namespace qz {

std::vector<Hotspot> ReadTruthFile(const std::string& path) {
  // Open it here first, so that a missing file is reported as the truth file.
  ReadLines(path, "truth file");
  std::vector<Hotspot> truth = read_hotspot_file(path);
  for (size_t k = 0; k < truth.size(); ++k) {
    const std::string what = path + ": hotspot " + std::to_string(k + 1);
    if (!(truth[k].end > truth[k].start)) fail(what + ": the end is not after the start");
    if (truth[k].rate < 0) fail(what + ": the rate is negative");
  }
  return truth;
}

namespace {

// A position of a region string: digits with optional thousands commas.
bool ParsePosition(const std::string& text, long long& v) {
  if (text.empty()) return false;
  std::string digits;
  for (char c : text) {
    if (c == ',') continue;
    if (c < '0' || c > '9') return false;
    digits += c;
  }
  if (digits.empty() || digits.size() > 15) return false;
  v = std::stoll(digits);
  return true;
}

}  // namespace

ScanRegion ParseScanRegion(const std::string& text, const std::vector<std::string>& known) {
  const std::string what = "--region '" + text + "'";
  if (text.empty()) fail("--region: the region is empty");
  ScanRegion r;
  for (const std::string& name : known) {
    if (name == text) {
      r.chrom = text;
      return r;
    }
  }
  // The scan's rule for commas: digit separators, or a list (refused here).
  if (SplitRegionList(text).size() > 1)
    fail(what + ": one region only (a comma that is not a digit separator, as in 1,000,000, "
                "separates regions)");
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    r.chrom = text;
    return r;
  }
  const std::string range = text.substr(colon + 1);
  const size_t dash = range.find('-');
  long long from = 0, to = 0;
  if (dash == std::string::npos) {
    if (ParsePosition(range, from))
      fail(what + ": give CHR:FROM-TO, CHR:FROM- or CHR (positions 1-based, inclusive)");
    r.chrom = text;  // a name that holds ':'
    return r;
  }
  const std::string a = range.substr(0, dash), b = range.substr(dash + 1);
  if (!ParsePosition(a, from) || (!b.empty() && !ParsePosition(b, to))) {
    r.chrom = text;
    return r;
  }
  r.chrom = text.substr(0, colon);
  if (r.chrom.empty()) fail(what + ": the chromosome name is empty");
  if (from < 1) fail(what + ": positions start at 1");
  r.from = from;
  r.to = b.empty() ? -1 : to;
  if (r.to >= 0 && r.to < r.from) fail(what + ": the end is before the start");
  return r;
}

void ParseKbRegion(const std::string& text, double& fromKb, double& toKb) {
  const std::string what = "--region '" + text + "'";
  if (text.find(':') != std::string::npos)
    fail(what + ": a region picture takes FROM-TO in kb (its files name no chromosome)");
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) fail(what + ": give FROM-TO in kb, e.g. 20-40.5");
  std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  for (std::string* s : {&a, &b}) {
    std::string t;
    for (char c : *s)
      if (c != ',') t += c;
    *s = t;
  }
  fromKb = parse_double(a, what + ", FROM");
  toKb = parse_double(b, what + ", TO");
  if (fromKb < 0) fail(what + ": FROM is negative");
  if (!(toKb > fromKb)) fail(what + ": TO must be after FROM");
}

}  // namespace qz
