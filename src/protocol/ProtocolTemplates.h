#ifndef PELMATIC_PROTOCOL_PROTOCOLTEMPLATES_H
#define PELMATIC_PROTOCOL_PROTOCOLTEMPLATES_H

#include <cstddef>
#include <filesystem>
#include <initializer_list>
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

/// Returns `text` with a word joiner (U+2060, invisible, no break) between the braces of every "{{" and
/// beside a brace at either end, so that no placeholder is ever found in a text once it is on the page:
/// the job fills the placeholders one after another over the whole document, and a setting or a file
/// name holding "{{:OMRA_No}}" would otherwise be filled in by a later one.
std::string InertText(std::string_view text);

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
/// The SHA-256 of the sources and of the evidence part (optional: without it the line ends the document).
inline constexpr std::string_view PlaceholderFingerprint = "{{:OMRA_FINGERPRINT}}";
inline constexpr std::string_view PlaceholderSubject = "{{:OMRA_SUBJECT}}";
/// report.doc: the whole subtitle, which says whether the protocol states conformity or recalculates
/// by the legacy rules (a template that keeps its own subtitle around {{:OMRA_SUBJECT}} gets the
/// legacy method's statement after the subject).
inline constexpr std::string_view PlaceholderSubtitle = "{{:OMRA_SUBTITLE}}";
inline constexpr std::string_view PlaceholderNormativeDocuments = "{{:OMRA_NORM_DOCS}}";
inline constexpr std::string_view PlaceholderMeterModes = "{{:OMRA_METER_MODES}}";
/// report.doc, the report's identification: the laboratory in the page header and in the main text
/// (name, address, accreditation certificate), the customer (name, address), the equipment (name,
/// manufacturer, serial number, ratings, date of receipt), the place, dates and supply voltage of the
/// test, the meter's verification certificate (number, valid until), the stated uncertainties and the
/// tester's post.
inline constexpr std::string_view PlaceholderReportLab = "{{:OMRA_REP_LAB}}";
inline constexpr std::string_view PlaceholderLabName = "{{:OMRA_LAB_NAME}}";
inline constexpr std::string_view PlaceholderLabAddress = "{{:OMRA_LAB_ADDRESS}}";
inline constexpr std::string_view PlaceholderLabAccreditation = "{{:OMRA_LAB_ACCREDITATION}}";
inline constexpr std::string_view PlaceholderCustomerName = "{{:OMRA_CUSTOMER_NAME}}";
inline constexpr std::string_view PlaceholderCustomerAddress = "{{:OMRA_CUSTOMER_ADDRESS}}";
inline constexpr std::string_view PlaceholderDeviceName = "{{:OMRA_DEV_NAME}}";
inline constexpr std::string_view PlaceholderDeviceMaker = "{{:OMRA_DEV_MAKER}}";
inline constexpr std::string_view PlaceholderDeviceSerial = "{{:OMRA_DEV_SERIAL}}";
inline constexpr std::string_view PlaceholderRating = "{{:OMRA_RATING}}";
inline constexpr std::string_view PlaceholderReceiptDate = "{{:OMRA_RECEIPT_DATE}}";
inline constexpr std::string_view PlaceholderTestPlace = "{{:OMRA_TEST_PLACE}}";
inline constexpr std::string_view PlaceholderTestDates = "{{:OMRA_TEST_DATES}}";
inline constexpr std::string_view PlaceholderSupplyVoltage = "{{:OMRA_SUPPLY_VOLTAGE}}";
inline constexpr std::string_view PlaceholderMeterCertificate = "{{:OMRA_METER_CERT}}";
inline constexpr std::string_view PlaceholderMeterValidUntil = "{{:OMRA_METER_VALID}}";
inline constexpr std::string_view PlaceholderUncertainty = "{{:OMRA_UNCERTAINTY}}";
inline constexpr std::string_view PlaceholderChiefPost = "{{:OMRA_CHIEF_POST}}";
/// voltage.doc and current.doc: the section's number, its scope (standard, edition, what was judged),
/// its method and conditions, its data source, and what its verdict covers.
inline constexpr std::string_view PlaceholderSectionNo = "{{:OMRA_SECTION_No}}";
inline constexpr std::string_view PlaceholderScope = "{{:OMRA_SCOPE}}";
inline constexpr std::string_view PlaceholderMethod = "{{:OMRA_METHOD}}";
inline constexpr std::string_view PlaceholderSource = "{{:OMRA_SOURCE}}";
inline constexpr std::string_view PlaceholderResultScope = "{{:OMRA_RESULT_SCOPE}}";
/// voltage.doc and current.doc: the whole lead of the verdict line ("Результат испытания по …", by the
/// legacy method "Перерасчёт по правилам …"), where a template without it has its own text and
/// {{:OMRA_RESULT_SCOPE}}.
inline constexpr std::string_view PlaceholderResultLead = "{{:OMRA_RESULT_LEAD}}";
/// voltage.doc: the limit cells of dmax, dc and the time above the threshold, and the threshold of d(t)
/// in that row's label.
inline constexpr std::string_view PlaceholderLimitDmax = "{{:OMRA_LIMIT_DMAX}}";
inline constexpr std::string_view PlaceholderLimitDc = "{{:OMRA_LIMIT_DC}}";
inline constexpr std::string_view PlaceholderLimitTime = "{{:OMRA_LIMIT_TMAX}}";
inline constexpr std::string_view PlaceholderThreshold = "{{:OMRA_THRESHOLD}}";
/// voltage.doc: the flicker row of the table: its label ("Pst за 180 с (справочно)"), Pst, and the
/// comparison with 1.0 beside it (the legacy method, which does not measure flicker, says so there).
inline constexpr std::string_view PlaceholderPstLabel = "{{:OMRA_PST_LABEL}}";
inline constexpr std::string_view PlaceholderPst = "{{:OMRA_PST}}";
inline constexpr std::string_view PlaceholderPstNote = "{{:OMRA_PST_NOTE}}";
/// voltage.doc and current.doc: the numbers of the section's figure and table in their captions.
inline constexpr std::string_view PlaceholderFigureNo = "{{:OMRA_FIGURE_No}}";
inline constexpr std::string_view PlaceholderTableNo = "{{:OMRA_TABLE_No}}";
/// voltage.doc: what the chart plots, in which sign, and where its limit lines stand (the figure's title).
inline constexpr std::string_view PlaceholderFigureText = "{{:OMRA_FIGURE_TEXT}}";
/// voltage.doc and current.doc: below the table, what its abbreviated verdicts stand for.
inline constexpr std::string_view PlaceholderLegend = "{{:OMRA_LEGEND}}";

/// Where a placeholder must stand for the job to fill it.
enum class PlaceholderPlace : unsigned char {
    /// A primary page header the pages of the report show (the header step fills those).
    ReportHeader,
    /// The main text: of the report, or of a section template (a section becomes main text).
    MainText,
    /// The body of the section template named by the rule, outside the cells the section writes.
    Section,
    /// A table cell of the section template named by the rule, the start of the walk of its table.
    TableStart,
};

/// One placeholder and what the job relies on: the template it belongs to, where it must stand,
/// whether the template must hold it, and whether it may occur more than once (the job selects the
/// first occurrence of a placeholder it selects, so a second one would stay in the protocol as it is).
/// A placeholder of several templates has a rule for each.
struct PlaceholderRule {
    std::string_view text;
    PlaceholderPlace place;
    /// The template it belongs to; for MainText placeholders the report (section templates may hold
    /// them too: a section becomes main text before those are filled).
    std::string_view templateName;
    bool required;
    bool once;
};

/// Every placeholder the job fills. A {{:OMRA_...}} text not in this table is a mistake.
inline constexpr PlaceholderRule PlaceholderRules[] = {
    {PlaceholderReportNo, PlaceholderPlace::ReportHeader, ReportTemplate, true, false},
    {PlaceholderReportDate, PlaceholderPlace::ReportHeader, ReportTemplate, true, false},
    {PlaceholderDeviceType, PlaceholderPlace::MainText, ReportTemplate, true, false},
    {PlaceholderDeviceClass, PlaceholderPlace::MainText, ReportTemplate, true, false},
    {PlaceholderDeviceMode, PlaceholderPlace::MainText, ReportTemplate, true, false},
    {PlaceholderMeterNo, PlaceholderPlace::MainText, ReportTemplate, true, false},
    {PlaceholderChiefName, PlaceholderPlace::MainText, ReportTemplate, true, false},
    {PlaceholderCurrentScope, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderHeadName, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderSubject, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderSubtitle, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderNormativeDocuments, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderMeterModes, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderReportLab, PlaceholderPlace::ReportHeader, ReportTemplate, false, false},
    {PlaceholderLabName, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderLabAddress, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderLabAccreditation, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderCustomerName, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderCustomerAddress, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderDeviceName, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderDeviceMaker, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderDeviceSerial, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderRating, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderReceiptDate, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderTestPlace, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderTestDates, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderSupplyVoltage, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderMeterCertificate, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderMeterValidUntil, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderUncertainty, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderChiefPost, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderFingerprint, PlaceholderPlace::MainText, ReportTemplate, false, false},
    {PlaceholderTestResult, PlaceholderPlace::Section, VoltageTemplate, true, false},
    {PlaceholderTestResult, PlaceholderPlace::Section, CurrentTemplate, true, false},
    {PlaceholderGraph, PlaceholderPlace::Section, VoltageTemplate, true, true},
    {PlaceholderGraph, PlaceholderPlace::Section, CurrentTemplate, true, true},
    {PlaceholderDmax, PlaceholderPlace::TableStart, VoltageTemplate, true, true},
    {PlaceholderCurrentTable, PlaceholderPlace::TableStart, CurrentTemplate, true, true},
    {PlaceholderSectionNo, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderSectionNo, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderScope, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderScope, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderMethod, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderMethod, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderSource, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderSource, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderResultScope, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderResultScope, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderResultLead, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderResultLead, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderLimitDmax, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderLimitDc, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderLimitTime, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderThreshold, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderPstLabel, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderPst, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderPstNote, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderFigureNo, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderFigureNo, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderTableNo, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderTableNo, PlaceholderPlace::Section, CurrentTemplate, false, false},
    {PlaceholderFigureText, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderLegend, PlaceholderPlace::Section, VoltageTemplate, false, false},
    {PlaceholderLegend, PlaceholderPlace::Section, CurrentTemplate, false, false},
};

/// The table a section walks from its TableStart placeholder with Selection.MoveRight: the placeholder
/// stands in column `startColumn` (0-based) of a row of `columns` cells, and the walk covers `rows`
/// rows of that many cells from there, writing cells of `writtenColumns`.
struct WalkedTable {
    std::string_view placeholder;
    std::string_view templateName;
    std::size_t columns;
    std::size_t rows;
    std::size_t startColumn;
    std::initializer_list<std::size_t> writtenColumns;
    /// What the rows hold, for messages.
    std::string_view rowsText;
};

/// The voltage table: quantity, measured value, limit, verdict; rows Dmax, steady-state change, time
/// above 3 % (the limit cells hold the template's text or its limit placeholders, which a method that
/// writes its own limits writes over). The current-harmonics table: order, current, limit, ratio,
/// verdict; orders 1 to 40.
inline const WalkedTable WalkedTables[] = {
    {PlaceholderDmax, VoltageTemplate, 4, 3, 1, {1, 3}, "строки Dmax, установившегося изменения и времени выше 3 %"},
    {PlaceholderCurrentTable, CurrentTemplate, 5, 40, 1, {1, 2, 3, 4}, "строки гармоник 1–40"},
};

/// The number that replaces PlaceholderCurrentScope in a template that still holds it ("не более 16 А в
/// одной фазе": the standards' scope, which the shipped template no longer prints as the equipment's).
inline constexpr int CurrentScopeAmperes = 16;

/// Returns the folder `templates` beside the running program.
std::filesystem::path DefaultTemplateDir();

/// Returns the path of template `name` in `templateDir` as it is handed to Word or Excel. The path is
/// passed as it is, also when it holds a space: quotes are not valid in a file name and would make the
/// servers refuse it.
std::string TemplatePath(const std::filesystem::path& templateDir, std::string_view name);

} // namespace pelmatic::protocol

#endif
