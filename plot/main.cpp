// quenzar-plot: SVG (and PNG) pictures of a region's hotspot map or of a
// scan's outputs. The command line only; the work is in the library.
#include <iostream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "fail.h"
#include "parse_util.h"
#include "plot.h"
#include "scan_files.h"

namespace {

// The options of both pictures, each of its picture's kind (region, scan or
// both, the kind a listing gives it); the usage text is made from them.
qz::OptionTable PlotTable(qz::RegionFiles& region, std::string& prefix, std::string& bed, std::string& bedGraph,
                          std::string& windows, std::string& out, std::string& png, qz::PlotOptions& opt) {
  // The picture's numbers are checked here, before any work, with the
  // library's bounds and words (the library checks them again for its other
  // callers, the scan's --plot among them).
  auto pixels = [](int& target) { return [&target](long long v) { target = static_cast<int>(v); }; };
  qz::OptionTable t;
  t.head =
      "usage: quenzar-plot region --results FILE --locs FILE --sites FILE --out FILE.svg [options]\n"
      "       quenzar-plot scan --prefix PREFIX --out FILE.svg [options]\n"
      "       quenzar-plot scan --bed FILE --bedgraph FILE --windows FILE --out FILE.svg [options]\n"
      "\n"
      "Draws a self-contained SVG picture (no scripts, no external files or fonts).\n"
      "\n"
      "region: one region analysed by Quenzar. Position on x (kb, or Mb for long\n"
      "regions), rate per kb on a log y axis; the background as a line, each hotspot\n"
      "as a filled bar at its rate labelled with its likelihood gain, a rug of the\n"
      "SNPs Quenzar kept, and a title with the sample size, SNPs and background.\n";
  t.tail = "\nExit status 0 on success, 1 on any failure, with one line on standard error.\n";
  t.options = {
      qz::TextOption({"--results"}, "FILE", region.results).Group("region").Help("Quenzar's results file"),
      qz::TextOption({"--locs"}, "FILE", region.locs)
          .Group("region")
          .Help("the locs file it analysed (positions in kb)"),
      qz::TextOption({"--sites"}, "FILE", region.sites)
          .Group("region")
          .Help("the sequence file it analysed (for the sample size and SNPs)"),
      qz::TextOption({"--truth"}, "FILE", region.truth)
          .Group("region")
          .Help("quenzar-sim's truth file (start kb, end kb, rate per kb): true hotspots drawn as dashed "
                "outlines"),
      qz::TextOption({"--compare"}, "FILE", region.compare)
          .Group("region")
          .Help("a second results file, its hotspots hatched"),
      qz::RealOption({"--maf"}, "X", region.maf)
          .Min(0)
          .Below(qz::kMafBelow)
          .Outside(qz::MafRefused())
          .Group("region")
          .Help("the -F that Quenzar ran with: which SNPs the rug shows as kept")
          .Default("0.05"),
      qz::Note("\n"
               "scan: the outputs of quenzar-scan, one panel per chromosome: background steps\n"
               "per window, hotspot bars labelled with gain (and p-value when calibrated), a\n"
               "gain track, window seams, and failed windows shaded (their reason is the\n"
               "shaded area's tooltip).\n"),
      qz::TextOption({"--prefix"}, "PREFIX", prefix)
          .Group("scan")
          .Help("reads PREFIX.hotspots.bed, PREFIX.background.bedGraph and PREFIX.windows.tsv"),
      qz::Row("--bed FILE, --bedgraph FILE, --windows FILE", "the three files named one by one"),
      qz::TextOption({"--bed"}, "FILE", bed).Group("scan"),
      qz::TextOption({"--bedgraph"}, "FILE", bedGraph).Group("scan"),
      qz::TextOption({"--windows"}, "FILE", windows).Group("scan"),
      qz::Section("\noptions of both:"),
      qz::TextOption({"--out"}, "FILE.svg", out)
          .Group("both")
          .Help("the picture to write (required; replaced as a whole)"),
      qz::IntOption({"--width"}, "N", pixels(opt.width))
          .Min(qz::kMinWidth)
          .Max(qz::kMaxWidth)
          .Outside(qz::PixelsRefused("--width", "{}", qz::kMinWidth, qz::kMaxWidth))
          .Group("both")
          .Help("width in pixels, " + std::to_string(qz::kMinWidth) + " to " + std::to_string(qz::kMaxWidth))
          .Default(std::to_string(opt.width)),
      qz::IntOption({"--height"}, "N", pixels(opt.height))
          .Min(qz::kMinHeight)
          .Max(qz::kMaxHeight)
          .Unset(0)
          .Outside(qz::PixelsRefused("--height", "{}", qz::kMinHeight, qz::kMaxHeight))
          .Group("both")
          .Help("height in pixels (" + std::to_string(qz::kMinHeight) + " to " + std::to_string(qz::kMaxHeight) +
                "): of the whole region picture (default " + std::to_string(qz::kDefaultRegionHeight) +
                "), of each chromosome's panel of a scan picture (default " +
                std::to_string(qz::kDefaultScanPanelHeight) + ")"),
      qz::TextOption({"--region"}, "REGION", opt.region)
          .Group("both")
          .Help("zoom. scan: CHR, CHR:FROM-TO or CHR:FROM- (1-based, inclusive bp, commas allowed); region: "
                "FROM-TO in kb"),
      qz::TextOption({"--png"}, "FILE", png)
          .Group("both")
          .Help("also render the picture as a PNG with rsvg-convert (Debian: librsvg2-bin)"),
      qz::HelpOption().Group("both"),
      qz::ListOption().Group("both").Help(
          "print every option, one a line: its name, 'value' or 'flag', and its picture (region, scan or "
          "both), and stop"),
  };
  return t;
}

int Run(int argc, char** argv) {
  qz::RegionFiles region;
  std::string prefix, bed, bedGraph, windows, out, png;
  qz::PlotOptions opt;
  qz::OptionTable table = PlotTable(region, prefix, bed, bedGraph, windows, out, png, opt);
  if (argc < 2) qz::fail("give a mode, region or scan (see --help)");
  const std::string mode = argv[1];
  int status = 0;
  // --help and --list-options stand in the mode's place as well.
  const qz::ToolOption* first = table.Find(mode);
  if (first && first->action != qz::ToolOption::Action::kStore) {
    qz::ReadOptions(table, 2, argv, 1, status);
    return status;
  }
  if (mode != "region" && mode != "scan")
    qz::fail("unknown mode '" + mode + "': give region or scan (see --help)");
  const bool scan = mode == "scan";
  // The options of the mode's picture and of both.
  qz::OptionTable own = table;
  own.options.clear();
  for (const qz::ToolOption& o : table.options)
    if (o.group == mode || o.group == "both") own.options.push_back(o);
  own.empty = qz::EmptyLine::kDefaults;
  own.unknownFor = " for " + mode;
  if (!qz::ReadOptions(own, argc, argv, 2, status)) return status;

  if (out.empty()) qz::fail(mode + ": --out FILE.svg is required");
  if (scan) {
    if (!prefix.empty() && !(bed.empty() && bedGraph.empty() && windows.empty()))
      qz::fail("scan: give --prefix or --bed, --bedgraph and --windows, not both");
    if (!prefix.empty()) {
      bed = qz::HotspotsPath(prefix);
      bedGraph = qz::BackgroundPath(prefix);
      windows = qz::WindowsPath(prefix);
    }
    if (bed.empty() || bedGraph.empty() || windows.empty())
      qz::fail("scan: --prefix, or all of --bed, --bedgraph and --windows, is required");
  } else {
    if (region.results.empty()) qz::fail("region: --results is required");
    if (region.locs.empty()) qz::fail("region: --locs is required");
    if (region.sites.empty()) qz::fail("region: --sites is required");
  }
  qz::Error error;
  if (!qz::CheckPlotOptions(opt, scan, error)) qz::fail(error);
  if (!png.empty() && qz::FindRsvgConvert().empty())
    qz::fail("--png: rsvg-convert is not installed; install Debian's librsvg2-bin (apt-get install librsvg2-bin)");

  const bool ok = scan ? qz::PlotScanFiles(bed, bedGraph, windows, opt, out, error)
                       : qz::PlotRegionFiles(region, opt, out, error);
  if (!ok) qz::fail(error);
  std::cout << "quenzar-plot: wrote " << out << "\n";
  if (!png.empty()) {
    if (!qz::RenderPng(out, png, error)) qz::fail(error);
    std::cout << "quenzar-plot: wrote " << png << "\n";
  }
  return 0;
}


}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const qz::ToolError& e) {
    return qz::ReportError("quenzar-plot", qz::PrintableError(e.error()));
  } catch (const std::exception& e) {
    return qz::ReportError("quenzar-plot", qz::TextError(qz::PrintableLine(e.what())));
  }
}
