/*
 * Builds the Russian texts about flicker from a finished FlickerMeasurement or from a flag saying
 * whether flicker was measured. The value cell and the comparison both work from Pst at
 * PstDecimals decimals, so changing that constant moves both together. Pst is used only when
 * Determined is set; otherwise the texts fall back to fixed wording, and the method sentence adds
 * the reason.
 */
#include "protocol/FlickerTexts.h"

#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"

#include <charconv>

namespace pelmatic::protocol {

namespace {

// Pst as the value cell prints it, and the number the comparison is made on (so that the page agrees
// with itself: "0,92" is "≤ 1,0" whatever the digits after it).
constexpr int PstDecimals = 2;

// Formats and reads back, so a Pst of 1.084 is compared as 1.08 and does not count as above
// PstClearlyAbove.
double AsPrinted(double pst)
{
    const std::string text = FormatFixed(pst, PstDecimals);
    double printed = pst;
    // On a failed read from_chars leaves printed alone, so the unrounded pst is returned.
    std::from_chars(text.data(), text.data() + text.size(), printed);
    return printed;
}

} // namespace

std::string PstLabelText(double seconds)
{
    return "Pst за " + WithUnit(PrintShortest(seconds), "с") + " (справочно)";
}

std::string PstValueText(const FlickerMeasurement& flicker)
{
    return flicker.Determined ? PrintFixed(flicker.Pst, PstDecimals) : std::string(TextNotDeterminable);
}

PstComparison ComparePst(const FlickerMeasurement& flicker)
{
    if (flicker.Determined && AsPrinted(flicker.Pst) <= PstClearlyBelow)
        return PstComparison::Below;
    if (flicker.Determined && AsPrinted(flicker.Pst) > PstClearlyAbove)
        return PstComparison::Above;
    // Reached both by a withheld Pst and by a printed one from 0.93 to 1.08.
    return PstComparison::None;
}

std::string PstComparisonText(const FlickerMeasurement& flicker)
{
    switch (ComparePst(flicker)) {
    case PstComparison::Below:
        return "≤ 1,0 (справочно)";
    case PstComparison::Above:
        return "> 1,0 (справочно)";
    case PstComparison::None:
        break;
    }
    return std::string(TextNoComparison);
}

std::string FlickerMethodText(const FlickerMeasurement& flicker)
{
    const std::string seconds = WithUnit(PrintShortest(flicker.Seconds), "с");
    const std::string standard = NoBreakDesignation("IEC 61000-4-15");
    std::string text = "Pst за " + seconds + " (справочно) — по действующим значениям за период, метод " + standard +
                       " (лампа 230\u00A0В, 60\u00A0Вт), период наблюдения " + seconds + " вместо 10\u00A0мин; Plt не "
                       "определяется. Отклонение метода в контрольных точках " + standard + ": Pst от +1,3 до +7\u00A0% "
                       "(до +4,4\u00A0% при 7–1620 изменениях в минуту, +7\u00A0% при изменениях на границах "
                       "периодов), Pinst,max от +0,2 до +8,7\u00A0% (наибольшее при колебаниях 15–20\u00A0Гц); "
                       "колебания выше 25\u00A0Гц по одному значению за период не видны.";
    // MeasureFlicker sets Reason on each path that leaves Determined false, as a clause without a
    // full stop, so the stop is added here.
    if (!flicker.Determined)
        text += " Pst не определяется: " + flicker.Reason + ".";
    return text;
}

// The flag says whether flicker was measured, not whether Pst could be determined; a withheld Pst
// shows in FlickerMethodText instead.
std::string FlickerScopeText(bool measured)
{
    return measured ? "Кратковременная доза фликера Pst определена справочно за время записи, длительная доза Plt "
                      "не определяется."
                    : "Кратковременная и длительная дозы фликера Pst и Plt не оценивались.";
}

std::string FlickerResultScopeText(bool measured)
{
    return measured ? "Pst справочно, Plt не определяется" : "Pst и Plt не оценивались";
}

} // namespace pelmatic::protocol
