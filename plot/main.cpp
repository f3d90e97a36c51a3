// quenzar-plot: SVG (and PNG) pictures of a region's hotspot map or of a
// scan's outputs. The command line only; the work is in the library.
#include <iostream>
#include <string>
#include <vector>

#include "fail.h"
#include "parse_util.h"
#include "plot.h"
#include "scan_files.h"

namespace {

const char* kUsage =
    "usage: quenzar-plot region --results FILE --locs FILE --sites FILE --out FILE.svg [options]\n"
    "       quenzar-plot scan --prefix PREFIX --out FILE.svg [options]\n"
    "       quenzar-plot scan --bed FILE --bedgraph FILE --windows FILE --out FILE.svg [options]\n"
    "\n"
    "Draws a self-contained SVG picture (no scripts, no external files or fonts).\n"
    "\n"
    "region: one region analysed by Quenzar. Position on x (kb, or Mb for long\n"
    "regions), rate per kb on a log y axis; the background as a line, each hotspot\n"
    "as a filled bar at its rate labelled with its likelihood gain, a rug of the\n"
    "SNPs Quenzar kept, and a title with the sample size, SNPs and background.\n"
    "  --results FILE    Quenzar's results file\n"
    "  --locs FILE       the locs file it analysed (positions in kb)\n"
    "  --sites FILE      the sequence file it analysed (for the sample size and SNPs)\n"
    "  --truth FILE      quenzar-sim's truth file (start kb, end kb, rate per kb):\n"
    "                    true hotspots drawn as dashed outlines\n"
    "  --compare FILE    a second results file, its hotspots hatched\n"
    "  --maf X           the -F that Quenzar ran with (default 0.05): which SNPs\n"
    "                    the rug shows as kept\n"
    "\n"
    "scan: the outputs of quenzar-scan, one panel per chromosome: background steps\n"
    "per window, hotspot bars labelled with gain (and p-value when calibrated), a\n"
    "gain track, window seams, and failed windows shaded (their reason is the\n"
    "shaded area's tooltip).\n"
    "  --prefix PREFIX   reads PREFIX.hotspots.bed, PREFIX.background.bedGraph and\n"
    "                    PREFIX.windows.tsv\n"
    "  --bed FILE, --bedgraph FILE, --windows FILE\n"
    "                    the three files named one by one\n"
    "\n"
    "options of both:\n"
    "  --out FILE.svg    the picture to write (required; replaced as a whole)\n"
    "  --width N         width in pixels (default 1200, 400 to 20000)\n"
    "  --height N        height in pixels (240 to 10000): of the whole region\n"
    "                    picture (default 520), of each chromosome's panel of a\n"
    "                    scan picture (default 340)\n"
    "  --region REGION   zoom. scan: CHR, CHR:FROM-TO or CHR:FROM- (1-based,\n"
    "                    inclusive bp, commas allowed); region: FROM-TO in kb\n"
    "  --png FILE        also render the picture as a PNG with rsvg-convert\n"
    "                    (Debian: librsvg2-bin)\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status 0 on success, 1 on any failure, with one line on standard error.\n";

struct Args {
  std::vector<std::string> list;
  size_t pos = 0;
  bool done() const { return pos >= list.size(); }
};

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "quenzar-plot: give a mode, region or scan (see --help)\n";
    return 1;
  }
  const std::string mode = argv[1];
  if (mode == "-h" || mode == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (mode != "region" && mode != "scan")
    qz::fail("unknown mode '" + mode + "': give region or scan (see --help)");
  const bool scan = mode == "scan";

  qz::RegionFiles region;
  std::string prefix, bed, bedGraph, windows, out, png;
  qz::PlotOptions opt;
  std::vector<std::string> args(argv + 2, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inlineValue = false;
    if (name == "-h" || name == "--help") {
      std::cout << kUsage;
      return 0;
    }
    const size_t eq = name.find('=');
    if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    auto take = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= args.size()) qz::fail("option " + name + " needs a value");
      return args[++i];
    };
    if (name == "--out") out = take();
    else if (name == "--png") png = take();
    else if (name == "--width") opt.width = static_cast<int>(std::max(-1LL, std::min(1LL << 30, qz::parse_int(take(), "--width"))));
    else if (name == "--height") opt.height = static_cast<int>(std::max(-1LL, std::min(1LL << 30, qz::parse_int(take(), "--height"))));
    else if (name == "--region") opt.region = take();
    else if (!scan && name == "--results") region.results = take();
    else if (!scan && name == "--locs") region.locs = take();
    else if (!scan && name == "--sites") region.sites = take();
    else if (!scan && name == "--truth") region.truth = take();
    else if (!scan && name == "--compare") region.compare = take();
    else if (!scan && name == "--maf") region.maf = qz::parse_double(take(), "--maf");
    else if (scan && name == "--prefix") prefix = take();
    else if (scan && name == "--bed") bed = take();
    else if (scan && name == "--bedgraph") bedGraph = take();
    else if (scan && name == "--windows") windows = take();
    else qz::fail("unknown option '" + name + "' for " + mode + " (see --help)");
  }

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
  std::string error;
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
  } catch (const std::exception& e) {
    std::cerr << "quenzar-plot: " << qz::PrintableLine(e.what()) << "\n";
  }
  return 1;
}
