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

TEST(SimOutput, ScanSampleKeepsSnpsPolymorphicAmongTheCalls) {
  // Genotypes of 2 individuals (haplotypes 0,1 and 2,3): carriers 0b0101
  // make both heterozygous ('2', both alleles: kept), 0b1111 both
  // homozygous derived (no ancestral copy: dropped), 0b0011 one of each
  // homozygote (kept).
  SnpData d = snps_from_mutations(4, {mut(0.5, 0b0101), mut(1.25, 0b1111), mut(2.0, 0b0011)});
  OutputOptions o;
  o.genotypes = true;
  ScanSample s = scan_sample(d, o);
  EXPECT_EQ(s.raw.numSeq, 2);
  EXPECT_EQ(s.raw.ploidy, 2);
  EXPECT_EQ(s.raw.numSnp, 2);
  EXPECT_EQ(s.raw.seq, (std::vector<int>{'2', '1', '2', '0'}));
  EXPECT_EQ(s.loci.numSnp, 2);
  EXPECT_EQ(s.loci.pos, (std::vector<double>{0.5, 2.0}));

  // Haplotypes with missing calls: a SNP is kept exactly when both alleles
  // remain among the characters that are not '?', in the rows' order.
  std::vector<Mutation> m;
  for (int k = 0; k < 60; ++k) m.push_back(mut(0.1 * (k + 1), k % 3 == 0 ? 1ULL : 0b0111ULL << (k % 4)));
  d = snps_from_mutations(6, m);
  o = OutputOptions();
  o.missing = 0.4;
  o.seed = 9;
  const std::vector<std::string> rows = sequence_rows(d, o);
  s = scan_sample(d, o);
  EXPECT_EQ(s.raw.ploidy, 1);
  std::vector<size_t> want;
  for (size_t j = 0; j < d.num_snp(); ++j) {
    bool zero = false, one = false;
    for (const std::string& r : rows) {
      zero = zero || r[j] == '0';
      one = one || r[j] == '1';
    }
    if (zero && one) want.push_back(j);
  }
  ASSERT_GT(want.size(), 0u);
  ASSERT_LT(want.size(), d.num_snp());  // the mask removed some SNPs
  ASSERT_EQ(s.raw.numSnp, static_cast<int>(want.size()));
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_DOUBLE_EQ(s.loci.pos[k], static_cast<double>(d.posMilli[want[k]]) / 1000.0);
    for (size_t h = 0; h < rows.size(); ++h)
      EXPECT_EQ(s.raw.seq[h * want.size() + k], rows[h][want[k]]);
  }
}

}  // namespace
}  // namespace qz
