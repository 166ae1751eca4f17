#ifndef PELMATIC_JOBS_VOLTAGESECTION_H
#define PELMATIC_JOBS_VOLTAGESECTION_H

#include "jobs/ProtocolOperations.h"
#include "protocol/VoltageSectionResult.h"

#include <cstdint>

namespace pelmatic::protocol {

struct ProtocolSettings;

/// The text shown when Excel gives no workbook for the voltage data file.
inline constexpr const char* VoltageWorkbookFailureText = "Не удалось открыть файл с данными напряжения.";

/// Appends the voltage-fluctuation section: evaluates the values of `source` by the method of `settings`
/// (legacy: with the stationarity, writing the deviation curve into the chart template's cells as the
/// walk goes; current: all values read first, then evaluated and the curve written), inserts the section
/// template, fills its number, scope, method, source and limits, pastes the chart, fills the three quantities with their verdicts (and, in the current
/// method, their limits), writes the section verdict and closes both workbooks unsaved. Returns the
/// result. Leaves by an office::Exception on a failure and by jobs::JobCancelled on cancel or after
/// reporting a data-format error.
VoltageSectionResult VoltageSection(const ProtocolContext& context, const SectionSource& source,
                                   const ProtocolSettings& settings);

} // namespace pelmatic::protocol

#endif
