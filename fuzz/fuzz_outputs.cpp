// The readers of the scan's outputs that quenzar-plot reads (the hotspots
// BED, the background bedGraph, the windows table) on arbitrary bytes: the
// first byte chooses the reader, the rest is the file. A reader either
// refuses the file with a ToolError or returns rows whose intervals are
// well-formed; a BED or bedGraph it accepts reads back the same from its
// writer.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "background_bedgraph.h"
#include "fail.h"
#include "hotspots_bed.h"
#include "windows_table.h"

namespace {

// The file the readers open: one a process, rewritten for every input and
// removed when the process exits.
std::string& InputName() {
  static std::string name;
  return name;
}

void RemoveInput() { unlink(InputName().c_str()); }

const std::string& InputPath() {
  std::string& name = InputName();
  if (name.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string made = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_outputs_XXXXXX";
    const int fd = mkstemp(&made[0]);
    if (fd < 0) std::abort();
    close(fd);
    name = made;
    std::atexit(RemoveInput);
  }
  return name;
}

void Write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
}

void CheckSpan(long long start, long long end) {
  if (start < 0 || end <= start) std::abort();
}

// Equal at the 3 decimals the writers give.
bool Near(double a, double b) { return std::fabs(a - b) <= 5e-4 * (1 + std::fabs(a)); }

void CheckRate(double rate) {
  if (!std::isfinite(rate) || rate < 0) std::abort();
}

void ReadBed(const std::string& path) {
  const qz::HotspotsBed bed = qz::ReadHotspotsBed(path);
  for (const qz::ScanHotspot& h : bed.rows) {
    if (h.chrom.empty()) std::abort();
    CheckSpan(h.start, h.end);
    CheckRate(h.rate);
    CheckRate(h.background);
    if (!std::isfinite(h.gain)) std::abort();
  }
  // What the reader accepts, its writer writes so that it reads back.
  Write(path, qz::FormatHotspotsBed(bed.header, bed.rows));
  const qz::HotspotsBed back = qz::ReadHotspotsBed(path);
  if (back.header.options != bed.header.options || back.header.history != bed.header.history ||
      back.header.tableHistory != bed.header.tableHistory || back.header.calibrated != bed.header.calibrated ||
      back.rows.size() != bed.rows.size())
    std::abort();
  for (size_t i = 0; i < bed.rows.size(); ++i) {
    const qz::ScanHotspot &a = bed.rows[i], &b = back.rows[i];
    if (a.chrom != b.chrom || a.start != b.start || a.end != b.end || a.name != b.name || a.flag != b.flag ||
        a.pValue != b.pValue || a.qValue != b.qValue || !Near(a.rate, b.rate) || !Near(a.gain, b.gain) ||
        !Near(a.background, b.background))
      std::abort();
  }
}

void ReadBedGraph(const std::string& path) {
  const std::vector<qz::ScanBackground> rows = qz::ReadBackgroundBedGraph(path);
  for (const qz::ScanBackground& b : rows) {
    if (b.chrom.empty()) std::abort();
    CheckSpan(b.start, b.end);
    CheckRate(b.rate);
  }
  // What the reader accepts, its writer writes so that it reads back.
  Write(path, qz::FormatBackgroundBedGraph(rows));
  const std::vector<qz::ScanBackground> back = qz::ReadBackgroundBedGraph(path);
  if (back.size() != rows.size()) std::abort();
  for (size_t i = 0; i < rows.size(); ++i)
    if (back[i].chrom != rows[i].chrom || back[i].start != rows[i].start || back[i].end != rows[i].end ||
        !Near(back[i].rate, rows[i].rate))
      std::abort();
}

// A position or count the table holds, or -1 for ".".
void CheckCount(long long v, long long least) {
  if (v != -1 && v < least) std::abort();
}

void ReadWindows(const std::string& path) {
  for (const qz::ScanWindow& w : qz::ReadWindowsTable(path)) {
    if (w.chrom.empty()) std::abort();
    for (long long bp : {w.firstBp, w.lastBp, w.coreFrom, w.coreTo}) CheckCount(bp, 1);
    CheckCount(w.haplotypes, 1);
    CheckCount(w.samples, 0);
    CheckCount(w.selected, 0);
    if (w.ok && (w.coreFrom < 0 || w.coreTo < 0)) std::abort();
    if (w.coreFrom >= 0 && w.coreTo >= 0 && w.coreTo < w.coreFrom) std::abort();
    if (w.firstBp >= 0 && w.lastBp >= 0 && w.lastBp < w.firstBp) std::abort();
    if (w.hasBackground) CheckRate(w.background);
    if (w.hasThreshold && !(std::isfinite(w.threshold) && w.threshold >= 0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return -1;
  const std::string& path = InputPath();
  Write(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    switch (data[0] % 3) {
      case 0:
        ReadBed(path);
        break;
      case 1:
        ReadBedGraph(path);
        break;
      default:
        ReadWindows(path);
        break;
    }
  } catch (const qz::ToolError&) {
    // A refusal: the one line the programs print.
  }
  return 0;
}
