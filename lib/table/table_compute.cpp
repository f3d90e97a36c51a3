#include "table_compute.h"

#include <gmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fail.h"
#include "sim_output.h"

namespace qz {
namespace {

// An owning GMP integer. Fixed-point values are integers scaled by 2^F.
struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  Z(const Z& o) { mpz_init_set(v, o.v); }
  Z& operator=(const Z& o) {
    mpz_set(v, o.v);
    return *this;
  }
  ~Z() { mpz_clear(v); }
};

// Fixed-point arithmetic with F fractional bits (floor rounding; all the
// fixed-point values of the recursion are >= 0).
struct Fixed {
  int F;
  Z one;
  explicit Fixed(int bits) : F(bits) { mpz_setbit(one.v, static_cast<mp_bitcnt_t>(bits)); }
  // Exact conversion of a double (its 53 bits), truncated below 2^-F.
  void from_double(Z& r, double x) const {
    int e = 0;
    double m = std::frexp(x, &e);
    mpz_set_d(r.v, std::ldexp(m, 53));
    int shift = e - 53 + F;
    if (shift >= 0)
      mpz_mul_2exp(r.v, r.v, static_cast<mp_bitcnt_t>(shift));
    else
      mpz_fdiv_q_2exp(r.v, r.v, static_cast<mp_bitcnt_t>(-shift));
  }
  void mul(Z& r, const Z& a, const Z& b, Z& tmp) const {
    mpz_mul(tmp.v, a.v, b.v);
    mpz_fdiv_q_2exp(r.v, tmp.v, static_cast<mp_bitcnt_t>(F));
  }
  void div(Z& r, const Z& a, const Z& b, Z& tmp) const {
    mpz_mul_2exp(tmp.v, a.v, static_cast<mp_bitcnt_t>(F));
    mpz_fdiv_q(r.v, tmp.v, b.v);
  }
};

// The parity process's states (nA, nB, c): nA = c + x and nB = c + y even,
// 0 <= c <= min(nA, nB); level (nA, nB) holds c = 0..min contiguously.
struct ParitySpace {
  int n = 0, half = 0;
  std::vector<size_t> off;  // level offsets, (half+1) x (half+1)
  size_t total = 0;
  explicit ParitySpace(int numHap) : n(numHap), half(numHap / 2) {
    off.resize(static_cast<size_t>((half + 1) * (half + 1)));
    for (int ia = 0; ia <= half; ++ia)
      for (int ib = 0; ib <= half; ++ib) {
        off[static_cast<size_t>(ia * (half + 1) + ib)] = total;
        total += static_cast<size_t>(2 * std::min(ia, ib) + 1);
      }
  }
  size_t index(int nA, int nB, int c) const {
    return off[static_cast<size_t>((nA / 2) * (half + 1) + nB / 2)] + static_cast<size_t>(c);
  }
};

// Position of (j, x, y), j + x + y <= n, in a packed tetrahedral array of
// (n+1)(n+2)(n+3)/6 entries: j-major, then x, then y.
class TetraIndex {
 public:
  explicit TetraIndex(int n) : n_(n), row_(static_cast<size_t>((n + 1) * (n + 1)), 0) {
    size_t at = 0;
    for (int j = 0; j <= n; ++j)
      for (int x = 0; x <= n; ++x) {
        row_[static_cast<size_t>(j * (n + 1) + x)] = at;
        if (j + x <= n) at += static_cast<size_t>(n - j - x + 1);
      }
    size_ = at;
  }
  size_t operator()(int j, int x, int y) const {
    return row_[static_cast<size_t>(j * (n_ + 1) + x)] + static_cast<size_t>(y);
  }
  size_t size() const { return size_; }

 private:
  int n_;
  std::vector<size_t> row_;
  size_t size_ = 0;
};

// The moments the inversion uses: (j, x, y) with j + x + y <= n and j + x,
// j + y even, and x <= y: the two loci are exchangeable, so G(j, x, y) =
// G(j, y, x) and the coefficients of both are added before the product.
// `sIndex` and `sSwap` are the positions of the coefficients of (j, x, y)
// and (j, y, x) in a TetraIndex array (sSwap = kNone when x = y), `gIndex`
// the parity state.
constexpr size_t kNone = static_cast<size_t>(-1);
struct Moments {
  std::vector<size_t> sIndex, sSwap, gIndex;
};

Moments sample_moments(const ParitySpace& ps) {
  Moments m;
  int n = ps.n;
  TetraIndex at(n);
  for (int j = 0; j <= n; ++j)
    for (int x = 0; j + x <= n; ++x)
      for (int y = x; j + x + y <= n; ++y)
        if ((j + x) % 2 == 0 && (j + y) % 2 == 0) {
          m.sIndex.push_back(at(j, x, y));
          m.sSwap.push_back(x == y ? kNone : at(j, y, x));
          m.gIndex.push_back(ps.index(j + x, j + y, j));
        }
  return m;
}

long long pairs(long long k) { return k * (k - 1) / 2; }

// Largest (uniformization steps x parity states) of one epoch and rate:
// about 5 fixed-point operations each, some hours of one thread.
constexpr double kMaxTransientWork = 1e11;

// Per-rate model constants in fixed point.
struct RateModel {
  Z theta, rho, invSize;  // invSize: 1/size of the epoch being worked on
  bool unitSize = true;
};

// The functional G of the parity process for a constant size forever:
// levels in increasing order, each a tridiagonal system in c solved by
// elimination (diagonally dominant, so stable). Space is ParitySpace (every
// level) or HalfSpace (levels with nA <= nB, the others being their
// mirror images); the transition terms are the same for both, so the two
// give the same integers where both hold a level.
template <class Space>
void stationary_levels(const Space& ps, bool halfOnly, const Fixed& fx, const RateModel& rm,
                       std::vector<Z>& G) {
  G.assign(ps.total, Z());
  const int K = ps.n;
  std::vector<Z> cp(static_cast<size_t>(K + 1)), dp(static_cast<size_t>(K + 1)), ab(static_cast<size_t>(K + 1)),
      rec(static_cast<size_t>(K + 1));
  Z sum, R, D, t1, t2, tmp, denom;
  for (int ia = 0; ia <= ps.half; ++ia)
    for (int ib = halfOnly ? ia : 0; ib <= ps.half; ++ib) {
      int nA = 2 * ia, nB = 2 * ib, top = std::min(nA, nB);
      size_t base = ps.index(nA, nB, 0);
      if (nA == 0 && nB == 0) {
        G[base] = fx.one;
        continue;
      }
      for (int c = 0; c <= top; ++c) {
        long x = nA - c, y = nB - c, m = c + x + y;
        size_t cc = static_cast<size_t>(c);
        mpz_set_ui(sum.v, 0);
        if (x >= 2) mpz_addmul_ui(sum.v, G[ps.index(nA - 2, nB, c)].v, static_cast<unsigned long>(pairs(x)));
        if (y >= 2) mpz_addmul_ui(sum.v, G[ps.index(nA, nB - 2, c)].v, static_cast<unsigned long>(pairs(y)));
        if (c >= 2) mpz_addmul_ui(sum.v, G[ps.index(nA - 2, nB - 2, c - 2)].v, static_cast<unsigned long>(pairs(c)));
        if (c >= 1 && x >= 1) mpz_addmul_ui(sum.v, G[ps.index(nA - 2, nB, c - 1)].v, static_cast<unsigned long>(c * x));
        if (c >= 1 && y >= 1) mpz_addmul_ui(sum.v, G[ps.index(nA, nB - 2, c - 1)].v, static_cast<unsigned long>(c * y));
        if (rm.unitSize)
          mpz_set(R.v, sum.v);
        else
          fx.mul(R, sum, rm.invSize, tmp);
        // D = C(m,2)/size + rho c/2 + theta (nA + nB)
        mpz_mul_ui(D.v, rm.invSize.v, static_cast<unsigned long>(pairs(m)));
        mpz_mul_ui(rec[cc].v, rm.rho.v, static_cast<unsigned long>(c));
        mpz_fdiv_q_2exp(rec[cc].v, rec[cc].v, 1);
        mpz_add(D.v, D.v, rec[cc].v);
        mpz_addmul_ui(D.v, rm.theta.v, static_cast<unsigned long>(nA + nB));
        mpz_mul_ui(ab[cc].v, rm.invSize.v, static_cast<unsigned long>(x * y));
        // Elimination: D G_c - ab G_{c+1} - rec G_{c-1} = R.
        if (c == 0) {
          mpz_set(denom.v, D.v);
          mpz_set(t2.v, R.v);
        } else {
          fx.mul(t1, rec[cc], cp[cc - 1], tmp);
          mpz_sub(denom.v, D.v, t1.v);
          fx.mul(t1, rec[cc], dp[cc - 1], tmp);
          mpz_add(t2.v, R.v, t1.v);
        }
        if (mpz_sgn(denom.v) <= 0) fail("internal error: singular level in the parity recursion");
        fx.div(cp[cc], ab[cc], denom, tmp);
        fx.div(dp[cc], t2, denom, tmp);
      }
      mpz_set(G[base + static_cast<size_t>(top)].v, dp[static_cast<size_t>(top)].v);
      for (int c = top - 1; c >= 0; --c) {
        size_t cc = static_cast<size_t>(c);
        fx.mul(t1, cp[cc], G[base + cc + 1], tmp);
        mpz_add(G[base + cc].v, dp[cc].v, t1.v);
      }
    }
}

void stationary_moments(const ParitySpace& ps, const Fixed& fx, const RateModel& rm, std::vector<Z>& G) {
  stationary_levels(ps, false, fx, rm, G);
}

// The Poisson weight of uniformization step k from that of step k - 1:
// w *= mu / k (ratio is scratch).
void next_poisson_weight(mpf_t w, mpf_t ratio, double mu, size_t k) {
  mpf_set_d(ratio, mu);
  mpf_div_ui(ratio, ratio, static_cast<unsigned long>(k));
  mpf_mul(w, w, ratio);
}

// Whether the weights past step k (w its weight) no longer count at `bits`
// bits of fixed point: once k passes mu, the tail past k is at most
// w r / (1 - r), r = mu / (k + 1), and it must lie below 2^-(bits + 16).
bool poisson_tail_done(mpf_t w, double mu, size_t k, int bits) {
  if (!(static_cast<double>(k) > mu)) return false;
  double r = mu / static_cast<double>(k + 1);
  long e;
  double d = mpf_get_d_2exp(&e, w);
  double lg = std::log2(d) + static_cast<double>(e) + std::log2(r / (1 - r));
  return d == 0 || lg < -bits - 16;
}

// e^-mu as a GMP float of `prec` bits: (e^(mu/2^s))^(2^s), inverted.
void mpf_exp_neg(mpf_t out, double mu, mp_bitcnt_t prec) {
  int s = 0;
  while (std::ldexp(mu, -s) > 1.0 / 256) ++s;
  mpf_t z, term, sum;
  mpf_init2(z, prec + static_cast<mp_bitcnt_t>(s) + 32);
  mpf_init2(term, prec + static_cast<mp_bitcnt_t>(s) + 32);
  mpf_init2(sum, prec + static_cast<mp_bitcnt_t>(s) + 32);
  mpf_set_d(z, mu);
  mpf_div_2exp(z, z, static_cast<mp_bitcnt_t>(s));
  mpf_set_ui(sum, 1);
  mpf_set_ui(term, 1);
  for (unsigned long k = 1; k < 400; ++k) {
    mpf_mul(term, term, z);
    mpf_div_ui(term, term, k);
    mpf_add(sum, sum, term);
    if (mpf_sgn(term) == 0) break;
    long e;
    mpf_get_d_2exp(&e, term);
    if (e < -static_cast<long>(prec) - 64) break;
  }
  for (int i = 0; i < s; ++i) mpf_mul(sum, sum, sum);
  mpf_ui_div(out, 1, sum);
  mpf_clear(z);
  mpf_clear(term);
  mpf_clear(sum);
}

// The refusal of an epoch of length T at a relative size whose
// uniformization takes about mu steps over S states, too many to work
// through (both methods' limit).
[[noreturn]] void refuse_long_epoch(double T, double size, double mu, size_t S) {
  fail(OptionError("--sizes", "",
                   "an epoch of length " + std::to_string(T) + " at relative size " + std::to_string(size) +
                       " needs about " + std::to_string(static_cast<long long>(mu)) + " uniformization steps over " +
                       std::to_string(S) +
                       " states, more than this tool takes on (shorten or merge epochs, or use fewer haplotypes)",
                   Error::Join::kColon));
}

// V <- exp(Q T) V for one epoch of constant size, Q the parity process's
// generator less the killing, by uniformization at an integer rate Lambda
// >= every state's total rate: exp(QT) = sum_k Pois(k; Lambda T) P^k with
// P = I + Q/Lambda >= 0. Returns the number of terms used.
size_t epoch_transient(const ParitySpace& ps, const Fixed& fx, const RateModel& rm, double size, double rhoD,
                       double thetaD, double T, std::vector<Z>& V) {
  // Largest total rate: m = nA + nB - c lineages at most 2n.
  double maxRate = 0;
  for (int ia = 0; ia <= ps.half; ++ia)
    for (int ib = 0; ib <= ps.half; ++ib)
      for (int c = 0; c <= 2 * std::min(ia, ib); ++c) {
        double m = 2 * ia + 2 * ib - c;
        maxRate = std::max(maxRate, m * (m - 1) / 2 / size + rhoD * c / 2 + thetaD * (2 * ia + 2 * ib));
      }
  unsigned long Lambda = static_cast<unsigned long>(std::ceil(maxRate * (1 + 1e-9))) + 1;
  double mu = static_cast<double>(Lambda) * T;
  size_t S = ps.total;
  if (mu * static_cast<double>(S) > kMaxTransientWork)
    refuse_long_epoch(T, size, mu, S);
  // Per state: (Lambda - D) and rec in fixed point.
  std::vector<Z> stay(S), rec(S);
  Z D, lam;
  mpz_mul_ui(lam.v, fx.one.v, Lambda);
  for (int ia = 0; ia <= ps.half; ++ia)
    for (int ib = 0; ib <= ps.half; ++ib) {
      int nA = 2 * ia, nB = 2 * ib;
      for (int c = 0; c <= std::min(nA, nB); ++c) {
        size_t s = ps.index(nA, nB, c);
        long x = nA - c, y = nB - c, m = c + x + y;
        mpz_mul_ui(D.v, rm.invSize.v, static_cast<unsigned long>(pairs(m)));
        mpz_mul_ui(rec[s].v, rm.rho.v, static_cast<unsigned long>(c));
        mpz_fdiv_q_2exp(rec[s].v, rec[s].v, 1);
        mpz_add(D.v, D.v, rec[s].v);
        mpz_addmul_ui(D.v, rm.theta.v, static_cast<unsigned long>(nA + nB));
        mpz_sub(stay[s].v, lam.v, D.v);
        if (mpz_sgn(stay[s].v) < 0) fail("internal error: uniformization rate below a state's rate");
      }
    }
  // Poisson weights as GMP floats, converted to fixed point term by term.
  mp_bitcnt_t prec = static_cast<mp_bitcnt_t>(fx.F + 128);
  mpf_t w, tail, ratio;
  mpf_init2(w, prec);
  mpf_init2(tail, prec);
  mpf_init2(ratio, prec);
  mpf_exp_neg(w, mu, prec);
  std::vector<Z> cur = V, next(S), acc(S);
  Z wf, t1, tmp, sum;
  auto add_term = [&]() {
    mpf_mul_2exp(tail, w, static_cast<mp_bitcnt_t>(fx.F));
    mpz_set_f(wf.v, tail);
    if (mpz_sgn(wf.v) == 0) return;
    for (size_t s = 0; s < S; ++s) {
      mpz_mul(tmp.v, wf.v, cur[s].v);
      mpz_fdiv_q_2exp(t1.v, tmp.v, static_cast<mp_bitcnt_t>(fx.F));
      mpz_add(acc[s].v, acc[s].v, t1.v);
    }
  };
  add_term();
  size_t k = 0;
  for (;;) {
    ++k;
    // next = P cur
    for (int ia = 0; ia <= ps.half; ++ia)
      for (int ib = 0; ib <= ps.half; ++ib) {
        int nA = 2 * ia, nB = 2 * ib;
        for (int c = 0; c <= std::min(nA, nB); ++c) {
          size_t s = ps.index(nA, nB, c);
          long x = nA - c, y = nB - c;
          mpz_set_ui(sum.v, 0);
          if (x >= 2) mpz_addmul_ui(sum.v, cur[ps.index(nA - 2, nB, c)].v, static_cast<unsigned long>(pairs(x)));
          if (y >= 2) mpz_addmul_ui(sum.v, cur[ps.index(nA, nB - 2, c)].v, static_cast<unsigned long>(pairs(y)));
          if (c >= 2) mpz_addmul_ui(sum.v, cur[ps.index(nA - 2, nB - 2, c - 2)].v, static_cast<unsigned long>(pairs(c)));
          if (c >= 1 && x >= 1) mpz_addmul_ui(sum.v, cur[ps.index(nA - 2, nB, c - 1)].v, static_cast<unsigned long>(c * x));
          if (c >= 1 && y >= 1) mpz_addmul_ui(sum.v, cur[ps.index(nA, nB - 2, c - 1)].v, static_cast<unsigned long>(c * y));
          if (x >= 1 && y >= 1) mpz_addmul_ui(sum.v, cur[s + 1].v, static_cast<unsigned long>(x * y));
          Z& out = next[s];
          if (rm.unitSize)
            mpz_set(out.v, sum.v);
          else
            fx.mul(out, sum, rm.invSize, tmp);
          if (c >= 1) {
            fx.mul(t1, rec[s], cur[s - 1], tmp);
            mpz_add(out.v, out.v, t1.v);
          }
          fx.mul(t1, stay[s], cur[s], tmp);
          mpz_add(out.v, out.v, t1.v);
          mpz_fdiv_q_ui(out.v, out.v, Lambda);
        }
      }
    std::swap(cur, next);
    next_poisson_weight(w, ratio, mu, k);
    add_term();
    if (poisson_tail_done(w, mu, k, fx.F)) break;
  }
  mpf_clear(w);
  mpf_clear(tail);
  mpf_clear(ratio);
  V.swap(acc);
  return k;
}

struct PassResult {
  std::vector<double> logp;  // config x rate
  double margin = INFINITY;
};

// The four haplotype kinds' signs (sA sB, sA, sB) in Config order c00, c10,
// c01, c11 (sigma = -1 for allele 1).
const int kSign[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};

// S, the coefficients of prod_h (1 + s_h u + a_h v + b_h w)^(c_h), on a
// TetraIndex array indexed (j, x, y), kept for one configuration at a time and
// moved to the next by exact division and multiplication by linear factors.
class Coefficients {
 public:
  explicit Coefficients(int n) : n_(n), index_(n), S_(index_.size()) { reset(); }
  void reset() {
    for (int j = 0; j <= deg_; ++j)
      for (int x = 0; j + x <= deg_; ++x)
        for (int y = 0; j + x + y <= deg_; ++y) mpz_set_ui(at(j, x, y).v, 0);
    mpz_set_ui(at(0, 0, 0).v, 1);
    deg_ = 0;
    cur_ = {0, 0, 0, 0};
  }
  void move_to(const Config& c) {
    if (c[0] + c[1] + c[2] + c[3] != n_) fail("internal error: configuration of the wrong size");
    for (int h = 0; h < 4; ++h)
      while (cur_[static_cast<size_t>(h)] > c[static_cast<size_t>(h)]) divide(h);
    for (int h = 0; h < 4; ++h)
      while (cur_[static_cast<size_t>(h)] < c[static_cast<size_t>(h)]) multiply(h);
  }
  const Z& at_index(size_t i) const { return S_[i]; }

 private:
  Z& at(int j, int x, int y) {
    return S_[index_(j, x, y)];
  }
  // In place, from the top degree down: new(j,x,y) = old + s old(j-1) + a old(x-1) + b old(y-1).
  void multiply(int h) {
    int d = deg_ + 1;
    if (d > n_) fail("internal error: coefficient degree above the sample size");
    const int* sg = kSign[h];
    for (int j = d; j >= 0; --j)
      for (int x = d - j; x >= 0; --x)
        for (int y = d - j - x; y >= 0; --y) {
          Z& t = at(j, x, y);
          if (j + x + y == d) mpz_set_ui(t.v, 0);
          if (j > 0) sg[0] > 0 ? mpz_add(t.v, t.v, at(j - 1, x, y).v) : mpz_sub(t.v, t.v, at(j - 1, x, y).v);
          if (x > 0) sg[1] > 0 ? mpz_add(t.v, t.v, at(j, x - 1, y).v) : mpz_sub(t.v, t.v, at(j, x - 1, y).v);
          if (y > 0) sg[2] > 0 ? mpz_add(t.v, t.v, at(j, x, y - 1).v) : mpz_sub(t.v, t.v, at(j, x, y - 1).v);
        }
    deg_ = d;
    ++cur_[static_cast<size_t>(h)];
  }
  // Exact division, from degree 0 up: q(j,x,y) = p - s q(j-1) - a q(x-1) - b q(y-1).
  void divide(int h) {
    int d = deg_ - 1;
    const int* sg = kSign[h];
    for (int j = 0; j <= d; ++j)
      for (int x = 0; j + x <= d; ++x)
        for (int y = 0; j + x + y <= d; ++y) {
          Z& t = at(j, x, y);
          if (j > 0) sg[0] > 0 ? mpz_sub(t.v, t.v, at(j - 1, x, y).v) : mpz_add(t.v, t.v, at(j - 1, x, y).v);
          if (x > 0) sg[1] > 0 ? mpz_sub(t.v, t.v, at(j, x - 1, y).v) : mpz_add(t.v, t.v, at(j, x - 1, y).v);
          if (y > 0) sg[2] > 0 ? mpz_sub(t.v, t.v, at(j, x, y - 1).v) : mpz_add(t.v, t.v, at(j, x, y - 1).v);
        }
    for (int j = 0; j <= deg_; ++j)
      for (int x = 0; j + x <= deg_; ++x) mpz_set_ui(at(j, x, deg_ - j - x).v, 0);
    deg_ = d;
    --cur_[static_cast<size_t>(h)];
  }

  int n_;
  TetraIndex index_;
  std::vector<Z> S_;
  int deg_ = 0;
  Config cur_{0, 0, 0, 0};
};

// Log-probability of a fixed-point sum acc = 4^n 2^F P.
double log_of(const Z& acc, int F, int n) {
  long e;
  double d = mpz_get_d_2exp(&e, acc.v);
  return std::log(d) + static_cast<double>(e - F - 2 * n) * std::log(2.0);
}

// Estimate, in units of 2^-F, of the absolute error of a G value: every
// recursion step or transient term adds a few units and the steps are convex
// combinations, so the error grows with their number, not their product.
double error_units(const ParitySpace& ps, size_t transientTerms) {
  return 64.0 * (static_cast<double>(ps.n) + 2) * (ps.n + 2) + 64.0 * static_cast<double>(transientTerms);
}

bool dir_exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string slurp_file(const std::string& p, bool* ok) {
  std::ifstream in(p, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One computation at F bits. G of every rate first (threads over rates),
// then the inversion (threads over blocks of configurations, each block
// moving its coefficients from one configuration to the next).
class Pass {
 public:
  Pass(const ComputeOptions& opt, int F, const std::vector<Config>& configs, ComputeProgress* progress,
       const std::string& ckpt)
      : opt_(opt), fx_(F), ps_(opt.numHap), mom_(sample_moments(ps_)), configs_(configs), progress_(progress),
        ckpt_(ckpt) {}

  PassResult run() {
    const size_t R = opt_.rates.size(), M = mom_.gIndex.size();
    G_.assign(M * R, Z());
    terms_.assign(R, 0);
    std::atomic<size_t> next{0};
    std::exception_ptr err;  // the first failure, rethrown with its record
    std::mutex errMu;
    auto guarded = [&](auto&& body) {
      try {
        body();
      } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(errMu);
        if (!err) err = std::current_exception();
        next = SIZE_MAX / 2;
      }
    };
    run_threads([&]() {
      guarded([&]() {
        for (size_t r; (r = next++) < R;) {
          moments_for_rate(r);
          if (progress_) ++progress_->ratesDone;
        }
      });
    });
    if (err) std::rethrow_exception(err);

    PassResult out;
    out.logp.assign(configs_.size() * R, 0.0);
    const size_t block = kBlock;
    size_t blocks = (configs_.size() + block - 1) / block;
    std::vector<double> margins(blocks, INFINITY);
    next = 0;
    run_threads([&]() {
      guarded([&]() {
        Coefficients coef(opt_.numHap);
        std::vector<Z> acc(kGroup * R), terms(kGroup * M);
        std::vector<double> absS(kGroup);
        for (size_t b; (b = next++) < blocks;) {
          size_t lo = b * block, hi = std::min(configs_.size(), lo + block);
          if (load_rows(b, lo, hi, &out.logp, &margins[b])) {
            if (progress_) progress_->rowsDone += hi - lo;
            resumedRows_ += hi - lo;
            continue;
          }
          // Rows in groups of kGroup: each row's coefficients, paired over
          // the mirrored moments, are gathered into a compact vector, then
          // every moment's G values (one rate after another) are read once
          // for the whole group, which keeps the G array's memory traffic a
          // kGroup-th of one pass per row.
          for (size_t g0 = lo; g0 < hi; g0 += kGroup) {
            size_t g1 = std::min(hi, g0 + kGroup), rows = g1 - g0;
            for (size_t i = 0; i < rows; ++i) {
              coef.move_to(configs_[g0 + i]);
              absS[i] = 0;
              Z* t = &terms[i * M];
              for (size_t m = 0; m < M; ++m) {
                const Z& s = coef.at_index(mom_.sIndex[m]);
                absS[i] += std::fabs(mpz_get_d(s.v));
                if (mom_.sSwap[m] != kNone) {
                  const Z& s2 = coef.at_index(mom_.sSwap[m]);
                  absS[i] += std::fabs(mpz_get_d(s2.v));
                  mpz_add(t[m].v, s.v, s2.v);
                } else {
                  mpz_set(t[m].v, s.v);
                }
              }
            }
            for (size_t k = 0; k < rows * R; ++k) mpz_set_ui(acc[k].v, 0);
            for (size_t m = 0; m < M; ++m) {
              const Z* g = &G_[m * R];
              for (size_t i = 0; i < rows; ++i) {
                const Z& t = terms[i * M + m];
                if (mpz_sgn(t.v) == 0) continue;
                Z* a = &acc[i * R];
                for (size_t r = 0; r < R; ++r) mpz_addmul(a[r].v, t.v, g[r].v);
              }
            }
            for (size_t i = 0; i < rows; ++i) {
              size_t row = g0 + i;
              for (size_t r = 0; r < R; ++r) {
                const Z& a = acc[i * R + r];
                double errBits = std::log2(absS[i] * error_units(ps_, terms_[r]));
                if (mpz_sgn(a.v) <= 0) {
                  margins[b] = -INFINITY;
                  out.logp[row * R + r] = -INFINITY;
                  continue;
                }
                long e;
                double d = mpz_get_d_2exp(&e, a.v);
                margins[b] = std::min(margins[b], std::log2(d) + static_cast<double>(e) - errBits);
                out.logp[row * R + r] = log_of(a, fx_.F, opt_.numHap);
              }
              if (progress_) ++progress_->rowsDone;
            }
          }
          save_rows(b, lo, hi, out.logp, margins[b]);
        }
      });
    });
    if (err) std::rethrow_exception(err);
    for (double m : margins) out.margin = std::min(out.margin, m);
    return out;
  }

  size_t parity_states() const { return ps_.total; }
  size_t resumed_rates() const { return resumedRates_; }
  size_t resumed_rows() const { return resumedRows_; }
  size_t moments() const { return mom_.gIndex.size(); }

 private:
  static constexpr size_t kBlock = 64, kGroup = 16;

  template <typename F>
  void run_threads(F&& f) {
    int threads = std::max(1, opt_.threads);
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(f);
    f();
    for (std::thread& t : pool) t.join();
  }

  void moments_for_rate(size_t r) {
    const size_t R = opt_.rates.size(), M = mom_.gIndex.size();
    if (load_moments(r)) {
      ++resumedRates_;
      return;
    }
    const SizeHistory& h = opt_.sizes;
    RateModel rm;
    fx_.from_double(rm.theta, opt_.theta);
    fx_.from_double(rm.rho, opt_.rates[r]);
    auto set_size = [&](double size) {
      rm.unitSize = size == 1.0;
      fx_.from_double(rm.invSize, 1.0 / size);
    };
    set_size(h.size.back());
    std::vector<Z> V;
    stationary_moments(ps_, fx_, rm, V);
    size_t terms = 0;
    for (size_t e = h.epochs() - 1; e-- > 0;) {
      set_size(h.size[e]);
      terms += epoch_transient(ps_, fx_, rm, h.size[e], opt_.rates[r], opt_.theta, h.start[e + 1] - h.start[e], V);
    }
    terms_[r] = terms;
    for (size_t m = 0; m < M; ++m) G_[m * R + r] = V[mom_.gIndex[m]];
    save_moments(r);
  }

  // Checkpoint files: one per rate of G (only for a size history, where G
  // is the costly part) and one per block of rows, each written whole.
  std::string moments_path(size_t r) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/g_%05zu.bin", r);
    return ckpt_ + buf;
  }
  std::string rows_path(size_t b) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/rows_%06zu.txt", b);
    return ckpt_ + buf;
  }
  std::string stamp() const { return "F " + std::to_string(fx_.F) + "\n"; }

  void save_moments(size_t r) {
    if (ckpt_.empty() || opt_.sizes.constant()) return;
    const size_t R = opt_.rates.size(), M = mom_.gIndex.size();
    std::string buf = stamp() + std::to_string(terms_[r]) + "\n";
    for (size_t m = 0; m < M; ++m) {
      const Z& g = G_[m * R + r];
      size_t count = (mpz_sizeinbase(g.v, 2) + 7) / 8;
      std::string bytes(count + 1, '\0');
      size_t written = 0;
      mpz_export(&bytes[0], &written, 1, 1, 1, 0, g.v);
      bytes.resize(written);
      buf += std::to_string(written) + " " + bytes;
    }
    write_text_file(moments_path(r), buf);
  }
  bool load_moments(size_t r) {
    if (ckpt_.empty() || opt_.sizes.constant()) return false;
    bool ok;
    std::string buf = slurp_file(moments_path(r), &ok);
    if (!ok) return false;
    const size_t R = opt_.rates.size(), M = mom_.gIndex.size();
    std::string head = stamp();
    if (buf.compare(0, head.size(), head) != 0) return false;
    size_t pos = head.size();
    auto number = [&](size_t* v) {
      size_t end = buf.find_first_of(" \n", pos);
      if (end == std::string::npos || end == pos) return false;
      *v = std::strtoull(buf.substr(pos, end - pos).c_str(), nullptr, 10);
      pos = end + 1;
      return true;
    };
    size_t terms;
    if (!number(&terms)) return false;
    std::vector<Z> vals(M);
    for (size_t m = 0; m < M; ++m) {
      size_t len;
      if (!number(&len) || pos + len > buf.size()) return false;
      mpz_import(vals[m].v, len, 1, 1, 1, 0, buf.data() + pos);
      pos += len;
    }
    if (pos != buf.size()) return false;
    for (size_t m = 0; m < M; ++m) G_[m * R + r] = vals[m];
    terms_[r] = terms;
    return true;
  }
  void save_rows(size_t b, size_t lo, size_t hi, const std::vector<double>& logp, double margin) {
    if (ckpt_.empty()) return;
    const size_t R = opt_.rates.size();
    std::ostringstream s;
    s.precision(17);
    s << stamp() << lo << " " << hi << " " << margin << "\n";
    for (size_t i = lo * R; i < hi * R; ++i) s << logp[i] << "\n";
    write_text_file(rows_path(b), s.str());
  }
  bool load_rows(size_t b, size_t lo, size_t hi, std::vector<double>* logp, double* margin) {
    if (ckpt_.empty()) return false;
    bool ok;
    std::string buf = slurp_file(rows_path(b), &ok);
    std::string head = stamp();
    if (!ok || buf.compare(0, head.size(), head) != 0) return false;
    std::istringstream in(buf.substr(head.size()));
    size_t flo, fhi;
    double m;
    if (!(in >> flo >> fhi >> m) || flo != lo || fhi != hi) return false;
    const size_t R = opt_.rates.size();
    std::vector<double> v((hi - lo) * R);
    for (double& x : v)
      if (!(in >> x) || !std::isfinite(x)) return false;
    std::copy(v.begin(), v.end(), logp->begin() + static_cast<std::ptrdiff_t>(lo * R));
    *margin = m;
    return true;
  }

  const ComputeOptions& opt_;
  Fixed fx_;
  ParitySpace ps_;
  Moments mom_;
  const std::vector<Config>& configs_;
  ComputeProgress* progress_;
  std::string ckpt_;
  std::vector<Z> G_;  // moment x rate
  std::vector<size_t> terms_;
  std::atomic<size_t> resumedRates_{0}, resumedRows_{0};
};

// ---------------------------------------------------------------------------
// The fast implementation.

// The parity states with nA <= nB, level (nA, nB) holding c = 0..nA
// contiguously; a level with nA > nB is read through its mirror (nB, nA),
// whose G is the same.
struct HalfSpace {
  int n = 0, half = 0;
  std::vector<size_t> off;  // (half+1) x (half+1), entries with ia <= ib
  size_t total = 0;
  explicit HalfSpace(int numHap) : n(numHap), half(numHap / 2) {
    off.assign(static_cast<size_t>((half + 1) * (half + 1)), 0);
    for (int ia = 0; ia <= half; ++ia)
      for (int ib = ia; ib <= half; ++ib) {
        off[static_cast<size_t>(ia * (half + 1) + ib)] = total;
        total += static_cast<size_t>(2 * ia + 1);
      }
  }
  size_t index(int nA, int nB, int c) const {
    if (nA > nB) std::swap(nA, nB);
    return off[static_cast<size_t>((nA / 2) * (half + 1) + nB / 2)] + static_cast<size_t>(c);
  }
};

// The stationary functional on the half space: the recursion of
// stationary_moments, level (nA, nB) with nA <= nB, in an order where every
// level it reads is done. The arithmetic is the same operation for
// operation, so the values are the same integers.
void stationary_half(const HalfSpace& hs, const Fixed& fx, const RateModel& rm, std::vector<Z>& G) {
  stationary_levels(hs, true, fx, rm, G);
}

// A double as m 2^e, m odd (m = 0 for 0).
struct Dyadic {
  uint64_t m = 0;
  int e = 0;
};
Dyadic dyadic(double x) {
  Dyadic d;
  if (x == 0) return d;
  int e = 0;
  double f = std::frexp(x, &e);
  d.m = static_cast<uint64_t>(std::ldexp(f, 53));
  d.e = e - 53;
  while ((d.m & 1) == 0) {
    d.m >>= 1;
    ++d.e;
  }
  return d;
}

using u128 = unsigned __int128;

// Fixed-point vectors of a fixed width: W limbs per value, FT = 64 W - 2
// fractional bits, values in [0, 1].
struct LimbVec {
  int W = 0;
  std::vector<mp_limb_t> d;
  LimbVec() = default;
  LimbVec(size_t states, int width) : W(width), d(states * static_cast<size_t>(width), 0) {}
  mp_limb_t* at(size_t s) { return d.data() + s * static_cast<size_t>(W); }
  const mp_limb_t* at(size_t s) const { return d.data() + s * static_cast<size_t>(W); }
};

// acc[0..W+2) += k a[0..W), k < 2^128.
inline void addmul_u128(mp_limb_t* acc, const mp_limb_t* a, int W, u128 k) {
  mp_limb_t lo = static_cast<mp_limb_t>(k), hi = static_cast<mp_limb_t>(k >> 64);
  mp_limb_t c = mpn_addmul_1(acc, a, W, lo);
  mp_limb_t s = acc[W] + c;
  acc[W + 1] += s < c;
  acc[W] = s;
  if (hi) {
    c = mpn_addmul_1(acc + 1, a, W, hi);
    acc[W + 1] += c;
  }
}

// Fixed-width kernels of the transient, for W limbs known at compile time.
//
// Division by a normalized 64-bit d with v = floor((2^128 - 1) / d) - 2^64
// (Moller and Granlund): (u1 2^64 + u0) / d for u1 < d, remainder in r.
inline uint64_t div2by1(uint64_t& r, uint64_t u1, uint64_t u0, uint64_t d, uint64_t v) {
  u128 q = static_cast<u128>(v) * u1;
  q += (static_cast<u128>(u1) << 64) | u0;
  uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1, q0 = static_cast<uint64_t>(q);
  uint64_t rr = u0 - q1 * d;
  // The first correction is taken about half the time: without a branch.
  uint64_t mask = static_cast<uint64_t>(0) - static_cast<uint64_t>(rr > q0);
  q1 += mask;
  rr += mask & d;
  if (__builtin_expect(rr >= d, 0)) {
    ++q1;
    rr -= d;
  }
  r = rr;
  return q1;
}

// acc[0..W+2) += k a[0..W), k < 2^128, the sum known to fit.
template <int W>
inline void addmul128(uint64_t* acc, const uint64_t* a, u128 k) {
  uint64_t lo = static_cast<uint64_t>(k), hi = static_cast<uint64_t>(k >> 64);
  uint64_t carry = 0;
  for (int i = 0; i < W; ++i) {
    u128 p = static_cast<u128>(a[i]) * lo + acc[i] + carry;
    acc[i] = static_cast<uint64_t>(p);
    carry = static_cast<uint64_t>(p >> 64);
  }
  u128 t = static_cast<u128>(acc[W]) + carry;
  acc[W] = static_cast<uint64_t>(t);
  acc[W + 1] += static_cast<uint64_t>(t >> 64);
  if (hi) {
    carry = 0;
    for (int i = 0; i < W; ++i) {
      u128 p = static_cast<u128>(a[i]) * hi + acc[i + 1] + carry;
      acc[i + 1] = static_cast<uint64_t>(p);
      carry = static_cast<uint64_t>(p >> 64);
    }
    acc[W + 1] += carry;
  }
}

// acc[0..W] += k a[0..W), the sum known to fit.
template <int W>
inline void addmul64(uint64_t* acc, const uint64_t* a, uint64_t k) {
  uint64_t carry = 0;
  for (int i = 0; i < W; ++i) {
    u128 p = static_cast<u128>(a[i]) * k + acc[i] + carry;
    acc[i] = static_cast<uint64_t>(p);
    carry = static_cast<uint64_t>(p >> 64);
  }
  acc[W] += carry;
}

// The constants of one epoch's steps.
struct StepModel {
  u128 sig, rh;           // (1/size) 2^E and (rho/2) 2^E
  const u128* stay;       // per state, (Lambda - D) 2^E
  int shift;              // E - (leading zeros of Lambda): the numerator's shift before dividing by d
  uint64_t d, v;          // Lambda normalized, and its inverse
};

// next = P cur on the half space: numerator exact in W + 2 limbs, shifted
// so that dividing by d gives floor(numerator / (Lambda 2^E)).
template <int W>
void step_kernel(const HalfSpace& hs, const StepModel& sm, const uint64_t* cur, uint64_t* next) {
  static_assert(W >= 2, "width");
  uint64_t num[W + 4], X[W + 1], B[W + 1];
  auto at = [&](size_t s) { return cur + s * W; };
  for (int ia = 0; ia <= hs.half; ++ia)
    for (int ib = ia; ib <= hs.half; ++ib) {
      int nA = 2 * ia, nB = 2 * ib;
      size_t base = hs.index(nA, nB, 0);
      size_t lA = nA >= 2 ? hs.index(nA - 2, nB, 0) : 0;
      size_t lB = nB >= 2 ? hs.index(nA, nB - 2, 0) : 0;
      size_t lAB = nA >= 2 ? hs.index(nA - 2, nB - 2, 0) : 0;
      for (int c = 0; c <= nA; ++c) {
        size_t s = base + static_cast<size_t>(c);
        long x = nA - c, y = nB - c;
        for (int i = 0; i < W + 3; ++i) num[i] = 0;
        // The coalescences share the factor 1/size: their pair counts first.
        for (int i = 0; i <= W; ++i) B[i] = 0;
        if (x >= 2) addmul64<W>(B, at(lA + static_cast<size_t>(c)), static_cast<uint64_t>(pairs(x)));
        if (y >= 2) addmul64<W>(B, at(lB + static_cast<size_t>(c)), static_cast<uint64_t>(pairs(y)));
        if (c >= 2) addmul64<W>(B, at(lAB + static_cast<size_t>(c - 2)), static_cast<uint64_t>(pairs(c)));
        if (c >= 1 && x >= 1) addmul64<W>(B, at(lA + static_cast<size_t>(c - 1)), static_cast<uint64_t>(c * x));
        if (c >= 1 && y >= 1) addmul64<W>(B, at(lB + static_cast<size_t>(c - 1)), static_cast<uint64_t>(c * y));
        if (x >= 1 && y >= 1) addmul64<W>(B, at(s + 1), static_cast<uint64_t>(x * y));
        addmul128<W + 1>(num, B, sm.sig);
        if (c >= 1) addmul128<W>(num, at(s - 1), sm.rh * static_cast<u128>(c));
        addmul128<W>(num, at(s), sm.stay[s]);
        // X = num >> shift (or << -shift); X < d 2^(64 W).
        if (sm.shift >= 0) {
          int ls = sm.shift / 64, bs = sm.shift % 64;
          for (int i = 0; i <= W; ++i) {
            uint64_t lo = i + ls < W + 3 ? num[i + ls] : 0, hi = i + ls + 1 < W + 3 ? num[i + ls + 1] : 0;
            X[i] = bs ? (lo >> bs) | (hi << (64 - bs)) : lo;
          }
        } else {
          int bs = -sm.shift;
          for (int i = W; i >= 0; --i) X[i] = (num[i] << bs) | (i > 0 ? num[i - 1] >> (64 - bs) : 0);
        }
        uint64_t r = X[W], *out = next + s * W;
        for (int i = W - 1; i >= 0; --i) out[i] = div2by1(r, r, X[i], sm.d, sm.v);
      }
    }
}

// acc += floor(w cur / 2^FT) over every state, FT = 64 W - 2.
template <int W>
void accumulate_kernel(size_t S, const uint64_t* w, const uint64_t* cur, uint64_t* acc) {
  uint64_t prod[2 * W];
  for (size_t s = 0; s < S; ++s) {
    const uint64_t* a = cur + s * W;
    for (int i = 0; i < 2 * W; ++i) prod[i] = 0;
    for (int j = 0; j < W; ++j) {
      if (w[j] == 0) continue;
      uint64_t carry = 0;
      for (int i = 0; i < W; ++i) {
        u128 p = static_cast<u128>(a[i]) * w[j] + prod[i + j] + carry;
        prod[i + j] = static_cast<uint64_t>(p);
        carry = static_cast<uint64_t>(p >> 64);
      }
      prod[j + W] = carry;
    }
    // prod >> (64 (W - 1) + 62), added to acc (no carry out: acc stays <= 1).
    uint64_t* o = acc + s * W;
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
      uint64_t lo = prod[W - 1 + i], hi = prod[W + i];
      uint64_t part = (lo >> 62) | (hi << 2);
      u128 t = static_cast<u128>(o[i]) + part + carry;
      o[i] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
  }
}

// The kernels for the widths this tool uses (F up to 4096 + 512 bits would
// need more; those widths take the GMP path below).
constexpr int kMaxKernelWidth = 16;
template <int W>
bool dispatch_width(int w, const HalfSpace& hs, const StepModel* sm, size_t S, const uint64_t* wts, const uint64_t* cur,
                    uint64_t* out) {
  if (w != W) {
    if constexpr (W < kMaxKernelWidth)
      return dispatch_width<W + 1>(w, hs, sm, S, wts, cur, out);
    else
      return false;
  }
  if (sm)
    step_kernel<W>(hs, *sm, cur, out);
  else
    accumulate_kernel<W>(S, wts, cur, out);
  return true;
}

// V <- exp(Q T) V over one epoch of constant size on the half space, by
// uniformization at an integer rate Lambda >= every state's total rate D.
// With all rates r written as R / 2^E (R integers: the doubles 1/size,
// rho/2 and theta are dyadic), a step is
//   next_s = floor((sum_s' R_ss' cur_s' + (Lambda 2^E - D_s 2^E) cur_s) / (Lambda 2^E)),
// exact up to the floor. Returns the number of terms used.
size_t epoch_transient_fast(const HalfSpace& hs, double size, double rho, double theta, double T, LimbVec& V) {
  const int W = V.W, FT = 64 * W - 2;
  const size_t S = hs.total;
  double maxRate = 0;
  for (int ia = 0; ia <= hs.half; ++ia)
    for (int ib = ia; ib <= hs.half; ++ib)
      for (int c = 0; c <= 2 * ia; ++c) {
        double m = 2 * ia + 2 * ib - c;
        maxRate = std::max(maxRate, m * (m - 1) / 2 / size + rho * c / 2 + theta * (2 * ia + 2 * ib));
      }
  unsigned long Lambda = static_cast<unsigned long>(std::ceil(maxRate * (1 + 1e-9))) + 1;
  double mu = static_cast<double>(Lambda) * T;
  if (mu * static_cast<double>(2 * S) > kMaxTransientWork)
    refuse_long_epoch(T, size, mu, S);
  Dyadic ds = dyadic(1.0 / size), dr = dyadic(rho * 0.5), dt = dyadic(theta);
  int E = 0;
  for (const Dyadic& d : {ds, dr, dt})
    if (d.m != 0) E = std::max(E, -d.e);
  auto scaled = [&](const Dyadic& d) -> u128 {
    if (d.m == 0) return 0;
    int sh = d.e + E;
    if (sh > 74) fail("internal error: a rate outside the fixed-width range");
    return static_cast<u128>(d.m) << sh;
  };
  // Lambda 2^E bounds every coefficient; keep it below 2^120 so that sums of
  // a few of them stay in 128 bits.
  if (std::log2(static_cast<double>(Lambda)) + E > 120)
    fail(OptionError("--sizes/--theta", "",
                     "the rates of this run (theta " + std::to_string(theta) + ", relative size " +
                         std::to_string(size) + ") span more than 120 bits; use a less extreme theta or size",
                     Error::Join::kColon));
  const u128 sig = scaled(ds), rh = scaled(dr), th = scaled(dt), lamE = static_cast<u128>(Lambda) << E;
  // Per state: the scaled stay coefficient Lambda 2^E - D 2^E.
  std::vector<u128> stay(S);
  for (int ia = 0; ia <= hs.half; ++ia)
    for (int ib = ia; ib <= hs.half; ++ib) {
      int nA = 2 * ia, nB = 2 * ib;
      for (int c = 0; c <= nA; ++c) {
        long x = nA - c, y = nB - c, m = c + x + y;
        u128 D = sig * static_cast<u128>(pairs(m)) + rh * static_cast<u128>(c) + th * static_cast<u128>(nA + nB);
        if (D > lamE) fail("internal error: uniformization rate below a state's rate");
        stay[hs.index(nA, nB, c)] = lamE - D;
      }
    }
  // Poisson weights as GMP floats, converted to FT-bit fixed point term by term.
  mp_bitcnt_t prec = static_cast<mp_bitcnt_t>(FT + 128);
  mpf_t w, tmpf, ratio;
  mpf_init2(w, prec);
  mpf_init2(tmpf, prec);
  mpf_init2(ratio, prec);
  mpf_exp_neg(w, mu, prec);
  LimbVec cur = V, next(S, W), acc(S, W);
  std::vector<mp_limb_t> wl(static_cast<size_t>(W)), prod(static_cast<size_t>(2 * W + 1)), num(static_cast<size_t>(W + 3)),
      sh(static_cast<size_t>(W + 3)), qb(static_cast<size_t>(W + 3));
  Z wz;
  const int eLimbs = E / 64, eBits = E % 64;
  auto add_term = [&]() {
    mpf_mul_2exp(tmpf, w, static_cast<mp_bitcnt_t>(FT));
    mpz_set_f(wz.v, tmpf);
    if (mpz_sgn(wz.v) == 0) return;
    if (mpz_sizeinbase(wz.v, 2) > static_cast<size_t>(FT + 1)) fail("internal error: a Poisson weight above 1");
    std::fill(wl.begin(), wl.end(), 0);
    size_t cnt = 0;
    mpz_export(wl.data(), &cnt, -1, sizeof(mp_limb_t), 0, 0, wz.v);
    if (dispatch_width<2>(W, hs, nullptr, S, wl.data(), cur.d.data(), acc.d.data())) return;
    for (size_t s = 0; s < S; ++s) {
      mpn_mul_n(prod.data(), wl.data(), cur.at(s), W);
      // prod >> FT = prod >> (64 (W - 1) + 62): limbs W-1..2W-1 shifted by 62.
      mpn_rshift(sh.data(), prod.data() + (W - 1), W + 1, 62);
      mpn_add_n(acc.at(s), acc.at(s), sh.data(), W);
    }
  };
  StepModel sm;
  sm.sig = sig;
  sm.rh = rh;
  sm.stay = stay.data();
  int lz = __builtin_clzll(Lambda);
  sm.shift = E - lz;
  sm.d = static_cast<uint64_t>(Lambda) << lz;
  sm.v = static_cast<uint64_t>(((static_cast<u128>(~sm.d) << 64) | ~static_cast<uint64_t>(0)) / sm.d);
  add_term();
  size_t k = 0;
  for (;;) {
    ++k;
    if (!dispatch_width<2>(W, hs, &sm, S, nullptr, cur.d.data(), next.d.data()))
    for (int ia = 0; ia <= hs.half; ++ia)
      for (int ib = ia; ib <= hs.half; ++ib) {
        int nA = 2 * ia, nB = 2 * ib;
        size_t base = hs.index(nA, nB, 0);
        size_t lA = nA >= 2 ? hs.index(nA - 2, nB, 0) : 0;  // level (nA-2, nB)
        size_t lB = nB >= 2 ? hs.index(nA, nB - 2, 0) : 0;  // level (nA, nB-2), read through its mirror
        size_t lAB = nA >= 2 ? hs.index(nA - 2, nB - 2, 0) : 0;
        for (int c = 0; c <= nA; ++c) {
          size_t s = base + static_cast<size_t>(c);
          long x = nA - c, y = nB - c;
          std::fill(num.begin(), num.end(), 0);
          mp_limb_t* a = num.data();
          if (x >= 2) addmul_u128(a, cur.at(lA + static_cast<size_t>(c)), W, sig * static_cast<u128>(pairs(x)));
          if (y >= 2) addmul_u128(a, cur.at(lB + static_cast<size_t>(c)), W, sig * static_cast<u128>(pairs(y)));
          if (c >= 2) addmul_u128(a, cur.at(lAB + static_cast<size_t>(c - 2)), W, sig * static_cast<u128>(pairs(c)));
          if (c >= 1 && x >= 1) addmul_u128(a, cur.at(lA + static_cast<size_t>(c - 1)), W, sig * static_cast<u128>(c * x));
          if (c >= 1 && y >= 1) addmul_u128(a, cur.at(lB + static_cast<size_t>(c - 1)), W, sig * static_cast<u128>(c * y));
          if (x >= 1 && y >= 1) addmul_u128(a, cur.at(s + 1), W, sig * static_cast<u128>(x * y));
          if (c >= 1) addmul_u128(a, cur.at(s - 1), W, rh * static_cast<u128>(c));
          addmul_u128(a, cur.at(s), W, stay[s]);
          // Divide by 2^E, then by Lambda.
          const mp_limb_t* src = a + eLimbs;
          int len = W + 3 - eLimbs;
          if (eBits) {
            mpn_rshift(sh.data(), src, len, static_cast<unsigned>(eBits));
            src = sh.data();
          }
          while (len > W && src[len - 1] == 0) --len;
          if (len > W) {
            // The quotient fits W limbs; divide the len limbs, keep W.
            mpn_divrem_1(qb.data(), 0, src, len, Lambda);
            std::copy(qb.data(), qb.data() + W, next.at(s));
          } else {
            mpn_divrem_1(next.at(s), 0, src, len, Lambda);
            std::fill(next.at(s) + len, next.at(s) + W, 0);
          }
        }
      }
    std::swap(cur.d, next.d);
    next_poisson_weight(w, ratio, mu, k);
    add_term();
    if (poisson_tail_done(w, mu, k, FT)) break;
  }
  mpf_clear(w);
  mpf_clear(tmpf);
  mpf_clear(ratio);
  V.d.swap(acc.d);
  return k;
}

// Krawtchouk tables: K_k(t, s) = [z^s] (1 - z)^t (1 + z)^(k - t), k = 0..n,
// the sum over the subsets of s of k positions of (-1)^(their members among
// t marked positions). Built once, read by every thread.
class Krawtchouk {
 public:
  explicit Krawtchouk(int n) : tab_(static_cast<size_t>(n + 1)) {
    for (int k = 0; k <= n; ++k) {
      std::vector<Z>& K = tab_[static_cast<size_t>(k)];
      size_t w = static_cast<size_t>(k + 1);
      K.resize(w * w);
      // t = 0: binomials; then p_{t+1}[s] = p_t[s] - p_t[s-1] - p_{t+1}[s-1].
      mpz_set_ui(K[0].v, 1);
      for (int s = 1; s <= k; ++s) {
        mpz_mul_ui(K[static_cast<size_t>(s)].v, K[static_cast<size_t>(s - 1)].v, static_cast<unsigned long>(k - s + 1));
        mpz_divexact_ui(K[static_cast<size_t>(s)].v, K[static_cast<size_t>(s)].v, static_cast<unsigned long>(s));
      }
      for (int t = 0; t < k; ++t) {
        const Z* p = &K[static_cast<size_t>(t) * w];
        Z* q = &K[static_cast<size_t>(t + 1) * w];
        mpz_set(q[0].v, p[0].v);
        for (int s = 1; s <= k; ++s) {
          mpz_sub(q[s].v, p[s].v, p[s - 1].v);
          mpz_sub(q[s].v, q[s].v, q[s - 1].v);
        }
      }
    }
  }
  const Z& at(int k, int t, int s) const {
    return tab_[static_cast<size_t>(k)][static_cast<size_t>(t) * static_cast<size_t>(k + 1) + static_cast<size_t>(s)];
  }
  static size_t entries(int n) {
    size_t e = 0;
    for (int k = 0; k <= n; ++k) e += static_cast<size_t>((k + 1) * (k + 1));
    return e;
  }

 private:
  std::vector<std::vector<Z>> tab_;
};

// The inversion for one rate. Haplotype i carries marks (i in T1, i in T2)
// and alleles (alpha_i, beta_i); P = 4^-n sum over marks of
// (-1)^(alpha.T1 + beta.T2) G(marks). First over T1: for the k1 haplotypes
// marked at B and the k0 = n - k1 others, the sum over T1 given its counts
// n10 (among the k0) and n11 (among the k1) is K_k0(m10, n10) K_k1(m11, n11),
// m10 and m11 the allele-1 counts at A in the two groups:
//   h_k1(m10, m11) = sum_{n10, n11} K_k0(m10, n10) K_k1(m11, n11) G(n11, n10, k1 - n11).
// Then over T2, grouped by the allele at A (K0 = c00 + c01 haplotypes with
// allele 0, K1 = c10 + c11 with allele 1; m01 and m11 of them marked at B):
//   4^n P(c) = sum_{m01, m11} K_K0(c01, m01) K_K1(c11, m11) h_{m01+m11}(K1 - m11, m11).
// G vanishes unless k1 and n10 + n11 are even; K_k(k - t, s) = (-1)^s K_k(t, s)
// gives each axis's second half from its first.
class Inversion {
 public:
  Inversion(int n, const Krawtchouk& K, const std::vector<Config>& configs) : n_(n), K_(K) {
    hOff_.assign(static_cast<size_t>(n + 2), 0);
    size_t at = 0;
    for (int k1 = 0; k1 <= n; ++k1) {
      hOff_[static_cast<size_t>(k1)] = at;
      if (k1 % 2 == 0) at += static_cast<size_t>((n - k1 + 1) * (k1 + 1));
    }
    hSize_ = at;
    byK0_.resize(static_cast<size_t>(n + 1));
    for (size_t i = 0; i < configs.size(); ++i) {
      const Config& c = configs[i];
      byK0_[static_cast<size_t>(c[0] + c[2])].push_back(i);
    }
  }
  // For each configuration, the sum over the moments G is nonzero at of
  // |S(c; j, x, y)|, bounded above by the same two transforms with |K| for
  // K and 1 for G (every path's product taken positive); in doubles (at most
  // 4^n). A rounding error of at most e in every G moves 4^n P by at most
  // e times this bound.
  std::vector<double> abs_bounds(const std::vector<Config>& configs) const {
    const int n = n_;
    auto K = [&](int k, int t, int s) { return std::fabs(mpz_get_d(K_.at(k, t, s).v)); };
    // h_k1(m10, m11) with G = 1 on the moments (n10 + n11 even).
    std::vector<std::vector<double>> h(static_cast<size_t>(n + 1));
    for (int k1 = 0; k1 <= n; k1 += 2) {
      int k0 = n - k1;
      size_t w1 = static_cast<size_t>(k1 + 1);
      std::vector<double> tmp(static_cast<size_t>(k0 + 1) * w1, 0.0);
      for (int n11 = 0; n11 <= k1; ++n11)
        for (int m10 = 0; m10 <= k0; ++m10) {
          double t = 0;
          for (int n10 = n11 % 2; n10 <= k0; n10 += 2) t += K(k0, m10, n10);
          tmp[static_cast<size_t>(m10) * w1 + static_cast<size_t>(n11)] = t;
        }
      std::vector<double>& out = h[static_cast<size_t>(k1)];
      out.assign(static_cast<size_t>(k0 + 1) * w1, 0.0);
      for (int m10 = 0; m10 <= k0; ++m10)
        for (int m11 = 0; m11 <= k1; ++m11) {
          double t = 0;
          for (int n11 = 0; n11 <= k1; ++n11) t += K(k1, m11, n11) * tmp[static_cast<size_t>(m10) * w1 + static_cast<size_t>(n11)];
          out[static_cast<size_t>(m10) * w1 + static_cast<size_t>(m11)] = t;
        }
    }
    std::vector<double> bound(configs.size(), 0.0);
    for (int K0 = 0; K0 <= n; ++K0) {
      const std::vector<size_t>& rows = byK0_[static_cast<size_t>(K0)];
      if (rows.empty()) continue;
      int K1 = n - K0;
      for (size_t i : rows) {
        int c01 = configs[i][2], c11 = configs[i][3];
        double b = 0;
        for (int m11 = 0; m11 <= K1; ++m11) {
          double u = 0;
          for (int m01 = m11 % 2; m01 <= K0; m01 += 2) {
            int k1 = m01 + m11;
            u += K(K0, c01, m01) *
                 h[static_cast<size_t>(k1)][static_cast<size_t>(K1 - m11) * static_cast<size_t>(k1 + 1) + static_cast<size_t>(m11)];
          }
          b += K(K1, c11, m11) * u;
        }
        bound[i] = b;
      }
    }
    return bound;
  }

  static size_t h_values(int n) {
    size_t at = 0;
    for (int k1 = 0; k1 <= n; k1 += 2) at += static_cast<size_t>((n - k1 + 1) * (k1 + 1));
    return at;
  }

  // acc[i] = 4^n 2^F P(configs[i]) for G on the half space (F-bit fixed point).
  void run(const HalfSpace& hs, const std::vector<Z>& G, const std::vector<Config>& configs, std::vector<Z>& acc) {
    const int n = n_;
    h_.resize(hSize_);
    std::vector<Z> tmp;
    // Over T1.
    for (int k1 = 0; k1 <= n; k1 += 2) {
      int k0 = n - k1;
      size_t w1 = static_cast<size_t>(k1 + 1);
      tmp.resize(static_cast<size_t>(k0 + 1) * w1);
      // Axis n10 -> m10, for every n11; tmp[m10][n11].
      for (int n11 = 0; n11 <= k1; ++n11) {
        int p = n11 % 2;
        for (int m10 = 0; 2 * m10 <= k0; ++m10) {
          Z& t = tmp[static_cast<size_t>(m10) * w1 + static_cast<size_t>(n11)];
          mpz_set_ui(t.v, 0);
          for (int n10 = p; n10 <= k0; n10 += 2)
            mpz_addmul(t.v, K_.at(k0, m10, n10).v, G[hs.index(n11 + n10, k1, n11)].v);
          Z& mirror = tmp[static_cast<size_t>(k0 - m10) * w1 + static_cast<size_t>(n11)];
          if (k0 - m10 != m10) {
            if (p)
              mpz_neg(mirror.v, t.v);
            else
              mpz_set(mirror.v, t.v);
          }
        }
      }
      // Axis n11 -> m11, for every m10; even and odd n11 apart.
      Z ev, od;
      Z* h = &h_[hOff_[static_cast<size_t>(k1)]];
      for (int m10 = 0; m10 <= k0; ++m10) {
        const Z* row = &tmp[static_cast<size_t>(m10) * w1];
        Z* out = h + static_cast<size_t>(m10) * w1;
        for (int m11 = 0; 2 * m11 <= k1; ++m11) {
          mpz_set_ui(ev.v, 0);
          mpz_set_ui(od.v, 0);
          for (int n11 = 0; n11 <= k1; n11 += 2) mpz_addmul(ev.v, K_.at(k1, m11, n11).v, row[n11].v);
          for (int n11 = 1; n11 <= k1; n11 += 2) mpz_addmul(od.v, K_.at(k1, m11, n11).v, row[n11].v);
          mpz_add(out[m11].v, ev.v, od.v);
          if (k1 - m11 != m11) mpz_sub(out[k1 - m11].v, ev.v, od.v);
        }
      }
    }
    // Over T2.
    acc.resize(configs.size());
    std::vector<Z> u;
    std::vector<char> need;
    for (int K0 = 0; K0 <= n; ++K0) {
      const std::vector<size_t>& rows = byK0_[static_cast<size_t>(K0)];
      if (rows.empty()) continue;
      int K1 = n - K0;
      size_t w1 = static_cast<size_t>(K1 + 1);
      need.assign(static_cast<size_t>(K0 + 1), 0);
      for (size_t i : rows) {
        int c01 = configs[i][2];
        need[static_cast<size_t>(std::min(c01, K0 - c01))] = 1;
      }
      u.resize(static_cast<size_t>(K0 + 1) * w1);
      // Axis m01 -> c01, for every m11; u[c01][m11].
      for (int c01 = 0; 2 * c01 <= K0; ++c01) {
        if (!need[static_cast<size_t>(c01)]) continue;
        for (int m11 = 0; m11 <= K1; ++m11) {
          int p = m11 % 2;
          Z& t = u[static_cast<size_t>(c01) * w1 + static_cast<size_t>(m11)];
          mpz_set_ui(t.v, 0);
          for (int m01 = p; m01 <= K0; m01 += 2) {
            int k1 = m01 + m11;
            const Z& hv = h_[hOff_[static_cast<size_t>(k1)] + static_cast<size_t>(K1 - m11) * static_cast<size_t>(k1 + 1) +
                             static_cast<size_t>(m11)];
            mpz_addmul(t.v, K_.at(K0, c01, m01).v, hv.v);
          }
          if (K0 - c01 != c01) {
            Z& mirror = u[static_cast<size_t>(K0 - c01) * w1 + static_cast<size_t>(m11)];
            if (p)
              mpz_neg(mirror.v, t.v);
            else
              mpz_set(mirror.v, t.v);
          }
        }
      }
      // Axis m11 -> c11, for each wanted configuration.
      for (size_t i : rows) {
        int c01 = configs[i][2], c11 = configs[i][3];
        const Z* row = &u[static_cast<size_t>(c01) * w1];
        Z& a = acc[i];
        mpz_set_ui(a.v, 0);
        for (int m11 = 0; m11 <= K1; ++m11) mpz_addmul(a.v, K_.at(K1, c11, m11).v, row[m11].v);
      }
    }
  }

 private:
  int n_;
  const Krawtchouk& K_;
  std::vector<size_t> hOff_;
  size_t hSize_ = 0;
  std::vector<std::vector<size_t>> byK0_;
  std::vector<Z> h_;
};

// One computation at F bits: threads take whole rates (largest first, as
// the transient's length grows with the rate), each computing G and then
// every row at that rate.
class FastPass {
 public:
  FastPass(const ComputeOptions& opt, int F, const std::vector<Config>& configs, ComputeProgress* progress,
           const std::string& ckpt)
      : opt_(opt), fx_(F), hs_(opt.numHap), ps_(opt.numHap), kraw_(opt.numHap), configs_(configs),
        progress_(progress), ckpt_(ckpt) {}

  PassResult run() {
    const size_t R = opt_.rates.size(), C = configs_.size();
    PassResult out;
    out.logp.assign(C * R, 0.0);
    std::vector<double> margins(R, INFINITY);
    std::vector<size_t> order(R);
    for (size_t r = 0; r < R; ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return opt_.rates[a] > opt_.rates[b]; });
    std::atomic<size_t> next{0}, done{0};
    std::exception_ptr err;  // the first failure, rethrown with its record
    std::mutex errMu;
    auto worker = [&]() {
      try {
        Inversion inv(opt_.numHap, kraw_, configs_);
        {
          std::call_once(boundOnce_, [&]() { absBound_ = inv.abs_bounds(configs_); });
        }
        std::vector<Z> G, acc;
        std::vector<double> col(C);
        for (size_t i; (i = next++) < R;) {
          size_t r = order[i];
          double margin = INFINITY;
          if (load_rate(r, col, &margin)) {
            ++resumedRates_;
          } else {
            size_t terms = moments(r, G);
            inv.run(hs_, G, configs_, acc);
            double errBits = std::log2(error_units(ps_, terms));
            for (size_t c = 0; c < C; ++c) {
              const Z& a = acc[c];
              double cBits = errBits + std::log2(std::max(1.0, absBound_[c]));
              if (mpz_sgn(a.v) <= 0) {
                margin = -INFINITY;
                col[c] = -INFINITY;
                continue;
              }
              long e;
              double d = mpz_get_d_2exp(&e, a.v);
              margin = std::min(margin, std::log2(d) + static_cast<double>(e) - cBits);
              col[c] = log_of(a, fx_.F, opt_.numHap);
            }
            save_rate(r, col, margin);
          }
          margins[r] = margin;
          for (size_t c = 0; c < C; ++c) out.logp[c * R + r] = col[c];
          size_t d = ++done;
          if (progress_) {
            ++progress_->ratesDone;
            progress_->rowsDone = C * d / R;
          }
        }
      } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(errMu);
        if (!err) err = std::current_exception();
        next = SIZE_MAX / 2;
      }
    };
    int threads = std::max(1, std::min(opt_.threads, static_cast<int>(R)));
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    if (err) std::rethrow_exception(err);
    for (double m : margins) out.margin = std::min(out.margin, m);
    return out;
  }

  size_t parity_states() const { return ps_.total; }
  size_t resumed_rates() const { return resumedRates_; }
  size_t moment_count() const { return sample_moments(ps_).gIndex.size(); }

 private:
  // G at rate r on the half space, F-bit fixed point; returns the transient's terms.
  size_t moments(size_t r, std::vector<Z>& G) {
    const SizeHistory& h = opt_.sizes;
    RateModel rm;
    fx_.from_double(rm.theta, opt_.theta);
    fx_.from_double(rm.rho, opt_.rates[r]);
    double last = h.size.back();
    rm.unitSize = last == 1.0;
    fx_.from_double(rm.invSize, 1.0 / last);
    stationary_half(hs_, fx_, rm, G);
    if (h.epochs() < 2) return 0;
    // Carry back through the earlier epochs in fixed-width vectors of
    // FT = 64 W - 2 bits, W = ceil(F / 64): a value of at most 1 needs one
    // bit above the fraction, so FT is F - 2 when F is a multiple of 64.
    const int W = (fx_.F + 63) / 64, FT = 64 * W - 2;
    LimbVec V(hs_.total, W);
    Z t;
    for (size_t s = 0; s < hs_.total; ++s) {
      if (FT >= fx_.F)
        mpz_mul_2exp(t.v, G[s].v, static_cast<mp_bitcnt_t>(FT - fx_.F));
      else
        mpz_fdiv_q_2exp(t.v, G[s].v, static_cast<mp_bitcnt_t>(fx_.F - FT));
      size_t cnt = 0;
      if (mpz_sizeinbase(t.v, 2) > static_cast<size_t>(FT + 1)) fail("internal error: a moment above 1");
      std::fill(V.at(s), V.at(s) + W, 0);
      mpz_export(V.at(s), &cnt, -1, sizeof(mp_limb_t), 0, 0, t.v);
    }
    size_t terms = 0;
    for (size_t e = h.epochs() - 1; e-- > 0;)
      terms += epoch_transient_fast(hs_, h.size[e], opt_.rates[r], opt_.theta, h.start[e + 1] - h.start[e], V);
    for (size_t s = 0; s < hs_.total; ++s) {
      mpz_import(t.v, static_cast<size_t>(W), -1, sizeof(mp_limb_t), 0, 0, V.at(s));
      if (FT >= fx_.F)
        mpz_fdiv_q_2exp(G[s].v, t.v, static_cast<mp_bitcnt_t>(FT - fx_.F));
      else
        mpz_mul_2exp(G[s].v, t.v, static_cast<mp_bitcnt_t>(fx_.F - FT));
    }
    // Each term's rounding is in units of 2^-FT; the estimate counts 2^-F.
    if (FT < fx_.F) terms <<= (fx_.F - FT);
    return terms + h.epochs();
  }

  // Checkpoint: one file per rate with that rate's column of the table.
  std::string rate_path(size_t r) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/rate_%05zu.txt", r);
    return ckpt_ + buf;
  }
  std::string stamp() const { return "F " + std::to_string(fx_.F) + "\n"; }
  void save_rate(size_t r, const std::vector<double>& col, double margin) {
    if (ckpt_.empty()) return;
    std::ostringstream s;
    s.precision(17);
    s << stamp() << r << " " << col.size() << " " << margin << "\n";
    for (double x : col) s << x << "\n";
    write_text_file(rate_path(r), s.str());
  }
  bool load_rate(size_t r, std::vector<double>& col, double* margin) {
    if (ckpt_.empty()) return false;
    bool ok;
    std::string buf = slurp_file(rate_path(r), &ok);
    std::string head = stamp();
    if (!ok || buf.compare(0, head.size(), head) != 0) return false;
    std::istringstream in(buf.substr(head.size()));
    size_t fr, fc;
    double m;
    if (!(in >> fr >> fc >> m) || fr != r || fc != col.size()) return false;
    std::vector<double> v(col.size());
    for (double& x : v)
      if (!(in >> x) || !std::isfinite(x)) return false;
    std::string rest;
    if (in >> rest) return false;
    col = v;
    *margin = m;
    return true;
  }

  const ComputeOptions& opt_;
  Fixed fx_;
  HalfSpace hs_;
  ParitySpace ps_;
  Krawtchouk kraw_;
  const std::vector<Config>& configs_;
  ComputeProgress* progress_;
  std::string ckpt_;
  std::atomic<size_t> resumedRates_{0};
  std::once_flag boundOnce_;
  std::vector<double> absBound_;
};

ComputeSize size_of(int numHap, double theta, size_t numRates, int threads, bool reference);

void check_options(const ComputeOptions& opt) {
  if (opt.numHap < 2 || opt.numHap > kMaxComputeHap)
    fail("--compute handles 2 to " + std::to_string(kMaxComputeHap) + " haplotypes, not " + std::to_string(opt.numHap));
  if (!(opt.theta > 0 && opt.theta < 10)) fail("theta must lie in (0, 10)");
  if (opt.rates.empty()) fail("no rates to compute");
  for (double r : opt.rates)
    if (!(r >= 0 && r <= 1e5)) fail("rates must lie in [0, 100000]");
  // Refuse, before allocating, work that cannot fit in this machine's memory.
  double bytes = static_cast<double>(size_of(opt.numHap, opt.theta, opt.rates.size(), opt.threads, opt.reference).bytes);
  double phys = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  if (phys > 0 && bytes > phys)
    fail("--compute for " + std::to_string(opt.numHap) + " haplotypes and " + std::to_string(opt.rates.size()) +
         " rates needs about " + std::to_string(static_cast<long long>(bytes / 1e9)) + " GB, more than the " +
         std::to_string(static_cast<long long>(phys / 1e9)) + " GB of this machine (use fewer rates or threads)");
}

// The parameters a checkpoint belongs to.
std::string run_stamp(const ComputeOptions& opt) {
  std::ostringstream s;
  s.precision(17);
  s << "quenzar-table --compute checkpoint\nn " << opt.numHap << "\ntheta " << opt.theta << "\nsizes "
    << opt.sizes.text() << "\nrates";
  for (double r : opt.rates) s << " " << r;
  s << "\n";
  return s.str();
}

template <typename PassType>
void describe(const PassType& pass, ComputeInfo* in);
template <>
void describe(const Pass& pass, ComputeInfo* in) {
  in->resumedRates = pass.resumed_rates();
  in->resumedRows = pass.resumed_rows();
  in->parityStates = pass.parity_states();
  in->momentsPerRate = pass.moments();
}
template <>
void describe(const FastPass& pass, ComputeInfo* in) {
  in->resumedRates = pass.resumed_rates();
  in->resumedRows = 0;
  in->parityStates = pass.parity_states();
  in->momentsPerRate = pass.moment_count();
}

template <typename PassType>
std::vector<double> run_passes_with(const ComputeOptions& opt, const std::vector<Config>& configs, ComputeInfo* info,
                                    ComputeProgress* progress, const std::string& ckpt) {
  int F = opt.precisionBits > 0 ? opt.precisionBits : default_precision_bits(opt.numHap, opt.theta, opt.reference);
  for (int attempt = 0;; ++attempt) {
    if (progress) {
      progress->ratesDone = 0;
      progress->rowsDone = 0;
      progress->pass = attempt + 1;
    }
    ComputeInfo local;
    ComputeInfo* in = info ? info : &local;
    PassType pass(opt, F, configs, progress, ckpt);
    PassResult res = pass.run();
    describe(pass, in);
    in->precisionBits = F;
    in->marginBits = res.margin;
    if (res.margin >= kMinMarginBits || opt.precisionBits > 0) {
      if (res.margin < kMinMarginBits)
        fail(OptionError("--precision", std::to_string(F),
                         "the fixed-point precision of " + std::to_string(F) + " bits leaves " +
                             std::to_string(static_cast<int>(res.margin)) + " significant bits; raise it"));
      return res.logp;
    }
    if (attempt >= 4) fail("internal error: no fixed-point precision gave significant results");
    F += 128;
  }
}

std::vector<double> run_passes(const ComputeOptions& opt, const std::vector<Config>& configs, ComputeInfo* info,
                               ComputeProgress* progress, const std::string& ckpt) {
  if (opt.reference) return run_passes_with<Pass>(opt, configs, info, progress, ckpt);
  return run_passes_with<FastPass>(opt, configs, info, progress, ckpt);
}

}  // namespace

int default_precision_bits(int numHap, double theta, bool reference) {
  double lt = 3 * std::max(0.0, std::log2(1 / theta));
  // The earlier implementation's rule, and the fast one's: with the bound of
  // abs_bounds, the bits a table needs (F less the margin printed) were
  // measured at theta 0.001 as 70, 105, 160 and 264 for n = 20, 50, 100 and
  // 200 (about 1.1 n + 3 log2(1/theta) + 20, some 8 more under the
  // bottleneck of the benchmark), so this leaves 50 to 120 bits to spare;
  // a pass that keeps fewer than kMinMarginBits is redone with more.
  double bits = reference ? 2.5 * numHap + lt + 64 : 1.25 * numHap + lt + 80;
  return 64 * static_cast<int>(std::ceil(bits / 64));
}

namespace {
ComputeSize size_of(int numHap, double theta, size_t numRates, int threads, bool reference) {
  ParitySpace ps(numHap);
  Moments m = sample_moments(ps);
  ComputeSize out;
  out.parityStates = ps.total;
  out.moments = m.gIndex.size();
  out.configs = static_cast<size_t>(config_row_count(numHap));
  out.bits = default_precision_bits(numHap, theta, reference);
  // A GMP integer: 16 bytes plus its limbs (G values F bits; coefficients
  // up to 2n bits, one tetrahedral array per thread; parity vectors per
  // thread).
  size_t gBytes = 16 + 8 * static_cast<size_t>(out.bits / 64 + 2);
  size_t sBytes = 16 + 8 * static_cast<size_t>(2 * numHap / 64 + 2);
  size_t t = static_cast<size_t>(std::max(1, threads));
  if (reference) {
    out.bytes = out.moments * numRates * gBytes + t * (TetraIndex(numHap).size() * sBytes + 4 * ps.total * gBytes);
    return out;
  }
  // Per thread (at most one per rate): G on the half space, three limb
  // vectors of the transient, the values between the two halves of the
  // inversion (up to F + n bits) and a work array of one group; shared: the
  // Krawtchouk tables (up to n bits) and the table itself.
  t = std::min(t, numRates);
  size_t half = HalfSpace(numHap).total, limbs = static_cast<size_t>(out.bits / 64 + 2);
  size_t hBytes = 16 + 8 * static_cast<size_t>((out.bits + numHap) / 64 + 2);
  size_t perThread = half * (gBytes + 3 * 8 * limbs + 16) + Inversion::h_values(numHap) * hBytes +
                     static_cast<size_t>((numHap + 1) * (numHap + 1)) * hBytes;
  out.bytes = t * perThread + Krawtchouk::entries(numHap) * sBytes + out.configs * numRates * 8 * 2;
  return out;
}
}  // namespace

ComputeSize compute_size(int numHap, double theta, size_t numRates, int threads, bool reference) {
  return size_of(numHap, theta, numRates, threads, reference);
}

LdhatTable compute_table(const ComputeOptions& opt, ComputeInfo* info, ComputeProgress* progress) {
  check_options(opt);
  std::vector<Config> configs = canonical_configs(opt.numHap);
  if (progress) {
    progress->rates = opt.rates.size();
    progress->rows = configs.size();
  }
  std::string ckpt = opt.checkpointDir;
  if (!ckpt.empty()) {
    if (!dir_exists(ckpt) && mkdir(ckpt.c_str(), 0777) != 0)
      fail(OptionError("--checkpoint", ckpt, "cannot create folder '" + ckpt + "': " + std::strerror(errno),
                       Error::Join::kColon));
    std::string stampPath = ckpt + "/run.txt", want = run_stamp(opt);
    bool ok;
    std::string have = slurp_file(stampPath, &ok);
    if (ok && have != want)
      fail(OptionError("--checkpoint", ckpt, "'" + ckpt + "' holds a checkpoint of another run (see its run.txt)",
                       Error::Join::kColon));
    if (!ok) write_text_file(stampPath, want);
  }
  std::vector<double> values = run_passes(opt, configs, info, progress, ckpt);
  // The rows' counts replace the configurations the passes worked from.
  configs = std::vector<Config>();
  LdhatTable t = canonical_table(opt.numHap, opt.theta, opt.rates);
  t.values() = std::move(values);
  return t;
}

std::vector<double> compute_config_logprobs(const ComputeOptions& opt, const std::vector<Config>& configs,
                                            ComputeInfo* info) {
  check_options(opt);
  for (const Config& c : configs)
    if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[3] < 0 || c[0] + c[1] + c[2] + c[3] != opt.numHap)
      fail("a configuration's counts must be >= 0 and sum to the number of haplotypes");
  return run_passes(opt, configs, info, nullptr, "");
}

}  // namespace qz
