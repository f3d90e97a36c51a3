#include <gtest/gtest.h>

#include <sstream>

#include "fail.h"
#include "sim_output.h"

namespace qz {
namespace {

Mutation mut(double pos, uint64_t carriers) { return Mutation{pos, {carriers}}; }

TEST(SimOutput, RoundsToThreeDecimalsAndDropsCollisions) {
  // 1.0001 and 1.0004 both round to 1.000: the second is dropped; 0.0004
  // rounds to 0, which is no 1-based bp: dropped too.
  std::vector<Mutation> m = {mut(0.0004, 1), mut(1.0001, 2), mut(1.0004, 4), mut(1.0006, 8), mut(2.9996, 3)};
  SnpData d = snps_from_mutations(4, m);
  EXPECT_EQ(d.posMilli, (std::vector<long long>{1000, 1001, 3000}));
  EXPECT_EQ(d.dropped, 2);
  // Haplotype 3 carries the derived allele of the mutation at 1.0006 only.
  EXPECT_EQ(d.at(3, 1), 1);
  EXPECT_EQ(d.at(3, 0), 0);
  EXPECT_EQ(d.at(0, 2), 1);
  EXPECT_EQ(d.at(1, 2), 1);
  EXPECT_EQ(format_locs(d, 3.5), "3 3.500 L\n1.000\n1.001\n3.000\n");
}

TEST(SimOutput, GenotypesPairConsecutiveHaplotypes) {
  // Haplotypes 0,1 form individual 0; 2,3 individual 1.
  std::vector<Mutation> m = {mut(0.1, 0b0011), mut(0.2, 0b0110), mut(0.3, 0b1000), mut(0.4, 0b1100)};
  SnpData d = snps_from_mutations(4, m);
  OutputOptions o;
  o.genotypes = true;
  std::vector<std::string> rows = sequence_rows(d, o);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "1200");
  EXPECT_EQ(rows[1], "0221");
  EXPECT_EQ(format_sites(rows, true), "2 4 2\n>Seq1\n1200\n>Seq2\n0221\n");
  SnpData odd = snps_from_mutations(3, {mut(0.1, 1)});
  EXPECT_THROW(sequence_rows(odd, o), ToolError);
}

TEST(SimOutput, MissingFractionAndLineWrapping) {
  std::vector<Mutation> m;
  for (int k = 0; k < 120; ++k) m.push_back(mut(0.01 * (k + 1), 1ULL << (k % 10)));
  SnpData d = snps_from_mutations(10, m);
  OutputOptions o;
  o.missing = 0.1;
  o.seed = 3;
  std::vector<std::string> rows = sequence_rows(d, o);
  int q = 0;
  for (const std::string& r : rows)
    for (char c : r) q += c == '?';
  EXPECT_NEAR(q / 1200.0, 0.1, 0.03);
  EXPECT_EQ(rows, sequence_rows(d, o));  // same seed, same characters
  std::string text = format_sites(rows, false);
  // Header, then records of 120 characters written as lines of 50, 50, 20.
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "10 120 1");
  std::getline(in, line);
  EXPECT_EQ(line, ">Seq1");
  std::getline(in, line);
  EXPECT_EQ(line.size(), 50u);
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, rows[0].substr(100));
}

}  // namespace
}  // namespace qz
