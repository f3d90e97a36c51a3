// Tests of ldhat_input: a sequence and locs file as one stretch, and the
// record of a file it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fail.h"
#include "ldhat_input.h"
#include "testutil.h"

namespace qz {
namespace {

TEST(LdhatInput, ReadsTheFilesAsOneStretch) {
  TempDir dir;
  const std::string sites = dir.File("sites.txt", "2 3 1\n>a\n01?\n>b\n110\n");
  const std::string locs = dir.File("locs.txt", "3 10.000 L\n1.5\n2.5\n7\n");
  Stretch s;
  std::vector<std::string> names;
  Error error;
  ASSERT_TRUE(ReadLdhatStretch(sites, locs, "c1", 12, s, names, error)) << FormatError(error);
  EXPECT_EQ(s.chrom, "c1");
  EXPECT_EQ(s.pos, (std::vector<long long>{1500, 2500, 7000}));
  EXPECT_EQ(s.tableHap, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"sequence 1", "sequence 2"}));
}

// A '2' among haplotypes: the record names the sequence file, the sequence
// and site, and the character; its line is the one the scan prints.
TEST(LdhatInput, RefusalsCarryTheirFilePlaceAndToken) {
  TempDir dir;
  const std::string locs = dir.File("locs.txt", "3 10.000 L\n1.5\n2.5\n7\n");
  struct Case {
    std::string sequences, place, token, text;
  } cases[] = {
      {"2 3 1\n>a\n012\n>b\n110\n", "sequence 1, site 3", "2",
       "'2' among haplotypes; haplotype characters are 0, 1 and ?"},
      {"2 3 1\n>a\n010\n>b\n210\n", "sequence 2, site 1", "2",
       "'2' among haplotypes; haplotype characters are 0, 1 and ?"},
  };
  for (const Case& c : cases) {
    const std::string sites = dir.File("sites.txt", c.sequences);
    Stretch s;
    std::vector<std::string> names;
    Error error;
    EXPECT_FALSE(ReadLdhatStretch(sites, locs, "c1", 12, s, names, error)) << c.place;
    EXPECT_EQ(error.file, sites) << c.place;
    EXPECT_EQ(error.place, c.place);
    EXPECT_EQ(error.token, c.token) << c.place;
    EXPECT_EQ(FormatError(error), sites + ": " + c.place + ": " + c.text);
  }
  // The analysis's reader refuses the locs file: the record names it.
  const std::string sites = dir.File("sites.txt", "2 3 1\n>a\n010\n>b\n110\n");
  const std::string down = dir.File("down.txt", "3 10.000 L\n1.5\n0.5\n7\n");
  Stretch s;
  std::vector<std::string> names;
  Error error;
  EXPECT_FALSE(ReadLdhatStretch(sites, down, "c1", 12, s, names, error));
  EXPECT_EQ(error.file, down);
  EXPECT_EQ(FormatError(error), down + ": SNP positions must not decrease: position 2 (0.5) is below position 1 (1.5)");
}

}  // namespace
}  // namespace qz
