/*
 * Holds a recombination rate that is constant by pieces along a region, converts between physical
 * and genetic positions, and reads and writes hotspot lists. The parsers check only the field
 * count and that fields are numbers; the constructor checks ranges and overlaps and then builds
 * the tables that genetic and physical search. Piece i runs from bounds_[i] to bounds_[i+1] at
 * rates_[i], and cum_[i] is the integral of the rate up to its start.
 */
#include "recomb_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fail.h"
#include "parse_util.h"

namespace qz {

namespace {

// A refusal of one hotspot, which the text names first ("hotspot 1.000-2.000
// ..."): its place is that name.
[[noreturn]] void hotspot_fail(const std::string& hotspot, const std::string& rest) {
  Error e = TextError(hotspot + rest);
  e.place = hotspot;
  e.join = Error::Join::kInText;
  fail(e);
}

// The number `text` (as parse_double reads it), or a refusal "PLACE: 'TEXT'
// is not a number" whose record keeps `where` (its file and place) and the
// token.
double field_number(const std::string& text, Error where) {
  // The parser's own error is replaced so that the record keeps the file and place of the field
  // along with the offending token.
  try {
    return parse_double(text, where.place);
  } catch (const ToolError&) {
    where.token = text;
    where.text = "'" + text + "' is not a number";
    fail(where);
  }
}

}  // namespace

RecombMap::RecombMap(double length, double background, std::vector<Hotspot> hotspots)
    : length_(length), background_(background), hotspots_(std::move(hotspots)) {
  // Written as a negated comparison so that NaN is refused as well.
  if (!(length > 0) || !std::isfinite(length)) fail("region length must be a positive number of kb");
  if (!(background >= 0) || !std::isfinite(background))
    fail("background recombination rate must be a number >= 0");
  // Once sorted by start, comparing each hotspot with the one before it is enough to find any
  // overlap.
  std::sort(hotspots_.begin(), hotspots_.end(),
            [](const Hotspot& a, const Hotspot& b) { return a.start < b.start; });
  char buf[200];
  for (size_t i = 0; i < hotspots_.size(); ++i) {
    const Hotspot& h = hotspots_[i];
    std::snprintf(buf, sizeof buf, "hotspot %.3f-%.3f", h.start, h.end);
    if (!std::isfinite(h.start) || !std::isfinite(h.end) || h.start < 0 || h.end > length)
      hotspot_fail(buf, " lies outside the region 0-" + std::to_string(length) + " kb");
    if (!(h.end > h.start)) hotspot_fail(buf, " has no positive width");
    if (!(h.rate >= 0) || !std::isfinite(h.rate)) hotspot_fail(buf, " has a negative rate");
    // Touching hotspots are allowed: 1-2 and 2-3 pass, as the start equals the previous end.
    if (i > 0 && h.start < hotspots_[i - 1].end) hotspot_fail(buf, " overlaps the hotspot before it");
  }
  // For length 10, background 1 and one hotspot 2-3 at rate 50, bounds_ is 0, 2, 3, 10, rates_ is
  // 1, 50, 1 and cum_ is 0, 2, 52, 59.
  bounds_.push_back(0.0);
  for (const Hotspot& h : hotspots_) {
    // Background fills a gap only where there is one, so a hotspot at 0 or touching its
    // predecessor creates no piece of zero width.
    if (h.start > bounds_.back()) {
      rates_.push_back(background);
      bounds_.push_back(h.start);
    }
    rates_.push_back(h.rate);
    bounds_.push_back(h.end);
  }
  if (length > bounds_.back()) {
    rates_.push_back(background);
    bounds_.push_back(length);
  }
  cum_.assign(1, 0.0);
  for (size_t i = 0; i < rates_.size(); ++i)
    cum_.push_back(cum_.back() + rates_[i] * (bounds_[i + 1] - bounds_[i]));
}

// In the map of the constructor's example, x = 2.5 falls in piece 1 and gives 2 + 50 * 0.5 = 27.
// Positions outside the region are clamped to its ends, which also keeps the search index within
// the pieces.
double RecombMap::genetic(double x) const {
  if (x <= 0) return 0;
  if (x >= length_) return cum_.back();
  size_t i = static_cast<size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), x) - bounds_.begin()) - 1;
  return cum_[i] + rates_[i] * (x - bounds_[i]);
}

// Inverse of genetic: in the same example g = 27 gives 2 + 25 / 50 = 2.5. Where a stretch of rate
// 0 makes cum_ flat, an interior g equal to that value maps to the end of the stretch. A map whose
// total is 0 returns at one of the first two tests, so it never reaches the division.
double RecombMap::physical(double g) const {
  if (g <= 0) return 0;
  if (g >= cum_.back()) return length_;
  // The first piece whose cumulative end exceeds g has a positive rate.
  size_t i = static_cast<size_t>(std::upper_bound(cum_.begin(), cum_.end(), g) - cum_.begin()) - 1;
  double x = bounds_[i] + (g - cum_[i]) / rates_[i];
  // Rounding in the division could push x just past its piece, so it is held within the bounds.
  return std::min(std::max(x, bounds_[i]), bounds_[i + 1]);
}

Hotspot parse_hotspot(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) parts.push_back(item);
  if (parts.size() != 3) {
    Error e = TextError("hotspot '" + text + "' must be START,END,RATE");
    e.token = text;
    fail(e);
  }
  // "hotspot start in 'TEXT': 'x' is not a number": the place names the field.
  auto field = [&text](const std::string& part, const char* name) {
    // The record starts with empty token and text; field_number fills them only when the number is
    // refused.
    return field_number(part, OptionError("hotspot " + std::string(name) + " in '" + text + "'", "", "",
                                          Error::Join::kColon));
  };
  Hotspot h;
  h.start = field(parts[0], "start");
  h.end = field(parts[1], "end");
  h.rate = field(parts[2], "rate");
  return h;
}

std::vector<Hotspot> read_hotspot_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    fail(NamedFileError(path, "cannot open map file '" + path + "'"));
  }
  std::vector<Hotspot> out;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // file.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::stringstream ss(line);
    std::vector<std::string> tok;
    std::string t;
    while (ss >> t) tok.push_back(t);
    // A '#' marks a comment only at the start of the first field; after the three numbers it would
    // count as further fields and be refused.
    if (tok.empty() || tok[0][0] == '#') continue;
    if (tok.size() != 3)
      fail(LineError(path, lineNo, "expected START END RATE, found " + std::to_string(tok.size()) + " fields"));
    // "FILE line N start: 'x' is not a number": the place is the line's field.
    auto field = [&](const std::string& part, const char* name) {
      Error where = LineError(path, lineNo, "");
      where.place += std::string(" ") + name;
      return field_number(part, where);
    };
    // Braces evaluate their elements from left to right, so with several bad fields the leftmost
    // is reported.
    out.push_back({field(tok[0], "start"), field(tok[1], "end"), field(tok[2], "rate")});
  }
  return out;
}

// Writes the field order read_hotspot_file expects, one hotspot a line. Positions are rounded to 3
// decimals of a kb, that is to 1 bp, so finer ones do not survive a round trip.
std::string format_hotspots(const std::vector<Hotspot>& hotspots) {
  std::string out;
  char buf[200];
  for (const Hotspot& h : hotspots) {
    std::snprintf(buf, sizeof buf, "%.3f\t%.3f\t%s\n", h.start, h.end, format_rate(h.rate).c_str());
    out += buf;
  }
  return out;
}

}  // namespace qz
