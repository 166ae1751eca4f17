/*
 * Turns the evaluation options of a command line into fields of the protocol settings and words
 * the refusals. Each value is range-checked by itself while the options are read.
 * CheckEvaluationOptions is meant for the finished settings, because the checks it calls take the
 * settings as a whole.
 */
#include "cli/EvaluationArgs.h"

#include <charconv>
#include <cmath>

namespace pelmatic::cli {

namespace {

// Succeeds only when the number uses up the whole text, so "230V" and "" are refused. from_chars
// accepts "inf" and "nan", which is why isfinite is tested too. On failure `value` keeps what it
// held.
bool ParseDouble(std::string_view text, double& value)
{
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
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
        // The three accepted texts are single digits, so the character difference is the number:
        // '6' - '0' is 6.
        if (value == "4" || value == "6" || value == "7")
            s.DmaxLimit = value[0] - '0';
        else
            error = "--dmax-limit must be 4, 6 or 7 (%), not " + Quoted(value);
    } else if (option == "--power") {
        // An empty value takes back the declaration instead of being refused as a bad number.
        if (value.empty())
            s.ActivePower.reset();
        else if (!ParseDouble(value, number) || number < protocol::MinActivePower || number > protocol::MaxActivePower)
            error = "--power must be a number from 0.1 to 100000 (watts), not " + Quoted(value);
        else
            s.ActivePower = number;
    } else {
        // False means that the name is unknown here; a known option with a bad value still returns
        // true, with `error` set.
        return false;
    }
    return true;
}

std::string CheckEvaluationOptions(const protocol::ProtocolSettings& settings, bool harmonics)
{
    protocol::SettingsRefusal refusal = protocol::CheckEvaluationSettings(settings);
    // The power factor is looked at only after the general check has passed, so at most one
    // refusal is reported.
    if (!refusal && harmonics)
        refusal = protocol::CheckPowerFactor(settings);
    if (!refusal)
        return {};
    if (refusal.Field == protocol::SettingsField::ActivePower)
        return "--power: " + refusal.Message;
    if (refusal.Field == protocol::SettingsField::PowerFactor)
        return "--power-factor: " + refusal.Message;
    return refusal.Message;
}

} // namespace pelmatic::cli
