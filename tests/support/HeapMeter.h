#pragma once
// How much heap memory a piece of work takes, for tests that bound it:
//
//   testsupport::HeapMeter meter;      // from here on
//   ... the work ...
//   EXPECT_LT(meter.peakGrowth(), 8 << 20);   // the most it held at any moment
//   EXPECT_LT(meter.growth(), 1 << 20);       // what it still holds
//
// Under AddressSanitizer (the test build) every allocation and release is counted, so
// the peak is exact. Without it the allocator's figures are read when asked: the peak
// is then only the larger of the start and the end.
#include <cstdint>

namespace testsupport {

class HeapMeter {
public:
    HeapMeter();
    int64_t growth() const;
    int64_t peakGrowth() const;

private:
    int64_t start_;
};

} // namespace testsupport
