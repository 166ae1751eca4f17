/*
 * Converts setting texts to values, enum choices to names and back, and refuses settings an
 * evaluation cannot run with. The numeric parsers that return SettingParse go through Take, which
 * reads a text, stores the value and only then tests its range, so an out-of-range number still
 * lands in the setting. The Check functions later test the filled structure with the same range
 * predicates and return the first refusal they meet. CheckSettings chains them for a run but
 * leaves out CheckDecisionRule, which has to be called separately. No state is kept between calls.
 */
#include "protocol/EvaluationSettings.h"

#include "protocol/HarmonicsInForce.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace pelmatic::protocol {

namespace {

// The methods' names in the settings, the command line and the JSON, in the order of NormsMethod.
constexpr std::string_view NormsNames[] = {"legacy", "current"};
// Both conversions below cast between enumerator and array index, so a renumbered enumerator must
// stop the build instead of swapping the names.
static_assert(static_cast<int>(NormsMethod::Legacy) == 0 && static_cast<int>(NormsMethod::InForce) == 1);

} // namespace

std::string_view NormsName(NormsMethod norms)
{
    // The index is not checked: norms must be one of the two enumerators.
    return NormsNames[static_cast<std::size_t>(norms)];
}

bool ParseNormsName(std::string_view text, NormsMethod& norms)
{
    for (std::size_t i = 0; i < std::size(NormsNames); ++i)
        if (text == NormsNames[i]) {
            norms = static_cast<NormsMethod>(i);
            return true;
        }
    return false;
}

namespace {

// The text with its one decimal comma, if it has one and no point, made a point: "0,95" reads as
// "0.95"; "1,000.5" and "1,2,3" stay as they are and are refused.
std::string WithDecimalPoint(std::string_view text)
{
    std::string number(text);
    const std::size_t comma = number.find(',');
    // A lone comma is always a decimal one, so "1,000" becomes "1.000" and reads as 1, not 1000.
    if (comma != std::string::npos && number.find(',', comma + 1) == std::string::npos &&
        number.find('.') == std::string::npos)
        number[comma] = '.';
    return number;
}

} // namespace

bool ParseSettingNumber(std::string_view text, double& value)
{
    const std::string number = WithDecimalPoint(text);
    // text now views the local copy, so the end pointer compared below belongs to the buffer that
    // was parsed.
    text = number;
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character it cannot use, so the pointer test is what refuses
    // "0.95x". It also accepts "inf" and "nan", which the finiteness test turns away.
    if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// An empty result means success; value is written only after both the reading and the range check
// pass.
std::string ParseCoverageFactor(std::string_view text, double& value)
{
    double parsed = 0.0;
    if (!ParseSettingNumber(text, parsed) || !IsCoverageFactorInRange(parsed))
        return "Коэффициент охвата k: введите число от 1 до 3, не «" + std::string(text) + "».";
    value = parsed;
    return {};
}

std::string_view DecisionRuleName(DecisionRule rule)
{
    return rule == DecisionRule::Guarded ? "guarded" : "simple";
}

bool ParseDecisionRuleName(std::string_view text, DecisionRule& rule)
{
    if (text == "simple")
        rule = DecisionRule::Simple;
    else if (text == "guarded")
        rule = DecisionRule::Guarded;
    else
        return false;
    return true;
}

std::string_view DeclaredOriginName(DeclaredOrigin origin)
{
    return origin == DeclaredOrigin::Test ? "test" : "manufacturer";
}

bool ParseDeclaredOriginName(std::string_view text, DeclaredOrigin& origin)
{
    if (text == "manufacturer")
        origin = DeclaredOrigin::Manufacturer;
    else if (text == "test")
        origin = DeclaredOrigin::Test;
    else
        return false;
    return true;
}

bool IsDmaxLimitChoice(int percent)
{
    return percent == 4 || percent == 6 || percent == 7;
}

// Exactly 1 stays a fraction, so it means 100 %, not 1 %; 95 gives 0.95.
double PowerFactorFraction(double powerFactor)
{
    // The dialog takes 0 to 100: a value above 1 can only be meant as a percentage.
    return powerFactor > 1.0 ? powerFactor / 100.0 : powerFactor;
}

namespace {

bool Within(double value, double low, double high)
{
    // Both bounds belong to the range.
    return std::isfinite(value) && value >= low && value <= high;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The text without the blanks around it and without one leading plus sign.
std::string_view Bare(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus but no plus, hence the removal. "+-5" and "++5" keep their first
    // plus and so fail to parse, as does a lone "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

// A whole text as a finite number, or as an int.
template <typename Number>
bool ReadWhole(std::string_view text, Number& value)
{
    text = Bare(text);
    Number parsed{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // For an int, "4.0" stops at the point and is refused. A number too large for the type sets
    // ec, so it counts as not readable rather than out of range.
    if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size())
        return false;
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(parsed))
            return false;
    }
    value = parsed;
    return true;
}

// A whole text as a finite number with a decimal point or comma.
bool ReadWhole(std::string_view text, double& value)
{
    // Overload resolution prefers this function to the template for a double, which is how Take
    // gets the comma handling. The explicit <double> selects the template; without it the call
    // would recurse. The temporary string lives until the call returns, so the view into it stays
    // valid.
    return ReadWhole<double>(WithDecimalPoint(Bare(text)), value);
}

// Number comes from the parameter type of inRange and decides how the text is parsed; Stored is
// the type of the setting and may differ.
template <typename Number, typename Stored>
SettingParse Take(std::string_view text, bool (*inRange)(Number), Stored& setting)
{
    Number value{};
    if (!ReadWhole(text, value))
        return SettingParse::NotReadable;
    // The range test uses value, not the converted setting: "-3" for the unsigned stationarity is
    // stored wrapped to a huge number, yet is still reported as out of range.
    setting = static_cast<Stored>(value);
    return inRange(value) ? SettingParse::Taken : SettingParse::OutOfRange;
}

// Gives Take an int parameter to deduce. Passing IsStationarityInRange itself would parse a long
// long, and "4294967301" would then be stored as 5 in a 32-bit unsigned.
bool IsStationarityValue(int value)
{
    return IsStationarityInRange(value);
}

} // namespace

// The wide signed parameter holds both a negative int and a wrapped unsigned without changing
// them, so both fail the bounds.
bool IsStationarityInRange(long long stationarity)
{
    return stationarity >= MinStationarity && stationarity <= MaxStationarity;
}

bool IsPowerFactorInRange(double powerFactor)
{
    return Within(powerFactor, MinPowerFactor, MaxPowerFactor);
}

bool IsNominalVoltageInRange(double volts)
{
    return Within(volts, MinNominalVoltage, MaxNominalVoltage);
}

bool IsSteadyToleranceInRange(double percent)
{
    return Within(percent, MinSteadyTolerance, MaxSteadyTolerance);
}

bool IsActivePowerInRange(double watts)
{
    return Within(watts, MinActivePower, MaxActivePower);
}

bool IsCoverageFactorInRange(double k)
{
    return Within(k, MinCoverageFactor, MaxCoverageFactor);
}

SettingParse ParseStationarity(std::string_view text, unsigned& stationarity)
{
    return Take(text, &IsStationarityValue, stationarity);
}

SettingParse ParsePowerFactor(std::string_view text, double& powerFactor)
{
    return Take(text, &IsPowerFactorInRange, powerFactor);
}

SettingParse ParseDeviceClass(std::string_view text, int& deviceClass)
{
    text = Bare(text);
    // The size is in bytes, so a Cyrillic look-alike of A or C, two bytes in UTF-8, is refused
    // here.
    if (text.size() != 1)
        return SettingParse::NotReadable;
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'C' (0x43) becomes 'c'
    // (0x63), and 'c' - 'a' gives class 2.
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'd')
        return SettingParse::NotReadable;
    deviceClass = letter - 'a';
    return SettingParse::Taken;
}

SettingParse ParseNominalVoltage(std::string_view text, double& volts)
{
    return Take(text, &IsNominalVoltageInRange, volts);
}

SettingParse ParseSteadyTolerance(std::string_view text, double& percent)
{
    return Take(text, &IsSteadyToleranceInRange, percent);
}

SettingParse ParseDmaxLimit(std::string_view text, int& percent)
{
    return Take(text, &IsDmaxLimitChoice, percent);
}

SettingParse ParseActivePower(std::string_view text, std::optional<double>& watts)
{
    // Blank text has to be caught before Take, which would report it as not readable.
    if (Bare(text).empty()) {
        watts.reset();
        return SettingParse::Taken;
    }
    double value = 0.0;
    const SettingParse parse = Take(text, &IsActivePowerInRange, value);
    // An out-of-range number is stored too, so CheckEvaluationSettings can refuse it later;
    // unreadable text leaves the earlier power in place.
    if (parse != SettingParse::NotReadable)
        watts = value;
    return parse;
}

SettingsRefusal CheckEvaluationSettings(const EvaluationSettings& s)
{
    if (!IsNominalVoltageInRange(s.NominalVoltage))
        return {SettingsField::NominalVoltage, "Номинальное напряжение Un должно быть от 100 до 400 В."};
    if (!IsSteadyToleranceInRange(s.SteadyTolerance))
        return {SettingsField::SteadyTolerance, "Допуск установившегося режима должен быть от 0,05 до 2 % Un."};
    if (!IsDmaxLimitChoice(s.DmaxLimit))
        return {SettingsField::DmaxLimit, "Норма dmax может быть 4, 6 или 7 %."};
    // An undeclared power passes here; only the class D rule below insists on one.
    if (s.ActivePower && !IsActivePowerInRange(*s.ActivePower))
        return {SettingsField::ActivePower, "Активная мощность P должна быть от 0,1 до 100000 Вт или не задана."};
    if (s.Norms == NormsMethod::InForce && s.DeviceClass == DeviceClassD) {
        if (!s.ActivePower)
            return {SettingsField::ActivePower,
                    "Для класса D по действующим нормам нужна заявленная активная мощность P."};
        // The return above guarantees a value to dereference. Exactly 600 W passes, 600.1 W does
        // not.
        if (*s.ActivePower > 600.0)
            return {SettingsField::ActivePower, "класс D применяется при мощности не более 600 Вт"};
    }
    return {};
}

// Tests only that the uncertainties are present, not their values. When both are missing, the
// harmonics one is named first.
SettingsRefusal CheckDecisionRule(const EvaluationSettings& s, bool voltage, bool harmonics)
{
    if (s.Decision != DecisionRule::Guarded)
        return {};
    if (harmonics && !s.HarmonicsUncertainty)
        return {SettingsField::HarmonicsUncertainty,
                "Для правила принятия решения с учётом неопределённости нужна расширенная неопределённость "
                "измерения токов гармоник, %."};
    if (voltage && !s.VoltageUncertainty)
        return {SettingsField::VoltageUncertainty,
                "Для правила принятия решения с учётом неопределённости нужна расширенная неопределённость "
                "характеристик изменений напряжения, %."};
    return {};
}

bool PowerFactorNeeded(const EvaluationSettings& s)
{
    if (s.DeviceClass != DeviceClassC)
        return false;
    // An undeclared power cannot show that the equipment is within the low-power exception, so the
    // factor is needed then too. Power equal to ClassCLowPower still falls under the exception.
    return s.Norms == NormsMethod::Legacy || !s.ActivePower || *s.ActivePower > ClassCLowPower;
}

bool IsPowerFactorGiven(double powerFactor)
{
    // The range check alone admits 0, the value of a factor nobody has entered.
    return IsPowerFactorInRange(powerFactor) && powerFactor > 0.0;
}

SettingsRefusal CheckPowerFactor(const EvaluationSettings& s)
{
    if (!PowerFactorNeeded(s) || IsPowerFactorGiven(s.PowerFactor))
        return {};
    return {SettingsField::PowerFactor,
            "Для класса C нужен коэффициент мощности λ (по нему считается норма 3-й гармоники): число больше 0 и не "
            "больше 1, например 0,95, или в процентах до 100."};
}

SettingsRefusal CheckStationarity(const EvaluationSettings& s)
{
    if (IsStationarityInRange(s.Stationarity))
        return {};
    return {SettingsField::Stationarity, "Критерий стационарности должен быть целым числом от 1 до 25 %/с."};
}

SettingsRefusal CheckSettings(const EvaluationSettings& settings, SettingsUse use)
{
    SettingsRefusal refusal = CheckEvaluationSettings(settings);
    // A later check runs only while nothing has been refused, so an earlier message is never
    // overwritten, and a part that is not in use cannot block the run.
    if (!refusal && use.Voltage)
        refusal = CheckStationarity(settings);
    if (!refusal && use.Harmonics)
        refusal = CheckPowerFactor(settings);
    return refusal;
}

} // namespace pelmatic::protocol
