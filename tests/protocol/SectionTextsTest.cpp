// The texts that make a protocol follow its sections and name its data.

#include "protocol/PrintedNumbers.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/HarmonicsLegacy.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageInForce.h"
#include "protocol/VoltageLegacy.h"

#include <gtest/gtest.h>

namespace pelmatic::protocol {
namespace {

TEST(SectionTexts, StructureFollowsTheSectionsPresent)
{
    struct Case {
        bool voltage, harmonics;
        // Depends on the voltage section alone: 5.2 when it is present, otherwise 5.1. The
        // voltage-only row therefore expects 5.2 although that protocol has no harmonics section.
        const char* harmonicsNumber;
        const char* subject;
        bool lists32, lists33;
    };
    const Case cases[] = {
        {true, true, "5.2", "по эмиссии гармонических составляющих тока и изменениям напряжения", true, true},
        {false, true, "5.1", "по эмиссии гармонических составляющих тока", true, false},
        {true, false, "5.2", "по изменениям напряжения", false, true},
    };
    for (const auto& c : cases) {
        const ProtocolContents contents{c.voltage, c.harmonics, NormsMethod::InForce};
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(HarmonicsSectionNumber(contents), c.harmonicsNumber);
        EXPECT_EQ(SubjectText(contents), c.subject);
        // The legacy method names the rules of the sections present and says what its figures are.
        const std::string legacy = SubjectText({c.voltage, c.harmonics, NormsMethod::Legacy});
        // Position 0, not merely found: the legacy subject must begin with the in-force wording
        // and add its own remarks after it.
        EXPECT_EQ(legacy.find(c.subject), 0u) << legacy;
        // The designations are printed with the no-break hyphen U+2011, so a search with a plain
        // '-' would find nothing. Comparing with the flag checks both directions: the standard is
        // named when its section is present and left out when it is not.
        EXPECT_EQ(legacy.find("61000\u20113\u20112:1995") != std::string::npos, c.lists32) << legacy;
        EXPECT_EQ(legacy.find("61000\u20113\u20113:1994") != std::string::npos, c.lists33) << legacy;
        EXPECT_NE(legacy.find("не является оценкой соответствия"), std::string::npos) << legacy;
        const std::string documents = NormativeDocumentsText(contents);
        EXPECT_EQ(documents.find("61000\u20113\u20112") != std::string::npos, c.lists32);
        EXPECT_EQ(documents.find("61000\u20113\u20113") != std::string::npos, c.lists33);
        EXPECT_EQ(documents.find('-'), std::string::npos) << "no hyphen that breaks at a line end";
        // A line break may appear only between two documents. With a single section the text must
        // have none, not even at its end.
        EXPECT_EQ(documents.find('\n') != std::string::npos, c.lists32 && c.lists33) << "one document a line";
    }
    // Takes no contents, because the voltage section comes first whenever it is present.
    EXPECT_EQ(VoltageSectionNumber(), "5.1");
}

TEST(SectionTexts, EmptySettingsLeaveALineAndSourcesNameTheirData)
{
    EXPECT_EQ(OrBlankLine(""), "________");
    EXPECT_EQ(OrBlankLine("  "), "________");
    EXPECT_EQ(OrBlankLine("0421"), "0421");

    // The third number, 5, is the day of the week and does not show in the text; 16 is the day of
    // the month. The month, hour and minute are padded to two digits, and the archive path is cut
    // down to its file name.
    archive::SystemTime time{2006, 6, 5, 16, 9, 0, 30, 0};
    EXPECT_EQ(ArchiveSourceText(time, "/data/meter/sample.IM2"), "запись 2006-06-16 09:00:30, архив sample.IM2");
    EXPECT_EQ(WorkbookSourceText("/home/lab/voltage.xlsx", 9000), "файл данных voltage.xlsx, 9000 значений");
    // The empty second argument is the analyser's serial number, which becomes the same line to
    // fill in by hand that OrBlankLine gives.
    EXPECT_EQ(SourceLineText("файл данных h.csv, 40 значений", ""),
              "Исходные данные: файл данных h.csv, 40 значений; анализатор ОМРА-ВТ.03, заводской № ________.");
    // The Russian noun follows the last digit, except that 11 to 14 take the form for many: 21
    // gives "значение", but 11 gives "значений", and so does 114, although it ends in 4. Only the
    // first element spells out std::pair; it fixes the type that the bare braces after it need.
    for (auto [n, text] : {std::pair{1, "1 значение"}, {2, "2 значения"}, {5, "5 значений"}, {11, "11 значений"},
                           {21, "21 значение"}, {114, "114 значений"}, {9000, "9000 значений"}})
        EXPECT_EQ(ValueCountText(n), text);
}

TEST(SectionTexts, LegacyVoltageTextsSayWhatWasJudgedAndWhatWasNot)
{
    VoltageMethodFacts facts;
    // Two decimals and a decimal comma are expected in print, so 229.874 appears as 229,87.
    facts.referenceVoltage = 229.874;
    facts.valueCount = 9000;
    EXPECT_NE(LegacyVoltageScopeText(facts).find("Перерасчёт по правилам IEC 61000\u20113\u20113:1994 (dc ≤ 3\u00A0%, dmax ≤ "
                                           "4\u00A0%, Tmax — время, в течение которого d(t) превышает 3\u00A0%, — не "
                                           "более 200\u00A0мс) для сравнения с ранее выданными протоколами"),
              std::string::npos);
    const std::string method = LegacyVoltageMethodText(facts);
    // The two rates agree with each other: 10 % per second over a period of 20 ms, 0.02 s, is 0.2
    // % per period.
    for (const char* part : {"U0 = 229,87\u00A0В", "10\u00A0%/с (0,2\u00A0% за период)", "9000 значений по 20\u00A0мс",
                             "стандарт оценивает значения за полупериод"})
        EXPECT_NE(method.find(part), std::string::npos) << part;
    // One name for each quantity: the verdict line names Tmax as the table row does.
    EXPECT_EQ(LegacyVoltageVerdictLine(facts).Whole(),
              "Перерасчёт по правилам IEC 61000\u20113\u20113:1994 (для сравнения с ранее выданными протоколами, не "
              "является оценкой соответствия) по dc, dmax и Tmax; Pst и Plt не оценивались");
    // A limit other than the 3 % of the legacy text shows that the in-force text prints the limit
    // from the facts.
    facts.dcLimit = 3.3;
    EXPECT_NE(InForceVoltageScopeText(facts).find("ГОСТ IEC 61000\u20113\u20113\u20112015 (IEC 61000\u20113\u20113:2013): "
                                           "dc ≤ 3,3\u00A0%"),
              std::string::npos);
}

TEST(SectionTexts, TheLegendNamesOnlyTheAbbreviationsTheTableUses)
{
    // Each abbreviation is explained once, and in the legend's own order: "не учит." comes first
    // and twice in the input but last in the result. "не определено" is written out and gets no
    // entry.
    EXPECT_EQ(VerdictLegendText({"не учит.", "соотв.", "не учит.", "не определено"}),
              "Сокращения: соотв. — соответствует норме; не учит. — не учитывается: ток ниже порога учёта.");
    EXPECT_EQ(VerdictLegendText({"НЕ ОЦЕНЕНО", "не нормир."}), "Сокращения: не нормир. — норма для порядка не установлена.");
    // With nothing to explain the result is empty, without a lone "Сокращения:" heading.
    EXPECT_EQ(VerdictLegendText({"не определено", "НЕ ОЦЕНЕНО"}), "");
}

TEST(SectionTexts, CurrentVoltageTextsStatePstAsInformativeAndPltAsNotDeterminable)
{
    VoltageMethodFacts facts;
    facts.dcLimit = 3.3;
    facts.threshold = 3.3;
    facts.timeLimit = 500;
    facts.valueCount = 9000;
    FlickerMeasurement flicker;
    flicker.Seconds = 180.0;
    // A measurement with a reason stands for a Pst that could not be determined; the method text
    // must repeat the reason after the colon.
    flicker.Reason = "причина";
    facts.flicker = flicker;
    const std::string scope = InForceVoltageScopeText(facts);
    // The phrase belongs to the legacy verdict line, which says Pst and Plt were not evaluated; it
    // must not turn up in the in-force scope.
    EXPECT_EQ(scope.find("не оценивались"), std::string::npos) << scope;
    EXPECT_NE(scope.find("Кратковременная доза фликера Pst определена справочно за время записи, длительная доза Plt "
                         "не определяется."),
              std::string::npos)
        << scope;
    const std::string method = InForceVoltageMethodText(facts);
    // The elements of a braced list must share one type, so the literals are wrapped in
    // std::string to match the concatenated one.
    for (const std::string part : {std::string("9000 значений по 20\u00A0мс"), "метод " + NoBreakDesignation("IEC 61000-4-15"),
                                   std::string("Plt не определяется"), std::string("Pst не определяется: причина.")})
        EXPECT_NE(method.find(part), std::string::npos) << part << " in " << method;
    // Built with NoBreakDesignation, so that the hyphens and spaces of the expected designation
    // match the printed ones.
    const std::string scope33 = "по " + NoBreakDesignation("ГОСТ IEC 61000-3-3-2015 (IEC 61000-3-3:2013)") +
                                " по dc, dmax и Tmax; Pst справочно, Plt не определяется";
    EXPECT_EQ(InForceVoltageVerdictLine(facts).Whole(), "Результат испытания " + scope33);
    // The scope is also kept apart from the words before it, and Whole() joins the two.
    EXPECT_EQ(InForceVoltageVerdictLine(facts).scope, scope33);
}

TEST(SectionTexts, HarmonicsTextsNameTheClassRules)
{
    HarmonicsMethodFacts d;
    d.deviceClass = 3;
    EXPECT_NE(LegacyHarmonicsScopeText(d).find("класс"), std::string::npos);
    EXPECT_NE(LegacyHarmonicsScopeText(d).find("по максимальным значениям тока, без норм на ватт"), std::string::npos);
    HarmonicsMethodFacts c;
    // The value 2 is printed as "Класс C". The power is left undeclared here, which the text must
    // say.
    c.deviceClass = 2;
    c.lambda = 0.9;
    const std::string method = LegacyHarmonicsMethodText(c);
    for (const char* part : {"Класс C", "λ = 0,9", "P не заявлена", "правила 150\u00A0% и POHC не применялись"})
        EXPECT_NE(method.find(part), std::string::npos) << part;
    // Not evaluated (P ≤ 25 W): the reason, and no λ that no limit used.
    c.evaluated = false;
    c.powerDeclared = true;
    c.power = 20.0;
    c.lambda = 0.0;
    c.reason = "нормы для P ≤ 25 Вт не применены";
    const std::string low = LegacyHarmonicsMethodText(c);
    EXPECT_EQ(low.find("λ"), std::string::npos) << low;
    EXPECT_NE(low.find("P = 20\u00A0Вт (заявлено изготовителем)"), std::string::npos) << low;
    // Where λ and P come from; and, by the in-force method, the apparent power the record implies.
    c.evaluated = true;
    c.lambda = 0.9;
    // Changes only the origin given for λ and P: the same 20 W, above declared by the
    // manufacturer, is now described as set at the test. The power is still the one assigned
    // earlier, as c is carried on from case to case.
    c.declaredAtTest = true;
    c.inputCurrent = 2.0;
    c.nominalVoltage = 230.0;
    // The apparent power follows from the two facts above: 230 V × 2.000 A = 460.0 V·A. The input
    // current is already the total with the harmonics, so nothing more is multiplied in.
    const std::string atTest = InForceHarmonicsMethodText(c);
    for (const char* part : {"λ = 0,9 (задано при испытании)", "P = 20\u00A0Вт (задано при испытании)",
                             "S = Un × I1·√(1 + ΣK²) = 230\u00A0В × 2,000\u00A0А = 460,0\u00A0В·А",
                             "один набор из 40 значений на порядок"})
        EXPECT_NE(atTest.find(part), std::string::npos) << part << "\n" << atTest;
    // Looks at the text made while evaluated was false; the later changes to c do not reach it.
    // The reason is given without a full stop, and the sentence adds it.
    EXPECT_NE(low.find("Оценка не проводилась: нормы для P ≤ 25 Вт не применены."), std::string::npos) << low;
}

} // namespace
} // namespace pelmatic::protocol
