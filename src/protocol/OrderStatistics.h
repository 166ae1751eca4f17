#ifndef PELMATIC_PROTOCOL_ORDERSTATISTICS_H
#define PELMATIC_PROTOCOL_ORDERSTATISTICS_H

#include <cstddef>
#include <span>
#include <vector>

namespace pelmatic::protocol {

/// Returns the values that stand at `ranks` (0-based, in ascending order, each below values.size())
/// when `values` is sorted in ascending order, exactly, without sorting them all: non-negative doubles
/// order as their bit patterns, so one pass counts the values per bucket of their leading bits and a
/// second gathers the few buckets that hold a wanted rank, which are then ranked alone (bucketed again,
/// linearly, when many). The values must be non-negative numbers; their order is not kept.
std::vector<double> RankedValues(std::span<double> values, std::span<const std::size_t> ranks);

} // namespace pelmatic::protocol

#endif
