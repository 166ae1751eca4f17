/*
 * Refuses measured values that cannot be what the section takes them for, and builds the texts
 * that name the refused data. Both checks stop at the first fault and return its reason with a
 * 0-based index; an empty reason means the values are accepted.
 */
#include "protocol/DataPlausibility.h"

#include "protocol/HarmonicsEvaluation.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pelmatic::protocol {
namespace {

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

Implausibility CheckHarmonicValues(std::span<const double> values)
{
    // Guards values[0] below. An empty or short harmonics list is accepted here, so the caller
    // must check the count itself, as ReadChecked does.
    if (values.empty())
        return {};
    const double i1 = values[0];
    if (!std::isfinite(i1) || i1 < 0.0)
        return {"ток основной гармоники I1 = " + Number(i1) + " А: током он быть не может (нужно конечное число "
                "не меньше 0)", 0};
    const std::size_t count = std::min(values.size(), HarmonicValueCount);
    for (std::size_t i = 1; i < count; ++i) {
        const double k = values[i];
        // The finite test is needed for NaN, which would slip through both comparisons. Index 1
        // holds K(2), so i + 1 in the message is the harmonic order.
        if (!std::isfinite(k) || k < 0.0 || k > MaxHarmonicRatio)
            return {"отношение гармоники " + std::to_string(i + 1) + " к основной = " + Number(k) +
                        ": вне пределов от 0 до " + Number(MaxHarmonicRatio) +
                        " (это не коэффициенты гармоник тока?)",
                    i};
    }
    return {};
}

Implausibility CheckVoltageValues(std::span<const double> values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (!std::isfinite(v) || v < MinVoltage || v > MaxVoltage)
            return {"значение напряжения " + std::to_string(i + 1) + " = " + Number(v) + " В: вне пределов от " +
                        Number(MinVoltage) + " до " + Number(MaxVoltage) + " В (это не периодные значения "
                        "напряжения?)",
                    i};
    }
    // The length is checked last, so a short series with a bad value is reported for that value.
    // The index here is one past the last value, where the first missing one would stand.
    if (values.size() < ReferenceValueCount)
        return {"значений напряжения " + std::to_string(values.size()) + ", нужно не меньше " +
                    std::to_string(ReferenceValueCount),
                values.size()};
    return {};
}

std::string DataFormatErrorText(std::string_view where, std::string_view reason)
{
    return std::string(TextDataFormatError) + "\n" + std::string(where) + ": " + std::string(reason);
}

std::string ArchiveRecordName(std::string_view path, const archive::SystemTime& time)
{
    return std::string(path) + ", запись " + RecordTimeText(time);
}

} // namespace pelmatic::protocol
