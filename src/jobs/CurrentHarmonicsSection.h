#ifndef PELMATIC_JOBS_CURRENTHARMONICSSECTION_H
#define PELMATIC_JOBS_CURRENTHARMONICSSECTION_H

#include "protocol/HarmonicsEvaluation.h"
#include "jobs/ProtocolOperations.h"

namespace pelmatic::protocol {

struct ProtocolSettings;

/// The text shown when Excel gives no workbook for the harmonics data file.
inline constexpr const char* HarmonicsWorkbookFailureText = "Не удалось открыть файл с данными гармоник.";

/// Appends the current-harmonics section: inserts the section template, fills its number
/// (`sectionNumber`), scope, method and source, fills the harmonics table
/// order by order (current, limit of the settings' class and method, ratio, verdict) while writing the
/// forty currents into the chart template's cells, pastes the chart, writes the section verdict and
/// closes both workbooks unsaved. The legacy method reads and judges the orders one by one as it writes
/// them; the in-force method reads all forty values first (its disregard threshold needs them all).
/// Returns the result. Leaves by an office::Exception on a failure and by jobs::JobCancelled on cancel
/// or after reporting a data-format error.
HarmonicsSectionResult CurrentHarmonicsSection(const ProtocolContext& context, const SectionSource& source,
                                               const ProtocolSettings& settings, const std::string& sectionNumber);

} // namespace pelmatic::protocol

#endif
