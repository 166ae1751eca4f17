#ifndef PELMATIC_TESTS_OOXML_SHEET_AXISLABELS_H
#define PELMATIC_TESTS_OOXML_SHEET_AXISLABELS_H

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace pelmatic::ooxml::testing {

/// Returns the longest run of whole numbers standing side by side on one line of `text`, as
/// `pdftotext -layout` prints the labels of a horizontal axis.
inline std::vector<std::int64_t> AxisLabelRow(const std::string& text)
{
    std::vector<std::int64_t> best;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::int64_t> run;
        std::string word;
        while (words >> word) {
            std::int64_t n = 0;
            const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
            if (ec == std::errc() && end == word.data() + word.size()) {
                run.push_back(n);
                if (run.size() > best.size())
                    best = run;
            } else {
                run.clear();
            }
        }
    }
    return best;
}

/// Returns true when `labels` read 0, s, 2s, ... (three labels at least) with a round step s: 1, 2
/// or 5 times a power of ten.
inline bool IsRoundScale(const std::vector<std::int64_t>& labels)
{
    if (labels.size() < 3 || labels.front() != 0)
        return false;
    const std::int64_t step = labels[1];
    for (std::size_t i = 1; i < labels.size(); ++i)
        if (labels[i] != labels[i - 1] + step)
            return false;
    std::int64_t mantissa = step;
    while (mantissa >= 10 && mantissa % 10 == 0)
        mantissa /= 10;
    return mantissa == 1 || mantissa == 2 || mantissa == 5;
}

} // namespace pelmatic::ooxml::testing

#endif
