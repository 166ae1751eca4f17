#include "protocol/OrderStatistics.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace pelmatic::protocol {

namespace {

constexpr std::size_t Buckets = 1024;
// A group larger than this is bucketed again, linearly between its least and greatest value.
constexpr std::size_t SmallGroup = 2048;

// Puts the values at `ranks` (ascending, local to `values`) into `out`: counts the values per bucket,
// gathers the buckets that hold a wanted rank into `scratch` and ranks each on its own. `bucket` maps
// values to 0..Buckets-1 and never decreases with the value, so a bucket's values are a run of
// consecutive ranks.
template <typename BucketOf>
void SelectByBuckets(std::span<double> values, std::span<const std::size_t> ranks, double* out, BucketOf bucket,
                     int depth);

// The values at `ranks` of one group: ranked directly when small (or all equal), else bucketed again.
void SelectInGroup(std::span<double> group, std::span<const std::size_t> ranks, double* out, int depth)
{
    const auto [lo, hi] = std::minmax_element(group.begin(), group.end());
    const double least = *lo;
    const double greatest = *hi;
    if (least == greatest) {
        std::fill(out, out + ranks.size(), least);
        return;
    }
    if (group.size() > SmallGroup && depth < 3) {
        const double scale = static_cast<double>(Buckets) / (greatest - least);
        SelectByBuckets(group, ranks, out, [least, scale](double v) {
            return std::min(static_cast<std::size_t>((v - least) * scale), Buckets - 1);
        }, depth + 1);
        return;
    }
    // After placing one rank, the values after it are exactly the greater ranks.
    std::size_t from = 0;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        if (ranks[i] >= from) {
            std::nth_element(group.begin() + static_cast<std::ptrdiff_t>(from),
                             group.begin() + static_cast<std::ptrdiff_t>(ranks[i]), group.end());
            from = ranks[i] + 1;
        }
        out[i] = group[ranks[i]];
    }
}

template <typename BucketOf>
void SelectByBuckets(std::span<double> values, std::span<const std::size_t> ranks, double* out, BucketOf bucket,
                     int depth)
{
    std::vector<std::uint32_t> counts(Buckets);
    for (const double v : values)
        ++counts[bucket(v)];
    // The wanted buckets get consecutive places in one gathered array, in bucket order.
    std::vector<std::size_t> start(Buckets, SIZE_MAX);
    std::vector<std::size_t> wanted;
    std::vector<std::size_t> localRanks(ranks.size());
    std::vector<std::size_t> rankBucket(ranks.size());
    std::size_t gathered = 0;
    std::size_t b = 0;
    std::size_t base = 0;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        while (base + counts[b] <= ranks[i])
            base += counts[b++];
        if (start[b] == SIZE_MAX) {
            start[b] = gathered;
            gathered += counts[b];
            wanted.push_back(b);
        }
        localRanks[i] = ranks[i] - base;
        rankBucket[i] = b;
    }
    // One buffer per depth, kept by the thread: large records would otherwise map and fault in fresh
    // pages on every call.
    thread_local std::vector<double> buffers[4];
    std::vector<double>& scratch = buffers[depth];
    scratch.resize(gathered);
    std::vector<std::size_t> next = start;
    for (const double v : values)
        if (const std::size_t at = next[bucket(v)]; at != SIZE_MAX)
            scratch[at] = v, ++next[bucket(v)];
    std::size_t i = 0;
    for (const std::size_t w : wanted) {
        std::size_t j = i;
        while (j < ranks.size() && rankBucket[j] == w)
            ++j;
        SelectInGroup(std::span(scratch).subspan(start[w], counts[w]), std::span(localRanks).subspan(i, j - i), out + i,
                      depth);
        i = j;
    }
}

} // namespace

std::vector<double> RankedValues(std::span<double> values, std::span<const std::size_t> ranks)
{
    std::vector<double> result(ranks.size());
    if (ranks.empty())
        return result;
    // First by magnitude: the exponent and 4 bits of the mantissa (16 buckets an octave) over the 64
    // octaves below the greatest value, anything smaller in the lowest bucket.
    // Values at or below zero (a filter's output may dip a few ulps below it) go to the lowest bucket:
    // their sign bit would otherwise make their key the greatest, past the last bucket.
    const auto key = [](double v) { return v > 0.0 ? std::bit_cast<std::uint64_t>(v) >> 48 : std::uint64_t{0}; };
    const std::uint64_t top = key(*std::max_element(values.begin(), values.end()));
    const std::uint64_t low = top >= Buckets ? top - (Buckets - 1) : 0;
    SelectByBuckets(values, ranks, result.data(),
                    [key, low](double v) { return static_cast<std::size_t>(std::max(key(v), low) - low); }, 0);
    return result;
}

} // namespace pelmatic::protocol
