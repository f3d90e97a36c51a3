// The size-history readers (smc++ CSV, MSMC final.txt, plain table, the
// --sizes text) on arbitrary bytes: a refusal is a ToolError, never a
// crash, and a history that is read has starts from 0 that increase, sizes
// within the bounds, and a text form that reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fail.h"
#include "size_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return -1;
  const int form = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::istringstream in(text);
  qz::SizeHistory h;
  double n0 = 0;
  try {
    if (form == 0) h = qz::read_smcpp_csv(in, "h.csv", "", 0, &n0);
    if (form == 1) h = qz::read_msmc(in, "h.final.txt", 1.25e-8, &n0);
    if (form == 2) h = qz::read_sizes_file(in, "h.txt", 25, &n0);
    if (form == 3) h = qz::parse_size_history(text, "--sizes");
  } catch (const qz::ToolError&) {
    return 0;
  }
  if (h.start.empty() || h.start.size() != h.size.size() || h.start[0] != 0) std::abort();
  for (size_t e = 0; e < h.epochs(); ++e) {
    if (!(h.size[e] >= 1e-6 && h.size[e] <= 1e6)) std::abort();
    if (e > 0 && !(h.start[e] > h.start[e - 1])) std::abort();
  }
  if (form != 3 && !(n0 > 0)) std::abort();
  const qz::SizeHistory back = qz::parse_size_history(h.text(), "text");
  if (back.start != h.start || back.size != h.size) std::abort();
  return 0;
}
