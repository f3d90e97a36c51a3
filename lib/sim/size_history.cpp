/*
 * Builds relative size histories from the option text or from three kinds of file, and answers
 * lookups on them. The file readers share one path: each checks its lines, collects AbsoluteEpoch
 * entries in generations and individuals, and passes them to relative_history, which scales by the
 * first size and enforces the limits. parse_size_history applies the same size limits to text and
 * reads what SizeHistory::text prints. Bad input ends in a thrown error that names the file or
 * option and, where one is at fault, the line or epoch.
 */
#include "size_history.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <map>

#include "fail.h"
#include "parse_util.h"

namespace qz {

namespace {

// Both ends are allowed. The text parser and relative_history share these limits, so a history
// accepted from a file is not refused for its sizes when its text is parsed again.
const double kMinRelative = 1e-6, kMaxRelative = 1e6;

// A whole token as a finite number.
bool finite_number(const std::string& text, double& v) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // refuse a good number. Note that v is written even when the result is false; read_msmc relies
  // on this for an infinite right boundary.
  errno = 0;
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno != ERANGE && std::isfinite(v);
}

// The next line without its line end (LF or CRLF); false at the end.
bool next_line(std::istream& in, std::string& line, int& lineNo) {
  if (!std::getline(in, line)) return false;
  ++lineNo;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Runs of blanks count as one separator and blanks at either end add no field, so a blank line
// gives an empty vector, which the readers test to skip it.
std::vector<std::string> blank_fields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) f.push_back(line.substr(i, j - i));
    i = j;
  }
  return f;
}

// Comma-separated fields; a field wholly in double quotes loses them.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> f;
  size_t pos = 0;
  for (;;) {
    // Empty fields are kept, also after a trailing comma: "a,,b," gives four fields. This lets the
    // caller compare the count with the header's before indexing by column.
    size_t comma = line.find(',', pos);
    std::string v = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    f.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return f;
}

// x to 12 significant digits: a history read from a file prints as short
// text and reads back from it to the same values.
double twelve_digits(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.12g", x);
  return std::strtod(buf, nullptr);
}

// x as text that reads back to x: plain decimals where they do (so 20 is
// "20", not "2e+01"), else the shortest general form.
std::string plain_number(double x) {
  // Tries ever more decimals until the text reads back exactly: 0.05 fails as "0" and "0.1" and
  // stops at "0.05". Below 1e15 the longest try, 15 digits and 17 decimals, fits the buffer.
  // Infinity fails the range test and goes to format_number.
  if (x == 0 || (std::fabs(x) >= 1e-4 && std::fabs(x) < 1e15)) {
    char buf[64];
    for (int decimals = 0; decimals <= 17; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
      if (std::strtod(buf, nullptr) == x) return buf;
    }
  }
  return format_number(x);
}

// A bad line of a history file, "FILE: line N: TEXT", with the token it
// names.
[[noreturn]] void fail_at(const std::string& name, int line, const std::string& text,
                          const std::string& token = "") {
  Error e = LineError(name, line, text, token);
  e.join = Error::Join::kColon;
  fail(e);
}

// A refusal of a history's text form: "[FILE: ]PLACE: TEXT".
[[noreturn]] void fail_in_history(const std::string& file, const std::string& place, const std::string& text,
                                  const std::string& token) {
  Error e = FileError(file, text);
  e.place = place;
  e.token = token;
  e.join = Error::Join::kColon;
  fail(e);
}

}  // namespace

bool SizeHistory::constant() const { return start.size() == 1 && size[0] == 1.0; }

// A boundary belongs to the later epoch: with starts 0, 0.05 and 0.2, time 0.05 is in epoch 1.
// next_event_time depends on this when it restarts at the end of an epoch.
size_t SizeHistory::epoch_at(double t) const {
  size_t e = 0;
  while (e + 1 < start.size() && start[e + 1] <= t) ++e;
  return e;
}

double SizeHistory::end_of(size_t e) const { return e + 1 < start.size() ? start[e + 1] : INFINITY; }

std::string SizeHistory::text() const {
  std::string s;
  for (size_t e = 0; e < start.size(); ++e)
    s += (e ? "," : "") + plain_number(start[e]) + ":" + plain_number(size[e]);
  return s;
}

SizeHistory parse_size_history(const std::string& text, const std::string& what) {
  return parse_size_history(text, "", what);
}

SizeHistory parse_size_history(const std::string& text, const std::string& file, const std::string& place) {
  // Every refusal reads "[FILE: ]PLACE: TEXT"; its token is the epoch or
  // number it names.
  auto refuse = [&](const std::string& words, const std::string& token = "") {
    fail_in_history(file, place, words, token);
  };
  SizeHistory h;
  // A new SizeHistory already holds the epoch 0:1, which would otherwise stay in front of the
  // parsed ones.
  h.start.clear();
  h.size.clear();
  if (text.empty()) refuse("empty size history (expected START:SIZE,...)");
  size_t pos = 0;
  // The test is <= so that a trailing comma is noticed: after "0:1," pos equals the text's size,
  // the item is empty, and it is refused for having no colon.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    std::string where = "epoch " + std::to_string(h.start.size() + 1) + " '" + item + "'";
    size_t colon = item.find(':');
    if (colon == std::string::npos) refuse(where + " is not START:SIZE", item);
    // A start or size that is not a number: "EPOCH, start: 'x' is not a
    // number", its token the number's text.
    auto number = [&](const std::string& part, const char* name) {
      // parse_double's own error does not know the epoch, so it is replaced by one that names the
      // epoch, the field and the text.
      try {
        return parse_double(part, name);
      } catch (const ToolError&) {
        fail_in_history(file, place, where + ", " + name + ": '" + part + "' is not a number", part);
      }
    };
    double t = number(item.substr(0, colon), "start");
    double s = number(item.substr(colon + 1), "size");
    if (h.start.empty() && t != 0) refuse(where + ": the first epoch must start at 0", item);
    // The comparison is written negated so that a NaN is refused too; the size test below does the
    // same.
    if (!h.start.empty() && !(t > h.start.back())) refuse(where + ": epoch starts must increase", item);
    if (!(s > 0)) refuse(where + ": the relative size must be positive", item);
    if (s < kMinRelative || s > kMaxRelative) refuse(where + ": the relative size must lie in [1e-6, 1e6]", item);
    h.start.push_back(t);
    h.size.push_back(s);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return h;
}

// Epochs of 10000 individuals from 0 and 20000 from 1000 generations give N0 = 10000, a second
// start of 1000 / 20000 = 0.05 and a second size of 2, so the text is "0:1,0.05:2".
SizeHistory relative_history(const std::vector<AbsoluteEpoch>& epochs, const std::string& name, double* n0) {
  if (epochs.empty()) fail(FileError(name, "no epoch"));
  const double base = epochs[0].size;
  SizeHistory h;
  h.start.clear();
  h.size.clear();
  for (size_t e = 0; e < epochs.size(); ++e) {
    const double rel = twelve_digits(epochs[e].size / base);
    if (!(rel >= kMinRelative && rel <= kMaxRelative))
      fail_at(name, epochs[e].line, "the size " + plain_number(epochs[e].size) + " is " +
           plain_number(rel) + " times the present size " + plain_number(base) +
           "; relative sizes must lie in [1e-6, 1e6]");
    // Sizes are compared after rounding. Skipping the entry is enough to join it, since the epoch
    // before then lasts until the next start that is pushed.
    if (!h.size.empty() && h.size.back() == rel) continue;
    const double start = e == 0 ? 0.0 : twelve_digits(epochs[e].generations / (2 * base));
    // A start beyond the range of a double (a time or a size at the edge of
    // it) would make a history that reads back as no number.
    if (!std::isfinite(start))
      fail_at(name, epochs[e].line, "the epoch starts " + plain_number(epochs[e].generations) +
           " generations back, " + plain_number(start) + " times 2N0: too long ago to use");
    h.start.push_back(start);
    h.size.push_back(rel);
  }
  // Starts that differ in the input can become equal once rounded to 12 digits, so the strict
  // order is checked again here on the final values.
  for (size_t e = 1; e < h.start.size(); ++e)
    if (!(h.start[e] > h.start[e - 1]))
      fail(FileError(name, "epoch starts " + plain_number(h.start[e - 1]) + " and " + plain_number(h.start[e]) +
           " (in 2N0 generations) do not increase"));
  *n0 = base;
  // *n0 is set after the last check, so a refused history leaves the caller's value unchanged.
  return h;
}

SizeHistory read_smcpp_csv(std::istream& in, const std::string& name, const std::string& curve,
                           double generationTime, double* n0) {
  std::string line;
  int lineNo = 0;
  if (!next_line(in, line, lineNo)) fail(FileError(name, "empty file (expected the CSV of smc++ plot -c)"));
  const std::vector<std::string> head = csv_fields(line);
  int col[4] = {-1, -1, -1, -1};  // label, x, y, plot_num
  const char* const names[4] = {"label", "x", "y", "plot_num"};
  for (size_t i = 0; i < head.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (head[i] == names[k]) col[k] = static_cast<int>(i);
  // Only label, x and y are required; without plot_num col[3] stays -1 and curves are told apart
  // by label alone.
  for (int k = 0; k < 3; ++k)
    if (col[k] < 0)
      fail_at(name, 1, std::string("no column '") + names[k] +
           "' (expected the header label,x,y,plot_type,plot_num of smc++ plot -c)");
  struct Point {
    double x, y;
    int line;
  };
  // The curves in the order they first appear, by label and plot_num.
  std::vector<std::pair<std::string, std::string>> keys;
  std::map<std::pair<std::string, std::string>, std::vector<Point>> curves;
  while (next_line(in, line, lineNo)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = csv_fields(line);
    // The equal count makes the column indexes from the header valid for this row.
    if (f.size() != head.size())
      fail_at(name, lineNo, std::to_string(f.size()) + " fields, the header has " +
           std::to_string(head.size()));
    Point p{0, 0, lineNo};
    if (!finite_number(f[static_cast<size_t>(col[1])], p.x) || p.x < 0)
      fail_at(name, lineNo, "the time x '" + f[static_cast<size_t>(col[1])] +
           "' is not a number >= 0", f[static_cast<size_t>(col[1])]);
    if (!finite_number(f[static_cast<size_t>(col[2])], p.y) || !(p.y > 0))
      fail_at(name, lineNo, "the size y '" + f[static_cast<size_t>(col[2])] +
           "' is not a positive number", f[static_cast<size_t>(col[2])]);
    std::pair<std::string, std::string> key(f[static_cast<size_t>(col[0])],
                                            col[3] < 0 ? "" : f[static_cast<size_t>(col[3])]);
    // Indexing creates an empty list for a new key, so an empty list marks a curve's first row.
    // keys keeps the file order, which the map, sorted by key, would lose. Rows of different
    // curves may be interleaved.
    std::vector<Point>& pts = curves[key];
    if (pts.empty()) keys.push_back(key);
    // An equal x is allowed, since a step is written as two points at the same time.
    if (!pts.empty() && p.x < pts.back().x)
      fail_at(name, lineNo, "the time x " + plain_number(p.x) + " is below the " +
           plain_number(pts.back().x) + " of line " + std::to_string(pts.back().line) +
           " (times must not decrease along a curve)");
    pts.push_back(p);
  }
  if (keys.empty()) fail(FileError(name, "no data row after the header"));
  // A curve's name: its label, with ":plot_num" when another curve shares it.
  auto shared = [&](const std::string& label) {
    int n = 0;
    for (const auto& k : keys) n += k.first == label;
    return n > 1;
  };
  auto curve_name = [&](const std::pair<std::string, std::string>& k) {
    return shared(k.first) ? k.first + ":" + k.second : k.first;
  };
  std::string all;
  for (const auto& k : keys) all += (all.empty() ? "" : ", ") + ("'" + curve_name(k) + "'");
  const std::pair<std::string, std::string>* chosen = nullptr;
  if (curve.empty()) {
    if (keys.size() > 1)
      fail(FileError(name, std::to_string(keys.size()) + " curves (" + all + "): choose one with --smcpp-label"));
    chosen = &keys[0];
  } else {
    // With curves a:0 and a:1, "a:1" picks the second, while plain "a" matches neither and leads
    // to the message about a shared label. chosen points into keys, so keys must not change from
    // here on.
    for (const auto& k : keys)
      if (curve_name(k) == curve || (k.first == curve && !shared(k.first))) chosen = &k;
    if (!chosen) {
      if (shared(curve))
        fail(FileError(name, "several curves are labelled '" + curve + "' (" + all +
             "): choose one as --smcpp-label LABEL:PLOT_NUM"));
      fail(FileError(name, "no curve '" + curve + "' (the file holds " + all + ")"));
    }
  }
  const std::vector<Point>& pts = curves[*chosen];
  // A generation time of 25 turns x = 2500 years into 100 generations; zero or less means that x
  // is in generations already.
  const double perGen = generationTime > 0 ? 1.0 / generationTime : 1.0;
  // Size y[i] over (x[i-1], x[i]]; y[0] from 0 when x[0] > 0.
  std::vector<AbsoluteEpoch> epochs;
  if (pts[0].x > 0 || pts.size() == 1) epochs.push_back({0.0, pts[0].y, pts[0].line});
  // Points (0, 5), (100, 10), (100, 20), (300, 20) give size 10 from 0 and size 20 from 100. The
  // repeated x adds no epoch, and the size at x = 0 covers no time, so 5 is not used.
  for (size_t i = 1; i < pts.size(); ++i)
    if (pts[i].x > pts[i - 1].x) epochs.push_back({pts[i - 1].x * perGen, pts[i].y, pts[i].line});
  // Reached when several points all lie at x = 0; the first one's size then holds throughout.
  if (epochs.empty()) epochs.push_back({0.0, pts[0].y, pts[0].line});
  return relative_history(epochs, name, n0);
}

SizeHistory read_msmc(std::istream& in, const std::string& name, double mu, double* n0) {
  // Times and sizes are both divided by mu, so zero, a negative value or NaN is refused before
  // anything is read.
  if (!(mu > 0)) fail(FileError(name, "an MSMC file needs the mutation rate (--mu)"));
  std::string line;
  int lineNo = 0;
  if (!next_line(in, line, lineNo)) fail(FileError(name, "empty file (expected an MSMC *.final.txt)"));
  const std::vector<std::string> head = blank_fields(line);
  int index = -1, left = -1, right = -1, lambda = -1;
  for (size_t i = 0; i < head.size(); ++i) {
    const int c = static_cast<int>(i);
    if (head[i] == "time_index") index = c;
    if (head[i] == "left_time_boundary") left = c;
    if (head[i] == "right_time_boundary") right = c;
    // A lambda column wins over lambda_00 whichever comes first: it overwrites an earlier
    // lambda_00, and a later lambda_00 is ignored once lambda is set.
    if (head[i] == "lambda" || (head[i] == "lambda_00" && lambda < 0)) lambda = c;
  }
  const char* missing = index < 0 ? "time_index" : left < 0 ? "left_time_boundary" : right < 0 ? "right_time_boundary"
                                                     : lambda < 0 ? "lambda (or lambda_00)" : nullptr;
  if (missing)
    fail_at(name, 1, std::string("no column ") + missing +
         " (expected time_index, left_time_boundary, right_time_boundary, lambda or lambda_00)");
  std::vector<AbsoluteEpoch> epochs;
  // Below any accepted time, so a first left boundary of 0 passes the test for increase.
  double lastLeft = -1;
  while (next_line(in, line, lineNo)) {
    const std::vector<std::string> f = blank_fields(line);
    if (f.empty()) continue;
    if (f.size() != head.size())
      fail_at(name, lineNo, std::to_string(f.size()) + " fields, the header has " +
           std::to_string(head.size()));
    double t = 0, r = 0, l = 0;
    if (!finite_number(f[static_cast<size_t>(left)], t) || t < 0)
      fail_at(name, lineNo, "left_time_boundary '" + f[static_cast<size_t>(left)] + "' is not a number >= 0",
              f[static_cast<size_t>(left)]);
    const std::string& rt = f[static_cast<size_t>(right)];
    // The last epoch may end at "inf", which finite_number refuses although it has already stored
    // infinity in r; the isfinite test then skips the comparison with t. The right boundary is
    // checked but does not enter the epoch, which ends where the next one starts.
    if (!(finite_number(rt, r) || rt == "inf" || rt == "Inf") || (std::isfinite(r) && r < t))
      fail_at(name, lineNo, "right_time_boundary '" + rt + "' is not a time from the left boundary on", rt);
    if (!finite_number(f[static_cast<size_t>(lambda)], l) || !(l > 0))
      fail_at(name, lineNo, head[static_cast<size_t>(lambda)] + " '" + f[static_cast<size_t>(lambda)] +
           "' is not a positive number", f[static_cast<size_t>(lambda)]);
    if (!(t > lastLeft))
      fail_at(name, lineNo, "left_time_boundary " + plain_number(t) +
           " does not increase on the line before");
    lastLeft = t;
    // With mu = 1.25e-8, a left boundary of 2.5e-5 is 2000 generations and a lambda of 4000 is a
    // size of 1 / (2 * 1.25e-8 * 4000) = 10000.
    epochs.push_back({t / mu, 1.0 / (2.0 * mu * l), lineNo});
  }
  if (epochs.empty()) fail(FileError(name, "no data row after the header"));
  return relative_history(epochs, name, n0);
}

SizeHistory read_sizes_file(std::istream& in, const std::string& name, double generationTime, double* n0) {
  std::string line;
  int lineNo = 0;
  std::vector<AbsoluteEpoch> epochs;
  bool first = true;
  const double perGen = generationTime > 0 ? 1.0 / generationTime : 1.0;
  while (next_line(in, line, lineNo)) {
    const size_t hash = line.find('#');
    const std::vector<std::string> f = blank_fields(hash == std::string::npos ? line : line.substr(0, hash));
    if (f.empty()) continue;
    double t = 0, n = 0;
    bool anyNumber = false;
    // t is just scratch space here; it is parsed again from the first field below.
    for (const std::string& x : f) anyNumber = anyNumber || finite_number(x, t);
    // Only the first line with any fields can be a header. A later line of words, or a first line
    // mixing words and numbers, goes through the checks below and is refused.
    if (first && !anyNumber) {  // a header
      first = false;
      continue;
    }
    first = false;
    if (f.size() != 2)
      fail_at(name, lineNo, std::to_string(f.size()) + " fields; expected two, generations and size");
    if (!finite_number(f[0], t) || t < 0)
      fail_at(name, lineNo, "the time '" + f[0] + "' is not a number >= 0", f[0]);
    if (!finite_number(f[1], n) || !(n > 0))
      fail_at(name, lineNo, "the size '" + f[1] + "' is not a positive number", f[1]);
    // Both sides are in generations: the stored start was scaled by perGen, so t has to be scaled
    // before they are compared.
    if (!epochs.empty() && !(t * perGen > epochs.back().generations))
      fail_at(name, lineNo, "the time " + f[0] + " does not increase on line " +
           std::to_string(epochs.back().line));
    epochs.push_back({t * perGen, n, lineNo});
  }
  if (epochs.empty()) fail(FileError(name, "no epoch (expected lines 'generations size')"));
  return relative_history(epochs, name, n0);
}

}  // namespace qz
