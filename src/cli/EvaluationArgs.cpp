#include "cli/EvaluationArgs.h"

namespace pelmatic::cli {

namespace {

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The usage error of a setting's text, or nothing when it was taken.
std::string Refused(protocol::SettingParse parse, std::string_view rule, std::string_view value)
{
    if (parse == protocol::SettingParse::Taken)
        return {};
    return std::string(rule) + ", not " + Quoted(value);
}

// The same in Russian, as the usage errors of the protocol's own settings read.
std::string RefusedRu(protocol::SettingParse parse, std::string_view rule, std::string_view value)
{
    if (parse == protocol::SettingParse::Taken)
        return {};
    return std::string(rule) + ", а не " + Quoted(value);
}

} // namespace

bool ParseEvaluationOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& s,
                           std::string& error)
{
    using namespace protocol;
    if (option == "--class")
        error = RefusedRu(ParseDeviceClass(value, s.DeviceClass), "--class: класс A, B, C или D", value);
    else if (option == "--power-factor")
        error = RefusedRu(ParsePowerFactor(value, s.PowerFactor), "--power-factor: нужно число от 0 до 100, например 0.95",
                          value);
    else if (option == "--stationarity")
        error = RefusedRu(ParseStationarity(value, s.Stationarity), "--stationarity: нужно целое число от 1 до 25 (%/с)",
                          value);
    else if (option == "--norms")
        error = ParseNormsName(value, s.Norms) ? std::string() : "--norms must be legacy or current, not " + Quoted(value);
    else if (option == "--nominal-voltage")
        error = Refused(ParseNominalVoltage(value, s.NominalVoltage),
                        "--nominal-voltage must be a number from 100 to 400 (volts)", value);
    else if (option == "--steady-tolerance")
        error = Refused(ParseSteadyTolerance(value, s.SteadyTolerance),
                        "--steady-tolerance must be a number from 0.05 to 2.0 (% of Un)", value);
    else if (option == "--dmax-limit")
        error = Refused(ParseDmaxLimit(value, s.DmaxLimit), "--dmax-limit must be 4, 6 or 7 (%)", value);
    else if (option == "--decision-rule")
        error = ParseDecisionRuleName(value, s.Decision) ? std::string()
                                                         : "--decision-rule must be simple or guarded, not " + Quoted(value);
    else if (option == "--harmonics-uncertainty" || option == "--voltage-uncertainty") {
        for (const NumberSetting& setting : ReportNumberSettings)
            if (setting.Option == option)
                if (std::string refusal = ParseNumberSetting(setting, value, s); !refusal.empty())
                    error = std::string(option) + ": " + refusal;
    } else if (option == "--power")
        error = Refused(ParseActivePower(value, s.ActivePower), "--power must be a number from 0.1 to 100000 (watts)",
                        value);
    else
        return false;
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

std::string CheckEvaluationOptions(const protocol::ProtocolSettings& settings, protocol::SettingsUse use)
{
    protocol::SettingsRefusal refusal = protocol::CheckSettings(settings, use);
    if (!refusal)
        refusal = protocol::CheckDecisionRule(settings, use.Voltage, use.Harmonics);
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
    if (refusal.Field == protocol::SettingsField::Stationarity)
        return "--stationarity: " + refusal.Message;
    return refusal.Message;
}

} // namespace pelmatic::cli
