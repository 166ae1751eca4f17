/*
 * Composes the report's texts on equipment, customer, uncertainty, test dates and supply voltage
 * from the settings and record data. The functions are independent and keep no state. A required
 * value that is missing leaves a blank to write on, while an optional part drops out along with
 * its separator.
 */
#include "protocol/ReportTexts.h"

#include "protocol/LongDate.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"

#include <algorithm>

namespace pelmatic::protocol {

std::string RatingText(const ProtocolSettings& s)
{
    // The voltage part is present even when blank, so the optional parts below can start with "; "
    // unconditionally.
    std::string text =
        "напряжение " + WithUnit(s.RatedVoltage ? PrintShortest(*s.RatedVoltage) : std::string(TextBlankLine), "В");
    if (s.RatedPower)
        text += "; мощность " + WithUnit(PrintShortest(*s.RatedPower), "Вт");
    if (s.RatedCurrent)
        text += "; ток " + WithUnit(PrintShortest(*s.RatedCurrent), "А");
    return text;
}

std::string CustomerText(const ProtocolSettings& s)
{
    return OrBlankLine(s.CustomerName) + "; " + OrBlankLine(s.CustomerAddress);
}

std::string UncertaintyText(const ProtocolSettings& s, bool voltage, bool harmonics)
{
    const auto percent = [](const std::optional<double>& u) {
        return "±" + std::string(NumberUnitSpace) + WithUnit(u ? PrintShortest(*u) : std::string(TextBlankLine), "%");
    };
    std::string parts;
    if (harmonics)
        parts += "токов гармоник " + percent(s.HarmonicsUncertainty);
    // The separator appears only when the harmonics part went in first. The std::string around the
    // literal makes the + a string concatenation, since two plain literals cannot be added.
    if (voltage)
        parts += (parts.empty() ? "" : "; ") + std::string("dc, dmax и Tmax ") + percent(s.VoltageUncertainty);
    return "Расширенная неопределённость измерений, заявленная лабораторией (коэффициент охвата k = " +
           PrintShortest(s.CoverageFactor) + "): " + parts + ".";
}

std::string TestDatesText(const std::vector<archive::SystemTime>& recordTimes, bool fromWorkbook,
                          const ProtocolSettings& s)
{
    std::vector<std::string> dates;
    for (const archive::SystemTime& time : recordTimes) {
        std::string date = RussianLongDate(time.wYear, time.wMonth, time.wDay);
        if (date.empty()) // a time the meter stored that is no calendar day: its fields as stored
            date = RecordTimeText(time).substr(0, 10);
        // Comparing the finished text, without the time of day, merges records of one day: two on
        // 22 June and one on 23 June give two dates, in the order first met.
        if (std::find(dates.begin(), dates.end(), date) == dates.end())
            dates.push_back(date);
    }
    // A TestDate of spaces or tabs counts as not given; otherwise it is printed last, exactly as
    // entered.
    if (fromWorkbook && s.TestDate.find_first_not_of(" \t") != std::string::npos)
        dates.push_back(s.TestDate);
    if (dates.empty())
        return std::string(TextBlankLine);
    std::string text;
    for (const std::string& date : dates)
        text += (text.empty() ? "" : ", ") + date;
    return text;
}

std::string SupplyVoltageText(std::optional<double> meanVoltage)
{
    if (!meanVoltage)
        return WithUnit("______", "В");
    return WithUnit(PrintPercent(*meanVoltage), "В") + " (среднее по записи напряжения)";
}

} // namespace pelmatic::protocol
