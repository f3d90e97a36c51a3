// quenzar-scan: recombination hotspots along whole chromosomes of a VCF.
#include "cli_util.h"
#include "fail.h"
#include "scan.h"
#include "scan_options.h"

int main(int argc, char** argv) {
  // ToolMain reports what the layers throw (a tool's refusal, memory that
  // cannot be had) as the one line of any other failure.
  return qz::ToolMain("quenzar-scan", [&]() {
    qz::ScanOptions opt;
    int status = 0;
    qz::Error error;
    if (!qz::ParseScanOptions(argc, argv, opt, status, error))
      return error.empty() ? status : qz::ReportError("quenzar-scan", error);
    if (!qz::RunScan(opt, error)) return qz::ReportError("quenzar-scan", error);
    return 0;
  });
}
