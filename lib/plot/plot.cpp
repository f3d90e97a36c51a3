/*
 * Turns input file names and options into SVG text or an SVG file. The render functions check the
 * options, read the inputs into a picture structure and hand it to DrawRegion or DrawScan; the
 * plot functions render first and then write the result. Helpers report failure by throwing, and
 * the public entry points run them inside Guarded, which converts the exception into a false
 * return and a filled error.
 */
#include "plot.h"

#include <exception>

#include "atomicfile.h"
#include "fail.h"
#include "figure.h"
#include "pictures.h"
#include "scan_files.h"
#include "text_lines.h"

namespace qz {

namespace {

// Runs body, turning every exception into the error record (printable).
template <class F>
bool Guarded(Error& error, F body) {
  // The bad_alloc handler must stay ahead of the std::exception one, its base class, or running
  // out of memory would be reported by what() alone. On success error is left untouched.
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    error = TextError("not enough memory to draw the picture");
  } catch (const ToolError& e) {
    error = PrintableError(e.error());
  } catch (const std::exception& e) {
    error = TextError(PrintableLine(e.what()));
  }
  return false;
}

// A refused value of option, whose text names the option itself.
[[noreturn]] void OptionFail(const std::string& option, const std::string& token, const std::string& text) {
  fail(OptionError(option, token, text));
}

// The library's own check of the values its callers give (the scan's --plot
// among them); quenzar-plot's command line checks them with the same bounds.
void CheckOptions(const PlotOptions& opt, bool scan) {
  if (opt.width < kMinWidth || opt.width > kMaxWidth) {
    const std::string value = std::to_string(opt.width);
    OptionFail("--width", value, PixelsRefused("--width", value, kMinWidth, kMaxWidth));
  }
  // Zero passes as a request for the default height, which is filled in only when the picture is
  // drawn.
  if (opt.height != 0 && (opt.height < kMinHeight || opt.height > kMaxHeight)) {
    const std::string value = std::to_string(opt.height);
    OptionFail("--height", value, PixelsRefused("--height", value, kMinHeight, kMaxHeight));
  }
  if (opt.region.empty()) return;
  if (scan) {
    // Checked in full once the files give the chromosome names.
  } else {
    // The bounds are thrown away: parsing here only makes a malformed region fail before any file
    // is read. RenderRegionSvg parses the text again for the values.
    double a, b;
    ParseKbRegion(opt.region, a, b);
  }
}

void WriteSvg(const std::string& path, const std::string& svg) {
  // ReplaceFile reports failure through its returned text; an empty string means the file was
  // written.
  const std::string why = ReplaceFile(path, svg);
  if (!why.empty()) fail(FileError(path, "cannot write the picture: " + why));
}

std::string ScanSvg(const std::string& bed, const std::string& bedGraph,
                    const std::string& windowsTsv, const PlotOptions& opt,
                    const std::string& name) {
  // Width and height are refused before the files are read, but the region has to wait, since
  // parsing it takes the chromosome names found in them.
  CheckOptions(opt, true);
  ScanPicture p;
  p.name = name;
  p.data = ReadScanFiles(bed, bedGraph, windowsTsv);
  if (!opt.region.empty()) {
    p.zoom = true;
    const std::vector<std::string> chroms = ScanChromosomes(p.data);
    p.region = ParseScanRegion(opt.region, chroms);
    // DrawScan requires a zoomed chromosome to be one of ScanChromosomes, so an unknown name must
    // be stopped here.
    bool found = false;
    for (const std::string& c : chroms) found = found || c == p.region.chrom;
    if (!found) {
      std::string list;
      // At most ten names are listed, to keep the message short: with 12 chromosomes it shows ten
      // and then "and 2 more".
      for (size_t k = 0; k < chroms.size() && k < 10; ++k) list += (k ? ", " : "") + chroms[k];
      if (chroms.size() > 10) list += " and " + std::to_string(chroms.size() - 10) + " more";
      OptionFail("--region", p.region.chrom,
                 "--region: chromosome '" + p.region.chrom + "' is in none of " + bed + ", " + bedGraph + ", " +
                     windowsTsv + (chroms.empty() ? "" : "; they hold " + list));
    }
  }
  return DrawScan(p, opt.width, opt.height ? opt.height : kDefaultScanPanelHeight);
}

// Gives the picture's title: the BED's base name without the ending that HotspotsPath adds, so
// out.hotspots.bed is shown as out. A name without that ending is kept whole.
std::string BedName(const std::string& bed) {
  std::string name = BaseName(bed);
  const std::string suffix = HotspotsPath("");
  // The strict size test keeps a file named by the suffix alone from ending up with an empty
  // title.
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  return name;
}

}  // namespace

std::string PrintableLine(const std::string& text) {
  std::string out = text;
  // Where char is signed, bytes from 0x80 up are negative and would count as control characters
  // without the cast; with it, UTF-8 names pass through unchanged.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

Error PrintableError(Error e) {
  // e is a copy, so rewriting its fields through these pointers leaves the caller's record alone.
  for (std::string* field : {&e.file, &e.place, &e.token, &e.text}) *field = PrintableLine(*field);
  return e;
}

std::string PixelsRefused(const std::string& option, const std::string& value, int lo, int hi) {
  return option + " " + value + ": give " + std::to_string(lo) + " to " + std::to_string(hi) + " pixels";
}

std::string MafRefused() { return "--maf must lie in [0, " + FixedText(kMafBelow, 1) + "), as Quenzar's -F"; }

// For a scan only the width and height are judged here; a region string is accepted unread, and
// ScanSvg can still refuse it later.
bool CheckPlotOptions(const PlotOptions& opt, bool scan, Error& error) {
  return Guarded(error, [&] { CheckOptions(opt, scan); });
}

bool RenderRegionSvg(const RegionFiles& files, const PlotOptions& opt, std::string& svg,
                     Error& error) {
  return Guarded(error, [&] {
    CheckOptions(opt, false);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // Zero is accepted and kMafBelow itself is not.
    if (!(files.maf >= 0 && files.maf < kMafBelow)) OptionFail("--maf", "", MafRefused());
    RegionPicture p;
    p.resultsName = BaseName(files.results);
    p.results = ReadResultsFile(files.results);
    p.sample = ReadSampleData(files.sites, files.locs, files.maf);
    // An empty path means the input was not given. The has flags record that separately, so a
    // truth file holding no hotspots still differs from having no truth file.
    if (!files.truth.empty()) {
      p.truth = ReadTruthFile(files.truth);
      p.hasTruth = true;
    }
    if (!files.compare.empty()) {
      p.compare = ReadResultsFile(files.compare);
      p.compareName = BaseName(files.compare);
      p.hasCompare = true;
    }
    if (!opt.region.empty()) {
      p.zoom = true;
      ParseKbRegion(opt.region, p.fromKb, p.toKb);
    }
    // svg is assigned last, so a failure in reading or checking leaves the caller's string as it
    // was.
    svg = DrawRegion(p, opt.width, opt.height ? opt.height : kDefaultRegionHeight);
  });
}

bool PlotRegionFiles(const RegionFiles& files, const PlotOptions& opt, const std::string& outSvg,
                     Error& error) {
  std::string svg;
  // Rendering finishes before the output is touched, so bad input leaves an existing picture at
  // outSvg in place.
  if (!RenderRegionSvg(files, opt, svg, error)) return false;
  return Guarded(error, [&] { WriteSvg(outSvg, svg); });
}

bool RenderScanSvg(const std::string& bed, const std::string& bedGraph,
                   const std::string& windowsTsv, const PlotOptions& opt, std::string& svg,
                   Error& error) {
  // BedName is called inside the lambda so that anything it throws is also caught by Guarded.
  return Guarded(error, [&] { svg = ScanSvg(bed, bedGraph, windowsTsv, opt, BedName(bed)); });
}

bool PlotScanFiles(const std::string& bed, const std::string& bedGraph,
                   const std::string& windowsTsv, const PlotOptions& opt,
                   const std::string& outSvg, Error& error) {
  std::string svg;
  if (!RenderScanSvg(bed, bedGraph, windowsTsv, opt, svg, error)) return false;
  return Guarded(error, [&] { WriteSvg(outSvg, svg); });
}

// The paths come from the same HotspotsPath that BedName takes its suffix from, so the title comes
// out as the prefix's last component.
bool PlotScanPrefix(const std::string& prefix, const PlotOptions& opt, Error& error) {
  return PlotScanFiles(HotspotsPath(prefix), BackgroundPath(prefix), WindowsPath(prefix), opt,
                       prefix + ".svg", error);
}

}  // namespace qz
