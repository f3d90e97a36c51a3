// Owning handles of htslib's objects, for the VCF module and the scan's reader.
//
// Each closes or frees its object when it goes.
#pragma once

#include <cstdlib>
#include <memory>

#include <htslib/hts.h>
#include <htslib/synced_bcf_reader.h>
#include <htslib/vcf.h>

namespace qz {

// Calls Free on the object, when there is one.
template <typename T, auto Free>
struct HtsFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

using HtsFilePtr = std::unique_ptr<htsFile, HtsFree<htsFile, hts_close>>;
using HtsHeaderPtr = std::unique_ptr<bcf_hdr_t, HtsFree<bcf_hdr_t, bcf_hdr_destroy>>;
using HtsRecordPtr = std::unique_ptr<bcf1_t, HtsFree<bcf1_t, bcf_destroy>>;
using HtsReaderPtr = std::unique_ptr<bcf_srs_t, HtsFree<bcf_srs_t, bcf_sr_destroy>>;
using HtsRegionsPtr = std::unique_ptr<bcf_sr_regions_t, HtsFree<bcf_sr_regions_t, bcf_sr_regions_destroy>>;

}  // namespace qz
