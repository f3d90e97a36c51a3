/*
 * Turns outside text into checked values for the pictures: hotspots from the truth file and zoom
 * ranges from --region. The parsing of hotspot lines is left to read_hotspot_file; ReadTruthFile
 * then goes through the result and refuses bad ranges. Both region parsers report bad text through
 * RegionFail, which does not return, so the code after a check can rely on it having passed.
 */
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
    Error at;
    at.file = path;
    at.place = "hotspot " + std::to_string(k + 1);
    at.join = Error::Join::kColon;
    // Written as a negated comparison so that a NaN bound is refused too; equal bounds are refused
    // as an empty hotspot.
    if (!(truth[k].end > truth[k].start)) Refuse(at, "", "the end is not after the start");
    if (truth[k].rate < 0) Refuse(at, "", "the rate is negative");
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
  // Fifteen digits stay far below the limit of long long, so stoll cannot throw; a text of commas
  // alone has no digits and fails.
  if (digits.empty() || digits.size() > 15) return false;
  v = std::stoll(digits);
  return true;
}

// A refused --region: the option and its value, the text naming them
// ("--region 'TEXT': ...").
[[noreturn]] void RegionFail(const std::string& text, const std::string& what) {
  fail(OptionError("--region", text, "--region '" + text + "'" + what));
}

}  // namespace

ScanRegion ParseScanRegion(const std::string& text, const std::vector<std::string>& known) {
  if (text.empty()) fail(OptionError("--region", text, "the region is empty", Error::Join::kColon));
  ScanRegion r;
  // Known names win before any parsing, so a name holding ':' or a comma is taken whole.
  for (const std::string& name : known) {
    if (name == text) {
      r.chrom = text;
      return r;
    }
  }
  // The scan's rule for commas: digit separators, or a list (refused here).
  if (SplitRegionList(text).size() > 1)
    RegionFail(text, ": one region only (a comma that is not a digit separator, as in 1,000,000, "
                     "separates regions)");
  // The last ':' splits, so in HLA:1:5-9 the name is HLA:1 and the range 5-9.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    r.chrom = text;
    return r;
  }
  const std::string range = text.substr(colon + 1);
  const size_t dash = range.find('-');
  long long from = 0, to = 0;
  if (dash == std::string::npos) {
    // chr1:500 is refused as a range without a dash; in chr1:abc the tail is no position, so the
    // whole text becomes the name.
    if (ParsePosition(range, from))
      RegionFail(text, ": give CHR:FROM-TO, CHR:FROM- or CHR (positions 1-based, inclusive)");
    r.chrom = text;  // a name that holds ':'
    return r;
  }
  const std::string a = range.substr(0, dash), b = range.substr(dash + 1);
  if (!ParsePosition(a, from) || (!b.empty() && !ParsePosition(b, to))) {
    r.chrom = text;
    return r;
  }
  r.chrom = text.substr(0, colon);
  if (r.chrom.empty()) RegionFail(text, ": the chromosome name is empty");
  if (from < 1) RegionFail(text, ": positions start at 1");
  r.from = from;
  // chr1:500- has an empty b and leaves to at -1, the open end.
  r.to = b.empty() ? -1 : to;
  if (r.to >= 0 && r.to < r.from) RegionFail(text, ": the end is before the start");
  return r;
}

void ParseKbRegion(const std::string& text, double& fromKb, double& toKb) {
  if (text.find(':') != std::string::npos)
    RegionFail(text, ": a region picture takes FROM-TO in kb (its files name no chromosome)");
  // The search starts at the second character, so a leading minus stays with FROM: -5-10 gives -5
  // and 10 and is refused as negative.
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) RegionFail(text, ": give FROM-TO in kb, e.g. 20-40.5");
  std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  for (std::string* s : {&a, &b}) {
    std::string t;
    for (char c : *s)
      if (c != ',') t += c;
    *s = t;
  }
  auto kb = [&](const std::string& s, const char* name) {
    double v = 0;
    if (!read_finite(s, v)) RegionFail(text, std::string(", ") + name + ": '" + s + "' is not a number");
    return v;
  };
  fromKb = kb(a, "FROM");
  toKb = kb(b, "TO");
  if (fromKb < 0) RegionFail(text, ": FROM is negative");
  if (!(toKb > fromKb)) RegionFail(text, ": TO must be after FROM");
}

}  // namespace qz
