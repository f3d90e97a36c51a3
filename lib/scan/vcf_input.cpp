#include "vcf_input.h"

#include "region_list.h"
#include "vcf_file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <sys/mman.h>
#include <unistd.h>

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/synced_bcf_reader.h>
#include <htslib/vcf.h>

namespace qz {

const char* SkipName(int reason) {
  static const char* const kNames[kNumSkip] = {
      "in excluded regions", "without ALT allele", "multi-allelic", "symbolic or breakend",
      "MNPs",                "indels",             "filtered",      "at a position shared with another SNP record",
      "without genotypes",   "monomorphic in the samples"};
  return reason >= 0 && reason < kNumSkip ? kNames[reason] : "?";
}

void RecordCounts::Add(const RecordCounts& o) {
  read += o.read;
  kept += o.kept;
  for (int r = 0; r < kNumSkip; ++r) skipped[r] += o.skipped[r];
}

namespace {

struct ListFree {
  int n = 0;
  void operator()(char** list) const {
    if (!list) return;
    for (int i = 0; i < n; ++i) free(list[i]);
    free(list);
  }
};

// An anonymous in-memory file holding text, readable by name.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& text) {
    fd_ = memfd_create("quenzar-scan", MFD_CLOEXEC);
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      done += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

// The end of a region without one, for htslib's region list: the largest
// position its indexes take (larger ends make its reader stop the process).
const long long kOpenEnd = (1LL << 31) - 1;

// htslib's reader ends the process itself on some inputs it cannot go on
// with (exit status 1); with its own messages off, this says which file it
// was reading, so that even then the run ends with one line.
std::atomic<const std::string*> gReading{nullptr};

void SayWhatStopped() {
  if (const std::string* file = gReading.load())
    std::fprintf(stderr, "quenzar-scan: %s: htslib stopped while reading it (a damaged or unexpected record)\n",
                 file->c_str());
}

struct ReadingGuard {
  explicit ReadingGuard(const std::string& file) {
    static const bool registered = std::atexit(SayWhatStopped) == 0;
    (void)registered;
    gReading.store(&file);
  }
  ~ReadingGuard() { gReading.store(nullptr); }
};

std::string Where(const std::string& chrom, long long pos) {
  return chrom + ":" + std::to_string(pos);
}

// A failure about a value of a sample option, which the message names by
// itself (place: the option; token: the value refused, or "").
Error SampleError(const VcfRequest& req, const std::string& token, const std::string& text) {
  return OptionError(req.samples.empty() ? "--samples-file" : "--samples", token, text);
}

// A failure about a region of the request (place and token: the region as
// given, named in text); file: the VCF, or "".
Error RegionError(const std::string& file, const std::string& region, const std::string& text) {
  Error e;
  e.file = file;
  e.place = region;
  e.token = region;
  e.text = text;
  e.join = Error::Join::kInText;
  return e;
}

// The names of a sample list: comma-separated, or a file of one a line.
bool ReadNames(const VcfRequest& req, const std::string& list, bool isFile, std::vector<std::string>& names,
               Error& error) {
  ListFree lf;
  std::unique_ptr<char*, ListFree> items(hts_readlist(list.c_str(), isFile ? 1 : 0, &lf.n), lf);
  items.get_deleter().n = lf.n;
  if (!items) {
    error = isFile ? FileError(list, "cannot read the sample names")
                   : SampleError(req, req.samples, "the sample list is empty");
    return false;
  }
  for (int i = 0; i < lf.n; ++i) {
    std::string name = items.get()[i];
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  return true;
}

bool ChooseSamples(const VcfRequest& req, bcf_hdr_t* hdr, std::vector<std::string>& chosen,
                   Error& error) {
  const std::vector<std::string> all = VcfSamples(hdr);
  if (req.samples.empty() && req.samplesFile.empty()) {
    chosen = all;
    return true;
  }
  std::string list = req.samples.empty() ? req.samplesFile : req.samples;
  const bool isFile = req.samples.empty();
  const bool exclude = !list.empty() && list[0] == '^';
  if (exclude) list.erase(0, 1);
  std::vector<std::string> names;
  if (!ReadNames(req, list, isFile, names, error)) return false;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (bcf_hdr_id2int(hdr, BCF_DT_SAMPLE, name.c_str()) < 0) {
      error = FileError(req.file, "no sample '" + name + "' in the file");
      error.token = name;
      return false;
    }
    if (!seen.insert(name).second) {
      error = SampleError(req, name, "sample '" + name + "' is listed twice");
      return false;
    }
  }
  for (const std::string& s : all)
    if ((seen.count(s) > 0) != exclude) chosen.push_back(s);
  if (chosen.empty()) {
    error = SampleError(req, "", "no sample is left to analyse");
    return false;
  }
  return true;
}

// "22, X and Y" or, for a long list, the first few and how many more.
std::string ChromosomeList(const std::vector<std::string>& names) {
  if (names.empty()) return "no chromosome with records";
  const size_t shown = names.size() <= 12 ? names.size() : 10;
  std::string text = names.size() == 1 ? "one chromosome: " : std::to_string(names.size()) + " chromosomes: ";
  for (size_t i = 0; i < shown; ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

int NameToId(void* data, const char* name) {
  const auto* names = static_cast<const std::vector<std::string>*>(data);
  for (size_t i = 0; i < names->size(); ++i)
    if ((*names)[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool PlanVcf(const VcfRequest& req, VcfPlan& plan, Error& error) {
  // Every message is the reader's own, one line each.
  hts_set_log_level(HTS_LOG_OFF);
  HtsFilePtr fp;
  HtsHeaderPtr hdr;
  if (!OpenVcf(req.file, fp, hdr, error)) return false;
  if (!HasGenotypeField(hdr.get())) {
    error = FileError(req.file, "no GT field: the header defines no FORMAT/GT");
    return false;
  }
  if (bcf_hdr_nsamples(hdr.get()) == 0) {
    error = FileError(req.file, "the file holds no samples");
    return false;
  }
  plan.sampleNames.clear();
  if (!ChooseSamples(req, hdr.get(), plan.sampleNames, error)) return false;
  for (const std::string& s : plan.sampleNames) {
    if (s.find(',') != std::string::npos) {
      error = FileError(req.file, "sample '" + s + "' has a comma in its name, which a sample list cannot hold");
      error.token = s;
      return false;
    }
  }
  plan.regions.clear();
  if (req.regions.empty() && req.regionsFile.empty()) return true;
  std::vector<std::string> names;
  if (!IndexedChromosomes(req.file, fp.get(), hdr.get(), names)) {
    const std::string option = req.regions.empty() ? "--regions-file" : "--region";
    // The option is named in the text: place, not printed apart.
    error = FileError(req.file, hts_get_format(fp.get())->compression == bgzf
                                    ? option + " needs an index (" + req.file + ".tbi or .csi): make one with " +
                                          "'tabix -p vcf' or 'bcftools index'"
                                    : option + " needs an index, and an uncompressed VCF cannot have one: " +
                                          "compress it with bgzip and index it with 'tabix -p vcf'");
    error.place = option;
    error.join = Error::Join::kInText;
    return false;
  }
  struct Parsed {
    int tid;
    long long from, to;
  };
  std::vector<Parsed> parsed;
  auto known = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const std::string& text : req.regions) {
    for (const std::string& piece : SplitRegionList(text)) {
      int tid = -1;
      hts_pos_t beg = 0, end = 0;
      const char* q = hts_parse_region(piece.c_str(), &tid, &beg, &end, NameToId, &names,
                                       HTS_PARSE_THOUSANDS_SEP);
      if (!q || tid < 0 || *q != '\0') {
        // An unknown name, or a range that cannot be read.
        const size_t colon = piece.rfind(':');
        const std::string name = colon == std::string::npos ? piece : piece.substr(0, colon);
        std::string text = "region '" + piece + "' cannot be read or names no chromosome of the file";
        if (!piece.empty() && !known(piece) && !known(name)) text += " (it has " + ChromosomeList(names) + ")";
        error = RegionError(req.file, piece, text);
        return false;
      }
      const long long from = beg + 1;
      const long long to = end >= HTS_POS_MAX ? -1 : static_cast<long long>(end);
      if (to >= 0 && to < from) {
        error = RegionError("", piece, "region '" + piece + "' ends before it starts");
        return false;
      }
      parsed.push_back({tid, from, to});
    }
  }
  if (!req.regionsFile.empty()) {
    // The regions file as bcftools -R reads it (htslib's region-file
    // reader): BED (by its name, .bed or .bed.gz) or CHR POS / CHR FROM TO.
    HtsRegionsPtr file(
        bcf_sr_regions_init(req.regionsFile.c_str(), 1, 0, 1, -2));
    if (!file) {
      error = FileError(req.regionsFile, "cannot read the regions file (BED, or tab-separated CHR POS or "
                                         "CHR FROM TO lines, one form in the whole file)");
      return false;
    }
    bool any = false;
    for (int k = 0; k < file->nseqs; ++k) {
      const std::string name = file->seq_names[k];
      const int tid = NameToId(&names, name.c_str());
      if (tid < 0) {
        error = FileError(req.regionsFile,
                          "chromosome '" + name + "' is not in " + req.file + " (it has " + ChromosomeList(names) + ")");
        error.token = name;
        return false;
      }
      // The reader goes on into the next chromosome's regions: stop there.
      if (bcf_sr_regions_seek(file.get(), name.c_str()) != 0) continue;
      const int seq = file->iseq;
      while (bcf_sr_regions_next(file.get()) == 0 && file->iseq == seq) {
        parsed.push_back({tid, static_cast<long long>(file->start) + 1,
                          static_cast<long long>(file->end) + 1});
        any = true;
      }
    }
    if (!any) {
      error = FileError(req.regionsFile, "the regions file holds no region");
      return false;
    }
  }
  // File order, and overlapping or touching regions merged.
  std::sort(parsed.begin(), parsed.end(), [](const Parsed& a, const Parsed& b) {
    return a.tid != b.tid ? a.tid < b.tid : a.from < b.from;
  });
  for (const Parsed& r : parsed) {
    if (!plan.regions.empty()) {
      VcfPlan::Region& last = plan.regions.back();
      if (last.chrom == names[static_cast<size_t>(r.tid)] && (last.to < 0 || r.from <= last.to + 1)) {
        if (last.to >= 0 && (r.to < 0 || r.to > last.to)) last.to = r.to;
        continue;
      }
    }
    plan.regions.push_back({names[static_cast<size_t>(r.tid)], r.from, r.to});
  }
  return true;
}

namespace {

// The kept-or-skipped decision of one record by its alleles, or -1 for a
// biallelic SNP.
int ClassifyAlleles(bcf1_t* rec) {
  if (rec->n_allele < 2) return kSkipRefOnly;
  if (rec->n_allele > 2) return kSkipMultiAllelic;
  const char* ref = rec->d.allele[0];
  const char* alt = rec->d.allele[1];
  if (alt[0] == '<' || alt[0] == '*' || std::strchr(alt, '[') || std::strchr(alt, ']') ||
      (alt[0] == '.' && alt[1] != '\0') || (alt[0] != '\0' && alt[std::strlen(alt) - 1] == '.'))
    return kSkipSymbolic;
  const size_t lr = std::strlen(ref), la = std::strlen(alt);
  if (lr == 1 && la == 1) return -1;
  return lr == la ? kSkipMnp : kSkipIndel;
}

// The state of the stretch being read.
class StretchReader {
 public:
  StretchReader(const VcfRequest& req, bcf_hdr_t* hdr, bcf_sr_regions_t* exclude)
      : req_(req), hdr_(hdr), exclude_(exclude), numSample_(bcf_hdr_nsamples(hdr)) {}

  // Starts a stretch of chrom over [from, to] (to -1: to the chromosome's
  // end).
  void Begin(const std::string& chrom, long long from, long long to) {
    s_ = Stretch();
    s_.chrom = chrom;
    s_.from = from;
    s_.to = to;
    s_.numSample = numSample_;
    s_.ploidy.assign(static_cast<size_t>(numSample_), 0);
    lastPos_ = 0;
    pendingPos_ = -1;
    pending_.clear();
    if (exclude_) LoadBreaks();
  }

  // One record of the stretch.
  bool Add(bcf1_t* rec, Error& error) {
    const long long pos = rec->pos + 1;
    // htslib reads a POS that is not a number as 0, and 0 itself stands for
    // a telomere: neither is a site a SNP can sit on.
    if (pos < 1) {
      error = RecordError(req_.file, s_.chrom, pos, "POS must be a position of 1 or more");
      return false;
    }
    if (pos < lastPos_) {
      error = RecordError(req_.file, s_.chrom, pos,
                          "positions are not sorted (it follows " + Where(s_.chrom, lastPos_) + ")");
      return false;
    }
    lastPos_ = pos;
    ++s_.counts.read;
    s_.recordPos.push_back(pos);
    if (pos != pendingPos_ && !Flush(error)) return false;
    if (Excluded(pos)) {
      ++s_.counts.skipped[kSkipExcluded];
      return true;
    }
    if (bcf_unpack(rec, BCF_UN_FLT) != 0) {
      error = RecordError(req_.file, s_.chrom, pos, "the record cannot be read");
      return false;
    }
    const int kind = ClassifyAlleles(rec);
    if (kind >= 0) {
      ++s_.counts.skipped[kind];
      return true;
    }
    // A biallelic SNP: decided when the next position comes, since another
    // SNP record may share this one.
    pendingPos_ = pos;
    Pending p;
    p.pass = rec->d.n_flt == 0 || bcf_has_filter(hdr_, rec, const_cast<char*>("PASS")) == 1;
    if (p.pass && !ReadCalls(rec, p.noCalls, error)) return false;
    pending_.push_back(p);
    return true;
  }

  // Completes the stretch: the last position's decision, the span and the
  // calls of samples whose ploidy stayed unknown.
  bool End(Stretch& out, Error& error) {
    if (!Flush(error)) return false;
    if (s_.to < 0) s_.to = std::max({ContigLength(hdr_, s_.chrom), lastPos_, s_.from});
    for (int& p : s_.ploidy)
      if (p == 0) p = 2;
    DiploidMissingRule(s_.calls, s_.pos.size(), numSample_, s_.ploidy);
    out = std::move(s_);
    return true;
  }

 private:
  struct Pending {
    bool pass;
    bool noCalls = false;  // no GT field: nothing to analyse
  };

  bool Excluded(long long pos) const {
    auto it = std::upper_bound(s_.breaks.begin(), s_.breaks.end(),
                               std::make_pair(pos, static_cast<long long>(1) << 62));
    return it != s_.breaks.begin() && std::prev(it)->second >= pos;
  }

  void LoadBreaks() {
    // The reader goes on into the next chromosome's regions: stop there.
    if (bcf_sr_regions_seek(exclude_, s_.chrom.c_str()) != 0) return;
    const int seq = exclude_->iseq;
    while (bcf_sr_regions_next(exclude_) == 0 && exclude_->iseq == seq)
      s_.breaks.push_back({exclude_->start + 1, exclude_->end + 1});
    std::sort(s_.breaks.begin(), s_.breaks.end());
  }

  // The calls of a PASS SNP record, into calls_; noCalls when the record
  // has no GT field (skipped, not an error).
  bool ReadCalls(bcf1_t* rec, bool& noCalls, Error& error) {
    const CallReader::Result r = callReader_.Read(hdr_, rec, req_.file, calls_, error);
    noCalls = r == CallReader::kNoGenotypes;
    return r != CallReader::kFailed;
  }

  // The decision on the SNP records of the last position.
  bool Flush(Error& error) {
    if (pending_.empty()) return true;
    const long long pos = pendingPos_;
    bool ok = true;
    if (pending_.size() > 1) {
      s_.counts.skipped[kSkipDuplicate] += static_cast<long long>(pending_.size());
    } else if (!pending_[0].pass) {
      ++s_.counts.skipped[kSkipFiltered];
    } else if (pending_[0].noCalls) {
      ++s_.counts.skipped[kSkipNoCalls];
    } else {
      ok = Keep(pos, error);
    }
    pending_.clear();
    pendingPos_ = -1;
    return ok;
  }

  bool Keep(long long pos, Error& error) {
    const unsigned char* c = calls_.calls.data();
    long long copies[2] = {0, 0};
    for (int i = 0; i < 2 * numSample_; ++i)
      if (c[i] <= kCallAlt) ++copies[c[i]];
    if (copies[0] == 0 || copies[1] == 0) {
      ++s_.counts.skipped[kSkipMonomorphic];
      return true;
    }
    for (int i = 0; i < numSample_; ++i) {
      const int p = calls_.ploidy[static_cast<size_t>(i)];
      int& known = s_.ploidy[static_cast<size_t>(i)];
      if (p != 0 && known != 0 && p != known) {
        error = RecordError(req_.file, s_.chrom, pos,
                            std::string("sample ") + hdr_->samples[i] + " has a " + (p == 1 ? "haploid" : "diploid") +
                                " call here and " + (known == 1 ? "haploid" : "diploid") + " calls before it on " +
                                s_.chrom);
        return false;
      }
      if (p != 0) known = p;
      const unsigned char a = c[2 * i], b = c[2 * i + 1];
      if (p == 2 && a <= kCallAlt && b <= kCallAlt && a != b && !calls_.phased[static_cast<size_t>(i)] &&
          !s_.unphasedHet) {
        s_.unphasedHet = true;
        s_.unphasedAt = std::string(hdr_->samples[i]) + " at " + Where(s_.chrom, pos);
      }
    }
    s_.pos.push_back(pos);
    s_.calls.insert(s_.calls.end(), calls_.calls.begin(), calls_.calls.end());
    ++s_.counts.kept;
    return true;
  }

  const VcfRequest& req_;
  bcf_hdr_t* hdr_;
  bcf_sr_regions_t* exclude_;
  const int numSample_;
  Stretch s_;
  long long lastPos_ = 0;
  long long pendingPos_ = -1;
  std::vector<Pending> pending_;
  RecordCalls calls_;  // of the last SNP record read at pendingPos_
  CallReader callReader_;
};

// What htslib's reader says of file.
std::string ReaderText(const std::string& file, bcf_sr_error e) {
  switch (e) {
    case open_failed:
      return "cannot open it";
    case not_bgzf:
      return "--region needs a bgzip-compressed, indexed file";
    case idx_load_failed:
    case noidx_error:
      return "--region needs an index (" + file + ".tbi or .csi)";
    case file_type_error:
      return "not a VCF or BCF file";
    case header_error:
      return "cannot read the VCF header";
    case no_eof:
      return "the file is truncated: its bgzip end-of-file block is missing";
    case no_memory:
      return "not enough memory to read it";
    case vcf_parse_error:
    case bcf_read_error:
      return "a record cannot be read (a damaged or truncated file)";
    default:
      return "cannot read it";
  }
}

// The same, as the file's error.
Error ReaderError(const std::string& file, bcf_sr_error e) { return FileError(file, ReaderText(file, e)); }

}  // namespace

bool ReadStretches(const VcfRequest& req, const VcfPlan& plan, const StretchDone& done, Error& error) {
  ReadingGuard guard(req.file);
  HtsReaderPtr sr(bcf_sr_init());
  std::unique_ptr<MemoryFile> regionFile;
  if (!plan.regions.empty()) {
    std::string text;
    for (const VcfPlan::Region& r : plan.regions)
      text += r.chrom + "\t" + std::to_string(r.from) + "\t" +
              std::to_string(r.to < 0 ? kOpenEnd : r.to) + "\n";
    regionFile.reset(new MemoryFile(text));
    if (!regionFile->ok() || bcf_sr_set_regions(sr.get(), regionFile->name().c_str(), 1) != 0) {
      error = TextError("cannot set up the regions to read");
      return false;
    }
    bcf_sr_set_opt(sr.get(), BCF_SR_REQUIRE_IDX);
  }
  if (!bcf_sr_add_reader(sr.get(), req.file.c_str())) {
    error = ReaderError(req.file, sr->errnum);
    return false;
  }
  bcf_hdr_t* hdr = bcf_sr_get_header(sr.get(), 0);
  std::string list;
  for (const std::string& s : plan.sampleNames) list += (list.empty() ? "" : ",") + s;
  if (bcf_hdr_set_samples(hdr, list.c_str(), 0) != 0) {
    error = FileError(req.file, "cannot choose the samples");
    return false;
  }
  HtsRegionsPtr exclude;
  if (!req.exclude.empty()) {
    exclude.reset(bcf_sr_regions_init(req.exclude.c_str(), 1, 0, 1, 2));
    if (!exclude) {
      error = FileError(req.exclude, "cannot read the regions to exclude");
      return false;
    }
  }
  StretchReader reader(req, hdr, exclude.get());
  std::set<std::string> finished;
  bool open = false;
  std::string chrom;
  size_t region = 0, nextRegion = 0;  // the region being read; the first not yet begun
  auto finish = [&]() {
    Stretch s;
    if (!reader.End(s, error)) return false;
    open = false;
    return done(s, error);
  };
  // Begins region k, after the regions before it that had no record.
  auto beginRegion = [&](size_t k) {
    for (; nextRegion < k; ++nextRegion) {
      const VcfPlan::Region& r = plan.regions[nextRegion];
      reader.Begin(r.chrom, r.from, r.to);
      if (!finish()) return false;
    }
    reader.Begin(plan.regions[k].chrom, plan.regions[k].from, plan.regions[k].to);
    region = k;
    nextRegion = k + 1;
    open = true;
    return true;
  };
  while (bcf_sr_next_line(sr.get()) > 0) {
    bcf1_t* rec = bcf_sr_get_line(sr.get(), 0);
    const std::string name = bcf_seqname_safe(hdr, rec);
    const long long pos = rec->pos + 1;
    if (plan.regions.empty()) {
      if (!open || name != chrom) {
        if (open && !finish()) return false;
        if (!finished.insert(name).second) {
          error = RecordError(req.file, name, pos,
                              "chromosome " + name + " comes back after other chromosomes: the file is not sorted",
                              name);
          return false;
        }
        chrom = name;
        reader.Begin(name, 1, -1);
        open = true;
      }
    } else {
      // The region of the record: the reader visits them in order. A record
      // that starts before a region and reaches into it belongs to none.
      auto inRegion = [&](size_t k) {
        const VcfPlan::Region& r = plan.regions[k];
        return r.chrom == name && pos >= r.from && (r.to < 0 || pos <= r.to);
      };
      if (!open || !inRegion(region)) {
        size_t k = nextRegion;
        while (k < plan.regions.size() && !inRegion(k)) ++k;
        if (k == plan.regions.size()) continue;
        if (open && !finish()) return false;
        if (!beginRegion(k)) return false;
      }
    }
    if (!reader.Add(rec, error)) return false;
  }
  if (sr->errnum) {
    error = ReaderError(req.file, sr->errnum);
    return false;
  }
  if (open && !finish()) return false;
  for (; nextRegion < plan.regions.size(); ++nextRegion) {
    const VcfPlan::Region& r = plan.regions[nextRegion];
    reader.Begin(r.chrom, r.from, r.to);
    if (!finish()) return false;
  }
  return true;
}

}  // namespace qz
