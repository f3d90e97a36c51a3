/*
 * Turns map rows into the text of up to four map files, and picks which ones from a format list.
 * The writers share the same conversion from population rate to cM, so for given rows and Ne the
 * cM columns agree across files. GeneticMapFiles is the one place that pairs paths with texts and
 * fixes their order.
 */
#include "genetic_map_files.h"

#include "text_lines.h"

namespace qz {

namespace {

// With cumRho 4 and ne 10000 this is 4 / 40000 x 100 = 0.01 cM. ne must be above zero, since it is
// a divisor here and in CmPerMb.
double Cm(double cumRho, double ne) { return cumRho / (4.0 * ne) * 100.0; }

std::string NeLabel(const MapNe& ne) { return "Ne=" + ShortestDouble(ne.ne) + "," + ne.from; }

}  // namespace

// 0.4 per kb at ne 10000 gives 0.4 / 40000 x 1e5 = 1 cM/Mb. It must stay in step with Cm: a rate
// held over 1 kb has to add a thousandth of its cM/Mb to the cumulative map.
double CmPerMb(double rhoPerKb, double ne) { return rhoPerKb / (4.0 * ne) * 1e5; }

std::string FormatHapmapMap(const std::vector<MapRow>& rows, const MapNe& ne) {
  std::string s = "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n";
  for (const MapRow& r : rows)
    s += r.chrom + " " + std::to_string(r.pos) + " " + FixedText(CmPerMb(r.rhoPerKb, ne.ne), 6) +
         " " + FixedText(Cm(r.cumRho, ne.ne), 8) + "\n";
  return s;
}

std::string FormatShapeitMap(const std::vector<MapRow>& rows, const MapNe& ne) {
  std::string s = "pos\tchr\tcM\n";
  for (const MapRow& r : rows)
    s += std::to_string(r.pos) + "\t" + r.chrom + "\t" + FixedText(Cm(r.cumRho, ne.ne), 8) + "\n";
  return s;
}

// The file has no header line, and the marker id is built from the row, as in chr1:5000.
std::string FormatPlinkMap(const std::vector<MapRow>& rows, const MapNe& ne) {
  std::string s;
  for (const MapRow& r : rows)
    s += r.chrom + "\t" + r.chrom + ":" + std::to_string(r.pos) + "\t" +
         FixedText(Cm(r.cumRho, ne.ne), 8) + "\t" + std::to_string(r.pos) + "\n";
  return s;
}

std::string FormatMapTsv(const std::vector<MapRow>& rows, const MapNe& ne) {
  const std::string at = "[" + NeLabel(ne) + "]";
  std::string s = "chrom\tpos\trho_per_kb\tcM_per_Mb" + at + "\tcM" + at + "\tsource\tflags\n";
  for (const MapRow& r : rows) {
    // No interval follows a chromosome's last position, so both rates become "." there, while the
    // cumulative cM still holds. The HapMap writer prints the stored rate instead.
    s += r.chrom + "\t" + std::to_string(r.pos) + "\t" + (r.last ? "." : FixedText(r.rhoPerKb, 6)) +
         "\t" + (r.last ? "." : FixedText(CmPerMb(r.rhoPerKb, ne.ne), 6)) + "\t" +
         FixedText(Cm(r.cumRho, ne.ne), 8) + "\t" + r.source + "\t" + r.flags + "\n";
  }
  return s;
}

std::string HapmapMapPath(const std::string& prefix) { return prefix + ".hapmap.txt"; }
std::string ShapeitMapPath(const std::string& prefix) { return prefix + ".shapeit.gmap"; }
std::string PlinkMapPath(const std::string& prefix) { return prefix + ".plink.map"; }
std::string MapTsvPath(const std::string& prefix) { return prefix + ".map.tsv"; }

bool ParseMapFormats(const std::string& text, MapFormats& f) {
  if (text == "all") {
    f = MapFormats();
    return true;
  }
  // Parsed into a local copy, so f is unchanged when a word is refused.
  MapFormats got;
  got.hapmap = got.shapeit = got.plink = false;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // An empty word matches no format, so "", "hapmap," and "hapmap,,plink" are refused; a
    // repeated word is harmless. "all" counts only as the whole text.
    const std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (word == "hapmap") {
      got.hapmap = true;
    } else if (word == "shapeit") {
      got.shapeit = true;
    } else if (word == "plink") {
      got.plink = true;
    } else {
      return false;
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  f = got;
  return true;
}

std::vector<std::string> GeneticMapPaths(const std::string& prefix, const MapFormats& f) {
  std::vector<std::string> p;
  // Built from GeneticMapFiles with no rows, so the names and their order cannot drift from what
  // is written. The default Ne only affects texts that are dropped here.
  for (const auto& file : GeneticMapFiles(prefix, {}, f, MapNe())) p.push_back(file.first);
  return p;
}

std::vector<std::pair<std::string, std::string>> GeneticMapFiles(const std::string& prefix,
                                                                  const std::vector<MapRow>& rows,
                                                                  const MapFormats& f,
                                                                  const MapNe& ne) {
  std::vector<std::pair<std::string, std::string>> files;
  if (f.hapmap) files.push_back({HapmapMapPath(prefix), FormatHapmapMap(rows, ne)});
  if (f.shapeit) files.push_back({ShapeitMapPath(prefix), FormatShapeitMap(rows, ne)});
  if (f.plink) files.push_back({PlinkMapPath(prefix), FormatPlinkMap(rows, ne)});
  files.push_back({MapTsvPath(prefix), FormatMapTsv(rows, ne)});
  return files;
}

}  // namespace qz
