/*
 * Turns the text of command-line options into fields of ProtocolSettings and checks the filled
 * settings before a run. The two parse functions share one contract: the return value says only
 * whether the option is theirs, while a refused value is reported through the error text. A caller
 * therefore has to look at both, and can offer an option to one function after the other until one
 * takes it. CheckEvaluationOptions comes last, once the options are in, because it judges the
 * settings together against the parts the run will use.
 */
#include "cli/EvaluationArgs.h"
#include "protocol/ProtocolSettings.h"

#include "protocol/StandardDesignations.h"

namespace pelmatic::cli {

namespace {

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The usage error of a setting's text, or nothing when it was taken.
// A refused setting: its rule and the value given, in Russian like every other usage error.
std::string RefusedRu(protocol::SettingParse parse, std::string_view rule, std::string_view value)
{
    // An empty text means "no error" throughout. Any result other than Taken gives the same
    // message, so a value that is no number and one outside the range read alike.
    if (parse == protocol::SettingParse::Taken)
        return {};
    // If "5" is refused for --dmax-limit, the text is the rule, then "а не", then the value in
    // quotes: --dmax-limit: 4, 6 или 7 (%), а не "5".
    return std::string(rule) + ", а не " + Quoted(value);
}

} // namespace

// Branches that assign the error directly also clear it when the value is taken. The table-driven
// branches write it only on refusal, so the caller must pass in an empty string or an earlier text
// would remain.
bool ParseEvaluationOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& s,
                           std::string& error)
{
    using namespace protocol;
    if (option == "--class")
        error = RefusedRu(ParseDeviceClass(value, s.DeviceClass), "--class: класс A, B, C или D", value);
    else if (option == "--power-factor")
        error = RefusedRu(ParsePowerFactor(value, s.PowerFactor), "--power-factor: нужно число от 0 до 100, например 0,95",
                          value);
    else if (option == "--stationarity")
        error = RefusedRu(ParseStationarity(value, s.Stationarity), "--stationarity: нужно целое число от 1 до 25 (%/с)",
                          value);
    else if (option == "--norms")
        error = ParseNormsName(value, s.Norms) ? std::string() : "--norms: метод legacy или current, а не " + Quoted(value);
    else if (option == "--nominal-voltage")
        error = RefusedRu(ParseNominalVoltage(value, s.NominalVoltage),
                        "--nominal-voltage: число от 100 до 400 (вольт)", value);
    else if (option == "--steady-tolerance")
        error = RefusedRu(ParseSteadyTolerance(value, s.SteadyTolerance),
                        "--steady-tolerance: число от 0,05 до 2 (% от Un)", value);
    else if (option == "--dmax-limit")
        error = RefusedRu(ParseDmaxLimit(value, s.DmaxLimit), "--dmax-limit: 4, 6 или 7 (%)", value);
    else if (option == "--decision-rule")
        error = ParseDecisionRuleName(value, s.Decision) ? std::string()
                                                         : "--decision-rule: simple или guarded, а не " + Quoted(value);
    else if (option == "--harmonics-uncertainty" || option == "--voltage-uncertainty") {
        // Both uncertainty options are described by rows of the table that ParseReportOption also
        // searches. The table must keep a row for each: without one the value would be dropped and
        // the function would still return true.
        for (const NumberSetting& setting : ReportNumberSettings)
            if (setting.Option == option)
                if (std::string refusal = ParseNumberSetting(setting, value, s); !refusal.empty())
                    error = std::string(option) + ": " + refusal;
    } else if (option.starts_with("--designation-")) {
        const DesignationSetting* setting = nullptr;
        // The prefix only routes the option here; the table decides. With no row of exactly that
        // name the pointer stays null and the option is reported as unknown, like any other
        // foreign name.
        for (const DesignationSetting& d : DesignationSettings)
            if (d.Option == option)
                setting = &d;
        if (!setting)
            return false;
        if (std::string refusal = ParseDesignationSetting(*setting, value, s); !refusal.empty())
            error = std::string(option) + ": " + refusal;
    } else if (option == "--power")
        error = RefusedRu(ParseActivePower(value, s.ActivePower), "--power: число от 0,1 до 100000 (ватт)",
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
            // Free text is stored as given, with no check and no refusal, an empty value included.
            // The row's pointer to member picks the field, so a new text setting needs a table row
            // and no code here.
            s.*setting.Field = std::string(value);
            return true;
        }
    for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings)
        if (setting.Option == option) {
            if (std::string refusal = protocol::ParseNumberSetting(setting, value, s); !refusal.empty())
                error = std::string(option) + ": " + refusal;
            return true;
        }
    // These two have no table row to find them by, so they are matched by name once both tables
    // have been searched.
    if (option == "--coverage") {
        // ParseCoverageFactor returns its own refusal text, which only needs the option's name in
        // front. ParseDeclaredOriginName below returns just a bool, so its message is built here.
        if (std::string refusal = protocol::ParseCoverageFactor(value, s.CoverageFactor); !refusal.empty())
            error = "--coverage: " + refusal;
    } else if (option == "--declared-by") {
        if (!protocol::ParseDeclaredOriginName(value, s.Declared))
            error = "--declared-by: manufacturer или test, а не " + Quoted(value);
    } else {
        return false;
    }
    return true;
}

std::string CheckEvaluationOptions(const protocol::ProtocolSettings& settings, protocol::SettingsUse use)
{
    protocol::SettingsRefusal refusal = protocol::CheckSettings(settings, use);
    // The decision rule is checked only when the general check has passed, so the user sees one
    // refusal at a time, the general one first.
    if (!refusal)
        refusal = protocol::CheckDecisionRule(settings, use.Voltage, use.Harmonics);
    if (!refusal)
        return {};
    // The refusal names a settings field, not an option. The lines from here on put the matching
    // option's name in front, so a new field that can be refused needs its own case to be reported
    // in the same way.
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
    // A refusal of any other field is returned with its message alone.
    return refusal.Message;
}

} // namespace pelmatic::cli
