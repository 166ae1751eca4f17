#include "protocol/ReportTexts.h"

#include "protocol/LongDate.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"

#include <algorithm>

namespace pelmatic::protocol {

std::string RatingText(const ProtocolSettings& s)
{
    std::string text = "напряжение " + (s.RatedVoltage ? LimitNumberText(*s.RatedVoltage) : std::string(TextBlankLine)) +
                       " В";
    if (s.RatedPower)
        text += "; мощность " + LimitNumberText(*s.RatedPower) + " Вт";
    if (s.RatedCurrent)
        text += "; ток " + LimitNumberText(*s.RatedCurrent) + " А";
    return text;
}

std::string CustomerText(const ProtocolSettings& s)
{
    return OrBlankLine(s.CustomerName) + "; " + OrBlankLine(s.CustomerAddress);
}

std::string UncertaintyText(const ProtocolSettings& s, bool voltage, bool harmonics)
{
    const auto percent = [](const std::optional<double>& u) {
        return "± " + (u ? LimitNumberText(*u) : std::string(TextBlankLine)) + " %";
    };
    std::string parts;
    if (harmonics)
        parts += "токов гармоник " + percent(s.HarmonicsUncertainty);
    if (voltage)
        parts += (parts.empty() ? "" : "; ") + std::string("dc, dmax и Tmax ") + percent(s.VoltageUncertainty);
    return "Расширенная неопределённость измерений, заявленная лабораторией (коэффициент охвата k = " +
           LimitNumberText(s.CoverageFactor) + "): " + parts + ".";
}

std::string TestDatesText(const std::vector<archive::SystemTime>& recordTimes, bool fromWorkbook,
                          const ProtocolSettings& s)
{
    std::vector<std::string> dates;
    const std::string locale = EnvironmentTimeLocale();
    for (const archive::SystemTime& time : recordTimes) {
        std::string date = LongDate(time.wYear, time.wMonth, time.wDay, locale);
        if (date.empty()) // a time the meter stored that is no calendar day: its fields as stored
            date = RecordTimeText(time).substr(0, 10);
        if (std::find(dates.begin(), dates.end(), date) == dates.end())
            dates.push_back(date);
    }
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
        return "______ В";
    return FormatPercent(*meanVoltage) + " В (среднее по записи напряжения)";
}

} // namespace pelmatic::protocol
