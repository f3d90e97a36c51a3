// Pair configurations of a sample and the log-likelihood curve of a pair.
//
// Haplotype configuration, 9 ints: c00 c10 c01 c11 c0? c1? c?0 c?1 c??, the
// first character being the allele at the first SNP of the pair, "?" any
// character other than "0" or "1". Genotype configuration, 16 ints: the
// count of individuals with code g1 at the first SNP and g2 at the second at
// 4 * g1 + g2, codes "?" 0, "0" 1, "1" 2, "2" (and anything else) 3.
#ifndef QUENZAR_SINGLELIK_H
#define QUENZAR_SINGLELIK_H

// Counts the pair (a, b) over the first count entries of the sample vector;
// seq is row-major with row stride numSnp.
void GetPairFreqHap(int* cnt, const int* seq, int numSnp, const int* sample,
                    int count, int a, int b);
void GetPairFreqGeno(int* cnt, const int* seq, int numSnp, const int* sample,
                     int count, int a, int b);

// Brings a 9-count haplotype configuration of n haplotypes into canonical
// form in place.
void OrderPtHap(int* c, int n);

// Row of the lookup table of a canonical configuration without missing
// counts: a(a-1)(a+4)/6 + (b-1)(b+2)/2 + c01 with a = c10 + c11,
// b = c01 + c11. Only defined when 1 <= b <= a.
int CanonIndex(const int* c);

// Adds the allele copies of one character: "0" two copies of allele 0, "1"
// two of allele 1, "2" one of each, anything else none. Haplotypes thus
// count twice, against 2 x the number of sequences like genotypes.
inline void AddAlleleCopies(int ch, long long& c0, long long& c1) {
  if (ch == '0') {
    c0 += 2;
  } else if (ch == '1') {
    c1 += 2;
  } else if (ch == '2') {
    ++c0;
    ++c1;
  }
}

// Lists the SNPs at which both alleles have more than
// trunc(thr * 2 * count) copies among the first count sample entries;
// returns the length of that list.
int SnpHetero(int* poly, int* mono, const int* seq, int numSnp,
              const int* sample, int count, double thr);

// lnfac[k] = ln(k!) for k = 0 .. size-1.
void GetLnfac(double* lnfac, int size);

// True when some completion of the raw haplotype counts leaves a SNP
// monomorphic: one SNP shows at most one allele among its known characters.
// Such a pair has no row in the lookup table.
bool PairLacksAllele(const int* cnt);

// Curve of a pair from its 9 raw haplotype counts (left unchanged). Needs
// both SNPs to show both alleles (see PairLacksAllele).
void CalHapLik(double* out, const int* cnt, const double* lnfac, int n,
               int numRate, const double* configLik);

// Curve of a canonical configuration with missing counts, summed over all
// completions.
void CalHapLikMis(double* out, const int* p, const double* lnfac, int numRate,
                  int n, const double* configLik);

// Curve of a pair of genotype SNPs from its 16 counts, summed over the
// phasings of the double heterozygotes; out2 is working space of numRate.
void CalDipLik(double* out, double* out2, const int* g, const double* lnfac,
               int m, int numRate, const double* configLik);

// Steps of CalDipLik. DipBaseCounts: the 9 phase-known haplotype counts of
// the 16 genotype counts; true when they include missing counts.
// DipPhaseConfig: the canonical configuration of n haplotypes with i of the
// d double heterozygotes phased 00/11 and d - i phased 10/01. AddPhase: adds
// phasing i's curve to out (copies it for i = 0), weight binom(d, i).
bool DipBaseCounts(const int* g, int* base);
void DipPhaseConfig(const int* base, int d, int i, int n, int* c);
void AddPhase(double* out, const double* curve, int d, int i, const double* lnfac,
              int numRate);


#endif
