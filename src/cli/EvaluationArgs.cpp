#include "cli/EvaluationArgs.h"

#include <charconv>
#include <cmath>

namespace pelmatic::cli {

namespace {

bool ParseDouble(std::string_view text, double& value)
{
    return protocol::ParseSettingNumber(text, value);
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

} // namespace

bool ParseEvaluationOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& s,
                           std::string& error)
{
    double number = 0.0;
    if (option == "--norms") {
        if (!protocol::ParseNormsName(value, s.Norms))
            error = "--norms must be legacy or current, not " + Quoted(value);
    } else if (option == "--nominal-voltage") {
        if (!ParseDouble(value, number) || number < protocol::MinNominalVoltage || number > protocol::MaxNominalVoltage)
            error = "--nominal-voltage must be a number from 100 to 400 (volts), not " + Quoted(value);
        else
            s.NominalVoltage = number;
    } else if (option == "--steady-tolerance") {
        if (!ParseDouble(value, number) || number < protocol::MinSteadyTolerance ||
            number > protocol::MaxSteadyTolerance)
            error = "--steady-tolerance must be a number from 0.05 to 2.0 (% of Un), not " + Quoted(value);
        else
            s.SteadyTolerance = number;
    } else if (option == "--dmax-limit") {
        if (value == "4" || value == "6" || value == "7")
            s.DmaxLimit = value[0] - '0';
        else
            error = "--dmax-limit must be 4, 6 or 7 (%), not " + Quoted(value);
    } else if (option == "--decision-rule") {
        if (!protocol::ParseDecisionRuleName(value, s.Decision))
            error = "--decision-rule must be simple or guarded, not " + Quoted(value);
    } else if (option == "--harmonics-uncertainty" || option == "--voltage-uncertainty") {
        for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings)
            if (setting.Option == option)
                if (std::string refusal = protocol::ParseNumberSetting(setting, value, s); !refusal.empty())
                    error = std::string(option) + ": " + refusal;
    } else if (option == "--power") {
        if (value.empty())
            s.ActivePower.reset();
        else if (!ParseDouble(value, number) || number < protocol::MinActivePower || number > protocol::MaxActivePower)
            error = "--power must be a number from 0.1 to 100000 (watts), not " + Quoted(value);
        else
            s.ActivePower = number;
    } else {
        return false;
    }
    return true;
}

bool ParseReportOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& s,
                       std::string& error)
{
    for (const protocol::TextSetting& setting : protocol::ReportTextSettings)
        if (setting.Option == option) {
            s.*setting.Field = std::string(value);
            return true;
        }
    for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings)
        if (setting.Option == option) {
            if (std::string refusal = protocol::ParseNumberSetting(setting, value, s); !refusal.empty())
                error = std::string(option) + ": " + refusal;
            return true;
        }
    if (option == "--coverage") {
        if (std::string refusal = protocol::ParseCoverageFactor(value, s.CoverageFactor); !refusal.empty())
            error = "--coverage: " + refusal;
    } else if (option == "--declared-by") {
        if (!protocol::ParseDeclaredOriginName(value, s.Declared))
            error = "--declared-by must be manufacturer or test, not " + Quoted(value);
    } else {
        return false;
    }
    return true;
}

std::string CheckEvaluationOptions(const protocol::ProtocolSettings& settings, bool voltage, bool harmonics)
{
    protocol::SettingsRefusal refusal = protocol::CheckEvaluationSettings(settings);
    if (!refusal && harmonics)
        refusal = protocol::CheckPowerFactor(settings);
    if (!refusal)
        refusal = protocol::CheckDecisionRule(settings, voltage, harmonics);
    if (!refusal)
        return {};
    if (refusal.Field == protocol::SettingsField::HarmonicsUncertainty)
        return "--harmonics-uncertainty: " + refusal.Message;
    if (refusal.Field == protocol::SettingsField::VoltageUncertainty)
        return "--voltage-uncertainty: " + refusal.Message;
    if (refusal.Field == protocol::SettingsField::ActivePower)
        return "--power: " + refusal.Message;
    if (refusal.Field == protocol::SettingsField::PowerFactor)
        return "--power-factor: " + refusal.Message;
    return refusal.Message;
}

} // namespace pelmatic::cli
