/*
 * Composes an scrm command line, runs a command, and turns ms-format text into a SNP matrix. The
 * caller links the steps: the string from ScrmCommand goes to RunCommand, the output to ReadMs,
 * and the sample to SnpsFromMs. SnpsFromMs indexes every row by site, so it needs a sample for
 * which ReadMs returned kNone.
 */
#include "ms_format.h"

#include <cstdio>
#include <sstream>

namespace qz {

namespace {

// The format must hold exactly one conversion, for a double; a result over 63 characters is cut.
std::string Format(const std::string& format, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format.c_str(), x);
  return buf;
}

}  // namespace

std::string ScrmCommand(const ScrmRun& r) {
  std::string cmd = r.program + " " + std::to_string(r.numHap) + " 1 -t " + Format(r.real, r.theta) + " -r " +
                    Format(r.real, r.rho) + " " + std::to_string(r.bp);
  if (r.absolute) cmd += " -SC abs";
  if (r.precision > 0) cmd += " -p " + std::to_string(r.precision);
  // Built once and placed at one of two spots; with no seeds it stays empty, so no bare -seed is
  // written.
  std::string seeds;
  if (!r.seeds.empty()) {
    seeds = " -seed";
    for (unsigned long long s : r.seeds) seeds += " " + std::to_string(s);
  }
  if (r.seedFirst) cmd += seeds;
  for (const ScrmRun::Rate& s : r.rates) cmd += " -sr " + Format(r.site, s.pos) + " " + Format(r.real, s.rate);
  for (const ScrmRun::Size& e : r.sizes) cmd += " -eN " + Format(r.real, e.time) + " " + Format(r.real, e.size);
  if (!r.seedFirst) cmd += seeds;
  return cmd;
}

CommandStatus RunCommand(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return CommandStatus::kCannotStart;
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  // The pipe is read to its end before closing, as pclose waits for the command. Output gathered
  // before a failure stays in out.
  return ::pclose(pipe) == 0 ? CommandStatus::kOk : CommandStatus::kFailed;
}

MsProblem ReadMs(const std::string& text, int numHap, MsSample& out) {
  out = MsSample();
  out.numHap = numHap;
  std::istringstream in(text);
  std::string line;
  // Skips the lines ahead of the first replicate; rfind with position 0 tests for a prefix.
  while (std::getline(in, line) && line.rfind("//", 0) != 0) {
  }
  if (!in || !std::getline(in, line) || line.rfind("segsites:", 0) != 0) return MsProblem::kNoSample;
  {
    std::istringstream ss(line.substr(9));
    if (!(ss >> out.segsites) || out.segsites < 0) {
      // A failed extraction can leave 0 in the field, which would look like a sample without
      // sites, so -1 is put back.
      out.segsites = -1;
      return MsProblem::kNoSample;
    }
  }
  const size_t sites = static_cast<size_t>(out.segsites);
  if (sites > 0) {
    if (!std::getline(in, line) || line.rfind("positions:", 0) != 0) return MsProblem::kPositions;
    std::istringstream ps(line.substr(10));
    for (double x; ps >> x;) out.positions.push_back(x);
    // A token that is no number stops the loop before the end of the line, so eof tells "0.1 x"
    // from a line read completely.
    if (!ps.eof() || out.positions.size() != sites) return MsProblem::kPositions;
  }
  // The rows end at the first empty line (the next replicate's gap) or at
  // the end of the text.
  while (std::getline(in, line) && !line.empty()) out.rows.push_back(line);
  // With no sites there are no haplotype rows, so lines picked up after the segsites line are
  // discarded.
  if (sites == 0) out.rows.clear();
  if (sites > 0 && static_cast<int>(out.rows.size()) != numHap) return MsProblem::kRowCount;
  for (const std::string& r : out.rows) {
    if (r.size() != sites) return MsProblem::kRowLength;
    for (char c : r)
      if (c != '0' && c != '1') return MsProblem::kRowLength;
  }
  return MsProblem::kNone;
}

// If toBp yields 5, 5, 9, the first and third SNPs are kept and dropped becomes 1; positions thus
// end up strictly increasing.
SnpData SnpsFromMs(const MsSample& sample, const std::function<long long(double)>& toBp) {
  SnpData d;
  d.numHap = sample.numHap;
  std::vector<size_t> keep;
  for (size_t j = 0; j < sample.positions.size(); ++j) {
    const long long b = toBp(sample.positions[j]);
    if (b <= 0 || (!d.posMilli.empty() && b <= d.posMilli.back())) {
      ++d.dropped;
      continue;
    }
    d.posMilli.push_back(b);
    keep.push_back(j);
  }
  // One row per haplotype with a stride of the kept SNPs; keep maps each column back to its
  // character in the ms row.
  d.allele.assign(sample.rows.size() * keep.size(), 0);
  for (size_t h = 0; h < sample.rows.size(); ++h)
    for (size_t k = 0; k < keep.size(); ++k)
      d.allele[h * keep.size() + k] = sample.rows[h][keep[k]] == '1';
  return d;
}

}  // namespace qz
