// The rendered pictures: rsvg-convert draws the SVG, and the PNG's pixels
// show the bars, the background and the failed windows where the data put
// them on the frames' scales, so a broken scale fails here.
#include <gtest/gtest.h>

#include <cmath>

#include "plot.h"
#include "plot_testutil.h"

using namespace qzt;

namespace {

// Pixel of a data value on a frame: linear x over [d0, d1] across the
// frame, log y over [10^lo, 10^hi] from the bottom edge up to the label
// lane below the top edge (16 pixels for one-line labels). The frame's
// line pixels are its edges.
struct Mapping {
  FrameBox f;
  double d0, d1;
  int lo, hi;
  double lane = 16;
  double X(double v) const { return f.left + (v - d0) / (d1 - d0) * (f.right - f.left); }
  double Y(double rate) const {
    return f.bottom - (std::log10(rate) - lo) / (hi - lo) * (f.bottom - f.top - lane);
  }
};

bool Orangeish(const Image::Pixel& p) { return p.r > 110 && p.g < p.r - 30 && p.b < 80 && p.g > 40; }

// Runs of pixels along row y that satisfy the test: [first, last] columns.
template <class F>
std::vector<std::pair<int, int>> Runs(const Image& img, int y, int x0, int x1, F test) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int x = x0; x <= x1 + 1; ++x) {
    const bool in = x <= x1 && test(img.at(x, y));
    if (in && start < 0) start = x;
    if (!in && start >= 0) {
      runs.push_back({start, x - 1});
      start = -1;
    }
  }
  return runs;
}

// The first row at column x, going down from the frame's top edge, where
// the test holds: the top of a bar (lines drawn over it lie lower).
template <class F>
int TopOf(const Image& img, int x, const FrameBox& f, F test) {
  for (int y = f.top + 1; y < f.bottom; ++y)
    if (test(img.at(x, y))) return y;
  return f.bottom;
}

}  // namespace

TEST(Render, RegionBarsAndBackgroundOnTheirScales) {
  if (!NeedTool("rsvg-convert", "librsvg2-bin")) return;
  Scratch dir;
  // Background 0.2 per kb over 5-95 kb; a 10-kb hotspot at 10 per kb and a
  // 2-kb one at 100 per kb; a true hotspot at 1 per kb. The axis holds
  // 0.1 (the decade at or below 0.2) to 1000 (the first at least 1.5 x 100).
  RegionSet set = WriteThreeBarRegion(dir);
  const std::string svg = dir.path + "/r.svg";
  Outcome o = Plot({"region", "--results", set.results, "--locs", set.locs, "--sites", set.sites,
                    "--truth", set.truth, "--region", "0-100", "--width", "800", "--height", "400",
                    "--out", svg});
  ASSERT_EQ(o.status, 0) << o.err;
  Image img = Render(svg, dir.path + "/r.png");
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(img.width, 800);
  ASSERT_EQ(img.height, 400);
  std::vector<FrameBox> frames = FindFrames(img);
  ASSERT_EQ(frames.size(), 1u);
  const Mapping m{frames[0], 0, 100, -1, 3};
  ASSERT_GT(m.f.right - m.f.left, 600);

  // Just above the bottom edge, the orange runs are the two bars.
  const int low = m.f.bottom - 3;
  auto runs = Runs(img, low, m.f.left + 1, m.f.right - 1, IsHotFill);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].first, m.X(20), 2.5);
  EXPECT_NEAR(runs[0].second, m.X(30), 2.5);
  EXPECT_NEAR(runs[1].first, m.X(70), 2.5);
  EXPECT_NEAR(runs[1].second, m.X(72), 2.5);
  // Their tops at their rates.
  EXPECT_NEAR(TopOf(img, static_cast<int>(m.X(25)), m.f, IsHotFill), m.Y(10), 2.5);
  EXPECT_NEAR(TopOf(img, static_cast<int>(m.X(71)), m.f, IsHotFill), m.Y(100), 2.5);

  // The background line crosses the region at 0.2, and only there.
  for (double kb : {10.0, 45.0, 90.0}) {
    const int x = static_cast<int>(m.X(kb));
    const int row = static_cast<int>(std::lround(m.Y(0.2)));
    EXPECT_TRUE(IsBackground(img.at(x, row))) << kb << " kb, row " << row;
    EXPECT_FALSE(IsBackground(img.at(x, row - 5))) << kb;
    EXPECT_FALSE(IsBackground(img.at(x, row + 5))) << kb;
  }
  // Outside the analysed region (before 5 kb) there is no background.
  EXPECT_FALSE(IsBackground(img.at(static_cast<int>(m.X(2)), static_cast<int>(std::lround(m.Y(0.2))))));

  // The true hotspot's dashed top edge at 1 per kb over 50-56 kb.
  const int truthRow = static_cast<int>(std::lround(m.Y(1.0)));
  int dark = 0, span = 0;
  for (int x = static_cast<int>(m.X(50)) + 2; x <= static_cast<int>(m.X(56)) - 2; ++x, ++span) {
    Image::Pixel p = img.at(x, truthRow);
    Image::Pixel q = img.at(x, truthRow - 1);
    if ((p.r < 90 && p.g < 90 && p.b < 90) || (q.r < 90 && q.g < 90 && q.b < 90)) ++dark;
  }
  EXPECT_GT(dark, span / 3) << "dashed outline at row " << truthRow;
}

TEST(Render, ScanPanelsBarsSeamsFailedWindowsAndGains) {
  if (!NeedTool("rsvg-convert", "librsvg2-bin")) return;
  Scratch dir;
  // chrA: 50 Mb in three windows, the middle one failed; 2-kb hotspots at
  // 10 Mb (rate 50, gain 80) and 40 Mb (rate 5, gain 30). chrB: 1 Mb, one
  // window, a 10-kb hotspot. Rates span 0.05 to 50: axis 0.01 to 100.
  ScanFiles f = WriteScan(
      dir, "s", kBedColumns,
      {"chrA\t10000000\t10002000\tchrA_hs1\t800\t50.000\t80.000\t0.500\t1\t.",
       "chrA\t40000000\t40002000\tchrA_hs2\t300\t5.000\t30.000\t0.050\t3\t.",
       "chrB\t500000\t510000\tchrB_hs1\t300\t20.000\t30.000\t1.000\t4\t."},
      {"chrA\t0\t20000000\t0.500", "chrA\t30000000\t50000000\t0.050", "chrB\t0\t1000000\t1.000"},
      kWindowColumns,
      {"1\tchrA\t1\t20100000\t1\t20000000\t900\t880\t870\t10\thaplotypes\t0.500\t.\t1\t3.2\tok\t.\t.",
       "2\tchrA\t19900000\t30100000\t20000001\t30000000\t20\t2\t.\t10\thaplotypes\t.\t.\t.\t0.1\tfailed\ttoo few SNPs\t.",
       "3\tchrA\t29900000\t50000000\t30000001\t50000000\t900\t880\t870\t10\thaplotypes\t0.050\t.\t1\t3.0\tok\t.\t.",
       "4\tchrB\t1\t1000000\t1\t1000000\t100\t90\t90\t10\thaplotypes\t1.000\t.\t1\t0.5\tok\t.\t."});
  const std::string svg = dir.path + "/s.svg";
  Outcome o = Plot({"scan", "--prefix", dir.path + "/s", "--width", "1000", "--out", svg});
  ASSERT_EQ(o.status, 0) << o.err;
  Image img = Render(svg, dir.path + "/s.png");
  ASSERT_TRUE(img.ok);
  std::vector<FrameBox> frames = FindFrames(img);
  // Rate frame and gain track of each chromosome, top to bottom.
  ASSERT_EQ(frames.size(), 4u);
  const Mapping a{frames[0], 0, 50e6, -2, 2};
  const FrameBox gainA = frames[1];
  const Mapping b{frames[2], 0, 1e6, -2, 2};

  // A 2-kb hotspot on a 50-Mb panel is still drawn, at least 3 pixels wide,
  // at its position.
  for (double pos : {10001000.0, 40001000.0}) {
    const int low = a.f.bottom - 3;
    auto runs = Runs(img, low, a.f.left + 1, a.f.right - 1, Orangeish);
    bool found = false;
    for (auto r : runs) {
      if (std::abs(0.5 * (r.first + r.second) - a.X(pos)) <= 2) {
        found = true;
        EXPECT_GE(r.second - r.first + 1, 3) << pos;
      }
    }
    EXPECT_TRUE(found) << "no bar at " << pos << " (column " << a.X(pos) << ")";
  }
  EXPECT_NEAR(TopOf(img, static_cast<int>(std::lround(a.X(10001000))), a.f, Orangeish),
              a.Y(50), 2.5);
  EXPECT_NEAR(TopOf(img, static_cast<int>(std::lround(a.X(40001000))), a.f, Orangeish),
              a.Y(5), 2.5);

  // Background steps per window core, none over the failed window.
  EXPECT_TRUE(IsBackground(img.at(static_cast<int>(a.X(5e6)), static_cast<int>(std::lround(a.Y(0.5))))));
  EXPECT_TRUE(IsBackground(img.at(static_cast<int>(a.X(45e6)), static_cast<int>(std::lround(a.Y(0.05))))));
  for (int y = a.f.top + 1; y < a.f.bottom; ++y)
    EXPECT_FALSE(IsBackground(img.at(static_cast<int>(a.X(25e6)), y))) << y;
  // The failed window is shaded grey across the rate frame and the track.
  for (int y : {a.f.top + 10, (a.f.top + a.f.bottom) / 2, (gainA.top + gainA.bottom) / 2}) {
    Image::Pixel p = img.at(static_cast<int>(a.X(25e6)), y);
    EXPECT_FALSE(IsWhite(p)) << y;
    EXPECT_LT(std::abs(p.r - p.b), 12) << y;
  }
  EXPECT_TRUE(IsWhite(img.at(static_cast<int>(a.X(17e6)), (a.f.top + a.f.bottom) / 2 - 20)));

  // Gains below, on one linear scale: 80 against 30.
  auto gainTop = [&](double pos) {
    const int x = static_cast<int>(std::lround(a.X(pos)));
    return TopOf(img, x, gainA, IsGain);
  };
  const double h1 = gainA.bottom - gainTop(10001000), h2 = gainA.bottom - gainTop(40001000);
  ASSERT_GT(h2, 5);
  EXPECT_NEAR(h1 / h2, 80.0 / 30.0, 0.25);

  // chrB's panel has its own position axis (0 to 1 Mb) on the same rates.
  auto runsB = Runs(img, b.f.bottom - 3, b.f.left + 1, b.f.right - 1, Orangeish);
  ASSERT_EQ(runsB.size(), 1u);
  EXPECT_NEAR(runsB[0].first, b.X(500000), 2.5);
  EXPECT_NEAR(runsB[0].second, b.X(510000), 2.5);
  EXPECT_TRUE(IsBackground(img.at(static_cast<int>(b.X(200000)), static_cast<int>(std::lround(b.Y(1.0))))));
}

// The panel's position axis: the --region zoom when given, else the SNPs
// the windows analyse. A window's core may run from the chromosome's first
// base (a scan of chr22:50,300,000-51,000,000): spanning cores would squeeze
// the scan into a sliver at the right of the panel.
TEST(Render, ScanPanelSpansTheZoomOrTheAnalysedSnps) {
  if (!NeedTool("rsvg-convert", "librsvg2-bin")) return;
  struct Case {
    std::string name, bed, bedGraph, window;
    std::vector<std::string> args;
    double d0, d1, hotFrom, hotTo, backgroundAt, rate;
  } cases[] = {
      // 1-based inclusive 1,990,001-2,040,000 is BED 1,990,000-2,040,000.
      {"zoom", "chr1\t2000000\t2010000\tchr1_hs1\t500\t30.000\t50.000\t0.300\t1\t.",
       "chr1\t0\t5000000\t0.300",
       "1\tchr1\t1\t5000000\t1\t5000000\t9\t9\t9\t10\thaplotypes\t0.300\t.\t1\t1\tok\t.\t.",
       {"--region", "chr1:1,990,001-2,040,000"}, 1990000, 2040000, 2000000, 2010000, 2030000, 0.3},
      {"snps", "chr22\t50600000\t50610000\tchr22_hs1\t500\t30.000\t50.000\t0.300\t1\t.",
       "chr22\t50299999\t51000000\t0.300",
       "1\tchr22\t50300000\t51000000\t1\t51000000\t900\t880\t870\t10\thaplotypes\t0.300\t.\t1\t1\tok\t.\t.",
       {}, 50299999, 51000000, 50600000, 50610000, 50400000, 0.3},
  };
  for (const Case& c : cases) {
    Scratch dir;
    ScanFiles f = WriteScan(dir, c.name, kBedColumns, {c.bed}, {c.bedGraph}, kWindowColumns, {c.window});
    const std::string svg = dir.path + "/" + c.name + ".svg";
    std::vector<std::string> args = {"scan", "--prefix", dir.path + "/" + c.name, "--width", "1000", "--out", svg};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Plot(args);
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    Image img = Render(svg, dir.path + "/" + c.name + ".png");
    ASSERT_TRUE(img.ok) << c.name;
    std::vector<FrameBox> frames = FindFrames(img);
    ASSERT_EQ(frames.size(), 2u) << c.name;
    const Mapping m{frames[0], c.d0, c.d1, -1, 2};
    auto runs = Runs(img, m.f.bottom - 3, m.f.left + 1, m.f.right - 1, IsHotFill);
    ASSERT_EQ(runs.size(), 1u) << c.name;
    EXPECT_NEAR(runs[0].first, m.X(c.hotFrom), 2.5) << c.name;
    EXPECT_NEAR(runs[0].second, m.X(c.hotTo), 2.5) << c.name;
    EXPECT_TRUE(IsBackground(img.at(static_cast<int>(m.X(c.backgroundAt)), static_cast<int>(std::lround(m.Y(c.rate))))))
        << c.name;
  }
}

// What the scan's outputs say about bounds, thresholds and SNPs: a rate at
// the largest trial rate is an open bar (no fill: not an estimate), a
// background at the smallest trial rate a dashed line; each window's gain
// threshold a dashed line in the gain track at its height; the SNP density
// a grey strip under the track, darker where windows hold more SNPs a kb;
// the haplotypes in the title.
TEST(Render, ScanBoundsThresholdsAndSnpDensity) {
  if (!NeedTool("rsvg-convert", "librsvg2-bin")) return;
  Scratch dir;
  const std::string bed =
      "# options: -F 0.05 -W 7 -T 26 -P 10000 --calibrate 19 --seed 1 --fpr 0.05 --threshold calibrated\n"
      "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag\tp_value\tq_value";
  const std::string windows =
      "window\tchrom\tfirst_bp1\tlast_bp1\tcore_from_bp1\tcore_to_bp1\trecords\tkept\tselected\tsamples\t"
      "haplotypes\tmode\tbackground\tbackground_flag\thotspots\tfound\tseconds\tstatus\treason\tnext_gap\t"
      "threshold\tfpr_threshold";
  ScanFiles f = WriteScan(
      dir, "b", bed,
      {"chrA\t200000\t210000\tchrA_hs1\t800\t.\t150.000\t80.000\t0.500\t1\trate_at_max\t0.05\t0.05",
       "chrA\t700000\t710000\tchrA_hs2\t300\t.\t10.000\t30.000\t0.015\t2\tbackground_at_min\t0.05\t0.05"},
      {"chrA\t999\t500000\t0.500", "chrA\t500000\t999000\t0.015"}, windows,
      {"1\tchrA\t1000\t520000\t1\t500000\t2000\t2000\t2000\t6\t12\thaplotypes\t0.500\t.\t1\t1\t1.0\tok\t.\t.\t40.000\t40.000",
       "2\tchrA\t480000\t999000\t500001\t1000000\t500\t500\t500\t6\t12\thaplotypes\t0.015\tat_min\t1\t1\t1.0\tok\t.\t.\t20.000\t20.000"});
  const std::string svg = dir.path + "/b.svg";
  Outcome o = Plot({"scan", "--prefix", dir.path + "/b", "--width", "1000", "--out", svg});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string text = Slurp(svg);
  EXPECT_NE(text.find("6 samples, 12 haplotypes"), std::string::npos);
  EXPECT_NE(text.find("Calibrated gain threshold"), std::string::npos);
  Image img = Render(svg, dir.path + "/b.png");
  ASSERT_TRUE(img.ok);
  std::vector<FrameBox> frames = FindFrames(img);
  ASSERT_EQ(frames.size(), 2u);
  const Mapping m{frames[0], 999, 999000, -2, 3, 28};  // labels of two lines
  const FrameBox g = frames[1];

  // The bound is an open bar, the estimate a filled one.
  const int low = static_cast<int>(std::lround(m.Y(3)));
  EXPECT_TRUE(IsWhite(img.at(static_cast<int>(std::lround(m.X(205000))), low)));
  EXPECT_TRUE(IsHotFill(img.at(static_cast<int>(std::lround(m.X(705000))), low)));
  // Background: solid at 0.5, dashed at the floor.
  auto share = [&](double rate, double from, double to) {
    const int y = static_cast<int>(std::lround(m.Y(rate)));
    int on = 0, all = 0;
    for (int x = static_cast<int>(m.X(from)); x <= static_cast<int>(m.X(to)); ++x, ++all)
      on += IsBackground(img.at(x, y));
    return static_cast<double>(on) / all;
  };
  EXPECT_GT(share(0.5, 10000, 190000), 0.95);
  const double dashed = share(0.015, 520000, 690000);
  EXPECT_GT(dashed, 0.4);
  EXPECT_LT(dashed, 0.9);
  // Thresholds 40 and 20: dark dashes in the gain track, at heights 2 : 1.
  auto thresholdRow = [&](double pos) {
    const int x0 = static_cast<int>(m.X(pos));
    for (int y = g.top + 2; y < g.bottom - 1; ++y) {
      int dark = 0;
      for (int x = x0; x < x0 + 40; ++x) {
        const Image::Pixel p = img.at(x, y);
        dark += p.r < 80 && p.g < 80 && p.b < 80;
      }
      if (dark >= 10 && dark <= 32) return y;  // dashes: neither empty nor solid
    }
    return -1;
  };
  const int t1 = thresholdRow(50000), t2 = thresholdRow(800000);
  ASSERT_GT(t1, 0);
  ASSERT_GT(t2, 0);
  EXPECT_NEAR(static_cast<double>(g.bottom - t1) / (g.bottom - t2), 2.0, 0.25);
  // The density strip: 2,000 SNPs over 519 kb darker than 500.
  const int strip = g.bottom + 9;
  const Image::Pixel dense = img.at(static_cast<int>(m.X(250000)), strip);
  const Image::Pixel sparse = img.at(static_cast<int>(m.X(750000)), strip);
  EXPECT_FALSE(IsWhite(dense));
  EXPECT_FALSE(IsWhite(sparse));
  EXPECT_LT(dense.r + 30, sparse.r);
}
