/*
 * Builds the wording that depends on which sections a protocol holds, which norms method evaluated
 * them and what the evaluation found. ContentsOf gathers the section flags, the method and the
 * designations into a ProtocolContents, from which the titles, the list of standards, the section
 * number and the captions are derived. Method paragraphs are put together from pieces that the
 * caller joins in order. TestResultLine or RecalculationLine prepares the parts of a verdict line,
 * and VerdictLineVerdict decides whether the verdict itself must carry the recalculation
 * statement. No function keeps state between calls.
 */
#include "protocol/SectionTexts.h"

#include "platform/Paths.h"

#include "protocol/EvaluationSettings.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/VoltageSectionResult.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>

namespace pelmatic::protocol {

namespace {

// Both titles are printed after whichever designation applies, so they stay the same for either
// norms method.
constexpr std::string_view VoltageStandardTitle =
    "«Электромагнитная совместимость. Ограничение изменений напряжения, колебаний напряжения и фликера в "
    "низковольтных системах электроснабжения общего назначения. Оборудование с номинальным током не более 16 А в "
    "одной фазе, подключаемое к электрической сети без особых условий»";
constexpr std::string_view HarmonicsStandardTitle =
    "«Электромагнитная совместимость. Нормы эмиссии гармонических составляющих тока (оборудование с входным током "
    "не более 16 А в одной фазе)»";

// The standards as the texts name them: the designation the facts or contents carry (from the
// settings), or the default of the method's setting (StandardDesignations.h gives the defaults and their
// sources). The legacy method's harmonic tables are those of IEC 61000-3-2:1995 (class A, class B as
// 1.5 × A, class C with 30·λ % at order 3; its class D is applied by the maximum currents alone). Their
// hyphens do not break at a line end.
std::string HarmonicsStandard(const ProtocolContents& contents)
{
    // An empty designation selects the default for contents.norms, so a ProtocolContents that did
    // not come from ContentsOf still names a standard.
    return PrintedOrDefault(contents.harmonicsStandard, StandardPart::Harmonics, contents.norms);
}

std::string VoltageStandard(const ProtocolContents& contents)
{
    return PrintedOrDefault(contents.voltageStandard, StandardPart::Voltage, contents.norms);
}

/// What the legacy method's figures are, wherever it states a result.
constexpr std::string_view RecalculationPurpose =
    "для сравнения с ранее выданными протоколами, не является оценкой соответствия";

/// "перерасчёт по правилам IEC 61000-3-3:1994 (для сравнения …, не является оценкой соответствия)", led by
/// `word` ("перерасчёт" or "Перерасчёт").
std::string RecalculationText(std::string_view word, const std::string& standard)
{
    return std::string(word) + " по правилам " + standard + " (" + std::string(RecalculationPurpose) + ")";
}


/// A number and its unit, joined by a no-break space.
std::string Unit(const std::string& number, std::string_view unit)
{
    return WithUnit(number, unit);
}

// A class code for which DeviceClassLetter returns no letter prints as a blank to fill in, so the
// sentence around it stays readable.
std::string ClassLetter(int deviceClass)
{
    const std::string letter = DeviceClassLetter(deviceClass);
    return letter.empty() ? std::string(TextBlankLine) : letter;
}

} // namespace

// Empty text and text of only spaces or tabs become the blank line. Other text is returned
// untouched, including its outer spaces.
std::string OrBlankLine(std::string_view value)
{
    return value.find_first_not_of(" \t") == std::string_view::npos ? std::string(TextBlankLine) : std::string(value);
}

std::string VoltageSectionNumber()
{
    return "5.1";
}

// Must agree with HarmonicsCaptionNumbers: both move up by one when the voltage section stands
// first.
std::string HarmonicsSectionNumber(const ProtocolContents& contents)
{
    return contents.voltage ? "5.2" : "5.1";
}

CaptionNumbers VoltageCaptionNumbers()
{
    return {1, 2};
}

// With both sections, voltage takes figure 1 and table 2, so harmonics continues with figure 2 and
// table 3. Alone, harmonics starts at figure 1 and table 2, because table 1 belongs to the report.
CaptionNumbers HarmonicsCaptionNumbers(const ProtocolContents& contents)
{
    return contents.voltage ? CaptionNumbers{2, 3} : CaptionNumbers{1, 2};
}

ProtocolContents ContentsOf(bool voltage, bool harmonics, const EvaluationSettings& settings)
{
    ProtocolContents contents;
    contents.voltage = voltage;
    contents.harmonics = harmonics;
    contents.norms = settings.Norms;
    // Both designations are filled in even if a section is absent; the functions that print them
    // check the section flags first.
    contents.voltageStandard = PrintedDesignation(settings, StandardPart::Voltage, settings.Norms);
    contents.harmonicsStandard = PrintedDesignation(settings, StandardPart::Harmonics, settings.Norms);
    return contents;
}

// The voltage flag decides when only one section is present, so contents with neither flag get the
// harmonics wording. MethodStandards and MeterModesText fall through the same way.
static std::string SectionsSubject(const ProtocolContents& contents)
{
    if (contents.voltage && contents.harmonics)
        return "по эмиссии гармонических составляющих тока и изменениям напряжения";
    return contents.voltage ? "по изменениям напряжения" : "по эмиссии гармонических составляющих тока";
}

/// The rules of the method for the sections present: "IEC 61000-3-2:1995 и IEC 61000-3-3:1994".
static std::string MethodStandards(const ProtocolContents& contents)
{
    if (contents.voltage && contents.harmonics)
        return HarmonicsStandard(contents) + " и " + VoltageStandard(contents);
    return contents.voltage ? VoltageStandard(contents) : HarmonicsStandard(contents);
}

namespace {

// What a protocol is by each method: the subtitle, and the subject after it from the sections' subject
// and the method's standards, printed after the subtitle or (`alone`) after a template's own text.
struct DocumentKind {
    std::string_view Subtitle;
    // A plain function pointer suffices because the lambdas in the table capture nothing, which
    // also lets the table be constexpr.
    std::string (*Subject)(const std::string& subject, const std::string& standards, bool alone);
};

// The method in force tests conformity; the legacy method recalculates by the old rules for comparison
// with protocols issued earlier. In the order of NormsMethod.
constexpr DocumentKind DocumentKinds[] = {
    {"технического средства: перерасчёт результатов испытаний",
     [](const std::string& subject, const std::string& standards, bool alone) {
         // Without the subtitle nothing has yet said that this is a recalculation, so the bracket
         // must contain that word. After the printed subtitle, naming the rules and the purpose is
         // enough.
         if (alone)
             return subject + " (" + RecalculationText("перерасчёт", standards) + ")";
         return subject + " по правилам " + standards + " (" + std::string(RecalculationPurpose) + ")";
     }},
    {"технического средства на соответствие требованиям электромагнитной совместимости",
     [](const std::string& subject, const std::string&, bool) { return subject; }},
};
// KindOf uses the enumerator's value as a row index, so reordering NormsMethod would swap the two
// wordings. A new method needs its own row in DocumentKinds and a term here.
static_assert(static_cast<int>(NormsMethod::Legacy) == 0 && static_cast<int>(NormsMethod::InForce) == 1);

const DocumentKind& KindOf(NormsMethod norms)
{
    return DocumentKinds[static_cast<std::size_t>(norms)];
}

} // namespace

std::string SubtitleText(const ProtocolContents& contents)
{
    return std::string(KindOf(contents.norms).Subtitle);
}

std::string SubjectText(const ProtocolContents& contents, bool subtitlePrinted)
{
    // The flag is inverted: `alone` means that the subtitle was not printed.
    return KindOf(contents.norms).Subject(SectionsSubject(contents), MethodStandards(contents), !subtitlePrinted);
}

// Harmonics is listed first, although the voltage section comes first in the document. The line
// break is added only between two entries, so a single standard leaves no empty line.
std::string NormativeDocumentsText(const ProtocolContents& contents)
{
    std::string text;
    if (contents.harmonics)
        text += "— " + HarmonicsStandard(contents) + " " + std::string(HarmonicsStandardTitle) + ".";
    if (contents.voltage) {
        if (!text.empty())
            text += "\n";
        text += "— " + VoltageStandard(contents) + " " + std::string(VoltageStandardTitle) + ".";
    }
    return text;
}

std::string MeterModesText(const ProtocolContents& contents)
{
    if (contents.voltage && contents.harmonics)
        return "гармонических составляющих тока и колебаний напряжения";
    return contents.voltage ? "колебаний напряжения" : "гармонических составляющих тока";
}

std::string RecordTimeText(const archive::SystemTime& time)
{
    return archive::FormatTimeFields(time);
}

std::string ArchiveSourceText(const archive::SystemTime& time, std::string_view archivePath)
{
    // Only the file name is printed, not its folder. The path goes through the platform helpers
    // because std::filesystem::path reads a plain char string in the native narrow encoding, which
    // need not be UTF-8.
    return "запись " + RecordTimeText(time) + ", архив " +
           platform::Utf8FromPath(platform::PathFromUtf8(archivePath).filename());
}

std::string WorkbookSourceText(std::string_view workbookPath, std::size_t valueCount)
{
    return "файл данных " + platform::Utf8FromPath(platform::PathFromUtf8(workbookPath).filename()) + ", " +
           ValueCountText(valueCount);
}

std::string SourceLineText(const std::string& source, std::string_view meterNo)
{
    return "Исходные данные: " + source + "; анализатор ОМРА-ВТ.03, заводской № " + OrBlankLine(meterNo) + ".";
}

// The last digit picks the noun's form, except that 11 to 14 take the plural genitive, so the last
// two digits are tested first. Thus 21 gives "значение", 3 gives "значения", and 12, 112 and 9000
// give "значений".
std::string ValueCountText(std::size_t count)
{
    const std::size_t tens = count % 100, ones = count % 10;
    const char* noun = (tens >= 11 && tens <= 14) ? "значений"
                       : ones == 1                ? "значение"
                       : (ones >= 2 && ones <= 4) ? "значения"
                                                  : "значений";
    return std::to_string(count) + " " + noun;
}

// The initializers follow the field order lead, scope, scopeAfterFixedLead, recalculation; as
// these are all strings, reordering the fields would misplace texts without a compile error. Both
// scopes match because a template's fixed lead has the same words as this one. The empty last
// field tells VerdictLineVerdict to add nothing.
VerdictLineTexts TestResultLine(const std::string& standard, const std::string& coverage)
{
    return {"Результат испытания", "по " + standard + coverage, "по " + standard + coverage, ""};
}

// The lead ends in "по правилам", so the scope begins directly with the standard. After a
// template's fixed "Результат испытания" that phrase is absent, so the third text brings it along
// after a dash. The last text omits the coverage.
VerdictLineTexts RecalculationLine(const std::string& standard, const std::string& coverage)
{
    const std::string purpose = " (" + std::string(RecalculationPurpose) + ")";
    return {"Перерасчёт по правилам", standard + purpose + coverage,
            "— " + RecalculationText("перерасчёт", standard) + coverage, RecalculationText("перерасчёт", standard)};
}

// At one value per 20 ms, 9000 values cover 180 s. A 20 ms value spans a full 50 Hz period, so a
// change lasting 10 ms is averaged with the rest of its period, which is why the text warns of
// understatement.
std::string VoltageValuesText(std::size_t valueCount)
{
    return "Оценено " + ValueCountText(valueCount) +
           " по 20\u00A0мс, одно среднеквадратическое значение за период (стандарт оценивает значения за "
           "полупериод: изменения короче периода могут быть занижены)";
}

std::string VoltageFigureTime()
{
    return " (по оси времени — секунды от начала записи)";
}

std::string VerdictLegendText(const std::vector<std::string>& verdicts)
{
    const std::pair<std::string_view, std::string_view> words[] = {
        {TextComplies, "соответствует норме"},
        {TextFails, "не соответствует норме"},
        {TextDisregarded, "не учитывается: ток ниже порога учёта"},
        {TextNotLimited, "норма для порядка не установлена"},
    };
    std::string text;
    // Walking the legend rather than the verdicts fixes the order and lists a repeated verdict
    // once. For "НЕ соотв.", "соотв.", "соотв." the result explains "соотв." first, then "НЕ
    // соотв.". Verdicts outside the table add nothing.
    for (const auto& [word, meaning] : words) {
        if (std::find(verdicts.begin(), verdicts.end(), word) == verdicts.end())
            continue;
        text += (text.empty() ? "Сокращения: " : "; ") + std::string(word) + " — " + std::string(meaning);
    }
    return text.empty() ? text : text + ".";
}

// Ends without a full stop, so the caller can continue the sentence or close it.
std::string HarmonicsScopeStart(std::string_view lead, const HarmonicsMethodFacts& f)
{
    std::string text = std::string(lead) + ": токи гармоник порядков 2–40 для класса " + ClassLetter(f.deviceClass);
    if (f.deviceClass == DeviceClassC)
        text += ", нормы в процентах от тока основной гармоники";
    return text;
}

std::string HarmonicsMethodStart(const HarmonicsMethodFacts& f)
{
    // The same origin note follows both λ and P, since one flag covers the two. It is left out
    // where P was not declared.
    const std::string origin = f.declaredAtTest ? " (задано при испытании)" : " (заявлено изготовителем)";
    std::string text = "Класс " + ClassLetter(f.deviceClass);
    // λ enters only the limits: a section that applied none does not print it.
    if (f.deviceClass == DeviceClassC && f.evaluated)
        text += "; коэффициент мощности λ = " + PrintShortest(f.lambda) + origin;
    // The + binds tighter than ?:, so the first branch is the whole phrase with value, unit and
    // origin, and the second is a complete phrase of its own.
    text += f.powerDeclared ? "; активная мощность P = " + Unit(PrintShortest(f.power), "Вт") + origin
                            : "; активная мощность P не заявлена";
    return text;
}

// Begins with the full stop that HarmonicsMethodStart leaves off, so it must come after that text
// and whatever a method adds between them.
std::string HarmonicsMethodEnd(const HarmonicsMethodFacts& f)
{
    std::string text =
        ". Запись анализатора содержит один набор из 40 значений на порядок (ток I1 и отношения гармоник 2–40 к "
        "нему, как их сохранил анализатор), а не средние за период наблюдения, которые оценивает стандарт: "
        "каждое значение сравнено с нормой как среднее; правила 150\u00A0% и POHC не применялись — для них "
        "нужен ряд сглаженных за 1,5\u00A0с значений, а по одному набору их проверить нельзя.";
    // The full stop is added here, so `reason` is expected without one; the decision rule below is
    // appended as it stands.
    if (!f.evaluated)
        text += " Оценка не проводилась: " + f.reason + ".";
    return f.decisionRule.empty() ? text : text + " " + f.decisionRule;
}

std::string HarmonicsVerdictScope(const HarmonicsMethodFacts& f)
{
    return " для класса " + ClassLetter(f.deviceClass);
}

std::string VerdictLineTexts::Whole() const
{
    return lead + " " + scope;
}

std::string VerdictLineVerdict(const VerdictLineTexts& line, bool stated, std::string_view verdict)
{
    // `stated` means that the line already printed its lead or scope, so repeating the purpose
    // would be redundant. Otherwise a legacy verdict reads "ПРОЙДЕН — перерасчёт по правилам …",
    // which keeps it from being taken for a statement of conformity.
    if (stated || line.recalculation.empty())
        return std::string(verdict);
    return std::string(verdict) + " — " + line.recalculation;
}

} // namespace pelmatic::protocol
