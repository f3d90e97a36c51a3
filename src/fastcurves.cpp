#include "fastcurves.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "paircurves.h"
#include "regliktool.h"
#include "singlelik.h"
#include "workpool.h"

namespace {

// Per SNP, one bit per sample entry for each class of character: bits of
// class c of SNP k at (k * numClass + c) * words.
struct ClassMasks {
  int words = 0;
  int numClass = 0;
  std::vector<uint64_t> bits;
  const uint64_t* Of(int k, int c) const {
    return bits.data() + (static_cast<size_t>(k) * numClass + c) * words;
  }
};

__attribute__((target("popcnt"))) int CountBothPopcnt(const uint64_t* a, const uint64_t* b,
                                                        int words) {
  int n = 0;
  for (int w = 0; w < words; ++w) n += __builtin_popcountll(a[w] & b[w]);
  return n;
}

int CountBothPlain(const uint64_t* a, const uint64_t* b, int words) {
  int n = 0;
  for (int w = 0; w < words; ++w) n += __builtin_popcountll(a[w] & b[w]);
  return n;
}

// The processor's population-count instruction where it has one.
int (*const CountBoth)(const uint64_t*, const uint64_t*, int) =
    __builtin_cpu_supports("popcnt") ? CountBothPopcnt : CountBothPlain;

// Curve index by pair configuration: ten counts, each below 65536, packed
// into three words; open addressing.
class ConfigIndex {
 public:
  ConfigIndex() : slots_(1 << 12) {}

  // The hash of a key, as the index places it.
  static uint64_t Hash(const std::array<int, 10>& key) {
    uint64_t w[3];
    Pack(key, w);
    return Mix(w);
  }

  // The index stored for the key, or -1; sets the slot for Insert.
  int Find(const std::array<int, 10>& key) {
    Pack(key, w_);
    slot_ = Probe(w_);
    return slots_[slot_].value;
  }

  // Find without changing the index: safe on several threads at once.
  int Lookup(const std::array<int, 10>& key) const {
    uint64_t w[3];
    Pack(key, w);
    return slots_[Probe(w)].value;
  }

  // Stores value for the key of the last Find that returned -1.
  void Insert(const std::array<int, 10>& key, int value) {
    Slot& sl = slots_[slot_];
    sl.w[0] = w_[0];
    sl.w[1] = w_[1];
    sl.w[2] = w_[2];
    sl.value = value;
    if (++size_ * 2 > slots_.size()) Grow();
    (void)key;
  }

 private:
  struct Slot {
    uint64_t w[3] = {0, 0, 0};
    int value = -1;
  };

  static void Pack(const std::array<int, 10>& k, uint64_t* w) {
    w[0] = w[1] = w[2] = 0;
    for (int q = 0; q < 10; ++q)
      w[q / 4] |= static_cast<uint64_t>(static_cast<uint16_t>(k[q])) << (16 * (q % 4));
  }

  // The slot that holds the packed key w, or the empty one where it would
  // go.
  size_t Probe(const uint64_t* w) const {
    const size_t mask = slots_.size() - 1;
    for (size_t q = static_cast<size_t>(Mix(w)) & mask;; q = (q + 1) & mask) {
      const Slot& sl = slots_[q];
      if (sl.value < 0 || (sl.w[0] == w[0] && sl.w[1] == w[1] && sl.w[2] == w[2])) return q;
    }
  }

  static uint64_t Mix(const uint64_t* w) {
    uint64_t h = (w[0] * 0x9E3779B97F4A7C15ULL) ^ (w[1] * 0xC2B2AE3D27D4EB4FULL) ^
                 (w[2] * 0x165667B19E3779F9ULL);
    return h ^ (h >> 31);
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& sl : old) {
      if (sl.value < 0) continue;
      size_t q = static_cast<size_t>(Mix(sl.w)) & mask;
      while (slots_[q].value >= 0) q = (q + 1) & mask;
      slots_[q] = sl;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t slot_ = 0;
  uint64_t w_[3];
};

// Haplotype classes: 0 "0", 1 "1", 2 anything else. Genotype classes: the
// codes of GetPairFreqGeno.
ClassMasks BuildMasks(const Sequ& sel, const int* sample, int nInd, bool diploid) {
  ClassMasks m;
  m.words = (nInd + 63) / 64;
  m.numClass = diploid ? 4 : 3;
  m.bits.assign(static_cast<size_t>(sel.numSnp) * m.numClass * m.words, 0);
  for (int e = 0; e < nInd; ++e) {
    const int* row = sel.seq.data() + static_cast<size_t>(sample[e]) * sel.numSnp;
    for (int k = 0; k < sel.numSnp; ++k) {
      int ch = row[k];
      int c;
      if (diploid) {
        c = ch == '?' ? 0 : ch == '0' ? 1 : ch == '1' ? 2 : 3;
      } else {
        c = ch == '0' ? 0 : ch == '1' ? 1 : 2;
      }
      m.bits[(static_cast<size_t>(k) * m.numClass + c) * m.words + e / 64] |=
          uint64_t(1) << (e % 64);
    }
  }
  return m;
}

void CountHap(int* cnt, const ClassMasks& m, int a, int b) {
  // Position of the count of (class at a, class at b).
  static const int kPos[3][3] = {{0, 2, 4}, {1, 3, 5}, {6, 7, 8}};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) cnt[kPos[x][y]] = CountBoth(m.Of(a, x), m.Of(b, y), m.words);
}

void CountGeno(int* cnt, const ClassMasks& m, int a, int b) {
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) cnt[4 * x + y] = CountBoth(m.Of(a, x), m.Of(b, y), m.words);
}

uint64_t HashInts(const int* v, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t q = 0; q < n; ++q) {
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(v[q]));
    h *= 1099511628211ULL;
  }
  return h ^ (h >> 29);
}

struct KeyHash {
  size_t operator()(const std::vector<int>& k) const {
    return static_cast<size_t>(HashInts(k.data(), k.size()));
  }
};

// Genotype curves by the sequence of their phasings' curves: two pairs
// whose phasings read the same table rows (or the same configurations with
// missing counts) in the same order have the same curve, whatever their
// genotype counts (the two SNPs exchanged, or both relabelled).
class GenoCurves {
 public:
  GenoCurves(const LikTable& table, const double* lnfac, int m, CurveStore& store,
             int& numCurve)
      : table_(table), lnfac_(lnfac), m_(m), store_(store), numCurve_(numCurve),
        curve_(table.numRate) {}

  int Of(const int* g) {
    bool missing = false;
    const int found = Find(g, missing);
    if (found >= 0) return found;
    const int d = g[15];
    const int numRate = table_.numRate;
    for (int i = 0; i <= d; ++i) {
      const int* c = configs_.data() + 9 * i;
      // A configuration with missing counts has no table row of its own (its
      // row index may even be negative): only its completions are read.
      const double* t = missing ? Completions(c)
                                : table_.configLik.data() + static_cast<size_t>(CanonIndex(c)) * numRate;
      AddPhase(curve_.data(), t, d, i, lnfac_, numRate);
    }
    store_.insert(store_.end(), curve_.begin(), curve_.end());
    bySeq_.emplace(key_, numCurve_);
    return numCurve_++;
  }

  // The key Of files the curve of counts g under (d, then each phasing's
  // table row, or its configuration when counts are missing, then whether
  // they are): a function of g alone, safe on any thread. m: individuals.
  static void SeqKey(const int* g, int m, std::vector<int>& key) {
    int base[9];
    const bool missing = DipBaseCounts(g, base);
    const int d = g[15];
    key.assign(1, d);
    int c[9];
    for (int i = 0; i <= d; ++i) {
      DipPhaseConfig(base, d, i, 2 * m, c);
      if (missing) {
        key.insert(key.end(), c, c + 9);
      } else {
        key.push_back(CanonIndex(c));
      }
    }
    key.push_back(missing ? 1 : 0);
  }

 private:
  // The key of the counts g (into key_, their phasings into configs_) and
  // the index of an earlier curve with it, or -1.
  int Find(const int* g, bool& missing) {
    int base[9];
    missing = DipBaseCounts(g, base);
    const int d = g[15];
    key_.assign(1, d);
    configs_.resize(9 * (d + 1));
    for (int i = 0; i <= d; ++i) {
      int* c = configs_.data() + 9 * i;
      DipPhaseConfig(base, d, i, 2 * m_, c);
      if (missing) {
        key_.insert(key_.end(), c, c + 9);
      } else {
        key_.push_back(CanonIndex(c));
      }
    }
    key_.push_back(missing ? 1 : 0);
    auto it = bySeq_.find(key_);
    return it != bySeq_.end() ? it->second : -1;
  }

  // The curve of a canonical configuration with missing counts, summed over
  // its completions once.
  const double* Completions(const int* c) {
    std::vector<int> key(c, c + 9);
    auto it = completed_.find(key);
    if (it == completed_.end()) {
      std::vector<double> curve(table_.numRate);
      CalHapLikMis(curve.data(), c, lnfac_, table_.numRate, 2 * m_,
                   table_.configLik.data());
      it = completed_.emplace(key, std::move(curve)).first;
    }
    return it->second.data();
  }

  const LikTable& table_;
  const double* lnfac_;
  const int m_;
  CurveStore& store_;
  int& numCurve_;
  std::vector<double> curve_;
  std::vector<int> key_, configs_;
  std::unordered_map<std::vector<int>, int, KeyHash> bySeq_;
  std::unordered_map<std::vector<int>, std::vector<double>, KeyHash> completed_;
};

// What the pair stage makes of pair (i, j): its counts in cnt (16 for
// genotypes, 9 for haplotypes) and its configuration key, as both the serial
// loop and the parts key it. kRow: a haplotype pair whose configuration the
// table holds, *row its table row; kLacks: a haplotype pair that lacks an
// allele; kKey: any other pair, identified by key.
enum class PairKey { kKey, kRow, kLacks };

[[gnu::always_inline]] inline PairKey KeyPair(int* cnt, std::array<int, 10>& key, int* row,
                                              const Sequ& sel, const ClassMasks& masks,
                                              bool distinct, const int* sample, int nInd,
                                              int numHap, int i, int j) {
  const int numSnp = sel.numSnp;
  if (sel.ploidy == 2) {
    if (distinct) {
      CountGeno(cnt, masks, i, j);
    } else {
      GetPairFreqGeno(cnt, sel.seq.data(), numSnp, sample, nInd, i, j);
    }
    const int* g = cnt;
    key = {2 * g[5] + g[7] + g[13],  2 * g[9] + g[11] + g[13], 2 * g[6] + g[7] + g[14],
           2 * g[10] + g[11] + g[14], 2 * g[4] + g[12],         2 * g[8] + g[12],
           2 * g[1] + g[3],           2 * g[2] + g[3],          2 * g[0],
           g[15]};
    return PairKey::kKey;
  }
  if (distinct) {
    CountHap(cnt, masks, i, j);
  } else {
    GetPairFreqHap(cnt, sel.seq.data(), numSnp, sample, nInd, i, j);
  }
  if (PairLacksAllele(cnt)) return PairKey::kLacks;
  for (int q = 0; q < 9; ++q) key[q] = cnt[q];
  key[9] = 0;
  OrderPtHap(key.data(), numHap);
  if (key[4] + key[5] + key[6] + key[7] + key[8] == 0) {
    *row = CanonIndex(key.data());
    return PairKey::kRow;
  }
  return PairKey::kKey;
}

// The pairs of the rows [first, last) of a part of the pair stage: each
// pair's key, as the serial loop keys it, numbered by first appearance in
// the part (pairRow holds -(local index + 1)), or the table row a complete
// haplotype pair reads (pairRow holds it); per local index, the counts of
// its first pair; the first pair that lacks an allele, if any (the part
// stops there).
struct Part {
  int first = 0, last = 0;
  std::vector<std::array<int, 10>> keys;
  std::vector<int> counts;  // cnt of the first pair of each key, one after the other
  int lackI = -1, lackJ = -1;
  std::vector<int> global;  // curve index of each local one
  // Genotypes: GenoCurves::SeqKey of each local key's counts, the k-th at
  // seqInts[seqAt[k] .. seqAt[k + 1]), and its hash.
  std::vector<int> seqInts;
  std::vector<size_t> seqAt;
  std::vector<uint64_t> seqHash;
  // Per local key: the shard of its curve's key, its number in that shard,
  // and whether no earlier key (earlier part, or earlier in this one) has
  // that curve's key.
  std::vector<uint32_t> shard;
  std::vector<int> ref;
  std::vector<char> firstSeen;
};

// The shard of a key of the given hash, among numShard: high bits, which the
// hash tables of a shard do not use to place its keys.
uint32_t ShardOf(uint64_t hash, uint32_t numShard) {
  return static_cast<uint32_t>((hash >> 40) % numShard);
}

// Values by keys of any length (GenoCurves::SeqKey), the keys held one after
// the other in one array; open addressing on a hash the caller gives. No
// allocation a key: a table of a million keys is filled and freed quickly.
class SeqIndex {
 public:
  SeqIndex() : slots_(1 << 12) {}

  // The value stored for the key of hash h, or -1; sets the slot for Insert.
  int Find(const int* key, size_t len, uint64_t h) {
    const size_t mask = slots_.size() - 1;
    for (slot_ = static_cast<size_t>(h) & mask;; slot_ = (slot_ + 1) & mask) {
      const Slot& sl = slots_[slot_];
      if (sl.value < 0) return -1;
      if (sl.hash == h && sl.len == len && std::equal(key, key + len, ints_.begin() + sl.at))
        return sl.value;
    }
  }

  // Stores value for the key of the last Find that returned -1.
  void Insert(const int* key, size_t len, uint64_t h, int value) {
    Slot& sl = slots_[slot_];
    sl.hash = h;
    sl.at = ints_.size();
    sl.len = len;
    sl.value = value;
    ints_.insert(ints_.end(), key, key + len);
    if (++size_ * 2 > slots_.size()) Grow();
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    size_t at = 0, len = 0;
    int value = -1;
  };

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& sl : old) {
      if (sl.value < 0) continue;
      size_t q = static_cast<size_t>(sl.hash) & mask;
      while (slots_[q].value >= 0) q = (q + 1) & mask;
      slots_[q] = sl;
    }
  }

  std::vector<Slot> slots_;
  std::vector<int> ints_;
  size_t size_ = 0;
  size_t slot_ = 0;
};

// The keys of one shard of the parallel pair stage: a curve's key (the
// counts of a haplotype pair; GenoCurves::SeqKey of a genotype pair) gets
// the next number of the shard the first time it is met, and curveOf[number]
// its curve index once the numbering pass has given one.
struct KeyShard {
  ConfigIndex counts;
  SeqIndex seqs;
  std::vector<int> curveOf;
  // Genotypes: the configurations with missing counts that the shard's new
  // keys read (repeats among them, and across shards, are left).
  std::vector<std::array<int, 10>> missing;
};

// The summed completions of the configurations with missing counts that
// the genotype curves read, in shards by hash; each configuration once.
struct CompletionShard {
  ConfigIndex index;  // configuration (nine counts, then 0) -> its place
  std::vector<std::array<int, 10>> configs;
  std::vector<double> curves;  // numRate values a configuration, in place order
};

void KeyPart(Part& part, DataLikMatrix& m, const Sequ& sel, const ClassMasks& masks,
             bool distinct, const int* sample, int nInd, int numHap, uint32_t numShard) {
  const int numSnp = sel.numSnp;
  const bool diploid = sel.ploidy == 2;
  const int numCnt = diploid ? 16 : 9;
  std::vector<int> cnt(static_cast<size_t>(numCnt));
  ConfigIndex local;
  for (int i = part.first; i < part.last; ++i) {
    long long p = PairIndex(i, i + 1, numSnp);
    for (int j = i + 1; j < numSnp; ++j, ++p) {
      std::array<int, 10> key;
      int row = 0;
      const PairKey kind =
          KeyPair(cnt.data(), key, &row, sel, masks, distinct, sample, nInd, numHap, i, j);
      if (kind == PairKey::kLacks) {
        part.lackI = i;
        part.lackJ = j;
        return;
      }
      if (kind == PairKey::kRow) {
        m.pairRow[p] = row;
        continue;
      }
      int id = local.Find(key);
      if (id < 0) {
        id = static_cast<int>(part.keys.size());
        local.Insert(key, id);
        part.keys.push_back(key);
        part.counts.insert(part.counts.end(), cnt.begin(), cnt.end());
      }
      m.pairRow[p] = -(id + 1);
    }
  }
  const size_t numKey = part.keys.size();
  part.shard.resize(numKey);
  if (diploid) {
    part.seqAt.assign(1, 0);
    part.seqHash.resize(numKey);
    std::vector<int> seq;
    for (size_t k = 0; k < numKey; ++k) {
      GenoCurves::SeqKey(part.counts.data() + k * numCnt, nInd, seq);
      part.seqInts.insert(part.seqInts.end(), seq.begin(), seq.end());
      part.seqAt.push_back(part.seqInts.size());
      part.seqHash[k] = HashInts(seq.data(), seq.size());
      part.shard[k] = ShardOf(part.seqHash[k], numShard);
    }
  } else {
    for (size_t k = 0; k < numKey; ++k)
      part.shard[k] = ShardOf(ConfigIndex::Hash(part.keys[k]), numShard);
  }
  part.ref.resize(numKey);
  part.firstSeen.resize(numKey);
}

// The keys of one shard in the parts [b0, b1), in part order and each
// part's order: each gets its number in the shard, and is marked when it is
// the first with its curve's key.
void NumberShard(KeyShard& sh, uint32_t s, std::vector<Part>& parts, size_t b0, size_t b1,
                 bool diploid) {
  for (size_t q = b0; q < b1; ++q) {
    Part& part = parts[q];
    for (size_t k = 0; k < part.shard.size(); ++k) {
      if (part.shard[k] != s) continue;
      int id;
      if (diploid) {
        const int* seq = part.seqInts.data() + part.seqAt[k];
        const size_t len = part.seqAt[k + 1] - part.seqAt[k];
        id = sh.seqs.Find(seq, len, part.seqHash[k]);
        part.firstSeen[k] = id < 0;
        if (id < 0) {
          id = static_cast<int>(sh.curveOf.size());
          sh.curveOf.push_back(-1);
          // SeqKey with missing counts: d, then each phasing's nine counts,
          // then 1.
          if (seq[len - 1] == 1) {
            for (int i = 0; i <= seq[0]; ++i) {
              std::array<int, 10> c{};
              std::copy(seq + 1 + 9 * i, seq + 10 + 9 * i, c.begin());
              sh.missing.push_back(c);
            }
          }
          sh.seqs.Insert(seq, len, part.seqHash[k], id);
        }
      } else {
        id = sh.counts.Find(part.keys[k]);
        part.firstSeen[k] = id < 0;
        if (id < 0) {
          id = static_cast<int>(sh.curveOf.size());
          sh.curveOf.push_back(-1);
          sh.counts.Insert(part.keys[k], id);
        }
      }
      part.ref[k] = id;
    }
  }
}

// The serial loop of FillPairCurves on the pool's threads, with the same
// rows, store and message: the rows are cut into parts keyed on every
// thread; the keys are then numbered by shards of their hash, each shard on
// one thread in part order, which is pair order, and one pass in that order
// gives each key that no earlier one shares the next curve index, so each
// key gets the index the serial loop gives it; the new curves are computed
// on every thread (each as the serial loop computes it), and the pairs are
// given their indices.
bool FillComputedInParts(DataLikMatrix& m, const Sequ& sel, const Loci& loci,
                         const LikTable& table, const int* sample, int nInd,
                         const double* lnfac, const std::string& file, const Console& con,
                         WorkPool& pool, const ClassMasks& masks, bool distinct, bool complete) {
  const int numSnp = sel.numSnp;
  const int numRate = table.numRate;
  const bool diploid = sel.ploidy == 2;
  const int numHap = table.numHap;
  const int numCnt = diploid ? 16 : 9;
  // Parts of about equal numbers of pairs, several a thread.
  const long long numPair = static_cast<long long>(numSnp) * (numSnp - 1) / 2;
  const long long perPart = std::max(1LL, numPair / (8LL * pool.Threads()));
  std::vector<Part> parts;
  for (int i = 0; i + 1 < numSnp;) {
    Part part;
    part.first = i;
    long long pairs = 0;
    while (i + 1 < numSnp && pairs < perPart) pairs += numSnp - 1 - i++;
    part.last = i;
    parts.push_back(std::move(part));
  }
  // Computed curves follow a copy of the table's rows in one store.
  CurveStore& store = m.pairLik;
  store.clear();
  if (!complete) store.assign(table.configLik.begin(), table.configLik.end());
  int numCurve = complete ? 0 : table.numConfig;
  const int firstNew = numCurve;
  // The shards of the curves' keys: which shard a key falls in, and their
  // number, change only which thread finds it first, not the indices.
  const uint32_t numShard = static_cast<uint32_t>(pool.Threads());
  std::vector<KeyShard> shards(numShard);
  // The first counts of each new curve, in curve order.
  std::vector<int> newCounts;
  // A few parts a thread at a time: keyed on every thread, then numbered
  // in order and their keys dropped, so that only a batch's keys are held.
  const size_t batch = static_cast<size_t>(2 * pool.Threads());
  for (size_t b0 = 0; b0 < parts.size(); b0 += batch) {
    const size_t b1 = std::min(parts.size(), b0 + batch);
    pool.Loop(static_cast<long long>(b1 - b0), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k)
        KeyPart(parts[b0 + static_cast<size_t>(k)], m, sel, masks, distinct, sample, nInd,
                numHap, numShard);
    });
    for (size_t q = b0; q < b1; ++q) {
      if (parts[q].lackI >= 0) {
        ReportPairWithoutRow(file, loci, parts[q].lackI, parts[q].lackJ, con);
        return false;
      }
    }
    pool.Loop(numShard, 1, [&](long long s0, long long s1) {
      for (long long s = s0; s < s1; ++s)
        NumberShard(shards[static_cast<size_t>(s)], static_cast<uint32_t>(s), parts, b0, b1,
                    diploid);
    });
    for (size_t q = b0; q < b1; ++q) {
      Part& part = parts[q];
      const size_t numKey = part.shard.size();
      part.global.resize(numKey);
      for (size_t k = 0; k < numKey; ++k) {
        int& curve = shards[part.shard[k]].curveOf[static_cast<size_t>(part.ref[k])];
        if (part.firstSeen[k]) {
          curve = numCurve++;
          const int* cnt = part.counts.data() + k * numCnt;
          newCounts.insert(newCounts.end(), cnt, cnt + numCnt);
        }
        part.global[k] = curve;
      }
      std::vector<std::array<int, 10>>().swap(part.keys);
      std::vector<int>().swap(part.counts);
      std::vector<int>().swap(part.seqInts);
      std::vector<size_t>().swap(part.seqAt);
      std::vector<uint64_t>().swap(part.seqHash);
      std::vector<uint32_t>().swap(part.shard);
      std::vector<int>().swap(part.ref);
      std::vector<char>().swap(part.firstSeen);
    }
  }
  // Genotypes with missing counts: each configuration that the new curves
  // read summed over its completions once, in shards by its hash.
  std::vector<CompletionShard> done(diploid ? numShard : 0);
  if (diploid) {
    pool.Loop(numShard, 1, [&](long long s0, long long s1) {
      for (long long s = s0; s < s1; ++s) {
        CompletionShard& cs = done[static_cast<size_t>(s)];
        for (const KeyShard& sh : shards)
          for (const std::array<int, 10>& c : sh.missing) {
            if (ShardOf(ConfigIndex::Hash(c), numShard) != s || cs.index.Find(c) >= 0) continue;
            cs.index.Insert(c, static_cast<int>(cs.configs.size()));
            cs.configs.push_back(c);
          }
        cs.curves.resize(cs.configs.size() * static_cast<size_t>(numRate));
      }
    });
    std::vector<std::pair<uint32_t, int>> toSum;
    for (uint32_t s = 0; s < numShard; ++s)
      for (size_t k = 0; k < done[s].configs.size(); ++k) toSum.emplace_back(s, static_cast<int>(k));
    pool.Loop(static_cast<long long>(toSum.size()), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k) {
        CompletionShard& cs = done[toSum[static_cast<size_t>(k)].first];
        const size_t at = static_cast<size_t>(toSum[static_cast<size_t>(k)].second);
        CalHapLikMis(cs.curves.data() + at * numRate, cs.configs[at].data(), lnfac, numRate,
                     2 * nInd, table.configLik.data());
      }
    });
  }
  // The summed completions of a configuration with missing counts (nine
  // counts, as SeqKey holds them).
  auto completion = [&](const int* c) {
    std::array<int, 10> key{};
    std::copy(c, c + 9, key.begin());
    const CompletionShard& cs = done[ShardOf(ConfigIndex::Hash(key), numShard)];
    return cs.curves.data() + static_cast<size_t>(cs.index.Lookup(key)) * numRate;
  };
  const long long numNew = static_cast<long long>(newCounts.size() / numCnt);
  store.resize(static_cast<size_t>(numCurve) * numRate);
  pool.Loop(numNew, 16, [&](long long b, long long e) {
    for (long long k = b; k < e; ++k) {
      double* out = store.data() + static_cast<size_t>(firstNew + k) * numRate;
      const int* cnt = newCounts.data() + static_cast<size_t>(k) * numCnt;
      if (diploid) {
        // Each phasing's curve added as GenoCurves::Of adds them.
        int base[9];
        const bool missing = DipBaseCounts(cnt, base);
        const int d = cnt[15];
        int c[9];
        for (int i = 0; i <= d; ++i) {
          DipPhaseConfig(base, d, i, 2 * nInd, c);
          const double* t = missing ? completion(c)
                                    : table.configLik.data() +
                                          static_cast<size_t>(CanonIndex(c)) * numRate;
          AddPhase(out, t, d, i, lnfac, numRate);
        }
      } else {
        CalHapLik(out, cnt, lnfac, numHap, numRate, table.configLik.data());
      }
    }
  });
  pool.Loop(static_cast<long long>(parts.size()), 1, [&](long long b, long long e) {
    for (long long k = b; k < e; ++k) {
      const Part& part = parts[static_cast<size_t>(k)];
      int* row = m.pairRow.data() + PairIndex(part.first, part.first + 1, numSnp);
      int* end = part.last < numSnp - 1 ? m.pairRow.data() + PairIndex(part.last, part.last + 1, numSnp)
                                        : m.pairRow.data() + numPair;
      for (; row < end; ++row)
        if (*row < 0) *row = part.global[static_cast<size_t>(-*row - 1)];
    }
  });
  store.shrink_to_fit();
  m.curveSrc = complete ? table.configLik.data() : store.data();
  return true;
}

}  // namespace

bool FillPairCurves(DataLikMatrix& m, const Sequ& sel, const Loci& loci,
                    const LikTable& table, const int* sample, int nInd,
                    const double* lnfac, const std::string& file, const Console& con,
                    WorkPool* pool) {
  const int numSnp = sel.numSnp;
  const int numRate = table.numRate;
  const bool diploid = sel.ploidy == 2;
  const int numHap = table.numHap;
  // Bit masks need every sample entry once; a sample that repeats entries
  // is counted entry by entry.
  std::vector<char> seen(sel.numSeq, 0);
  bool distinct = true;
  for (int e = 0; e < nInd && distinct; ++e) {
    distinct = !seen[sample[e]];
    seen[sample[e]] = 1;
  }
  ClassMasks masks;
  if (distinct) masks = BuildMasks(sel, sample, nInd, diploid);
  bool complete = !diploid;
  for (int e = 0; e < nInd && complete; ++e) {
    const int* row = sel.seq.data() + static_cast<size_t>(sample[e]) * numSnp;
    for (int k = 0; k < numSnp && complete; ++k) complete = row[k] == '0' || row[k] == '1';
  }

  if (complete && distinct) {
    // Complete haplotypes: every pair reads a table row of its own, a
    // function of the pair alone, so rows of pairs are filled on every
    // thread of the pool. The first pair without a row, in pair order, is
    // reported.
    std::vector<int> lacking(static_cast<size_t>(numSnp), -1);
    auto fillRows = [&](long long first, long long last) {
      // Local copies: the rows written cannot then alias what is read.
      const int n = numSnp, hap = numHap, words = masks.words;
      const uint64_t* bits = masks.bits.data();
      int* rowOut = m.pairRow.data();
      // Position of the count of (class at a, class at b), as CountHap.
      static const int kPos[3][3] = {{0, 2, 4}, {1, 3, 5}, {6, 7, 8}};
      int cnt[9];
      for (long long r = first; r < last; ++r) {
        const int i = static_cast<int>(r);
        const uint64_t* a = bits + static_cast<size_t>(i) * 3 * words;
        int* out = rowOut + PairIndex(i, i + 1, n);
        for (int j = i + 1; j < n; ++j, ++out) {
          const uint64_t* b = bits + static_cast<size_t>(j) * 3 * words;
          for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
              cnt[kPos[x][y]] = CountBoth(a + x * words, b + y * words, words);
          if (PairLacksAllele(cnt)) {
            lacking[static_cast<size_t>(i)] = j;
            break;
          }
          OrderPtHap(cnt, hap);
          *out = CanonIndex(cnt);
        }
      }
    };
    if (pool != nullptr) {
      pool->Loop(numSnp - 1, 4, fillRows);
    } else {
      fillRows(0, numSnp - 1);
    }
    for (int i = 0; i + 1 < numSnp; ++i) {
      if (lacking[static_cast<size_t>(i)] >= 0) {
        ReportPairWithoutRow(file, loci, i, lacking[static_cast<size_t>(i)], con);
        return false;
      }
    }
    m.pairLik.clear();
    m.curveSrc = table.configLik.data();
    return true;
  }

  if (pool != nullptr && pool->Threads() > 1)
    return FillComputedInParts(m, sel, loci, table, sample, nInd, lnfac, file, con, *pool,
                               masks, distinct, complete);

  // Computed curves follow a copy of the table's rows in one store.
  CurveStore& store = m.pairLik;
  store.clear();
  if (!complete) store.assign(table.configLik.begin(), table.configLik.end());
  int numCurve = complete ? 0 : table.numConfig;
  ConfigIndex known;
  store.reserve(store.size() + static_cast<size_t>(numRate) * 4096);
  std::vector<int> cnt(diploid ? 16 : 9);
  std::vector<double> curve(numRate);
  GenoCurves geno(table, lnfac, nInd, store, numCurve);
  long long p = 0;
  for (int i = 0; i + 1 < numSnp; ++i) {
    for (int j = i + 1; j < numSnp; ++j, ++p) {
      std::array<int, 10> key;
      int row = 0;
      const PairKey kind =
          KeyPair(cnt.data(), key, &row, sel, masks, distinct, sample, nInd, numHap, i, j);
      if (kind == PairKey::kLacks) {
        ReportPairWithoutRow(file, loci, i, j, con);
        return false;
      }
      if (kind == PairKey::kRow) {
        m.pairRow[p] = row;
        continue;
      }
      row = known.Find(key);
      if (row < 0) {
        if (diploid) {
          row = geno.Of(cnt.data());
        } else {
          CalHapLik(curve.data(), cnt.data(), lnfac, numHap, numRate, table.configLik.data());
          store.insert(store.end(), curve.begin(), curve.end());
          row = numCurve++;
        }
        known.Insert(key, row);
      }
      m.pairRow[p] = row;
    }
  }
  store.shrink_to_fit();
  m.curveSrc = complete ? table.configLik.data() : store.data();
  return true;
}

