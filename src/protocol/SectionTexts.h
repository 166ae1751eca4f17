#ifndef PELMATIC_PROTOCOL_SECTIONTEXTS_H
#define PELMATIC_PROTOCOL_SECTIONTEXTS_H

#include "archive/SystemTime.h"
#include "protocol/Flickermeter.h"
#include "protocol/SettingChoices.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// What stands in the protocol for a setting left empty: a line to write on by hand.
inline constexpr std::string_view TextBlankLine = "________";

/// Returns `value`, or TextBlankLine when it holds nothing but spaces.
std::string OrBlankLine(std::string_view value);

/// Which sections a protocol holds; the main text's title, list of normative documents and the
/// meter's modes follow them.
struct ProtocolContents {
    bool voltage = false;
    bool harmonics = false;
    /// The method the sections were evaluated by: the list of normative documents names its standards.
    NormsMethod norms = NormsMethod::Legacy;
    /// The designations printed for IEC 61000-3-3 and IEC 61000-3-2 (PrintedDesignation); empty prints
    /// the default of the method.
    std::string voltageStandard;
    std::string harmonicsStandard;
};

/// The contents of a protocol of the given sections by `settings`: their method and designations.
ProtocolContents ContentsOf(bool voltage, bool harmonics, const EvaluationSettings& settings);

/// The number of the voltage-change section; the harmonics section follows it, or takes its place.
std::string VoltageSectionNumber();
std::string HarmonicsSectionNumber(const ProtocolContents& contents);

/// The numbers of a section's figure and table, numbered through the document in the order the
/// sections stand; table 1 is the report's own (the object of the tests).
struct CaptionNumbers {
    int figure = 1;
    int table = 2;
};
CaptionNumbers VoltageCaptionNumbers();
CaptionNumbers HarmonicsCaptionNumbers(const ProtocolContents& contents);

/// The subtitle under the title, the subject following it: by the method in force "технического средства
/// на соответствие требованиям электромагнитной совместимости" and "по эмиссии гармонических
/// составляющих тока и изменениям напряжения" (or the half of it the protocol holds); by the legacy
/// method "технического средства: перерасчёт результатов испытаний" and the subject "… по правилам
/// IEC 61000-3-2:1995 и IEC 61000-3-3:1994 (для сравнения с ранее выданными протоколами, не является
/// оценкой соответствия)", a recalculation by the old rules and no statement of conformity. Where the
/// template has its own subtitle around the subject (`subtitlePrinted` false), the legacy subject says
/// after it that the protocol is a recalculation.
std::string SubtitleText(const ProtocolContents& contents);
std::string SubjectText(const ProtocolContents& contents, bool subtitlePrinted = true);
/// The normative documents of the sections present, one a line.
std::string NormativeDocumentsText(const ProtocolContents& contents);
/// The meter's measuring modes used: "гармонических составляющих тока и колебаний напряжения" or one.
std::string MeterModesText(const ProtocolContents& contents);

/// Where a section's values come from: "запись 2006-06-16 09:00:30, архив sample.IM2" or
/// "файл данных voltage.xlsx, 9000 значений", then the meter's serial number.
/// A record's time as the protocol and the record lists print it: "2006-06-16 09:00:30".
std::string RecordTimeText(const archive::SystemTime& time);
std::string ArchiveSourceText(const archive::SystemTime& time, std::string_view archivePath);
std::string WorkbookSourceText(std::string_view workbookPath, std::size_t valueCount);
std::string SourceLineText(const std::string& source, std::string_view meterNo);

/// Returns `count` followed by the Russian noun "значение" in the form the number takes.
std::string ValueCountText(std::size_t count);

/// What decided a voltage-change section, for its scope, method and verdict texts.
struct VoltageMethodFacts {
    /// The standard's designation as printed (PrintedDesignation); empty prints the method's default.
    std::string standard;
    /// Limits: dc and dmax in percent, Tmax (d(t)) in milliseconds, and the threshold of d(t) in percent.
    double dcLimit = 3.0;
    double dmaxLimit = 4.0;
    std::uint32_t timeLimit = 200;
    double threshold = 3.0;
    /// Legacy: U0 and the stationarity criterion (% per second).
    double referenceVoltage = 0.0;
    std::uint32_t stationarity = 10;
    /// In force: Un and the steady tolerance (% of Un).
    double nominalVoltage = 230.0;
    double steadyTolerance = 0.2;
    /// Values read, and (in force) values before the first steady state; evaluated false when there was none.
    std::size_t valueCount = 0;
    std::size_t skipped = 0;
    bool evaluated = true;
    /// In force: the flicker measurement (the legacy method has none).
    std::optional<FlickerMeasurement> flicker;
    /// The sentence stating the decision rule, ending the method's paragraph.
    std::string decisionRule;
};

/// The parts of the voltage texts both methods share: the method paragraph's sentence on the values
/// ("Оценено N значений по 20 мс, …") and the figure title's note on the time axis.
std::string VoltageValuesText(std::size_t valueCount);
std::string VoltageFigureTime();

/// What the abbreviated verdicts among `verdicts` stand for, in the order of the legend
/// ("Сокращения: соотв. — соответствует норме; …."), or an empty text when none is abbreviated.
std::string VerdictLegendText(const std::vector<std::string>& verdicts);

/// A section's verdict line, "<lead> <scope>:" with the verdict on the next line. By the method in force
/// it states the result of the test and what it covers; by the legacy method it says that the verdict is
/// a recalculation by the rules of the old edition, for comparison with protocols issued earlier, and no
/// statement of conformity.
struct VerdictLineTexts {
    /// For {{:OMRA_RESULT_LEAD}}: "Результат испытания", or "Перерасчёт по правилам".
    std::string lead;
    /// For {{:OMRA_RESULT_SCOPE}} after the lead: "по ГОСТ IEC 61000-3-3-2015 (IEC 61000-3-3:2013) по dc,
    /// dmax и Tmax; Pst справочно, Plt не определяется", or "IEC 61000-3-3:1994 (для сравнения с ранее
    /// выданными протоколами, не является оценкой соответствия) по dc, dmax и Tmax; Pst и Plt не
    /// оценивались".
    std::string scope;
    /// For {{:OMRA_RESULT_SCOPE}} after a template's own fixed "Результат испытания" (no lead placeholder):
    /// the same scope by the method in force, "— перерасчёт по правилам …" by the legacy method.
    std::string scopeAfterFixedLead;
    /// Legacy: "перерасчёт по правилам … (…)", which the verdict carries itself where the template's line
    /// holds neither placeholder; empty by the method in force.
    std::string recalculation;

    /// The whole lead as the shipped templates print it: "<lead> <scope>".
    std::string Whole() const;
};

/// The verdict line of a method that tests conformity ("Результат испытания по STANDARD…"), and that of
/// the legacy method's recalculation ("Перерасчёт по правилам STANDARD (…)…"); `coverage` is what it
/// covers, after the standard.
VerdictLineTexts TestResultLine(const std::string& standard, const std::string& coverage);
VerdictLineTexts RecalculationLine(const std::string& standard, const std::string& coverage);

/// What decided a current-harmonics section.
struct HarmonicsMethodFacts {
    /// The standard's designation as printed (the evaluation's); empty prints the method's default.
    std::string standard;
    int deviceClass = 0;
    /// λ as the class C limit used it.
    double lambda = 0.0;
    /// The declared active power, watts, when one was declared.
    bool powerDeclared = false;
    double power = 0.0;
    /// In force: the disregard threshold, amperes.
    double disregardBelow = 0.0;
    /// In force: the input current I1·√(1 + ΣK²), amperes, and Un, volts (S = Un × I).
    double inputCurrent = 0.0;
    double nominalVoltage = 230.0;
    /// λ and P were set at the test rather than declared by the manufacturer.
    bool declaredAtTest = false;
    /// False when the section was not evaluated or not applicable; `reason` then says why.
    bool evaluated = true;
    std::string reason;
    /// The sentence stating the decision rule, ending the method's paragraph.
    std::string decisionRule;
};

/// The parts of the harmonics texts both methods share: the scope's lead ("Оценка по STANDARD") followed
/// by ": токи гармоник порядков 2–40 для класса X" with the class C remark; the method paragraph's class,
/// λ and P, and its closing (what the record's values are, why the section was not evaluated, the
/// decision rule); what the verdict line covers after the standard (" для класса X").
std::string HarmonicsScopeStart(std::string_view lead, const HarmonicsMethodFacts& facts);
std::string HarmonicsMethodStart(const HarmonicsMethodFacts& facts);
std::string HarmonicsMethodEnd(const HarmonicsMethodFacts& facts);
std::string HarmonicsVerdictScope(const HarmonicsMethodFacts& facts);

/// The section's verdict as its line prints it: `verdict` ("ПРОЙДЕН"); by the legacy method, when the line
/// printed neither lead nor scope (`stated` false), followed by the recalculation statement.
std::string VerdictLineVerdict(const VerdictLineTexts& line, bool stated, std::string_view verdict);

} // namespace pelmatic::protocol

#endif
