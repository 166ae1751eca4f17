#include "protocol/ProtocolSettings.h"

#include "protocol/HarmonicLimitsInForce.h"

#include <charconv>
#include <cmath>

namespace pelmatic::protocol {

std::string_view NormsName(NormsMethod norms)
{
    return norms == NormsMethod::Current ? "current" : "legacy";
}

bool ParseNormsName(std::string_view text, NormsMethod& norms)
{
    if (text == "legacy")
        norms = NormsMethod::Legacy;
    else if (text == "current")
        norms = NormsMethod::Current;
    else
        return false;
    return true;
}

bool ParseSettingNumber(std::string_view text, double& value)
{
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

namespace {

std::string NumberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string ParseNumberSetting(const NumberSetting& setting, std::string_view text, ProtocolSettings& settings)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        (settings.*setting.Field).reset();
        return {};
    }
    const std::string_view number = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    double value = 0.0;
    if (!ParseSettingNumber(number, value) || value < setting.Min || value > setting.Max)
        return std::string(setting.Name) + ": введите число от " + NumberText(setting.Min) + " до " +
               NumberText(setting.Max) + " или оставьте поле пустым, не «" + std::string(text) + "».";
    settings.*setting.Field = value;
    return {};
}

std::string ParseCoverageFactor(std::string_view text, double& value)
{
    double parsed = 0.0;
    if (!ParseSettingNumber(text, parsed) || parsed < MinCoverageFactor || parsed > MaxCoverageFactor)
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

double PowerFactorFraction(double powerFactor)
{
    // The dialog takes 0 to 100: a value above 1 can only be meant as a percentage.
    return powerFactor > 1.0 ? powerFactor / 100.0 : powerFactor;
}

namespace {

bool Within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

SettingsRefusal CheckEvaluationSettings(const ProtocolSettings& s)
{
    if (!Within(s.NominalVoltage, MinNominalVoltage, MaxNominalVoltage))
        return {SettingsField::NominalVoltage, "Номинальное напряжение Un должно быть от 100 до 400 В."};
    if (!Within(s.SteadyTolerance, MinSteadyTolerance, MaxSteadyTolerance))
        return {SettingsField::SteadyTolerance, "Допуск установившегося режима должен быть от 0.05 до 2.0 % Un."};
    if (!IsDmaxLimitChoice(s.DmaxLimit))
        return {SettingsField::DmaxLimit, "Норма dmax может быть 4, 6 или 7 %."};
    if (s.ActivePower && !Within(*s.ActivePower, MinActivePower, MaxActivePower))
        return {SettingsField::ActivePower, "Активная мощность P должна быть от 0.1 до 100000 Вт или не задана."};
    if (s.Norms == NormsMethod::Current && s.DeviceClass == DeviceClassD) {
        if (!s.ActivePower)
            return {SettingsField::ActivePower,
                    "Для класса D по действующим нормам нужна заявленная активная мощность P."};
        if (*s.ActivePower > 600.0)
            return {SettingsField::ActivePower, "класс D применяется при мощности не более 600 Вт"};
    }
    return {};
}

SettingsRefusal CheckDecisionRule(const ProtocolSettings& s, bool voltage, bool harmonics)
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

bool PowerFactorNeeded(const ProtocolSettings& s)
{
    if (s.DeviceClass != DeviceClassC)
        return false;
    return s.Norms == NormsMethod::Legacy || !s.ActivePower || *s.ActivePower > ClassCLowPower;
}

bool IsPowerFactorGiven(double powerFactor)
{
    return Within(powerFactor, 0.0, 100.0) && powerFactor > 0.0;
}

SettingsRefusal CheckPowerFactor(const ProtocolSettings& s)
{
    if (!PowerFactorNeeded(s) || IsPowerFactorGiven(s.PowerFactor))
        return {};
    return {SettingsField::PowerFactor,
            "Для класса C нужен коэффициент мощности λ (по нему считается норма 3-й гармоники): число больше 0 и не "
            "больше 1, например 0.95, или в процентах до 100."};
}

} // namespace pelmatic::protocol
