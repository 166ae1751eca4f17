#ifndef PELMATIC_ARCHIVE_PAYLOAD_H
#define PELMATIC_ARCHIVE_PAYLOAD_H

#include "archive/Status.h"

#include <cstddef>
#include <vector>

namespace pelmatic::archive {

/// Block type of a voltage-fluctuation record.
inline constexpr unsigned BlockTypeVoltage = 110;
/// Block type of a current-harmonics record.
inline constexpr unsigned BlockTypeHarmonics = 111;
/// Payload words of a voltage-fluctuation record.
inline constexpr unsigned VoltagePayloadWords = 9000;
/// Payload words of a current-harmonics record.
inline constexpr unsigned HarmonicsPayloadWords = 80;

/// 9000 per-period voltage values of one record.
using VoltageValues = std::vector<double>;
/// 40 values: the fundamental's rms current (A), then the ratios of orders 2..40 to the fundamental.
using HarmonicValues = std::vector<double>;

/// Returns the value of the meter's 4-byte float at `bytes` (file order, exponent byte first).
double DecodeDeviceFloat(const unsigned char* bytes);

/// Decodes a voltage record's payload into `out` (replaced, one allocation);
/// ArchiveWrongBlockSize unless `words` is 9000.
Status DecodeVoltageRecord(const unsigned char* payload, std::size_t words, VoltageValues& out);

/// Decodes a harmonics record's payload into `out` (replaced, one allocation);
/// ArchiveWrongBlockSize unless `words` is 80.
Status DecodeHarmonicsRecord(const unsigned char* payload, std::size_t words, HarmonicValues& out);

} // namespace pelmatic::archive

#endif
