#ifndef PELMATIC_PROTOCOL_PROTOCOLTEMPLATES_H
#define PELMATIC_PROTOCOL_PROTOCOLTEMPLATES_H

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// The protocol's templates, file names inside the template folder.
/// The report: main-text placeholders and the primary page header with number and date.
inline constexpr std::string_view ReportTemplate = "report.doc";
/// The voltage-fluctuation section.
inline constexpr std::string_view VoltageTemplate = "voltage.doc";
/// The current-harmonics section.
inline constexpr std::string_view CurrentTemplate = "current.doc";
/// The chart workbook of the voltage section (deviation curve).
inline constexpr std::string_view VoltageChartTemplate = "graph.tpl";
/// The chart workbook of the current-harmonics section (forty currents).
inline constexpr std::string_view CurrentChartTemplate = "hist.tpl";

/// The placeholders the templates hold.
inline constexpr std::string_view PlaceholderReportNo = "{{:OMRA_REP_No}}";
inline constexpr std::string_view PlaceholderReportDate = "{{:OMRA_REP_DATE}}";
inline constexpr std::string_view PlaceholderDeviceType = "{{:OMRA_DEV_TYPE}}";
inline constexpr std::string_view PlaceholderDeviceClass = "{{:OMRA_DEV_CLASS}}";
inline constexpr std::string_view PlaceholderDeviceMode = "{{:OMRA_DEV_MODE}}";
inline constexpr std::string_view PlaceholderMeterNo = "{{:OMRA_No}}";
inline constexpr std::string_view PlaceholderChiefName = "{{:OMRA_CHIEF_NAME}}";
inline constexpr std::string_view PlaceholderCurrentScope = "{{:OMRA_I}}";
inline constexpr std::string_view PlaceholderTestResult = "{{:OMRA_TEST_RESULT}}";
inline constexpr std::string_view PlaceholderGraph = "{{:OMRA_GRAPH}}";
inline constexpr std::string_view PlaceholderCurrentTable = "{{:OMRA_CURRENT_TABLE}}";
inline constexpr std::string_view PlaceholderDmax = "{{:OMRA_Dmax}}";

/// Placeholders that make the texts follow the sections present and the method used. Each is optional:
/// a template without it keeps its own fixed text there.
/// report.doc: the head of the lab's name in the approval block; the subject in the subtitle; the list
/// of normative documents (one paragraph, one document a line); the meter's measuring modes.
inline constexpr std::string_view PlaceholderHeadName = "{{:OMRA_HEAD_NAME}}";
inline constexpr std::string_view PlaceholderSubject = "{{:OMRA_SUBJECT}}";
inline constexpr std::string_view PlaceholderNormativeDocuments = "{{:OMRA_NORM_DOCS}}";
inline constexpr std::string_view PlaceholderMeterModes = "{{:OMRA_METER_MODES}}";
/// voltage.doc and current.doc: the section's number, its scope (standard, edition, what was judged),
/// its method and conditions, its data source, and what its verdict covers.
inline constexpr std::string_view PlaceholderSectionNo = "{{:OMRA_SECTION_No}}";
inline constexpr std::string_view PlaceholderScope = "{{:OMRA_SCOPE}}";
inline constexpr std::string_view PlaceholderMethod = "{{:OMRA_METHOD}}";
inline constexpr std::string_view PlaceholderSource = "{{:OMRA_SOURCE}}";
inline constexpr std::string_view PlaceholderResultScope = "{{:OMRA_RESULT_SCOPE}}";
/// voltage.doc: the limit cells of dmax, dc and the time above the threshold, and the threshold of d(t)
/// in that row's label.
inline constexpr std::string_view PlaceholderLimitDmax = "{{:OMRA_LIMIT_DMAX}}";
inline constexpr std::string_view PlaceholderLimitDc = "{{:OMRA_LIMIT_DC}}";
inline constexpr std::string_view PlaceholderLimitTime = "{{:OMRA_LIMIT_TMAX}}";
inline constexpr std::string_view PlaceholderThreshold = "{{:OMRA_THRESHOLD}}";

/// The number that replaces PlaceholderCurrentScope (the current scope of the meter, amperes).
inline constexpr int CurrentScopeAmperes = 16;

/// Returns the folder `templates` beside the running program.
std::filesystem::path DefaultTemplateDir();

/// Returns the path of template `name` in `templateDir` as it is handed to Word or Excel. The path is
/// passed as it is, also when it holds a space: quotes are not valid in a file name and would make the
/// servers refuse it.
std::string TemplatePath(const std::filesystem::path& templateDir, std::string_view name);

} // namespace pelmatic::protocol

#endif
