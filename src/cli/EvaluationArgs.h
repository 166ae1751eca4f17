#ifndef PELMATIC_CLI_EVALUATIONARGS_H
#define PELMATIC_CLI_EVALUATIONARGS_H

#include "cli/Command.h"

#include <string>
#include <string_view>

namespace pelmatic::protocol {
struct ProtocolSettings;
struct SettingsUse;
}

namespace pelmatic::cli {

/// The options of the evaluation method, taken by every command that takes protocol settings. A command
/// lists them among its own option specs.
#define PELMATIC_EVALUATION_OPTION_SPECS                                                                     \
    {"--norms", true}, {"--nominal-voltage", true}, {"--steady-tolerance", true}, {"--dmax-limit", true},  \
        {"--power", true}, {"--decision-rule", true}, {"--harmonics-uncertainty", true},                   \
        {"--voltage-uncertainty", true}, {"--designation-3-2", true}, {"--designation-3-3", true},         \
        {"--designation-3-2-legacy", true}, {"--designation-3-3-legacy", true}

/// The options of the report's identification (laboratory, customer, equipment, test, meter), its
/// ratings, the coverage factor and where the declared values come from: `protocol` only.
#define PELMATIC_REPORT_OPTION_SPECS                                                                         \
    {"--lab-name", true}, {"--lab-address", true}, {"--lab-accreditation", true}, {"--customer-name", true}, \
        {"--customer-address", true}, {"--manufacturer", true}, {"--serial-number", true},                \
        {"--receipt-date", true}, {"--test-place", true}, {"--test-date", true},                          \
        {"--meter-certificate", true}, {"--meter-valid-until", true}, {"--rated-voltage", true},           \
        {"--rated-power", true}, {"--rated-current", true}, {"--coverage", true}, {"--declared-by", true}

/// Their lines of a usage text.
#define PELMATIC_EVALUATION_OPTIONS_HELP                                                                     \
    "  --norms legacy|current    evaluation method (default current): current = IEC 61000-3-3:2013 and\n" \
    "                            IEC 61000-3-2 as in force, the rules a statement of conformity rests\n" \
    "                            on; legacy = the protocol's original rules, only to recalculate\n"     \
    "                            protocols issued earlier\n"                                            \
    "  --nominal-voltage V       Un for the current method, 100 to 400 V (default 230)\n"                 \
    "  --steady-tolerance PCT    steady-state band, 0.05 to 2.0 % of Un (default 0.2)\n"                   \
    "  --dmax-limit 4|6|7        dmax limit of the current method, % (default 4; 6: equipment switched\n" \
    "                            manually or with a delayed restart; 7: attended while in use or\n"      \
    "                            switched on no more than twice a day, with a delayed restart)\n"        \
    "  --power W                 declared active power P, 0.1 to 100000 W (default: not declared;\n"    \
    "                            the current method needs it for class D, at most 600 W)\n"    \
    "  --decision-rule simple|guarded\n"                                                                   \
    "                            how a verdict treats the measurement uncertainty (default simple:\n"    \
    "                            the value against the limit; guarded: conforms only when value x\n"   \
    "                            (1 + U) is within the limit, fails only when value x (1 - U) exceeds\n" \
    "                            it, otherwise not confirmed)\n"                                        \
    "  --harmonics-uncertainty PCT  expanded uncertainty of the harmonic currents, 0 to 50 %\n"          \
    "  --voltage-uncertainty PCT    expanded uncertainty of dc, dmax and Tmax, 0 to 50 %\n"              \
    "  --designation-3-2 TEXT    designation printed for IEC 61000-3-2 by the current method, e.g. a\n" \
    "                            national standard with its year (default IEC 61000-3-2:2018+A1:2020)\n" \
    "  --designation-3-3 TEXT    likewise for IEC 61000-3-3 (default ГОСТ IEC 61000-3-3-2015\n"          \
    "                            (IEC 61000-3-3:2013))\n"                                               \
    "  --designation-3-2-legacy TEXT, --designation-3-3-legacy TEXT\n"                                   \
    "                            likewise for the legacy method (defaults IEC 61000-3-2:1995 and\n"         \
    "                            IEC 61000-3-3:1994). Printed as text: at most 120 characters, no\n"   \
    "                            control characters, no \"{{\"; empty gives the default\n"

/// Takes `option` with `value` into `settings` when it is one of the evaluation options or --class,
/// --power-factor or --stationarity: returns true then, with `error` set for a value that is not one of
/// the setting or outside its range (the same text from every command). Returns false for any other option.
bool ParseEvaluationOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& settings,
                           std::string& error);

/// Takes `option` with `value` into `settings` when it is one of PELMATIC_REPORT_OPTION_SPECS: returns
/// true then, with `error` set for a value the setting refuses. Returns false for any other option.
bool ParseReportOption(std::string_view option, std::string_view value, protocol::ProtocolSettings& settings,
                       std::string& error);

/// The settings check of a run (protocol::CheckSettings for the parts `use` names) as a usage error
/// text; empty when the settings pass.
std::string CheckEvaluationOptions(const protocol::ProtocolSettings& settings, protocol::SettingsUse use);

} // namespace pelmatic::cli

#endif
