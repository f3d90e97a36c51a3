// Owning handles of htslib's objects for the VCF reader (the scan) and
// writer (the simulator): each closes or frees its object when it goes.
#pragma once

#include <cstdlib>
#include <memory>

#include <htslib/hts.h>
#include <htslib/synced_bcf_reader.h>
#include <htslib/vcf.h>

namespace qz {

struct HtsFileClose {
  void operator()(htsFile* f) const {
    if (f) hts_close(f);
  }
};
struct HtsHeaderFree {
  void operator()(bcf_hdr_t* h) const {
    if (h) bcf_hdr_destroy(h);
  }
};
struct HtsRecordFree {
  void operator()(bcf1_t* r) const {
    if (r) bcf_destroy(r);
  }
};
struct HtsReaderFree {
  void operator()(bcf_srs_t* s) const {
    if (s) bcf_sr_destroy(s);
  }
};
struct HtsRegionsFree {
  void operator()(bcf_sr_regions_t* r) const {
    if (r) bcf_sr_regions_destroy(r);
  }
};

using HtsFilePtr = std::unique_ptr<htsFile, HtsFileClose>;
using HtsHeaderPtr = std::unique_ptr<bcf_hdr_t, HtsHeaderFree>;
using HtsRecordPtr = std::unique_ptr<bcf1_t, HtsRecordFree>;
using HtsReaderPtr = std::unique_ptr<bcf_srs_t, HtsReaderFree>;
using HtsRegionsPtr = std::unique_ptr<bcf_sr_regions_t, HtsRegionsFree>;

}  // namespace qz
