#ifndef PELMATIC_PROTOCOL_VOLTAGESECTION_H
#define PELMATIC_PROTOCOL_VOLTAGESECTION_H

#include "protocol/ProtocolOperations.h"

#include <cstdint>

namespace pelmatic::protocol {

/// The text shown when Excel gives no workbook for the voltage data file.
inline constexpr const char* VoltageWorkbookFailureText = "Не удалось открыть файл с данными напряжения.";

/// Appends the voltage-fluctuation section: evaluates the values of `source` with `stationarity`, writing
/// the deviation curve into the chart template's cells as the walk goes, inserts the section template,
/// pastes the chart, fills Dmax, the steady-state change and the over-limit time with their verdicts,
/// writes the section verdict and closes both workbooks unsaved. Leaves by an office::Exception on a
/// failure and by jobs::JobCancelled on cancel or after reporting a data-format error.
void VoltageSection(const ProtocolContext& context, const SectionSource& source, std::uint32_t stationarity);

} // namespace pelmatic::protocol

#endif
