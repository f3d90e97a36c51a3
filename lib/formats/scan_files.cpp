#include "scan_files.h"

#include <cmath>
#include <cstring>

#include "fail.h"
#include "parse_util.h"
#include "text_lines.h"

namespace qz {

std::string HotspotsPath(const std::string& prefix) { return prefix + ".hotspots.bed"; }
std::string BackgroundPath(const std::string& prefix) { return prefix + ".background.bedGraph"; }
std::string WindowsPath(const std::string& prefix) { return prefix + ".windows.tsv"; }

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A table whose header line names its columns; rows keep their line index.
struct Table {
  std::string path;
  size_t headerLine = 0;
  std::vector<std::string> names;
  struct Row {
    size_t line;
    std::vector<std::string> fields;
  };
  std::vector<Row> rows;
  std::string options;  // a BED's "# options: ..." line, without its label

  int Find(const std::string& name) const {
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return static_cast<int>(k);
    return -1;
  }
  int Need(const std::string& name) const {
    const int k = Find(name);
    if (k < 0) fail(Where(path, headerLine) + ": the header names no column '" + name + "'");
    return k;
  }
  // The column of the current name, else of the name files of earlier
  // versions gave it.
  int Need(const std::string& name, const std::string& older) const {
    const int k = Find(older);
    return k >= 0 && Find(name) < 0 ? k : Need(name);
  }
};

std::vector<std::string> HeaderNames(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  std::vector<std::string> names = SplitTabs(text);
  for (std::string& n : names) {
    const size_t a = n.find_first_not_of(' ');
    const size_t b = n.find_last_not_of(' ');
    n = a == std::string::npos ? "" : n.substr(a, b - a + 1);
  }
  return names;
}

void AddRow(Table& t, const std::string& line, size_t index) {
  std::vector<std::string> fields = SplitTabs(line);
  if (fields.size() != t.names.size())
    fail(Where(t.path, index) + ": " + std::to_string(fields.size()) +
         " tab-separated fields where the header (line " + std::to_string(t.headerLine + 1) +
         ") names " + std::to_string(t.names.size()) + " columns");
  t.rows.push_back({index, std::move(fields)});
}

// The BED layout: '#' lines first, the last of them naming the columns;
// track and browser lines are skipped.
Table ReadBedTable(const std::string& path) {
  Table t;
  t.path = path;
  const std::vector<std::string> lines = ReadLines(path, "hotspot BED file");
  bool header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line) || StartsWith(line, "track ") || StartsWith(line, "browser ")) continue;
    if (line[0] == '#') {
      if (StartsWith(line, "# options: ")) t.options = line.substr(11);
      if (t.rows.empty()) {
        t.names = HeaderNames(line);
        t.headerLine = i;
        header = true;
      }
      continue;
    }
    if (!header)
      fail(Where(path, i) + ": a hotspot line comes before the '#chrom start end ...' line "
                            "that names the columns");
    AddRow(t, line, i);
  }
  if (!header)
    fail(path + ": no '#chrom start end ...' line names the columns of the hotspot BED file");
  return t;
}

// A table whose first line names the columns (a leading '#' is allowed);
// later '#' lines are comments.
Table ReadHeaderTable(const std::string& path, const std::string& what) {
  Table t;
  t.path = path;
  const std::vector<std::string> lines = ReadLines(path, what);
  bool header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line)) continue;
    if (!header) {
      t.names = HeaderNames(line);
      t.headerLine = i;
      header = true;
      continue;
    }
    if (line[0] == '#') continue;
    AddRow(t, line, i);
  }
  if (!header) fail(path + ": the " + what + " is empty; it needs a header line naming its columns");
  return t;
}

// "." or a whole number >= minimum; -1 for ".".
long long OptionalCount(const std::string& text, const std::string& what, long long minimum) {
  if (text == ".") return -1;
  const long long v = parse_int(text, what);
  if (v < minimum) fail(what + ": '" + text + "' is below " + std::to_string(minimum));
  return v;
}

void CheckSpan(long long start, long long end, const std::string& where) {
  if (start < 0) fail(where + ": the start " + std::to_string(start) + " is negative");
  if (end <= start)
    fail(where + ": the end " + std::to_string(end) + " is not after the start " +
         std::to_string(start));
}

}  // namespace

ScanData ReadScanFiles(const std::string& bed, const std::string& bedGraph,
                       const std::string& windowsTsv) {
  ScanData data;

  const Table hot = ReadBedTable(bed);
  const int cChrom = hot.Need("chrom"), cStart = hot.Need("start"), cEnd = hot.Need("end");
  const int cName = hot.Need("name"), cRate = hot.Need("rate"), cGain = hot.Need("gain");
  const int cBack = hot.Need("background"), cFlag = hot.Need("flag");
  const int cP = hot.Find("p_value"), cQ = hot.Find("q_value");
  data.hasPValues = cP >= 0;
  data.calibratedThreshold = (hot.options + " ").find(" --threshold calibrated ") != std::string::npos;
  for (const Table::Row& r : hot.rows) {
    const std::string where = Where(bed, r.line);
    ScanHotspot h;
    h.chrom = r.fields[cChrom];
    if (h.chrom.empty()) fail(where + ": the chromosome name is empty");
    h.start = parse_int(r.fields[cStart], where + ", start");
    h.end = parse_int(r.fields[cEnd], where + ", end");
    CheckSpan(h.start, h.end, where);
    h.name = r.fields[cName];
    h.rate = NonNegative(r.fields[cRate], where + ", rate");
    h.gain = parse_double(r.fields[cGain], where + ", gain");
    h.background = NonNegative(r.fields[cBack], where + ", background");
    h.flag = r.fields[cFlag] == "." ? "" : r.fields[cFlag];
    for (int c : {cP, cQ}) {
      if (c < 0 || r.fields[c] == ".") continue;
      const double v = parse_double(r.fields[c], where + ", " + hot.names[c]);
      if (v < 0 || v > 1) fail(where + ", " + hot.names[c] + ": '" + r.fields[c] + "' is not in [0, 1]");
      (c == cP ? h.pValue : h.qValue) = r.fields[c];
    }
    data.hotspots.push_back(std::move(h));
  }

  const std::vector<std::string> lines = ReadLines(bedGraph, "background bedGraph file");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line) || line[0] == '#' || StartsWith(line, "track") || StartsWith(line, "browser"))
      continue;
    const std::string where = Where(bedGraph, i);
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 4)
      fail(where + ": " + std::to_string(f.size()) +
           " tab-separated fields where 4 are expected (chrom, start, end, value)");
    ScanBackground b;
    b.chrom = f[0];
    if (b.chrom.empty()) fail(where + ": the chromosome name is empty");
    b.start = parse_int(f[1], where + ", start");
    b.end = parse_int(f[2], where + ", end");
    CheckSpan(b.start, b.end, where);
    b.rate = NonNegative(f[3], where + ", value");
    data.background.push_back(std::move(b));
  }

  const Table win = ReadHeaderTable(windowsTsv, "windows table");
  const int wId = win.Need("window"), wChrom = win.Need("chrom");
  const int wFirst = win.Need("first_bp1", "first_bp"), wLast = win.Need("last_bp1", "last_bp");
  const int wFrom = win.Need("core_from_bp1", "core_from"), wTo = win.Need("core_to_bp1", "core_to");
  const int wHap = win.Find("haplotypes"), wFlag = win.Find("background_flag");
  const int wThreshold = win.Find("threshold");
  const int wStatus = win.Need("status"), wReason = win.Need("reason");
  const int wSamples = win.Find("samples"), wMode = win.Find("mode");
  const int wSelected = win.Find("selected"), wBack = win.Find("background");
  const int wGap = win.Find("next_gap");
  for (const Table::Row& r : win.rows) {
    const std::string where = Where(windowsTsv, r.line);
    ScanWindow w;
    w.id = r.fields[wId];
    w.chrom = r.fields[wChrom];
    if (w.chrom.empty()) fail(where + ": the chromosome name is empty");
    const std::string& status = r.fields[wStatus];
    if (status != "ok" && status != "failed")
      fail(where + ", status: '" + status + "' where ok or failed is expected");
    w.ok = status == "ok";
    w.reason = r.fields[wReason] == "." ? "" : r.fields[wReason];
    const std::string& nFirst = win.names[wFirst], &nLast = win.names[wLast];
    const std::string& nFrom = win.names[wFrom], &nTo = win.names[wTo];
    w.firstBp = OptionalCount(r.fields[wFirst], where + ", " + nFirst, 1);
    w.lastBp = OptionalCount(r.fields[wLast], where + ", " + nLast, 1);
    w.coreFrom = OptionalCount(r.fields[wFrom], where + ", " + nFrom, 1);
    w.coreTo = OptionalCount(r.fields[wTo], where + ", " + nTo, 1);
    if (w.ok && (w.coreFrom < 0 || w.coreTo < 0))
      fail(where + ": an analysed window needs its " + nFrom + " and " + nTo);
    if (w.coreFrom >= 0 && w.coreTo >= 0 && w.coreTo < w.coreFrom)
      fail(where + ": " + nTo + " " + std::to_string(w.coreTo) + " is before " + nFrom + " " +
           std::to_string(w.coreFrom));
    if (w.firstBp >= 0 && w.lastBp >= 0 && w.lastBp < w.firstBp)
      fail(where + ": " + nLast + " " + std::to_string(w.lastBp) + " is before " + nFirst + " " +
           std::to_string(w.firstBp));
    if (wHap >= 0) w.haplotypes = OptionalCount(r.fields[wHap], where + ", haplotypes", 1);
    if (wFlag >= 0 && r.fields[wFlag] != ".") w.backgroundFlag = r.fields[wFlag];
    if (wThreshold >= 0 && r.fields[wThreshold] != "." && r.fields[wThreshold] != "inf") {
      w.threshold = NonNegative(r.fields[wThreshold], where + ", threshold");
      w.hasThreshold = true;
    }
    if (wSamples >= 0) w.samples = OptionalCount(r.fields[wSamples], where + ", samples", 0);
    if (wSelected >= 0) w.selected = OptionalCount(r.fields[wSelected], where + ", selected", 0);
    if (wMode >= 0 && r.fields[wMode] != ".") w.mode = r.fields[wMode];
    if (wBack >= 0 && r.fields[wBack] != ".") {
      w.background = NonNegative(r.fields[wBack], where + ", background");
      w.hasBackground = true;
    }
    if (wGap >= 0 && r.fields[wGap] != ".") w.nextGap = r.fields[wGap];
    data.windows.push_back(std::move(w));
  }
  return data;
}

}  // namespace qz
