#ifndef PELMATIC_PROTOCOL_STANDARDDESIGNATIONS_H
#define PELMATIC_PROTOCOL_STANDARDDESIGNATIONS_H

#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/HarmonicsLegacy.h"
#include "protocol/VoltageInForce.h"
#include "protocol/VoltageLegacy.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// The two standards a protocol evaluates by: IEC 61000-3-2 (harmonic currents) and IEC 61000-3-3
/// (voltage changes).
enum class StandardPart { Harmonics, Voltage };

/// The designation a protocol prints for one standard as one method applies it: the national standard
/// with its year where the laboratory's documents use one. The setting is free text; empty prints the
/// default.
struct DesignationSetting {
    /// The key it is stored under (group Protocol) and in the evidence part, and its command-line option.
    std::string_view Key;
    std::string_view Option;
    StandardPart Part;
    NormsMethod Norms;
    /// What is printed when the setting is empty: the designation a source confirms (see README).
    std::string_view Default;
    std::string EvaluationSettings::*Field;
    /// How a refusal and the settings dialog name it.
    std::string_view Name;
};

/// One setting per standard and method. ГОСТ IEC 61000-3-3-2015 is identical to IEC 61000-3-3:2013;
/// for IEC 61000-3-2:2018+A1:2020 no national standard with its year could be confirmed, so the IEC
/// document stands alone. The legacy method names the editions its rules come from (IEC 61000-3-2:1995
/// for its harmonic tables, IEC 61000-3-3:1994 for its voltage limits), as the earlier protocols had no
/// national designation of their own.
inline constexpr DesignationSetting DesignationSettings[] = {
    {"Designation3_2", "--designation-3-2", StandardPart::Harmonics, NormsMethod::InForce,
     InForceHarmonicsStandard, &EvaluationSettings::Designation3_2, "IEC 61000-3-2, нормы действующие"},
    {"Designation3_3", "--designation-3-3", StandardPart::Voltage, NormsMethod::InForce,
     InForceVoltageStandard, &EvaluationSettings::Designation3_3,
     "IEC 61000-3-3, нормы действующие"},
    {"Designation3_2Legacy", "--designation-3-2-legacy", StandardPart::Harmonics, NormsMethod::Legacy,
     LegacyHarmonicsStandard, &EvaluationSettings::Designation3_2Legacy, "IEC 61000-3-2, исходный метод"},
    {"Designation3_3Legacy", "--designation-3-3-legacy", StandardPart::Voltage, NormsMethod::Legacy,
     LegacyVoltageStandard, &EvaluationSettings::Designation3_3Legacy, "IEC 61000-3-3, исходный метод"},
};

/// The longest designation taken, in characters.
inline constexpr std::size_t MaxDesignationCharacters = 120;

/// Returns the setting of `part` as `norms` applies it.
const DesignationSetting& DesignationSettingOf(StandardPart part, NormsMethod norms);

/// Returns why `text` cannot be printed as a designation (in Russian, without the setting's name), or an
/// empty text when it can: it must be UTF-8, at most MaxDesignationCharacters long, hold no control
/// character, line or paragraph separator, no character that reorders the text's direction, and no
/// "{{" (the templates' placeholders begin so: a designation is printed as text, never filled in).
std::string DesignationProblem(std::string_view text);

/// Takes `text`, blanks around it removed, into the setting's field; an empty text (or blanks) leaves
/// the default. Returns the refusal, naming the setting, and leaves the field as it was then.
std::string ParseDesignationSetting(const DesignationSetting& setting, std::string_view text,
                                    EvaluationSettings& settings);

/// The designation as the document prints it: `value`, or the setting's default when it is empty, with
/// no-break hyphens.
std::string PrintedDesignation(const DesignationSetting& setting, std::string_view value);
/// The designation of `part` under `norms`, as `settings` give it, printed.
std::string PrintedDesignation(const EvaluationSettings& settings, StandardPart part, NormsMethod norms);
/// `printed` (as PrintedDesignation gives it), or the printed default of `part` under `norms` when it is
/// empty: what texts built from facts that carry no designation name.
std::string PrintedOrDefault(const std::string& printed, StandardPart part, NormsMethod norms);

} // namespace pelmatic::protocol

#endif
