#ifndef PELMATIC_PROTOCOL_REPORTTEXTS_H
#define PELMATIC_PROTOCOL_REPORTTEXTS_H

#include "archive/SystemTime.h"

#include <optional>
#include <string>
#include <vector>

namespace pelmatic::protocol {

struct ProtocolSettings;

/// The equipment's ratings as the object table prints them: "напряжение 230 В; мощность 150 Вт; ток
/// 0.65 А". The voltage prints a line to write on when not given; power and current appear only when
/// given (the row never shows the standards' scope in their place).
std::string RatingText(const ProtocolSettings& settings);

/// The customer as one line: "name; address", each part a line to write on when empty.
std::string CustomerText(const ProtocolSettings& settings);

/// The expanded uncertainties stated for the sections present, with the coverage factor:
/// "Расширенная неопределённость измерений (коэффициент охвата k = 2): токов гармоник ± 5 %; dc, dmax и
/// Tmax ± 4 %." An uncertainty not stated prints a line to write on.
std::string UncertaintyText(const ProtocolSettings& settings, bool voltage, bool harmonics);

/// The dates of the test: the dates of the archive records used (`recordTimes`, in the protocol's long
/// form, "22 июня 2006 г.", each once, in order), and the TestDate setting when a section comes from
/// a data workbook (`fromWorkbook`); a line to write on when that leaves nothing.
std::string TestDatesText(const std::vector<archive::SystemTime>& recordTimes, bool fromWorkbook,
                          const ProtocolSettings& settings);

/// The supply voltage in the test conditions: the mean of the voltage record's values with "по записи",
/// or a line to write on without a voltage record. "228.47 В (среднее по записи)".
std::string SupplyVoltageText(std::optional<double> meanVoltage);

} // namespace pelmatic::protocol

#endif
