// The genetic map files: their texts and units from a map's rows, and the
// forms --map-format names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genetic_map_files.h"
#include "testutil.h"

namespace qz {

// The files of a map of 4 per kb over 1 Mb: 10 cM/Mb and 10 cM at Ne 10,000,
// half of that at 20,000.
TEST(GeneticMap, FilesAndUnits) {
  MapRow first, last;
  first.chrom = last.chrom = "20";
  first.pos = 1;
  first.rhoPerKb = 4.0;
  first.source = "background:W1";
  first.flags = ".";
  last.pos = 1000001;
  last.cumRho = 4000.0;  // 4 per kb over 1,000 kb
  last.last = true;
  last.source = last.flags = ".";
  const std::vector<MapRow> rows = {first, last};
  MapNe ne;
  EXPECT_EQ(FormatHapmapMap(rows, ne),
            "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n"
            "20 1 10.000000 0.00000000\n"
            "20 1000001 0.000000 10.00000000\n");
  EXPECT_EQ(FormatShapeitMap(rows, ne), "pos\tchr\tcM\n1\t20\t0.00000000\n1000001\t20\t10.00000000\n");
  EXPECT_EQ(FormatPlinkMap(rows, ne), "20\t20:1\t0.00000000\t1\n20\t20:1000001\t10.00000000\t1000001\n");
  EXPECT_EQ(FormatMapTsv(rows, ne),
            "chrom\tpos\trho_per_kb\tcM_per_Mb[Ne=10000,default]\tcM[Ne=10000,default]\tsource\tflags\n"
            "20\t1\t4.000000\t10.000000\t0.00000000\tbackground:W1\t.\n"
            "20\t1000001\t.\t.\t10.00000000\t.\t.\n");
  ne.ne = 20000;
  ne.from = "--map-ne";
  EXPECT_EQ(Lines(FormatMapTsv(rows, ne))[1], "20\t1\t4.000000\t5.000000\t0.00000000\tbackground:W1\t.");
  EXPECT_NE(FormatMapTsv(rows, ne).find("cM[Ne=20000,--map-ne]"), std::string::npos);
  EXPECT_DOUBLE_EQ(CmPerMb(4.0, 10000), 10.0);
}

TEST(GeneticMap, FormatsOption) {
  struct Case {
    std::string text;
    bool ok, hapmap, shapeit, plink;
  } cases[] = {
      {"all", true, true, true, true},       {"hapmap", true, true, false, false},
      {"plink,shapeit", true, false, true, true}, {"", false, false, false, false},
      {"hapmap,", false, false, false, false}, {"vcf", false, false, false, false},
      {"all,plink", false, false, false, false},
  };
  for (const Case& c : cases) {
    MapFormats f;
    EXPECT_EQ(ParseMapFormats(c.text, f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.hapmap, c.hapmap) << c.text;
    EXPECT_EQ(f.shapeit, c.shapeit) << c.text;
    EXPECT_EQ(f.plink, c.plink) << c.text;
  }
}

// The files of the forms asked for, the companion always and last, each
// path with the text of its form.
TEST(GeneticMap, FilesOfTheFormsAskedFor) {
  MapRow row;
  row.chrom = "c";
  row.pos = 5;
  row.last = true;
  row.source = row.flags = ".";
  MapFormats f;
  f.hapmap = false;
  const auto files = GeneticMapFiles("out/p", {row}, f, MapNe());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].first, "out/p.shapeit.gmap");
  EXPECT_EQ(files[0].second, FormatShapeitMap({row}, MapNe()));
  EXPECT_EQ(files[1].first, "out/p.plink.map");
  EXPECT_EQ(files[1].second, FormatPlinkMap({row}, MapNe()));
  EXPECT_EQ(files[2].first, "out/p.map.tsv");
  EXPECT_EQ(files[2].second, FormatMapTsv({row}, MapNe()));
  EXPECT_EQ(GeneticMapPaths("out/p", f),
            (std::vector<std::string>{"out/p.shapeit.gmap", "out/p.plink.map", "out/p.map.tsv"}));
  EXPECT_EQ(GeneticMapPaths("p", MapFormats()),
            (std::vector<std::string>{"p.hapmap.txt", "p.shapeit.gmap", "p.plink.map", "p.map.tsv"}));
}

}  // namespace qz
