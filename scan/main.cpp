// quenzar-scan: recombination hotspots along whole chromosomes of a VCF.
#include "scan.h"
#include "scan_options.h"

int main(int argc, char** argv) {
  qz::ScanOptions opt;
  int status = 0;
  if (!qz::ParseScanOptions(argc, argv, opt, status)) return status;
  return qz::RunScan(opt);
}
